// Parsing JSON that arrives from the page: never throws, and reports the
// parser's message with the position where parsing stopped.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace orvel::bridge {

// Nesting deeper than this is refused.
inline constexpr std::size_t k_max_json_depth = 128;

// One complete JSON text (surrounding whitespace allowed). The error reads
// "<parser message> at line L column C".
support::Result<boost::json::value> parse_json(std::string_view text);

// Checks that the text is one complete JSON text without building it; the
// error is as for parse_json.
support::Result<void> validate_json(std::string_view text);

// " at line L column C" for a byte offset into text (both 1-based; the
// column counts bytes).
std::string position_suffix(std::string_view text, std::size_t offset);

}  // namespace orvel::bridge
