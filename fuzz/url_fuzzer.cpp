// The URL parser: input against no base and against a fixed base, with the
// serialization reparsed (a serialized URL parses back to itself).
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "support/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvel::support::Url;
  std::string_view rest = orvel::fuzz::as_text(data, size);
  std::string_view input = orvel::fuzz::take_until(rest, "\n");
  static const auto base = Url::parse("https://app.orvel.example/a/b?c#d");
  for (const Url* b : {static_cast<const Url*>(nullptr), &*base}) {
    auto url = Url::parse(input, b);
    if (!url) continue;
    auto again = Url::parse(url->href());
    if (!again || again->href() != url->href()) __builtin_trap();
    (void)url->origin();
    if (!rest.empty()) {
      Url copy = *url;
      copy.set_host(rest);
      copy.set_pathname(rest);
      copy.set_search(rest);
    }
  }
  return 0;
}
