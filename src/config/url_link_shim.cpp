// Temporary: weak stand-ins for URL accessors until the URL parser lands.
// The real definitions are strong and take precedence. Remove on merge.
#include "support/url.hpp"

namespace orvel::support {
__attribute__((weak)) std::string_view Url::scheme() const { return {}; }
__attribute__((weak)) std::string_view Url::host() const { return {}; }
__attribute__((weak)) std::string_view Url::hostname() const { return {}; }
__attribute__((weak)) std::string_view Url::port() const { return {}; }
}  // namespace orvel::support
