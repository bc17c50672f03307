// Shell-style glob patterns for window and web view labels.
//
// A pattern is matched against the whole label, case-sensitively:
// "*" matches any run of characters (also an empty run, "/" and a leading
// "."), "?" any one character, "[...]" one character of a set or range,
// "[!...]" (or "[^...]") one character outside it; "\" makes the next
// character literal. Characters are code points of UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace orvel::support {

class Glob {
 public:
  // Fails for an unterminated bracket expression, a range out of order
  // and a trailing "\". A "]" first in a bracket expression is a member.
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Range {
    char32_t low;
    char32_t high;
  };
  struct Element {
    enum Kind { kLiteral, kAny, kStar, kSet } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool matches_element(const Element& element, char32_t c) const;

  std::string pattern_;
  std::vector<Element> elements_;
};

}  // namespace orvel::support
