/*
 * Formats a caught exception as one line on standard error, taking the message from std::exception
 * when the payload is one. Building the text can itself throw; a fixed fallback line is then
 * written instead.
 */
#include "shell/guard.hpp"

#include <cstdio>
#include <string>

namespace orvel::shell {

void report_exception(std::string_view where, const std::exception_ptr& error) noexcept {
  const char* what = "unknown error";
  std::string text;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  // One write, so lines from different threads do not interleave.
  try {
    text = "orvel: ";
    text.append(where);
    text += ": ";
    text += what;
    text += '\n';
    std::fputs(text.c_str(), stderr);
  } catch (...) {
    std::fputs("orvel: an exception was caught\n", stderr);
  }
}

}  // namespace orvel::shell
