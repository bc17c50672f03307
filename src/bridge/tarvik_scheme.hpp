// The shell's own page scheme "tarvik": serves files of the embedded-asset
// table by path, with their content types. The table is empty when the
// frontend is the hosted application's address, and every request is then
// answered with a failure; with a folder frontend it holds the page files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.hpp"

namespace orvel::bridge {

// Looks an asset up by its path (without the leading "/"); nullopt when the
// table has no such file.
using AssetLookup = std::function<std::optional<std::string_view>(std::string_view path)>;

// The content-security-policy hashes ("'sha256-...'") that apply to the
// HTML page at a path.
using HashLookup = std::function<std::vector<std::string>(std::string_view path)>;

// The media type a file is served with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

// The policy an embedded HTML page is served with: its own files, the page
// bridge's scheme, and inline scripts and styles only by their hashes.
std::string page_security_policy(const std::vector<std::string>& hashes);

// The response to one request of the page scheme (any method). HTML pages
// carry the policy with their hashes when `hashes` is given.
shell::SchemeResponse tarvik_response(const AssetLookup& assets,
                                      const shell::SchemeRequest& request,
                                      const HashLookup& hashes = {});

shell::SchemeHandler make_tarvik_scheme_handler(AssetLookup assets, HashLookup hashes = {});

}  // namespace orvel::bridge
