// URL Pattern: compile a constructor string (first line) and match URLs
// (further lines) against it; also as a capability pattern.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "support/url.hpp"
#include "support/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvel::support;
  std::string_view rest = orvel::fuzz::as_text(data, size);
  std::string_view source = orvel::fuzz::take_until(rest, "\n");
  auto pattern = UrlPattern::create(source, std::string_view("https://app.orvel.example/"));
  auto capability = compile_capability_pattern(source);
  while (!rest.empty()) {
    std::string_view line = orvel::fuzz::take_until(rest, "\n");
    if (pattern) {
      (void)pattern.value().test(UrlPatternInput(std::string(line)));
      (void)pattern.value().exec(UrlPatternInput(std::string(line)));
    }
    if (capability) {
      if (auto url = Url::parse(line)) (void)capability.value().matches(*url);
    }
  }
  return 0;
}
