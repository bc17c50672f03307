// The Public Suffix List, as compiled into libpsl: whether a domain is one
// under which anyone may register names (for example "co.uk", "github.io").
#pragma once

#include <string_view>

namespace orvel::support {

// `domain` is an ASCII host name in lower case (as the URL parser gives
// it). Names the list does not know count as public when they have one
// label (the list's implicit "*" rule), so "example" is a public suffix and
// "orvel.example" is not. Any thread.
bool is_public_suffix(std::string_view domain);

}  // namespace orvel::support
