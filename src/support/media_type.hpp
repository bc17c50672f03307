// Media types ("type/subtype; name=value") as HTTP carries them in
// Content-Type: the token and quoted-string rules of RFC 7231, section 3.1.1.1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel::support {

struct MediaType {
  std::string type;     // lower-cased
  std::string subtype;  // lower-cased
  // Parameter names lower-cased, values as written (quotes and escapes
  // removed), in the order given.
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype"
  std::string essence() const { return type + "/" + subtype; }
};

// Parses a media type; surrounding spaces and tabs are ignored. nullopt when
// the text does not follow the grammar.
std::optional<MediaType> parse_media_type(std::string_view text);

}  // namespace orvel::support
