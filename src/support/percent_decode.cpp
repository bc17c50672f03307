/*
 * Decodes "%XX" escapes into raw bytes and then turns the bytes into well-formed UTF-8, replacing
 * each maximal ill-formed subpart with one U+FFFD; percent_decode_text chains the two.
 */
#include "support/percent_decode.hpp"

#include <cstddef>
#include <cstdint>

namespace orvel::support {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-8 bytes of U+FFFD.
constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

std::string percent_decode_bytes(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // i + 2 < size makes sure both hex digits exist, so "%4" at the end, or "%zz", is copied as
    // is; "%%41" gives "%A".
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = hex_value(input[i + 1]);
      const int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += input[i];
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Expected length and the allowed range of the second byte (Unicode
    // Table 3-7: well-formed UTF-8 byte sequences).
    std::size_t length = 0;
    // lo and hi narrow only the second byte: E0 and F0 exclude overlong forms, ED excludes
    // surrogates, F4 excludes values above U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b == 0xE0) {
      length = 3, lo = 0xA0;
    } else if (b >= 0xE1 && b <= 0xEC) {
      length = 3;
    } else if (b == 0xED) {
      length = 3, hi = 0x9F;
    } else if (b >= 0xEE && b <= 0xEF) {
      length = 3;
    } else if (b == 0xF0) {
      length = 4, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      length = 4;
    } else if (b == 0xF4) {
      length = 4, hi = 0x8F;
    }
    if (length == 0) {  // not a lead byte
      out += k_replacement;
      ++i;
      continue;
    }
    std::size_t j = 1;
    // Stops at the first byte out of range or at the end of the input, leaving j as the count of
    // bytes consumed.
    for (; j < length && i + j < bytes.size(); ++j) {
      const std::uint8_t c = byte(i + j);
      const std::uint8_t min = j == 1 ? lo : 0x80;
      const std::uint8_t max = j == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
    }
    if (j == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += k_replacement;  // the maximal subpart consumed so far
    }
    // The offending byte is not consumed; example: E2 82 'A' gives one U+FFFD, then 'A'.
    i += j;
  }
  return out;
}

std::string percent_decode_text(std::string_view input) {
  return utf8_lossy(percent_decode_bytes(input));
}

}  // namespace orvel::support
