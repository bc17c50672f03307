// The post-message parser and the answer script built for a parsed call.
#include <cstddef>
#include <cstdint>

#include "bridge/post_message.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = orvel::bridge::parse_posted_message(orvel::fuzz::as_text(data, size));
  if (!parsed) return 0;
  const auto& call = parsed.value();
  // Echo the payload back as the answer: the delivery script must be built
  // for any value the parser accepted.
  (void)orvel::bridge::run_callback_script(call.callback, call.error,
                                           orvel::access::ok_json(call.payload));
  return 0;
}
