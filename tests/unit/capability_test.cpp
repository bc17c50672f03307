/*
 * Checks how the built-in permission manifests are generated and how they compile into the access
 * table. build_manifests gives one manifest per core group, where each command yields an allow-
 * and a deny- permission named by kebab_case, plus default sets. build_access_table follows the
 * default sets from core down to the group permissions and fills allowed or denied names of the
 * form plugin:group|command. Each name gets one local entry and one remote entry per pattern
 * source. remote_pattern_sources derives those sources from the application address, and the
 * compiled entries are then matched against page addresses and window labels.
 */
#include "config/capability.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/url.hpp"

namespace {

using namespace orvel::config;
using orvel::support::Url;

// ---- Permission manifests --------------------------------------------------

TEST(CapabilityManifests, HaveTheExpectedKeysAndPermissionCounts) {
  const Manifests manifests = build_manifests();
  // Map iteration gives the keys in byte order, and core sorts first because it is a prefix of the
  // others. Each count is even, one allow and one deny per command, and the counts add up to 326.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"core", 0},          {"core:app", 30},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156},
  };
  std::vector<std::pair<std::string, std::size_t>> actual;
  std::size_t total = 0;
  for (const auto& [key, manifest] : manifests) {
    actual.emplace_back(key, manifest.permissions.size());
    total += manifest.permissions.size();
    EXPECT_TRUE(manifest.sets.empty()) << key;
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(total, 326u);
}

TEST(CapabilityManifests, CoreDefaultSetListsEveryGroupInOrder) {
  const Manifests manifests = build_manifests();
  const Manifest& core = manifests.at("core");
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->identifier, "default");
  // The order is the one written, not sorted: path comes before event.
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(CapabilityManifests, EachCommandGivesAnAllowAndADenyPermission) {
  const Manifests manifests = build_manifests();
  const auto& tray = manifests.at("core:tray").permissions;
  EXPECT_EQ(tray.at("allow-set-icon-as-template"),
            (Permission{"allow-set-icon-as-template", {"set_icon_as_template"}, {}}));
  EXPECT_EQ(tray.at("deny-set-icon-as-template"),
            (Permission{"deny-set-icon-as-template", {}, {"set_icon_as_template"}}));
  const auto& window = manifests.at("core:window").permissions;
  EXPECT_EQ(window.at("allow-internal-toggle-maximize").allow,
            std::vector<std::string>{"internal_toggle_maximize"});
  EXPECT_EQ(window.at("deny-start-dragging").deny, std::vector<std::string>{"start_dragging"});

  for (const auto& [key, manifest] : manifests) {
    bool seen_deny = false;
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      // The map iterates in byte order and allow- sorts before deny- because a precedes d. So an
      // allow that comes after a deny means the order is broken.
      const bool allow = id.rfind("allow-", 0) == 0;
      const bool deny = id.rfind("deny-", 0) == 0;
      ASSERT_TRUE(allow || deny) << key << " " << id;
      // Every allow- identifier sorts before every deny- identifier.
      if (deny) seen_deny = true;
      EXPECT_FALSE(allow && seen_deny) << key << " " << id;
      // Each permission names exactly one command, either in allow or in deny.
      EXPECT_EQ(permission.allow.size() + permission.deny.size(), 1u) << key << " " << id;
      const std::string& command = allow ? permission.allow.at(0) : permission.deny.at(0);
      // For example, deny-start-dragging names start_dragging, and allow-start-dragging must exist
      // too.
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + kebab_case(command));
      // The mirror permission exists.
      EXPECT_TRUE(
          manifest.permissions.contains((allow ? "deny-" : "allow-") + kebab_case(command)));
    }
  }
}

TEST(CapabilityManifests, GroupDefaultSetsKeepTheirOwnOrder) {
  const Manifests manifests = build_manifests();
  const auto& window = manifests.at("core:window").default_set->permissions;
  // 28 entries, matching the 28 plugin:window names granted below.
  ASSERT_EQ(window.size(), 28u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[17], "allow-title");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(manifests.at("core:webview").default_set->permissions,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                      "allow-webview-size", "allow-internal-toggle-devtools"}));
  EXPECT_EQ(manifests.at("core:path").default_set->permissions.front(), "allow-resolve-directory");
  // Every member of a group's default set names a permission of that group.
  for (const auto& [key, manifest] : manifests) {
    // core's default set names other groups' sets with prefixed names, so they cannot be looked up
    // in its own permissions.
    if (key == "core") continue;
    ASSERT_TRUE(manifest.default_set) << key;
    for (const std::string& reference : manifest.default_set->permissions) {
      EXPECT_TRUE(manifest.permissions.contains(reference)) << key << " " << reference;
    }
  }
}

TEST(CapabilityManifests, KebabCase) {
  EXPECT_EQ(kebab_case("set_icon_as_template"), "set-icon-as-template");
  EXPECT_EQ(kebab_case("new"), "new");
  // Every underscore becomes a hyphen, leading and trailing ones included, and nothing else
  // changes.
  EXPECT_EQ(kebab_case("__x_"), "--x-");
}

// ---- Access table ----------------------------------------------------------

// The granted names, written out by hand in byte order.
const std::vector<std::string> kGranted = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|tarvik_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

const std::vector<std::string> kRemoteSources = {
    "https://app.orvel.example", "https://app.orvel.example/*", "https://*.orvel.example"};

TEST(CapabilityAccessTable, GrantsExactlyTheDefaultSetsInByteOrder) {
  const auto table = build_access_table(build_manifests(), kRemoteSources);
  ASSERT_TRUE(table.ok()) << table.message();
  ASSERT_EQ(kGranted.size(), 92u);
  std::vector<std::string> names;
  // allowed iterates in byte order, so comparing with the hand-sorted list checks both the names
  // and their order. For example, allow-title in core:window's default set becomes
  // plugin:window|title.
  for (const auto& [name, entries] : table->allowed) names.push_back(name);
  EXPECT_EQ(names, kGranted);
  EXPECT_TRUE(table->denied.empty());
  EXPECT_TRUE(table->command_scopes.empty());
  EXPECT_TRUE(table->global_scopes.empty());
  EXPECT_FALSE(table->has_app_manifest);

  // Commands outside the default sets are not granted.
  for (const char* refused :
       {"plugin:window|start_dragging", "plugin:window|set_title", "plugin:window|close",
        "plugin:window|create", "plugin:webview|create_webview_window", "plugin:app|app_hide",
        "plugin:app|set_app_theme", "plugin:app|default_window_icon"}) {
    EXPECT_FALSE(table->allowed.contains(refused)) << refused;
  }
}

TEST(CapabilityAccessTable, EveryNameHoldsTheFourGrantEntries) {
  const auto table = build_access_table(build_manifests(), kRemoteSources);
  ASSERT_TRUE(table.ok()) << table.message();
  for (const auto& [name, entries] : table->allowed) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.size(), 4u);
    // The first entry is the local context; entries 1 to 3 follow kRemoteSources in order.
    EXPECT_TRUE(std::holds_alternative<LocalContext>(entries[0].context));
    for (std::size_t i = 1; i < 4; ++i) {
      const auto* remote = std::get_if<RemoteContext>(&entries[i].context);
      ASSERT_NE(remote, nullptr) << i;
      EXPECT_EQ(remote->pattern.source(), kRemoteSources[i - 1]);
    }
    for (const GrantEntry& entry : entries) {
      // Every entry is limited to the window labelled main, with no webview limit and no scope.
      ASSERT_EQ(entry.windows.size(), 1u);
      EXPECT_EQ(entry.windows[0].pattern(), "main");
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_FALSE(entry.scope_id.has_value());
    }
  }
}

TEST(CapabilityAccessTable, UnknownPermissionReferenceFails) {
  Manifests manifests = build_manifests();
  // core:clipboard has no manifest, so the reference cannot resolve.
  manifests.at("core").default_set->permissions.push_back("core:clipboard:default");
  EXPECT_FALSE(build_access_table(manifests, kRemoteSources).ok());

  manifests = build_manifests();
  // allow-nothing is not a permission of core:window.
  manifests.at("core:window").default_set->permissions.push_back("allow-nothing");
  EXPECT_FALSE(build_access_table(manifests, kRemoteSources).ok());
}

TEST(CapabilityAccessTable, DenyListsFillTheDeniedTable) {
  Manifests manifests = build_manifests();
  manifests.at("core:window").default_set->permissions.push_back("deny-set-title");
  const auto table = build_access_table(manifests, kRemoteSources);
  ASSERT_TRUE(table.ok()) << table.message();
  // deny-set-title puts plugin:window|set_title in denied with the same four entries. allowed
  // still has 92 names because set_title was never granted.
  ASSERT_EQ(table->denied.size(), 1u);
  EXPECT_EQ(table->denied.begin()->first, "plugin:window|set_title");
  EXPECT_EQ(table->denied.begin()->second.size(), 4u);
  EXPECT_EQ(table->allowed.size(), 92u);
}

TEST(CapabilityRemotePatterns, SourcesFollowTheAddress) {
  struct Case {
    std::string url;
    std::vector<std::string> sources;
  };
  // The port is kept in all three sources, the wildcard replaces only the first label, and a
  // trailing dot stays. No wildcard source is given when the parent domain is a public suffix, nor
  // for localhost or IP addresses.
  const Case cases[] = {
      {"https://app.orvel.example/",
       {"https://app.orvel.example", "https://app.orvel.example/*", "https://*.orvel.example"}},
      {"https://app.orvel.example:8443/",
       {"https://app.orvel.example:8443", "https://app.orvel.example:8443/*",
        "https://*.orvel.example:8443"}},
      {"https://a.b.c.example/",
       {"https://a.b.c.example", "https://a.b.c.example/*", "https://*.b.c.example"}},
      // A parent domain that is registrable keeps its wildcard, also under
      // a public suffix of two labels.
      {"https://app.example.co.uk/",
       {"https://app.example.co.uk", "https://app.example.co.uk/*", "https://*.example.co.uk"}},
      {"https://app.orvel.example./",
       {"https://app.orvel.example.", "https://app.orvel.example./*", "https://*.orvel.example."}},
      // A parent domain that is a public suffix gets none: it would grant
      // every site registered under it.
      {"https://someone.github.io/", {"https://someone.github.io", "https://someone.github.io/*"}},
      {"https://shop.co.uk/", {"https://shop.co.uk", "https://shop.co.uk/*"}},
      {"https://x.s3.amazonaws.com/",
       {"https://x.s3.amazonaws.com", "https://x.s3.amazonaws.com/*"}},
      {"https://orvel.com/", {"https://orvel.com", "https://orvel.com/*"}},
      {"http://localhost:3000/", {"http://localhost:3000", "http://localhost:3000/*"}},
      {"http://127.0.0.1:8080/", {"http://127.0.0.1:8080", "http://127.0.0.1:8080/*"}},
      {"https://[::1]/", {"https://[::1]", "https://[::1]/*"}},
  };
  for (const Case& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(remote_pattern_sources(*url), c.sources) << c.url;
  }
}

}  // namespace

namespace {

// The compiled entries do what their sources say: the hosted application's
// host with any path, query and fragment; any host under its parent domain;
// only the window labelled "main".
TEST(CapabilityAccessTable, CompiledEntriesAcceptTheIntendedPages) {
  const auto app_url = orvel::support::Url::parse("https://app.orvel.example/");
  ASSERT_TRUE(app_url);
  // This overload takes the application address instead of a list of sources.
  const auto table = build_access_table(build_manifests(), *app_url);
  ASSERT_TRUE(table.ok()) << table.message();
  const auto& entries = table->allowed.at("plugin:window|title");
  ASSERT_EQ(entries.size(), 4u);
  // Only entries 1 to 3 hold remote contexts. std::get would throw on entry 0, which is local, so
  // only those indices are passed.
  auto accepts = [&](std::size_t entry, std::string_view url) {
    const auto parsed = orvel::support::Url::parse(url);
    EXPECT_TRUE(parsed) << url;
    return parsed && std::get<RemoteContext>(entries[entry].context).pattern.matches(*parsed);
  };
  // The exact-origin and any-path entries need the same scheme, the same host and the default
  // port; any path, query or fragment is accepted.
  for (std::size_t site : {1u, 2u}) {
    EXPECT_TRUE(accepts(site, "https://app.orvel.example/"));
    EXPECT_TRUE(accepts(site, "https://app.orvel.example/a/b?q=1#h"));
    EXPECT_FALSE(accepts(site, "http://app.orvel.example/"));
    EXPECT_FALSE(accepts(site, "https://app.orvel.example:8443/"));
    EXPECT_FALSE(accepts(site, "https://other.orvel.example/"));
  }
  // The wildcard needs at least one label before orvel.example and a real label boundary. The bare
  // parent, a host with a longer suffix and a name merely ending in orvel.example are all refused.
  EXPECT_TRUE(accepts(3, "https://other.orvel.example/x"));
  EXPECT_TRUE(accepts(3, "https://app.orvel.example/"));
  EXPECT_TRUE(accepts(3, "https://a.b.orvel.example/"));
  EXPECT_FALSE(accepts(3, "https://orvel.example/"));
  EXPECT_FALSE(accepts(3, "https://orvel.example.evil/"));
  EXPECT_FALSE(accepts(3, "https://evilorvel.example/"));

  for (const GrantEntry& entry : entries) {
    // Window labels match exactly and case-sensitively, and the empty label is refused.
    EXPECT_TRUE(entry.windows[0].matches("main"));
    EXPECT_FALSE(entry.windows[0].matches("Main"));
    EXPECT_FALSE(entry.windows[0].matches("main2"));
    EXPECT_FALSE(entry.windows[0].matches(""));
  }
}

TEST(CapabilityAccessTable, APatternThatDoesNotCompileFailsTheBuild) {
  // An unbalanced bracket group and text that is no address each fail the whole build.
  EXPECT_FALSE(
      build_access_table(build_manifests(), std::vector<std::string>{"https://a.example/(("}).ok());
  EXPECT_FALSE(
      build_access_table(build_manifests(), std::vector<std::string>{"not a pattern"}).ok());
}

}  // namespace
