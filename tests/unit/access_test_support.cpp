#include "access_test_support.hpp"

#include <cctype>
#include <string>
#include <vector>

namespace orvel::access::testing {
namespace {

// A minimal reader for the simple absolute URLs the tests use. Lowercases
// the scheme and host and drops the default port of http(s).
support::Url simple_url(std::string_view text) {
  support::Url u;
  const auto colon = text.find(':');
  std::string scheme(text.substr(0, colon));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = text.substr(colon + 1);
  std::string href = scheme + ":";
  u.c_.protocol_end = static_cast<std::uint32_t>(href.size());
  if (!rest.starts_with("//")) {
    // Opaque path ("mailto:x").
    u.c_.opaque_path = true;
    href += rest;
    u.c_.username_end = u.c_.host_start = u.c_.host_end = u.c_.port_end = u.c_.protocol_end;
    u.c_.pathname_start = u.c_.protocol_end;
    u.c_.search_start = u.c_.hash_start = static_cast<std::uint32_t>(href.size());
    u.href_ = href;
    return u;
  }
  rest.remove_prefix(2);
  href += "//";
  const auto host_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, host_end);
  std::string_view tail = host_end == std::string_view::npos ? "" : rest.substr(host_end);
  std::string_view port;
  if (auto p = authority.rfind(':'); p != std::string_view::npos) {
    port = authority.substr(p + 1);
    authority = authority.substr(0, p);
  }
  if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) port = {};
  u.c_.username_end = u.c_.host_start = static_cast<std::uint32_t>(href.size());
  for (char c : authority) href += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  u.c_.host_end = static_cast<std::uint32_t>(href.size());
  u.c_.has_host = true;
  if (!port.empty()) {
    href += ":";
    href += port;
    u.c_.port = static_cast<std::uint16_t>(std::stoi(std::string(port)));
  }
  u.c_.port_end = static_cast<std::uint32_t>(href.size());
  u.c_.pathname_start = u.c_.port_end;
  if (tail.empty() || tail[0] != '/') {
    if (scheme == "http" || scheme == "https") href += "/";
  }
  const auto q = tail.find_first_of("?#");
  href += tail.substr(0, q);
  u.c_.search_start = static_cast<std::uint32_t>(href.size());
  if (q != std::string_view::npos && tail[q] == '?') {
    const auto h = tail.find('#', q);
    href += tail.substr(q, h - q);
    u.c_.has_search = true;
    tail = h == std::string_view::npos ? "" : tail.substr(h);
  } else if (q != std::string_view::npos) {
    tail = tail.substr(q);
  } else {
    tail = "";
  }
  u.c_.hash_start = static_cast<std::uint32_t>(href.size());
  if (!tail.empty()) {
    href += tail;
    u.c_.has_hash = true;
  }
  u.href_ = href;
  return u;
}

std::vector<LabelGlob> globs(std::vector<std::string> patterns) {
  std::vector<LabelGlob> out;
  for (auto& p : patterns) out.push_back(LabelGlob{std::move(p)});
  return out;
}

}  // namespace

support::Url url(std::string_view text) {
  if (auto parsed = support::Url::parse(text)) return *parsed;
  return simple_url(text);
}

GrantEntry local_entry(std::vector<std::string> windows, std::vector<std::string> webviews) {
  return GrantEntry{LocalContext{}, globs(std::move(windows)), globs(std::move(webviews)), {}};
}

GrantEntry remote_entry(std::string host, std::vector<std::string> windows) {
  UrlMatcher matcher;
  if (host.starts_with("*.")) {
    matcher.source = "https://" + host;
    const std::string suffix = host.substr(1);
    matcher.test = [suffix](const support::Url& u) {
      const auto h = u.hostname();
      return u.scheme() == "https" && h.size() > suffix.size() && h.ends_with(suffix);
    };
  } else {
    matcher.source = "https://" + host;
    matcher.test = [host](const support::Url& u) {
      return u.scheme() == "https" && u.hostname() == host && u.port().empty();
    };
  }
  return GrantEntry{RemoteContext{std::move(matcher)}, globs(std::move(windows)), {}, {}};
}

std::vector<GrantEntry> app_entries() {
  std::vector<GrantEntry> entries;
  entries.push_back(local_entry({"main"}));
  entries.push_back(remote_entry("app.orvel.example", {"main"}));
  entries.push_back(remote_entry("app.orvel.example", {"main"}));
  entries.push_back(remote_entry("*.orvel.example", {"main"}));
  return entries;
}

}  // namespace orvel::access::testing

// Accessors of support::Url for builds where the full parser is not linked
// in yet. Weak, so the parser's own definitions take precedence.
namespace orvel::support {
#define ORVEL_WEAK __attribute__((weak))
ORVEL_WEAK std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, c_.protocol_end ? c_.protocol_end - 1 : 0);
}
ORVEL_WEAK std::string_view Url::hostname() const {
  return std::string_view(href_).substr(c_.host_start, c_.host_end - c_.host_start);
}
ORVEL_WEAK std::string_view Url::port() const {
  if (c_.port_end <= c_.host_end) return {};
  return std::string_view(href_).substr(c_.host_end + 1, c_.port_end - c_.host_end - 1);
}
ORVEL_WEAK bool Url::has_host() const { return c_.has_host; }
ORVEL_WEAK bool Url::has_opaque_path() const { return c_.opaque_path; }
#undef ORVEL_WEAK
}  // namespace orvel::support
