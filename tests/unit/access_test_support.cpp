/*
 * Builds the grant entries and URLs the access tests use, turning any pattern or URL that fails to
 * compile or parse into std::invalid_argument, so a bad fixture fails its test at once.
 * app_entries fixes the entry order that tests index into.
 */
#include "access_test_support.hpp"

#include <stdexcept>

#include "support/glob.hpp"
#include "support/url_pattern.hpp"

namespace orvel::access::testing {
namespace {

// Compiles each window or webview pattern in order; one bad pattern throws and discards the rest.
std::vector<support::Glob> globs(const std::vector<std::string>& patterns) {
  std::vector<support::Glob> out;
  for (const auto& p : patterns) {
    auto glob = support::Glob::compile(p);
    if (!glob) throw std::invalid_argument("test glob does not compile: " + p);
    out.push_back(std::move(glob).value());
  }
  return out;
}

}  // namespace

support::Url url(std::string_view text) {
  auto parsed = support::Url::parse(text);
  if (!parsed) throw std::invalid_argument("test URL does not parse: " + std::string(text));
  return *parsed;
}

config::GrantEntry local_entry(const std::vector<std::string>& windows,
                               const std::vector<std::string>& webviews) {
  return config::GrantEntry{config::LocalContext{}, globs(windows), globs(webviews), {}};
}

config::GrantEntry remote_entry(std::string_view url_pattern,
                                const std::vector<std::string>& windows) {
  auto pattern = support::compile_capability_pattern(url_pattern);
  if (!pattern) {
    throw std::invalid_argument("test pattern does not compile: " + std::string(url_pattern));
  }
  // A remote entry gets no webview patterns, so it grants only through its window labels.
  return config::GrantEntry{
      config::RemoteContext{std::move(pattern).value()}, globs(windows), {}, {}};
}

// Tests address these entries by index, so appending or reordering shifts their expectations.
std::vector<config::GrantEntry> app_entries() {
  std::vector<config::GrantEntry> entries;
  entries.push_back(local_entry({"main"}));
  entries.push_back(remote_entry("https://app.orvel.example", {"main"}));
  entries.push_back(remote_entry("https://app.orvel.example/*", {"main"}));
  entries.push_back(remote_entry("https://*.orvel.example", {"main"}));
  return entries;
}

}  // namespace orvel::access::testing
