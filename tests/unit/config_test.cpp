/*
 * Tests the configuration layer. It covers the default and main window definitions, the text
 * readers for title bar styles and window addresses, and effect names. It checks the package info
 * and the configuration record built from a frontend URL and a bundle id. It also checks how page
 * addresses resolve against the frontend location. build_context combines those with manifests, an
 * access table, the window icon, the global page script and an asset table, and it is checked for
 * both a remote and an embedded frontend.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "config/context.hpp"
#include "config/embedded_resources.hpp"
#include "support/url.hpp"

namespace {

using namespace orvel::config;
using orvel::support::Url;

// Fixed inputs shared by several tests. The URL keeps its trailing slash because href() results
// are compared against it exactly.
constexpr std::string_view kAppUrl = "https://app.orvel.example/";
constexpr std::string_view kBundleId = "example.orvel.app.desktop";

TEST(ConfigWindowDefinition, DefaultsMatchTheConfigurationFormat) {
  const WindowDefinition d;
  EXPECT_EQ(d.label, "main");
  EXPECT_TRUE(d.create);
  EXPECT_EQ(d.url.kind, WindowAddress::Kind::App);
  EXPECT_EQ(d.url.text, "index.html");
  EXPECT_EQ(d.width, 800);
  EXPECT_EQ(d.height, 600);
  EXPECT_FALSE(d.min_width || d.min_height || d.max_width || d.max_height);
  EXPECT_FALSE(d.x || d.y);
  EXPECT_EQ(d.title, "Tarvik App");
  EXPECT_TRUE(d.drag_drop_enabled && d.resizable && d.maximizable && d.minimizable && d.closable &&
              d.focus && d.focusable && d.visible && d.decorations && d.shadow &&
              d.allow_link_preview && d.general_autofill_enabled);
  EXPECT_FALSE(d.center || d.fullscreen || d.transparent || d.maximized || d.always_on_bottom ||
               d.always_on_top || d.visible_on_all_workspaces || d.content_protected ||
               d.skip_taskbar || d.hidden_title || d.accept_first_mouse || d.incognito ||
               d.zoom_hotkeys_enabled || d.browser_extensions_enabled || d.use_https_scheme ||
               d.javascript_disabled || d.disable_input_accessory_view);
  EXPECT_EQ(d.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(d.scroll_bar_style, ScrollBarStyle::Default);
  EXPECT_FALSE(d.window_effects.has_value());
  EXPECT_FALSE(d.devtools.has_value());
}

// The main window differs from the defaults in exactly these fields.
TEST(ConfigWindowDefinition, MainWindowDiffersOnlyInItsTellingValues) {
  const WindowDefinition main = main_window_definition();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, (WindowAddress{WindowAddress::Kind::App, "index.html"}));
  EXPECT_EQ(main.width, 1100);
  EXPECT_EQ(main.height, 760);
  EXPECT_EQ(main.min_width, 360);
  EXPECT_EQ(main.min_height, 320);
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.max_height.has_value());
  EXPECT_EQ(main.title, "Orvel");
  EXPECT_TRUE(main.transparent);
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(main.hidden_title);
  ASSERT_TRUE(main.window_effects.has_value());
  EXPECT_EQ(main.window_effects->effects, std::vector<Effect>{Effect::Sidebar});
  EXPECT_EQ(main.window_effects->state, EffectState::FollowsWindowActiveState);
  EXPECT_EQ(main.window_effects->radius, 16.0);
  EXPECT_FALSE(main.window_effects->color.has_value());

  // Undo those differences: what remains must be the default definition.
  WindowDefinition rest = main;
  const WindowDefinition d;
  rest.width = d.width;
  rest.height = d.height;
  rest.min_width = d.min_width;
  rest.min_height = d.min_height;
  rest.title = d.title;
  rest.transparent = d.transparent;
  rest.title_bar_style = d.title_bar_style;
  rest.hidden_title = d.hidden_title;
  rest.window_effects = d.window_effects;
  EXPECT_TRUE(rest == d);
}

TEST(ConfigTitleBarStyle, ReadsWithoutRegardToCaseAndFallsBackToVisible) {
  // Matches whole names without regard to case. Anything else, including an empty string, a
  // trailing space, a longer word or an unknown name, falls back to Visible.
  const std::pair<std::string_view, TitleBarStyle> cases[] = {
      {"visible", TitleBarStyle::Visible},  {"transparent", TitleBarStyle::Transparent},
      {"overlay", TitleBarStyle::Overlay},  {"Overlay", TitleBarStyle::Overlay},
      {"OVERLAY", TitleBarStyle::Overlay},  {"TrAnSpArEnT", TitleBarStyle::Transparent},
      {"", TitleBarStyle::Visible},         {"overlay ", TitleBarStyle::Visible},
      {"overlays", TitleBarStyle::Visible}, {"hidden", TitleBarStyle::Visible},
  };
  for (const auto& [text, style] : cases) {
    EXPECT_EQ(title_bar_style_from_text(text), style) << '"' << text << '"';
  }
}

TEST(ConfigEffects, NamesFollowTheDeclaredOrder) {
  EXPECT_EQ(effect_name(Effect::AppearanceBased), "appearanceBased");
  EXPECT_EQ(effect_name(Effect::Sidebar), "sidebar");
  EXPECT_EQ(effect_name(Effect::HudWindow), "hudWindow");
  EXPECT_EQ(effect_name(Effect::FullScreenUI), "fullScreenUI");
  EXPECT_EQ(effect_name(Effect::UnderPageBackground), "underPageBackground");
  EXPECT_EQ(effect_name(Effect::Acrylic), "acrylic");
  EXPECT_EQ(effect_state_name(EffectState::FollowsWindowActiveState), "followsWindowActiveState");
  EXPECT_EQ(effect_state_name(EffectState::Inactive), "inactive");
}

TEST(ConfigPackageInfo, HoldsTheProductIdentity) {
  const auto info = build_package_info();
  ASSERT_TRUE(info.ok()) << info.message();
  EXPECT_EQ(info->name, "Orvel");
  EXPECT_EQ(info->version.major, 1u);
  EXPECT_EQ(info->version.minor, 0u);
  EXPECT_EQ(info->version.patch, 0u);
  EXPECT_TRUE(info->version.pre_release.empty());
  EXPECT_TRUE(info->version.build.empty());
  EXPECT_EQ(info->authors, "");
  EXPECT_EQ(info->description, "Orvel \xE2\x80\x94 the to-do list that works on itself");
  EXPECT_EQ(info->crate_name, "orvel-desktop");
}

TEST(ConfigRecord, HoldsTheApplicationSettings) {
  // The bundle id becomes the identifier and the app URL becomes the frontend location. Security
  // settings, the dev URL and plugins stay empty or off.
  const auto record = build_configuration(kAppUrl, kBundleId);
  ASSERT_TRUE(record.ok()) << record.message();
  EXPECT_EQ(record->product_name, "Orvel");
  EXPECT_EQ(record->version, "1.0.0");
  EXPECT_EQ(record->identifier, kBundleId);
  ASSERT_EQ(record->app.windows.size(), 1u);
  EXPECT_TRUE(record->app.windows[0] == main_window_definition());
  EXPECT_FALSE(record->app.has_tray_icon);
  EXPECT_TRUE(record->app.macos_private_api);
  EXPECT_TRUE(record->app.with_global_tarvik);
  const SecuritySection& security = record->app.security;
  EXPECT_EQ(security.pattern, Pattern::Brownfield);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.csp || security.dev_csp || security.headers);
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_FALSE(security.asset_protocol_enabled);
  EXPECT_EQ(record->build.frontend_location.href(), kAppUrl);
  EXPECT_FALSE(record->build.dev_url.has_value());
  EXPECT_EQ(record->bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns"}));
  EXPECT_TRUE(record->plugins.empty());
}

TEST(ConfigWindowAddress, KindFollowsTheText) {
  // Plain paths, relative or absolute, are App pages. http and https URLs are External. Any other
  // scheme is a CustomProtocol address.
  const std::pair<std::string_view, WindowAddress::Kind> cases[] = {
      {"index.html", WindowAddress::Kind::App},
      {"settings/x.html", WindowAddress::Kind::App},
      {"/abs/page.html", WindowAddress::Kind::App},
      {"https://app.orvel.example/", WindowAddress::Kind::External},
      {"http://localhost:8080/a", WindowAddress::Kind::External},
      {"tarvik://localhost/", WindowAddress::Kind::CustomProtocol},
      {"file:///tmp/x.html", WindowAddress::Kind::CustomProtocol},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(WindowAddress::from_text(text).kind, kind) << text;
  }
  EXPECT_EQ(WindowAddress::from_text("settings/x.html").text, "settings/x.html");
  // URL text is normalized: the scheme and host are lowercased and an empty path becomes "/". Path
  // text is kept as it is.
  EXPECT_EQ(WindowAddress::from_text("HTTPS://App.Orvel.Example").text,
            "https://app.orvel.example/");
}

TEST(ConfigPageAddress, AppPageResolvesAgainstTheFrontendLocation) {
  const auto base = Url::parse(kAppUrl);
  ASSERT_TRUE(base);
  // Paths resolve by ordinary relative URL rules, except "index.html", which stands for the base
  // itself. "../" cannot climb above the root, and a leading "//" keeps only the base's scheme.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "https://app.orvel.example/"},  // the base itself, nothing appended
      {"settings/x.html", "https://app.orvel.example/settings/x.html"},
      {"./index.html", "https://app.orvel.example/index.html"},
      {"../up.html?q=1#top", "https://app.orvel.example/up.html?q=1#top"},
      {"//other.example/p", "https://other.example/p"},
  };
  for (const auto& [path, expected] : cases) {
    const auto address =
        page_address(WindowAddress{WindowAddress::Kind::App, std::string(path)}, *base);
    ASSERT_TRUE(address.has_value()) << path;
    EXPECT_EQ(address->href(), expected) << path;
  }
  // The base is taken as it is, even one with a deeper path.
  const auto deep = Url::parse("https://app.orvel.example/app/");
  ASSERT_TRUE(deep);
  // A default WindowAddress is index.html, so it maps to the deep base unchanged, while x.html
  // resolves below /app/.
  EXPECT_EQ(page_address(WindowAddress{}, *deep)->href(), "https://app.orvel.example/app/");
  EXPECT_EQ(page_address(WindowAddress{WindowAddress::Kind::App, "x.html"}, *deep)->href(),
            "https://app.orvel.example/app/x.html");
}

TEST(ConfigPageAddress, UrlAddressIsTheUrlItself) {
  const auto base = Url::parse(kAppUrl);
  ASSERT_TRUE(base);
  // An External address ignores the base.
  const auto external = page_address(WindowAddress::from_text("https://other.example/a"), *base);
  ASSERT_TRUE(external);
  EXPECT_EQ(external->href(), "https://other.example/a");
}

TEST(ConfigPageAddress, MainWindowLoadsTheFrontendLocationExactly) {
  const auto record = build_configuration(kAppUrl, kBundleId);
  ASSERT_TRUE(record.ok());
  // The default page together with the configured location must give back kAppUrl exactly, with
  // nothing appended.
  const auto address = page_address(record->app.windows[0].url, record->build.frontend_location);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->href(), kAppUrl);
}

// ---- The generated context -------------------------------------------------

TEST(ConfigContext, AFrontendLocationThatDoesNotParseGivesTheFixedFatalLine) {
  // The exact fatal text, including its unwrap wording, is pinned.
  const auto context = build_context(AssetTable{}, "not a url", kBundleId);
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.message(),
            "called `Result::unwrap()` on an `Err` value: the frontend location \"not a url\" is "
            "not a valid URL");
}

TEST(ConfigContext, CarriesEveryPart) {
  const auto context = build_context(AssetTable{}, kAppUrl, kBundleId);
  ASSERT_TRUE(context.ok()) << context.message();
  EXPECT_EQ(context->config.identifier, kBundleId);
  EXPECT_EQ(context->package.name, "Orvel");
  // The counts of manifests and access entries are pinned. The pointer comparisons show that the
  // icon pixels and the global script refer to the same storage as the embedded resources.
  EXPECT_EQ(context->manifests.size(), 10u);
  EXPECT_EQ(context->access_table.allowed.size(), 92u);
  EXPECT_EQ(context->default_window_icon.width, 32u);
  EXPECT_EQ(context->default_window_icon.rgba.data(), default_window_icon().rgba.data());

  // The one global page API script, referring to the embedded bytes.
  ASSERT_EQ(context->global_api_scripts.size(), 1u);
  const auto script = embedded_resource("scripts/global_api.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(context->global_api_scripts[0].data(), script->data());
  EXPECT_EQ(context->global_api_scripts[0].size(), script->size());
}

TEST(ConfigContext, BuildSettingsParse) {
  const auto context = build_context(AssetTable{});
  ASSERT_TRUE(context.ok()) << context.message();
  // Depends on the build settings: an empty ORVEL_APP_URL means a folder frontend, which has no
  // remote location to compare.
  if (std::string_view(ORVEL_APP_URL).empty()) {  // a folder frontend
    EXPECT_EQ(context->config.build.frontend_kind, FrontendKind::Embedded);
  } else {
    EXPECT_EQ(context->config.build.frontend_location.href(), ORVEL_APP_URL);
  }
  EXPECT_EQ(context->config.identifier, ORVEL_BUNDLE_ID);
}

// A folder frontend: its pages are the shell's own, below "tarvik://localhost/",
// and no remote site is granted anything.
TEST(ConfigContext, AnEmbeddedFrontendServesItsPagesFromTheShellScheme) {
  AssetTable assets;
  assets.files.emplace("index.html", "<!doctype html>");
  // An empty frontend location selects the embedded kind. Its location has no trailing slash, yet
  // pages still resolve below it with one.
  const auto context = build_context(std::move(assets), "", kBundleId);
  ASSERT_TRUE(context.ok()) << context.message();
  const BuildSection& build = context->config.build;
  EXPECT_EQ(build.frontend_kind, FrontendKind::Embedded);
  EXPECT_EQ(build.frontend_location.href(), "tarvik://localhost");
  EXPECT_TRUE(context->assets.find("index.html").has_value());

  const auto main_page = page_address(context->config.app.windows[0].url, build);
  ASSERT_TRUE(main_page);
  EXPECT_EQ(main_page->href(), "tarvik://localhost/index.html");
  const auto other = page_address(WindowAddress::from_text("lists/today.html"), build);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->href(), "tarvik://localhost/lists/today.html");

  ASSERT_EQ(context->access_table.allowed.size(), 92u);
  // Each access entry holds a single local context, so no remote origin gains a permission.
  for (const auto& [name, entries] : context->access_table.allowed) {
    ASSERT_EQ(entries.size(), 1u) << name;
    EXPECT_TRUE(std::holds_alternative<LocalContext>(entries[0].context)) << name;
  }
}

TEST(ConfigAssets, HashesOfAPageAreTheGlobalOnesThenItsOwn) {
  AssetTable assets;
  assets.global_hashes = {"'sha256-g'"};
  assets.page_hashes["index.html"] = {"'sha256-a'", "'sha256-b'"};
  // The global hashes come first, then the page's own. A page with no entry gets only the global
  // hashes.
  EXPECT_EQ(assets.hashes_for("index.html"),
            (std::vector<std::string>{"'sha256-g'", "'sha256-a'", "'sha256-b'"}));
  EXPECT_EQ(assets.hashes_for("other.html"), std::vector<std::string>{"'sha256-g'"});
}

TEST(ConfigAssets, EmptyTableFindsNothing) {
  const AssetTable assets;
  // An empty table finds nothing, whatever form the path takes, including names that exist as
  // embedded resources.
  for (std::string_view path : {"index.html", "", "/", "/index.html", "scripts/global_api.js"}) {
    EXPECT_FALSE(assets.find(path).has_value()) << path;
  }
  EXPECT_TRUE(assets.global_hashes.empty());
  EXPECT_TRUE(assets.page_hashes.empty());
}

}  // namespace
