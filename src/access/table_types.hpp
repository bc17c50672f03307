// The access table as the access check reads it: for each full command
// name, the grant entries that allow it (allowed side) or refuse it (denied
// side). Built once at start-up and never changed afterwards.
//
// Provisional shapes: these stand in for the configuration's access table
// and the URL-pattern and glob matchers until those are available; the
// access check reaches them only through context_matches() and
// label_matches() in access_check.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/url.hpp"

namespace orvel::access {

// A compiled URL pattern with its source text.
struct UrlMatcher {
  std::string source;
  std::function<bool(const support::Url&)> test;
};

// A shell-style glob over a whole label: "*" any run (also empty), "?" one
// character, "[...]" one of a set or range, "[!...]" one outside it.
// Case-sensitive.
struct LabelGlob {
  std::string pattern;
  bool matches(std::string_view label) const;
};

struct LocalContext {};
struct RemoteContext {
  UrlMatcher pattern;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
  GrantContext context;
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> webviews;
  std::optional<std::uint64_t> scope_id;
};

struct AccessTable {
  std::map<std::string, std::vector<GrantEntry>> allowed;
  std::map<std::string, std::vector<GrantEntry>> denied;
  bool has_app_manifest = false;
};

}  // namespace orvel::access
