// The compiled-in capability in its two forms: the permission manifests of
// the built-in command groups, and the access table that the access check
// matches page requests against. Both are built once, on the
// context-creation thread, and only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/glob.hpp"
#include "support/result.hpp"
#include "support/url.hpp"
#include "support/url_pattern.hpp"

namespace orvel::config {

// ---- Permission manifests --------------------------------------------------

// A named permission: the commands it allows and the commands it denies.
struct Permission {
  std::string identifier;  // "allow-title", "deny-title", ...
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  friend bool operator==(const Permission&, const Permission&) = default;
};

// A named, ordered list of permission references. Inside a manifest a
// reference is a bare identifier ("allow-title"); from outside it is the
// manifest key, ":" and the identifier ("core:window:default").
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// The permissions of one command group ("core:window") or of "core".
struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier, byte order
  std::map<std::string, PermissionSet> sets;      // other named sets (none here)
};

// By key ("core", "core:app", ...), byte order.
using Manifests = std::map<std::string, Manifest>;

// The manifests of the built-in command groups: "core" and the nine
// "core:<group>" manifests.
Manifests build_manifests();

// "set_icon_as_template" -> "set-icon-as-template".
std::string kebab_case(std::string_view command);

// ---- Access table ----------------------------------------------------------

struct LocalContext {};
// A remote context: pages whose URL the compiled pattern accepts. The pattern
// keeps its source text (pattern.source()).
struct RemoteContext {
  support::CapabilityPattern pattern;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

// One grant of a command: from which context, in which windows or web views.
struct GrantEntry {
  GrantContext context;
  std::vector<support::Glob> windows;   // matched against the window label
  std::vector<support::Glob> webviews;  // matched against the web view label
  std::optional<std::uint64_t> scope_id;
};

// Allowed and denied values of one scope (JSON texts).
struct ScopeRecord {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct AccessTable {
  // Full command name ("plugin:window|title") -> grant entries, byte order.
  std::map<std::string, std::vector<GrantEntry>> allowed;
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;  // by scope id
  std::map<std::string, ScopeRecord> global_scopes;     // by plugin name
  // True only when a manifest covers the application's own (non-plugin)
  // commands; never the case here.
  bool has_app_manifest = false;
};

// The URL pattern sources that the capability grants, derived from the
// hosted application's address, in order:
//   1. "scheme://host[:port]" (the address without its final "/"),
//   2. pattern 1 + "/*",
//   3. "scheme://*." + the host without its first label [+ ":port"].
// Pattern 3 is left out when the host is an IP address or has no parent
// domain, and when the parent domain is a public suffix by the Public
// Suffix List ("orvel.com" -> "com", "someone.github.io" -> "github.io",
// "shop.co.uk" -> "co.uk"): a wildcard there would grant unrelated sites.
std::vector<std::string> remote_pattern_sources(const support::Url& app_url);

// Builds the access table of the capability: the default sets of every
// group reached from "core:default", granted to the window "main" for the
// local context and the remote patterns above. Fails when a pattern does not
// compile or a permission reference names nothing.
support::Result<AccessTable> build_access_table(const Manifests& manifests,
                                                const support::Url& app_url);
// The same with the remote pattern sources given explicitly.
support::Result<AccessTable> build_access_table(const Manifests& manifests,
                                                const std::vector<std::string>& remote_sources);

}  // namespace orvel::config
