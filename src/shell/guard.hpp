// Catching at the edges: code that runs under a C stack frame (a toolkit
// callback) or at the top of a thread (a pool worker, a queued task) must
// not let an exception escape. What is caught is reported as one line on
// standard error.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace orvel::shell {

// Any thread. Writes "orvel: <where>: <what the exception says>" to standard
// error. `error` may be null (then "unknown error").
void report_exception(std::string_view where, const std::exception_ptr& error) noexcept;

// Runs `fn`, reporting (not propagating) whatever it throws. Returns false
// when it threw.
template <class Fn>
bool run_guarded(std::string_view where, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    report_exception(where, std::current_exception());
    return false;
  }
}

}  // namespace orvel::shell
