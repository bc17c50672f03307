// Percent-decoding of URL components and lossy UTF-8 repair.
#pragma once

#include <string>
#include <string_view>

namespace orvel::support {

// Replaces every "%XY" (X and Y hex digits) by the byte 0xXY. A '%' that is
// not followed by two hex digits is kept as it is. The result is bytes, not
// necessarily UTF-8.
std::string percent_decode_bytes(std::string_view input);

// A percent-encoded URL component as text: percent_decode_bytes, then
// utf8_lossy.
std::string percent_decode_text(std::string_view input);

// Returns the text with every ill-formed UTF-8 sequence replaced by U+FFFD,
// one replacement per maximal ill-formed subpart (the WHATWG / Unicode
// "substitution of maximal subparts" practice).
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvel::support
