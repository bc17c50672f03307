// A compiled PCRE2 regular expression in UTF mode.
//
// A Regex is immutable once compiled and may be shared and used from any
// thread at once: every match allocates its own match data, and the match
// context (with its match, depth and heap limits) is only read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace orvel::support {

class Regex {
 public:
  struct Options {
    bool ignore_case = false;
  };

  // Captures of a successful match: [0] is the whole match, [n] the n-th
  // capture group; a group that took no part in the match is nullopt.
  using Captures = std::vector<std::optional<std::string>>;

  // Compiles `pattern` (PCRE2 syntax, UTF-8). JIT compilation is attempted
  // and silently skipped where it is unavailable.
  static Result<Regex> compile(std::string_view pattern, Options options);

  // An expression that was never compiled; matching it is an error.
  Regex() = default;

  // nullopt when the subject does not match; an error when the match could
  // not run to the end (a limit was hit, or the subject is not UTF-8).
  Result<std::optional<Captures>> exec(std::string_view subject) const;
  Result<bool> test(std::string_view subject) const;

  std::uint32_t capture_count() const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace orvel::support
