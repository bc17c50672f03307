// Event-name rule and event-target reader.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>

#include "bridge/events.hpp"
#include "fuzz_input.hpp"

// The event-name check runs on the raw text whether or not it is JSON. Only text that parses as
// JSON reaches target_from_json.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orvel::fuzz::as_text(data, size);
  (void)orvel::bridge::is_valid_event_name(text);
  boost::system::error_code ec;
  boost::json::value json = boost::json::parse(text, ec);
  if (ec) return 0;
  auto target = orvel::bridge::target_from_json(json);
  if (target) {
    // A target read from JSON survives the round trip.
    auto again = orvel::bridge::target_from_json(orvel::bridge::target_to_json(target.value()));
    // The comparison uses targets_equal rather than the JSON text, so the reserialized form need
    // not match the input byte for byte.
    if (!again || !orvel::bridge::targets_equal(target.value(), again.value())) __builtin_trap();
  }
  return 0;
}
