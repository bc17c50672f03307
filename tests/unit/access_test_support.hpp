// Helpers shared by the access tests: URLs and small access tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/capability.hpp"
#include "support/url.hpp"

namespace orvel::access::testing {

// Parses an absolute URL (throws when it does not parse: tests only).
support::Url url(std::string_view text);

// Grant entries in the shape the capability uses; patterns must compile.
config::GrantEntry local_entry(const std::vector<std::string>& windows,
                               const std::vector<std::string>& webviews = {});
config::GrantEntry remote_entry(std::string_view url_pattern,
                                const std::vector<std::string>& windows);

// The four entries of every command of the application's capability, for
// the hosted application at https://app.orvel.example/.
std::vector<config::GrantEntry> app_entries();

}  // namespace orvel::access::testing
