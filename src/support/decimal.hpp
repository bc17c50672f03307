// Reading the decimal numbers that travel in headers and channel values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvel::support {

// An unsigned 32-bit decimal with at most one leading '+': no other sign,
// no spaces, not empty, not above 4294967295.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace orvel::support
