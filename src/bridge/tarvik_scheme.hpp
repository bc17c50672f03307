// The shell's own page scheme "tarvik": serves files of the embedded-asset
// table by path. The table is empty in this application, so every request
// is answered with a failure.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/types.hpp"

namespace orvel::bridge {

// Looks an asset up by its path (without the leading "/"); nullopt when the
// table has no such file.
using AssetLookup = std::function<std::optional<std::string_view>(std::string_view path)>;

// The response to one request of the page scheme (any method).
shell::SchemeResponse tarvik_response(const AssetLookup& assets,
                                      const shell::SchemeRequest& request);

shell::SchemeHandler make_tarvik_scheme_handler(AssetLookup assets);

}  // namespace orvel::bridge
