// The media-type parser: a parsed type serializes to an essence that parses
// back to the same type and subtype.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "support/media_type.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto type = orvel::support::parse_media_type(orvel::fuzz::as_text(data, size));
  if (!type) return 0;
  auto again = orvel::support::parse_media_type(type->essence());
  if (!again || again->type != type->type || again->subtype != type->subtype) __builtin_trap();
  return 0;
}
