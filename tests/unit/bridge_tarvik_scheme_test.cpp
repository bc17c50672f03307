// The shell's page scheme over an asset table: types, the page policy with
// the table's hashes, and failures for what the table does not hold.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/tarvik_scheme.hpp"

namespace {

using orvel::bridge::AssetLookup;
using orvel::bridge::HashLookup;
using orvel::bridge::tarvik_response;
using orvel::shell::SchemeRequest;
using orvel::shell::SchemeResponse;

// Returns the value of the first header whose name matches exactly, case included, or nullopt when
// none does.
std::optional<std::string> header(const SchemeResponse& response, std::string_view name) {
  for (const auto& h : response.headers)
    if (h.name == name) return h.value;
  return std::nullopt;
}

const std::map<std::string, std::string>& files() {
  // Static, so the string_views handed out by lookup keep pointing at live strings after each call
  // returns.
  static const std::map<std::string, std::string> table = {
      {"index.html", "<!doctype html><p>home"},
      {"app.js", "void 0"},
      {"style.css", "p{}"},
      {"icon.svg", "<svg/>"},
      {"img/a.png", "PNG"},
      {"data.bin", "\x01\x02"},
      {"v1.2/notes", "plain"},
  };
  return table;
}

AssetLookup lookup() {
  // The path must match a key exactly, so INDEX.HTML and img/ are not found.
  return [](std::string_view path) -> std::optional<std::string_view> {
    const auto it = files().find(std::string(path));
    if (it == files().end()) return std::nullopt;
    return std::string_view(it->second);
  };
}

SchemeResponse get(const std::string& uri, const HashLookup& hashes = {}) {
  // Builds a GET for the URI with the other request members empty. hashes defaults to an empty
  // lookup.
  return tarvik_response(lookup(), SchemeRequest{"GET", uri, {}, {}}, hashes);
}

TEST(TarvikScheme, ServesTableFilesWithTheirTypes) {
  struct Case {
    const char* uri;
    const char* body;
    const char* type;
  };
  // An empty path and a bare host both serve index.html, and query and fragment are dropped. %2F
  // is decoded, so img%2Fa.png finds img/a.png. An extension without a known type falls back to
  // application/octet-stream.
  const std::vector<Case> cases = {
      {"tarvik://localhost/index.html", "<!doctype html><p>home", "text/html; charset=utf-8"},
      {"tarvik://localhost/", "<!doctype html><p>home", "text/html; charset=utf-8"},
      {"tarvik://localhost", "<!doctype html><p>home", "text/html; charset=utf-8"},
      {"tarvik://localhost/app.js?v=2#x", "void 0", "text/javascript; charset=utf-8"},
      {"tarvik://localhost/style.css", "p{}", "text/css; charset=utf-8"},
      {"tarvik://localhost/icon.svg", "<svg/>", "image/svg+xml"},
      {"tarvik://localhost/img%2Fa.png", "PNG", "image/png"},
      {"tarvik://localhost/data.bin", "\x01\x02", "application/octet-stream"},
      // A dot in a folder name is no extension.
      {"tarvik://localhost/v1.2/notes", "plain", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const SchemeResponse response = get(c.uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(header(response, "Content-Type"), c.type);
    EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff");
  }
}

TEST(TarvikScheme, PathsOutsideTheTableFail) {
  // Each of these gets status 500 with a plain text type and an Access-Control-Allow-Origin
  // header: a missing file, a path climbing out with .., a name in the wrong case, and a folder.
  for (const char* uri : {"tarvik://localhost/missing.html", "tarvik://localhost/../index.html",
                          "tarvik://localhost/INDEX.HTML", "tarvik://localhost/img/"}) {
    SCOPED_TRACE(uri);
    const SchemeResponse response = get(uri);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_TRUE(header(response, "Access-Control-Allow-Origin").has_value());
  }
  // The empty table of an address frontend serves nothing at all.
  const SchemeResponse empty =
      tarvik_response(AssetLookup{}, SchemeRequest{"GET", "tarvik://localhost/index.html", {}, {}});
  EXPECT_EQ(empty.status, 500);
}

TEST(TarvikScheme, HtmlPagesCarryThePolicyWithTheirHashes) {
  // Only index.html has hashes. They are appended to both script-src and style-src after 'self'
  // tarvik:, in the order the lookup gives them.
  const HashLookup hashes = [](std::string_view path) {
    return path == "index.html" ? std::vector<std::string>{"'sha256-AAA='", "'sha256-BBB='"}
                                : std::vector<std::string>{};
  };
  const auto page = header(get("tarvik://localhost/index.html", hashes), "Content-Security-Policy");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("script-src 'self' tarvik: 'sha256-AAA=' 'sha256-BBB='"), std::string::npos)
      << *page;
  EXPECT_NE(page->find("style-src 'self' tarvik: 'sha256-AAA=' 'sha256-BBB='"), std::string::npos)
      << *page;
  // The bridge's scheme stays reachable.
  EXPECT_NE(page->find("connect-src ipc:"), std::string::npos) << *page;
  // Only pages carry a policy.
  EXPECT_FALSE(header(get("tarvik://localhost/app.js", hashes), "Content-Security-Policy"));
}

}  // namespace
