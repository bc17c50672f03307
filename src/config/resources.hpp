// Files of resources/ embedded into the program at build time
// (cmake/Embed.cmake). Lookup is by path relative to resources/, for
// example "scripts/global_api.js". Any thread; the bytes live as long as
// the program.
#pragma once

#include <optional>
#include <string_view>

namespace orvel::config {

std::optional<std::string_view> embedded_resource(std::string_view path);

}  // namespace orvel::config
