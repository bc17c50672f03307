// Placeholder until the glob matcher lands: keeps the interface the
// capability code uses. Matches only the literal pattern text.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace orvel::support {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern) { return Glob(std::string(pattern)); }
  std::string_view pattern() const { return pattern_; }
  bool matches(std::string_view text) const { return text == pattern_; }

 private:
  explicit Glob(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;
};

}  // namespace orvel::support
