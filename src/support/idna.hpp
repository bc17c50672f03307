// Domain to ASCII for URL hosts: UTS #46 processing with the URL Standard's
// options (non-transitional, CheckHyphens=false, CheckBidi=true,
// CheckJoiners=true, UseSTD3ASCIIRules=false, VerifyDnsLength=false).
#pragma once

#include <string>
#include <string_view>

namespace orvel::support {

// Appends the ASCII form of `domain` (UTF-8, invalid sequences taken as
// U+FFFD) to `out`. Returns false on failure (out is then unspecified) and
// when the result would be empty. Pure-ASCII input is only lower-cased.
// Thread-safe.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace orvel::support
