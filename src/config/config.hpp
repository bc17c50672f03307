// The configuration record: every setting the application is built with.
// All values are compiled in; nothing is read from files, the environment
// or the command line.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"

namespace orvel::config {

// The start of the fatal line for a value or URL pattern of the compiled-in
// configuration that fails to parse while the generated context is built.
inline constexpr std::string_view kParseFailureLine = "called `Result::unwrap()` on an `Err` value";

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
// "visible", "transparent" or "overlay" without regard to case; anything
// else is Visible.
TitleBarStyle title_bar_style_from_text(std::string_view text);

enum class Effect {
  AppearanceBased,
  Light,
  Dark,
  MediumLight,
  UltraDark,
  Titlebar,
  Selection,
  Menu,
  Popover,
  Sidebar,
  HeaderView,
  Sheet,
  WindowBackground,
  HudWindow,
  FullScreenUI,
  Tooltip,
  ContentBackground,
  UnderWindowBackground,
  UnderPageBackground,
  Mica,
  MicaDark,
  MicaLight,
  Tabbed,
  TabbedDark,
  TabbedLight,
  Blur,
  Acrylic,
};
enum class EffectState { FollowsWindowActiveState, Active, Inactive };
std::string_view effect_name(Effect effect);
std::string_view effect_state_name(EffectState state);

struct Effects {
  std::vector<Effect> effects;
  std::optional<EffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  friend bool operator==(const Effects&, const Effects&) = default;
};

struct Position {
  double x = 0, y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct PreventOverflowMargin {
  double width = 0, height = 0;
  friend bool operator==(const PreventOverflowMargin&, const PreventOverflowMargin&) = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// The address a window loads: an external http(s) URL, a URL of another
// scheme, or an app page (a path resolved against the frontend location).
struct WindowAddress {
  enum class Kind { External, CustomProtocol, App };
  Kind kind = Kind::App;
  std::string text = "index.html";  // the URL's href, or the app page path
  // Classifies a text the way the configuration does.
  static WindowAddress from_text(std::string_view text);
  friend bool operator==(const WindowAddress&, const WindowAddress&) = default;
};

// One window and its web view. Field order and defaults follow the
// configuration format; a default-constructed definition holds the defaults.
struct WindowDefinition {
  std::string label = "main";                                         // 1
  bool create = true;                                                 // 2
  WindowAddress url;                                                  // 3
  std::optional<std::string> user_agent;                              // 4
  bool drag_drop_enabled = true;                                      // 5
  bool center = false;                                                // 6
  std::optional<double> x;                                            // 7
  std::optional<double> y;                                            // 8
  double width = 800;                                                 // 9
  double height = 600;                                                // 10
  std::optional<double> min_width;                                    // 11
  std::optional<double> min_height;                                   // 12
  std::optional<double> max_width;                                    // 13
  std::optional<double> max_height;                                   // 14
  std::optional<PreventOverflow> prevent_overflow;                    // 15
  bool resizable = true;                                              // 16
  bool maximizable = true;                                            // 17
  bool minimizable = true;                                            // 18
  bool closable = true;                                               // 19
  std::string title = "Tarvik App";                                   // 20
  bool fullscreen = false;                                            // 21
  bool focus = true;                                                  // 22
  bool focusable = true;                                              // 23
  bool transparent = false;                                           // 24
  bool maximized = false;                                             // 25
  bool visible = true;                                                // 26
  bool decorations = true;                                            // 27
  bool always_on_bottom = false;                                      // 28
  bool always_on_top = false;                                         // 29
  bool visible_on_all_workspaces = false;                             // 30
  bool content_protected = false;                                     // 31
  bool skip_taskbar = false;                                          // 32
  std::optional<std::string> window_classname;                        // 33
  std::optional<Theme> theme;                                         // 34
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;             // 35
  std::optional<Position> traffic_light_position;                     // 36
  bool hidden_title = false;                                          // 37
  bool accept_first_mouse = false;                                    // 38
  std::optional<std::string> tabbing_identifier;                      // 39
  std::optional<std::string> additional_browser_args;                 // 40
  bool shadow = true;                                                 // 41
  std::optional<Effects> window_effects;                              // 42
  bool incognito = false;                                             // 43
  std::optional<std::string> parent;                                  // 44
  std::optional<std::string> proxy_url;                               // 45
  bool zoom_hotkeys_enabled = false;                                  // 46
  bool browser_extensions_enabled = false;                            // 47
  bool use_https_scheme = false;                                      // 48
  std::optional<bool> devtools;                                       // 49
  std::optional<Color> background_color;                              // 50
  std::optional<BackgroundThrottling> background_throttling;          // 51
  bool javascript_disabled = false;                                   // 52
  bool allow_link_preview = true;                                     // 53
  bool disable_input_accessory_view = false;                          // 54
  std::optional<std::string> data_directory;                          // 55
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  // 56
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;          // 57
  std::optional<std::string> activity_name;                           // 58
  std::optional<std::string> created_by_activity_name;                // 59
  std::optional<std::string> requested_by_scene_identifier;           // 60
  bool general_autofill_enabled = true;                               // 61
  friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

enum class Pattern { Brownfield, Isolation };

struct SecuritySection {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::optional<std::map<std::string, std::string>> headers;
  std::vector<std::string> capabilities;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  Pattern pattern = Pattern::Brownfield;
  bool freeze_prototype = false;
};

struct AppSection {
  std::vector<WindowDefinition> windows;
  SecuritySection security;
  bool has_tray_icon = false;  // no tray definition in this system
  bool macos_private_api = false;
  bool with_global_tarvik = false;
};

// Where the main window's page comes from: the hosted application's address,
// or page files embedded into the program and served by the shell's page
// scheme (a folder frontend, such as the demo).
enum class FrontendKind { Url, Embedded };

// The base address of an embedded frontend; its pages are below it.
inline constexpr std::string_view kEmbeddedFrontendBase = "tarvik://localhost";

struct BuildSection {
  FrontendKind frontend_kind = FrontendKind::Url;
  // The hosted application's address; for an embedded frontend, the base
  // address "tarvik://localhost".
  support::Url frontend_location;
  std::optional<std::string> dev_url;
};

struct BundleSection {
  std::vector<std::string> icons;
};

struct ConfigurationRecord {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, std::string> plugins;  // plugin name -> JSON text
};

struct PackageInfo {
  std::string name;
  support::SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the package name, "orvel-desktop"
};

// The main window's definition as this application declares it.
WindowDefinition main_window_definition();

// Builds the record from the compiled-in constants and the two build-time
// settings. An empty `app_url` stands for an embedded frontend (page files
// compiled into the program). Fails only if the frontend location does not
// parse.
support::Result<ConfigurationRecord> build_configuration(std::string_view app_url,
                                                         std::string_view bundle_id);
support::Result<PackageInfo> build_package_info();

// The page address of a window whose address is an app page: the frontend
// location itself for "index.html", otherwise the path resolved against it.
// For other address kinds, the address's own URL.
std::optional<support::Url> page_address(const WindowAddress& address,
                                         const support::Url& frontend_location);
// The same for the configured frontend: with an embedded frontend an app
// page is a file below "tarvik://localhost/", "index.html" included.
std::optional<support::Url> page_address(const WindowAddress& address, const BuildSection& build);

}  // namespace orvel::config
