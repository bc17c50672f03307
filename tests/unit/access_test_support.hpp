// Helpers shared by the access tests: URLs and a small access table.
#pragma once

#include <string_view>

#include "access/table_types.hpp"
#include "support/url.hpp"

namespace orvel::access::testing {

// Parses an absolute URL (throws when it does not parse: tests only).
support::Url url(std::string_view text);

// Grant entries in the shape the capability uses.
GrantEntry local_entry(std::vector<std::string> windows, std::vector<std::string> webviews = {});
// A remote entry for "https://<host>" (any path) or "https://*.<parent>"
// when `host` starts with "*.".
GrantEntry remote_entry(std::string host, std::vector<std::string> windows);

// The four entries of every command of the application's capability, for
// the hosted application at https://app.orvel.example/.
std::vector<GrantEntry> app_entries();

}  // namespace orvel::access::testing
