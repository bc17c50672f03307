#include "access_test_support.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace orvel::access::testing {
namespace {

std::vector<LabelGlob> globs(std::vector<std::string> patterns) {
  std::vector<LabelGlob> out;
  for (auto& p : patterns) out.push_back(LabelGlob{std::move(p)});
  return out;
}

}  // namespace

support::Url url(std::string_view text) {
  auto parsed = support::Url::parse(text);
  if (!parsed) throw std::invalid_argument("test URL does not parse: " + std::string(text));
  return *parsed;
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
