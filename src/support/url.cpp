#include "support/url.hpp"

namespace orvel::support {

std::optional<Url> Url::parse(std::string_view, const Url*) { return std::nullopt; }
std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  auto b = parse(base);
  if (!b) return std::nullopt;
  return parse(input, &*b);
}

}  // namespace orvel::support
