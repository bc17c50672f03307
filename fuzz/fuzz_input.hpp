// Helpers that cut one fuzzer input into the pieces a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits at the first occurrence of `separator`; the rest is empty when the
// separator does not occur.
inline std::string_view take_until(std::string_view& rest, std::string_view separator) {
  const auto at = rest.find(separator);
  if (at == std::string_view::npos) {
    std::string_view all = rest;
    rest = {};
    return all;
  }
  std::string_view head = rest.substr(0, at);
  rest.remove_prefix(at + separator.size());
  return head;
}

}  // namespace orvel::fuzz
