// Percent-encoding and decoding with the URL Standard's encode sets, plus the
// UTF-8 helpers the URL parser needs (decoding with U+FFFD replacement).
//
// Every function here is pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::support {

// The percent-encode sets. Each set contains the previous ones listed in its
// comment; a byte >= 0x80 is in every set, so encoding a UTF-8 string byte by
// byte gives the code-point-wise result.
enum class EncodeSet : std::uint8_t {
  kC0Control = 1u << 0,     // C0 controls and everything above U+007E
  kFragment = 1u << 1,      // C0 + space " < > `
  kQuery = 1u << 2,         // C0 + space " # < >
  kSpecialQuery = 1u << 3,  // query + '
  kPath = 1u << 4,          // query + ? ^ ` { }
  kUserinfo = 1u << 5,      // path + / : ; = @ [ \ ] |
  kComponent = 1u << 6,     // userinfo + $ % & + ,
};

// True when byte `c` must be percent-encoded under `set`.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `input` to `out`, percent-encoding every byte in `set` as "%XX"
// (upper-case hex). `input` is taken as UTF-8; invalid sequences are encoded
// as U+FFFD ("%EF%BF%BD").
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decoding as the URL Standard defines it: "%XX" with two hex digits
// becomes that byte, any other '%' stays as it is. Output is bytes (not
// necessarily UTF-8).
std::string percent_decode(std::string_view input);

// UTF-8 helpers. Decoding follows the Encoding Standard: each maximal
// invalid subsequence becomes one U+FFFD.
bool is_valid_utf8(std::string_view input);
// Appends `input` to `out` with every invalid sequence replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view input);
// Decodes `input` into code points; calls `sink(char32_t)` for each.
template <typename Sink>
void for_each_code_point(std::string_view input, Sink&& sink);

namespace utf8_detail {
// Decodes one code point at `input[i]`, advancing `i`. Invalid input yields
// U+FFFD and advances past the maximal invalid subpart.
char32_t decode_one(std::string_view input, std::size_t& i);
}  // namespace utf8_detail

template <typename Sink>
void for_each_code_point(std::string_view input, Sink&& sink) {
  std::size_t i = 0;
  while (i < input.size()) sink(utf8_detail::decode_one(input, i));
}

// Appends the UTF-8 encoding of code point `cp` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);

}  // namespace orvel::support
