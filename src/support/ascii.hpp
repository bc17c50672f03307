// ASCII helpers shared by every parser of this program: case-insensitive
// comparison (header names, media types, keywords) and the check that an
// HTTP header value is text.
#pragma once

#include <string_view>

namespace orvel::support {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equality with ASCII letters compared case-insensitively; other bytes as
// they are.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A header value is text when every byte is a tab or lies in 0x20..0x7E.
constexpr bool is_header_text(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace orvel::support
