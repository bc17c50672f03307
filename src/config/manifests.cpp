// The permission manifests of the built-in command groups. Every group's
// manifest follows from its command list: each command C gives
// "allow-" + kebab(C) (allowing C) and "deny-" + kebab(C) (denying C).
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "config/capability.hpp"

namespace orvel::config {
namespace {

// One command group: group_manifest needs only these three fields, and build_manifests stores the
// result under "core:" plus the name.
struct Group {
  std::string_view name;
  std::span<const std::string_view> commands;     // byte order
  // Every entry must be an "allow-" or "deny-" identifier that group_manifest derives from
  // commands, or the set refers to a permission the manifest does not hold.
  std::span<const std::string_view> default_set;  // in its own order
};

// Commands as pages call them, with underscores; kebab_case turns each into a permission suffix,
// for example "bundle_type" into "allow-bundle-type" and "deny-bundle-type".
constexpr std::string_view kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "tarvik_version",
    "version",
};
// Eight of the fifteen app commands; app_hide, app_show, default_window_icon, set_app_theme,
// set_dock_visibility and both data-store commands are left out of it.
constexpr std::string_view kAppDefault[] = {
    "allow-version",         "allow-name",
    "allow-tarvik-version",  "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
// Covers all four event commands.
constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                              "allow-emit-to"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Covers all five image commands, in its own order rather than the byte order of the command list.
constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                              "allow-rgba", "allow-size"};

constexpr std::string_view kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Names every one of the 22 menu commands.
constexpr std::string_view kMenuDefault[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

constexpr std::string_view kPathCommands[] = {
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
// Covers all eight path commands.
constexpr std::string_view kPathDefault[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr std::string_view kResourcesCommands[] = {"close"};
// The group's single command, so resources gets three identifiers in all: "allow-close",
// "deny-close" and "default".
constexpr std::string_view kResourcesDefault[] = {"allow-close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// Names all 12 tray commands.
constexpr std::string_view kTrayDefault[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only 4 of the 18 webview commands; no creation, closing or set_ command is in it.
constexpr std::string_view kWebviewDefault[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr std::string_view kWindowCommands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// 28 of the 78 window commands and none that starts with set_; create, close, destroy, show, hide
// and the other window actions are left out.
constexpr std::string_view kWindowDefault[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

// Manifests are built in this order, while kCoreDefault lists the same nine groups in its own
// order; a group added here also needs an entry there to become part of the core default set.
constexpr Group kGroups[] = {
    {"app", kAppCommands, kAppDefault},
    {"event", kEventCommands, kEventDefault},
    {"image", kImageCommands, kImageDefault},
    {"menu", kMenuCommands, kMenuDefault},
    {"path", kPathCommands, kPathDefault},
    {"resources", kResourcesCommands, kResourcesDefault},
    {"tray", kTrayCommands, kTrayDefault},
    {"webview", kWebviewCommands, kWebviewDefault},
    {"window", kWindowCommands, kWindowDefault},
};

// The default set of "core": every group's default set, in this order.
constexpr std::string_view kCoreDefault[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

// Each command yields a pair, so n commands give 2n permissions: "close" gives "allow-close",
// whose allow list holds close, and "deny-close", whose deny list holds it.
Manifest group_manifest(const Group& group) {
  Manifest manifest;
  for (std::string_view command : group.commands) {
    // Computed once per command so both identifiers share the same suffix.
    const std::string kebab = kebab_case(command);
    Permission allow{"allow-" + kebab, {std::string(command)}, {}};
    Permission deny{"deny-" + kebab, {}, {std::string(command)}};
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  // Named "default" like the core set; the references are copied as written, and nothing here
  // checks that they name permissions built above.
  PermissionSet set{"default", {}};
  for (std::string_view reference : group.default_set) set.permissions.emplace_back(reference);
  manifest.default_set = std::move(set);
  return manifest;
}

}  // namespace

// Replaces underscores only; case and every other character pass through, so
// "set_as_windows_menu_for_nsapp" gives "set-as-windows-menu-for-nsapp" and an empty name gives an
// empty string.
std::string kebab_case(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Produces ten manifests: "core", which holds no permissions and only a default set naming the
// nine group default sets, and one per entry of kGroups.
Manifests build_manifests() {
  Manifests manifests;
  Manifest core;
  PermissionSet core_default{"default", {}};
  for (std::string_view reference : kCoreDefault) core_default.permissions.emplace_back(reference);
  core.default_set = std::move(core_default);
  manifests.emplace("core", std::move(core));
  for (const Group& group : kGroups) {
    // The key is "core:" plus the group name, for example "core:window", the same prefix
    // kCoreDefault uses in "core:window:default".
    manifests.emplace("core:" + std::string(group.name), group_manifest(group));
  }
  return manifests;
}

}  // namespace orvel::config
