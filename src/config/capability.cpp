// The access table: the capability resolved against the permission
// manifests. Runs once, on the context-creation thread.
#include "config/capability.hpp"

#include <set>
#include <utility>

#include "config/config.hpp"
#include "support/public_suffix.hpp"

namespace orvel::config {
namespace {

// The one capability of this program: the default sets of every built-in
// command group, for the window "main", from the local context and from the
// hosted application's site.
constexpr std::string_view kCapabilityPermission = "core:default";
constexpr std::string_view kCapabilityWindow = "main";

constexpr std::string_view kCorePrefix = "core:";
constexpr int kMaxSetDepth = 8;  // permission sets nest; cycles are refused

struct ResolvedPermission {
  std::string plugin;  // the plugin part of command names: "window", ...
  const Permission* permission;
};

std::string plugin_of_manifest(std::string_view key) {
  if (key.substr(0, kCorePrefix.size()) == kCorePrefix) key.remove_prefix(kCorePrefix.size());
  return std::string(key);
}

// Appends the permissions that `reference` names, in order. A reference is
// "manifest-key:identifier" or, inside a manifest, a bare identifier; an
// identifier names a permission set (expanded in order) or a permission.
support::Result<void> resolve(const Manifests& manifests, std::string_view reference,
                              std::string_view current_key, int depth,
                              std::vector<ResolvedPermission>& out) {
  if (depth > kMaxSetDepth) {
    return support::make_error("permission sets nest too deeply at \"" + std::string(reference) +
                               "\"");
  }
  std::string_view key = current_key;
  std::string_view identifier = reference;
  if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
    key = reference.substr(0, colon);
    identifier = reference.substr(colon + 1);
  }
  const auto manifest = manifests.find(std::string(key));
  if (manifest == manifests.end()) {
    return support::make_error("unknown permission \"" + std::string(reference) + "\"");
  }
  const Manifest& m = manifest->second;

  const PermissionSet* set = nullptr;
  if (m.default_set && m.default_set->identifier == identifier) {
    set = &*m.default_set;
  } else if (auto named = m.sets.find(std::string(identifier)); named != m.sets.end()) {
    set = &named->second;
  }
  if (set != nullptr) {
    for (const std::string& inner : set->permissions) {
      auto result = resolve(manifests, inner, key, depth + 1, out);
      if (!result) return result;
    }
    return support::success();
  }
  if (auto permission = m.permissions.find(std::string(identifier));
      permission != m.permissions.end()) {
    out.push_back({plugin_of_manifest(key), &permission->second});
    return support::success();
  }
  return support::make_error("unknown permission \"" + std::string(reference) + "\"");
}

support::Result<GrantEntry> make_entry(const std::optional<std::string>& url_pattern) {
  GrantEntry entry;
  if (url_pattern) {
    auto compiled = support::compile_capability_pattern(*url_pattern);
    if (!compiled)
      return support::make_error(std::string(kParseFailureLine) + ": " + compiled.message());
    entry.context = RemoteContext{std::move(*compiled)};
  } else {
    entry.context = LocalContext{};
  }
  auto window = support::Glob::compile(kCapabilityWindow);
  if (!window) return std::move(window).error();
  entry.windows.push_back(std::move(*window));
  return entry;
}

// One grant entry per context, local first, each with its own compiled
// patterns.
support::Result<std::vector<GrantEntry>> make_entries(const std::vector<std::string>& remotes) {
  std::vector<GrantEntry> entries;
  auto local = make_entry(std::nullopt);
  if (!local) return std::move(local).error();
  entries.push_back(std::move(*local));
  for (const std::string& source : remotes) {
    auto remote = make_entry(source);
    if (!remote) return std::move(remote).error();
    entries.push_back(std::move(*remote));
  }
  return entries;
}

bool is_ip_address(std::string_view hostname) {
  if (!hostname.empty() && hostname.front() == '[') return true;  // IPv6
  // The URL parser turns every IPv4 form into dotted decimal.
  for (char c : hostname) {
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return !hostname.empty();
}

}  // namespace

std::vector<std::string> remote_pattern_sources(const support::Url& app_url) {
  const std::string site = std::string(app_url.scheme()) + "://" + std::string(app_url.host());
  std::vector<std::string> sources = {site, site + "/*"};

  const std::string_view hostname = app_url.hostname();
  const auto first_dot = hostname.find('.');
  if (!is_ip_address(hostname) && first_dot != std::string_view::npos) {
    const std::string_view parent = hostname.substr(first_dot + 1);
    std::string_view bare = parent;  // a fully qualified name ends in "."
    if (bare.ends_with('.')) bare.remove_suffix(1);
    // A wildcard under a public suffix ("*.co.uk", "*.github.io") would
    // grant sites of strangers.
    if (!bare.empty() && !support::is_public_suffix(bare)) {
      std::string wildcard = std::string(app_url.scheme()) + "://*." + std::string(parent);
      if (!app_url.port().empty()) wildcard += ":" + std::string(app_url.port());
      sources.push_back(std::move(wildcard));
    }
  }
  return sources;
}

support::Result<AccessTable> build_access_table(const Manifests& manifests,
                                                const support::Url& app_url) {
  return build_access_table(manifests, remote_pattern_sources(app_url));
}

support::Result<AccessTable> build_access_table(const Manifests& manifests,
                                                const std::vector<std::string>& remotes) {
  std::vector<ResolvedPermission> permissions;
  auto resolved = resolve(manifests, kCapabilityPermission, "", 0, permissions);
  if (!resolved) return std::move(resolved).error();

  // Every pattern is compiled once; each command gets its own copy of the
  // entries (compiled patterns are immutable, so copies share their state).
  auto entries = make_entries(remotes);
  if (!entries) return std::move(entries).error();

  AccessTable table;
  // A command reached through several permissions of this one capability
  // still gets one set of entries.
  std::set<std::string> allowed_here;
  std::set<std::string> denied_here;
  auto add = [&entries](std::map<std::string, std::vector<GrantEntry>>& side,
                        std::set<std::string>& seen, const std::string& name) {
    if (!seen.insert(name).second) return;
    auto& list = side[name];
    list.insert(list.end(), entries->begin(), entries->end());
  };
  for (const ResolvedPermission& p : permissions) {
    for (const std::string& command : p.permission->allow) {
      add(table.allowed, allowed_here, "plugin:" + p.plugin + "|" + command);
    }
    for (const std::string& command : p.permission->deny) {
      add(table.denied, denied_here, "plugin:" + p.plugin + "|" + command);
    }
  }
  // Every manifest belongs to a built-in command group; none covers the
  // application's own commands.
  table.has_app_manifest = false;
  return table;
}

}  // namespace orvel::config
