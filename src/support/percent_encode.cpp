/*
 * Builds at compile time one table of flag bytes indexed by input byte, one bit per EncodeSet, and
 * encodes a byte when its flag has the set's bit. Non-ASCII bytes are in every set, so they always
 * reach the UTF-8 path, which encodes a whole valid sequence or the bytes of U+FFFD. decode_one is
 * the single UTF-8 decoder behind encoding, validation and repair.
 */
#include "support/percent_encode.hpp"

#include <array>

namespace orvel::support {
namespace {

// Each enumerator is a single bit, so its value doubles as the mask into the table.
constexpr std::uint8_t bit(EncodeSet s) { return static_cast<std::uint8_t>(s); }

// One byte of flags per input byte: bit n set when the byte is in set n.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    // 0x7f sets all seven set bits, so controls, DEL and every byte from 0x80 are encoded under
    // any set.
    if (c < 0x20 || c > 0x7e) t[c] = 0x7f;  // in every set
  }
  auto add = [&t](std::string_view chars, EncodeSet set) {
    for (char ch : chars) t[static_cast<unsigned char>(ch)] |= bit(set);
  };
  constexpr std::string_view kQueryChars = " \"#<>";
  constexpr std::string_view kPathExtra = "?^`{}";
  constexpr std::string_view kUserinfoExtra = "/:;=@[\\]|";
  add(" \"<>`", EncodeSet::kFragment);
  add(kQueryChars, EncodeSet::kQuery);
  add(kQueryChars, EncodeSet::kSpecialQuery);
  add("'", EncodeSet::kSpecialQuery);
  // Sets are built up in layers: path, userinfo and component get the query characters plus
  // "?^`{}", then userinfo and component add their extras, so '/' is encoded only under userinfo
  // and component, and '%' only under component.
  for (EncodeSet s : {EncodeSet::kPath, EncodeSet::kUserinfo, EncodeSet::kComponent}) {
    add(kQueryChars, s);
    add(kPathExtra, s);
  }
  add(kUserinfoExtra, EncodeSet::kUserinfo);
  add(kUserinfoExtra, EncodeSet::kComponent);
  add("$%&+,", EncodeSet::kComponent);
  return t;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();
constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) { return (kTable[c] & bit(set)) != 0; }

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    // Copy a run of bytes that need no encoding in one go.
    std::size_t run = i;
    while (run < n && (kTable[static_cast<unsigned char>(input[run])] & mask) == 0) ++run;
    out.append(input.data() + i, run - i);
    i = run;
    if (i >= n) break;
    // Only a flagged byte gets here; for ASCII a space becomes "%20".
    auto u = static_cast<unsigned char>(input[i]);
    if (u < 0x80) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
      ++i;
      continue;
    }
    // Non-ASCII: encode the bytes of one valid sequence, or U+FFFD.
    std::size_t start = i;
    char32_t cp = utf8_detail::decode_one(input, i);
    std::string_view bytes = input.substr(start, i - start);
    // decode_one also returns U+FFFD for a literal EF BF BD, which is kept; any other U+FFFD
    // stands for invalid bytes. Example: a lone 0xFF becomes "%EF%BF%BD", C3 A9 becomes "%C3%A9".
    if (cp == 0xfffd && bytes != "\xEF\xBF\xBD") {
      bytes = "\xEF\xBF\xBD";
    }
    for (char b : bytes) {
      auto ub = static_cast<unsigned char>(b);
      out += '%';
      out += kHex[ub >> 4];
      out += kHex[ub & 0xf];
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '%' && i + 2 < input.size()) {
      int hi = hex_value(input[i + 1]);
      int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

namespace utf8_detail {

// i must be below input.size(). Bytes 80..C1 and F5..FF are not lead bytes and consume one byte;
// the first continuation's range is narrowed for E0, ED, F0 and F4, later ones are 80..BF.
char32_t decode_one(std::string_view input, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(input[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int needed = 0;
  char32_t cp = 0;
  unsigned char lower = 0x80, upper = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    needed = 1;
    cp = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    if (b0 == 0xe0) lower = 0xa0;
    if (b0 == 0xed) upper = 0x9f;
    needed = 2;
    cp = b0 & 0xf;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    if (b0 == 0xf0) lower = 0x90;
    if (b0 == 0xf4) upper = 0x8f;
    needed = 3;
    cp = b0 & 0x7;
  } else {
    ++i;
    return 0xfffd;
  }
  ++i;
  for (int k = 0; k < needed; ++k) {
    if (i >= input.size()) return 0xfffd;
    const auto b = static_cast<unsigned char>(input[i]);
    // Returning without advancing lets the caller resume at this byte, so each maximal invalid
    // subpart gives one U+FFFD; F0 9F 'A' consumes two bytes.
    if (b < lower || b > upper) return 0xfffd;  // b is not consumed
    lower = 0x80;
    upper = 0xbf;
    cp = (cp << 6) | (b & 0x3f);
    ++i;
  }
  return cp;
}

}  // namespace utf8_detail

bool is_valid_utf8(std::string_view input) {
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t cp = utf8_detail::decode_one(input, i);
    // A literal U+FFFD in the input is valid; only a U+FFFD standing for other bytes fails.
    if (cp == 0xfffd && input.substr(start, i - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  // The length follows the code point's size: 0xE9 gives C3 A9, 0x1F600 gives F0 9F 98 80.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

void append_utf8_repaired(std::string& out, std::string_view input) {
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    std::size_t run = i;
    while (run < n && static_cast<unsigned char>(input[run]) < 0x80) ++run;
    out.append(input.data() + i, run - i);
    i = run;
    if (i >= n) break;
    std::size_t start = i;
    char32_t cp = utf8_detail::decode_one(input, i);
    // A literal U+FFFD and an invalid subpart both append the same EF BF BD here.
    if (cp == 0xfffd) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(input.data() + start, i - start);
    }
  }
}

}  // namespace orvel::support
