// The "ipc" scheme request parser. Input: the method on the first line, the
// URI on the second, then "name: value" header lines, an empty line, and the
// body.
#include <cstddef>
#include <cstdint>

#include "bridge/ipc_scheme.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvel::fuzz::take_until;
  std::string_view rest = orvel::fuzz::as_text(data, size);
  orvel::shell::SchemeRequest request;
  request.method = std::string(take_until(rest, "\n"));
  request.uri = std::string(take_until(rest, "\n"));
  while (!rest.empty()) {
    std::string_view line = take_until(rest, "\n");
    if (line.empty()) break;
    std::string_view value = line;
    std::string_view name = take_until(value, ": ");
    request.headers.push_back({std::string(name), std::string(value)});
  }
  request.body = std::string(rest);
  auto parsed = orvel::bridge::parse_ipc_request(request);
  if (parsed) {
    // A parsed request always names its command and carries a page URL.
    (void)parsed.value().url.href();
  } else {
    (void)parsed.message();
  }
  return 0;
}
