/*
 * Classifies a page URL as local or remote, trying the shell's own host first, then the frontend
 * base, then the custom schemes.
 */
#include "access/origin.hpp"

namespace orvel::access {
namespace {

bool same_site_base(const support::Url& page, const support::Url& base) {
  if (page.has_opaque_path() || base.has_opaque_path()) return false;
  return page.scheme() == base.scheme() && page.has_host() == base.has_host() &&
         page.hostname() == base.hostname() && page.port() == base.port();
}

}  // namespace

Origin classify_origin(const support::Url& page_url, const support::Url& base) {
  const std::string_view scheme = page_url.scheme();
  if (scheme == kPageScheme && page_url.has_host() && page_url.hostname() == "localhost") {
    return Origin::local();
  }
  if (same_site_base(page_url, base)) return Origin::local();
  if (scheme == kIpcScheme || scheme == kPageScheme) return Origin::local();
  return Origin::remote(page_url);
}

}  // namespace orvel::access
