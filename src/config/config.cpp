/*
 * Turns the compiled-in constants into the configuration record, the package info and the main
 * window's definition, and resolves window addresses to page URLs. build_configuration and
 * build_package_info parse their one fallible input before filling anything, so on failure they
 * return an error and no partial record. The enum name tables are indexed by each enumerator's
 * numeric value, so their order must match the enum declarations. The BuildSection overload of
 * page_address handles an app page under an embedded frontend itself and hands every other case to
 * the Url overload.
 */
#include "config/config.hpp"

#include <array>
#include <cstddef>

#include "support/ascii.hpp"

namespace orvel::config {
namespace {

constexpr std::string_view kProductName = "Orvel";
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kDescription = "Orvel \u2014 the to-do list that works on itself";
constexpr std::string_view kPackageName = "orvel-desktop";

// Entry i names the Effect whose value is i; both have 27 entries, so an enumerator added without
// a name here gets an empty view from effect_name.
constexpr std::array<std::string_view, 27> kEffectNames = {
    "appearanceBased",
    "light",
    "dark",
    "mediumLight",
    "ultraDark",
    "titlebar",
    "selection",
    "menu",
    "popover",
    "sidebar",
    "headerView",
    "sheet",
    "windowBackground",
    "hudWindow",
    "fullScreenUI",
    "tooltip",
    "contentBackground",
    "underWindowBackground",
    "underPageBackground",
    "mica",
    "micaDark",
    "micaLight",
    "tabbed",
    "tabbedDark",
    "tabbedLight",
    "blur",
    "acrylic",
};

// Indexed by EffectState value in enumerator order, like kEffectNames.
constexpr std::array<std::string_view, 3> kEffectStateNames = {"followsWindowActiveState", "active",
                                                               "inactive"};

}  // namespace

TitleBarStyle title_bar_style_from_text(std::string_view text) {
  if (support::ascii_iequals(text, "transparent")) return TitleBarStyle::Transparent;
  if (support::ascii_iequals(text, "overlay")) return TitleBarStyle::Overlay;
  return TitleBarStyle::Visible;
}

std::string_view effect_name(Effect effect) {
  const auto index = static_cast<std::size_t>(effect);
  // A value past the table, which can only come from a cast into the enum, gives an empty view
  // instead of reading out of bounds.
  return index < kEffectNames.size() ? kEffectNames[index] : std::string_view();
}

std::string_view effect_state_name(EffectState state) {
  const auto index = static_cast<std::size_t>(state);
  return index < kEffectStateNames.size() ? kEffectStateNames[index] : std::string_view();
}

WindowAddress WindowAddress::from_text(std::string_view text) {
  if (auto url = support::Url::parse(text)) {
    const auto scheme = url->scheme();
    const Kind kind =
        (scheme == "http" || scheme == "https") ? Kind::External : Kind::CustomProtocol;
    return WindowAddress{kind, std::string(url->href())};
  }
  // Text that does not parse is kept verbatim as an app page path.
  return WindowAddress{Kind::App, std::string(text)};
}

WindowDefinition main_window_definition() {
  WindowDefinition window;  // every field not set below keeps its default
  window.label = "main";
  // An App address of exactly "index.html" is the case page_address maps to the frontend location
  // itself.
  window.url = WindowAddress{WindowAddress::Kind::App, "index.html"};
  window.width = 1100;
  window.height = 760;
  window.min_width = 360;
  window.min_height = 320;
  window.title = std::string(kProductName);
  window.transparent = true;
  window.title_bar_style = TitleBarStyle::Overlay;
  window.hidden_title = true;
  window.window_effects = Effects{
      .effects = {Effect::Sidebar},
      .state = EffectState::FollowsWindowActiveState,
      .radius = 16.0,
      .color = std::nullopt,
  };
  return window;
}

support::Result<ConfigurationRecord> build_configuration(std::string_view app_url,
                                                         std::string_view bundle_id) {
  // An empty app_url selects the embedded frontend, and kEmbeddedFrontendBase is parsed in its
  // place; non-empty text must parse as a URL or nothing below runs.
  const bool embedded = app_url.empty();
  auto frontend = support::Url::parse(embedded ? kEmbeddedFrontendBase : app_url);
  if (!frontend) {
    return support::make_error("the frontend location \"" + std::string(app_url) +
                               "\" is not a valid URL");
  }

  ConfigurationRecord record;
  record.product_name = std::string(kProductName);
  record.version = std::string(kVersion);
  record.identifier = std::string(bundle_id);

  record.app.windows.push_back(main_window_definition());
  record.app.security = SecuritySection{};  // defaults: brownfield, no CSP, no freezing
  record.app.security.pattern = Pattern::Brownfield;
  record.app.security.freeze_prototype = false;
  record.app.has_tray_icon = false;
  record.app.macos_private_api = true;
  record.app.with_global_tarvik = true;

  record.build.frontend_kind = embedded ? FrontendKind::Embedded : FrontendKind::Url;
  // For the embedded case this is the bare base; the BuildSection overload of page_address adds
  // the trailing slash itself when it resolves pages.
  record.build.frontend_location = std::move(*frontend);
  record.build.dev_url = std::nullopt;

  record.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns"};
  return record;
}

support::Result<PackageInfo> build_package_info() {
  // The version constant is parsed at run time, so a constant that is not a semantic version
  // surfaces here, and build_context turns it into its fatal parse-failure line.
  auto version = support::SemVer::parse(kVersion);
  if (!version) {
    return support::make_error("the version \"" + std::string(kVersion) +
                               "\" is not a semantic version");
  }
  PackageInfo info;
  info.name = std::string(kProductName);
  info.version = std::move(*version);
  info.authors = "";
  info.description = std::string(kDescription);
  info.crate_name = std::string(kPackageName);
  return info;
}

std::optional<support::Url> page_address(const WindowAddress& address,
                                         const support::Url& frontend_location) {
  switch (address.kind) {
    case WindowAddress::Kind::App:
      if (address.text == "index.html") return frontend_location;
      return support::Url::parse(address.text, &frontend_location);
    case WindowAddress::Kind::External:
    case WindowAddress::Kind::CustomProtocol:
      return support::Url::parse(address.text);
  }
  // Reached only for a Kind value outside the three enumerators.
  return std::nullopt;
}

std::optional<support::Url> page_address(const WindowAddress& address, const BuildSection& build) {
  if (build.frontend_kind == FrontendKind::Embedded && address.kind == WindowAddress::Kind::App) {
    // The trailing slash makes a relative path land below the base, so "index.html" becomes a file
    // under kEmbeddedFrontendBase; unlike the other overload it gets no special case.
    const auto root = support::Url::parse(std::string(kEmbeddedFrontendBase) + "/");
    if (!root) return std::nullopt;
    return support::Url::parse(address.text, &*root);
  }
  // External and custom-protocol addresses, and every address under a hosted frontend, take the
  // general path.
  return page_address(address, build.frontend_location);
}

}  // namespace orvel::config
