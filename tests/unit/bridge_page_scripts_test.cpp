/*
 * Checks how the bridge builds the scripts injected into each page. assemble_page_scripts turns a
 * PageScriptInputs record into an ordered list: a marker script, the transport script built from
 * the key, a metadata script with the labels, the core bundle, each plugin script in its own
 * function wrapper, and the global API scripts only when with_global_tarvik is set. fill_template
 * fills placeholders in one pass over the original text. plugin_page_scripts places the built-in
 * plugin scripts by registration order, and the fixture's webview manager turns a configuration
 * record into webview options that carry the same list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/page_scripts.hpp"
#include "bridge/templates.hpp"
#include "bridge_fixture.hpp"
#include "config/embedded_resources.hpp"

namespace {

using namespace orvel::bridge;
using orvel::bridge::testing::BridgeFixture;

const InvokeKey k_key = InvokeKey::from_bytes({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B, 0x86,
                                               0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B});

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(BridgePageScripts, AssemblesInOrderAndFillsEveryPlaceholder) {
  auto transport = transport_script(k_key);
  ASSERT_TRUE(transport) << transport.message();
  PageScriptInputs inputs;
  inputs.transport_script = *transport;
  inputs.window_label = "main";
  inputs.webview_label = "main";
  inputs.with_global_tarvik = true;
  inputs.plugin_scripts = {"var p1 = 1 // trailing comment", "var p2 = 2"};
  inputs.global_api_scripts = {"window.__G__ = 1"};
  auto scripts = assemble_page_scripts(inputs);
  ASSERT_TRUE(scripts) << scripts.message();
  // Four fixed scripts, two plugin wrappers and one global API script give 7.
  ASSERT_EQ(scripts->size(), 7u);
  const auto& s = *scripts;
  EXPECT_TRUE(contains(s[0], "isTarvik"));
  EXPECT_EQ(s[1], *transport);
  EXPECT_TRUE(contains(s[2], "metadata"));
  EXPECT_TRUE(contains(s[2], R"(JSON.parse('"main"'))"));
  EXPECT_EQ(s[3].rfind("(function () {", 0), 0u);
  EXPECT_FALSE(contains(s[3], "Object.freeze(Object.prototype)"));
  // find returns npos, the largest size_t, when a piece is missing. The two EXPECT_LT checks,
  // together with invoke_at not being npos, prove that all three pieces are present and in this
  // order.
  const auto pattern_at = s[3].find("__TARVIK_PATTERN__', {");
  const auto ipc_at = s[3].find("'ipc', {");
  const auto invoke_at = s[3].find("define('invoke'");
  EXPECT_LT(pattern_at, ipc_at);
  EXPECT_LT(ipc_at, invoke_at);
  EXPECT_NE(invoke_at, std::string::npos);
  // The newline before the wrapper's closing keeps a trailing line comment in a plugin script from
  // swallowing the call that runs it.
  EXPECT_EQ(s[4], "(function () { var p1 = 1 // trailing comment\n })();");
  EXPECT_EQ(s[5], "(function () { var p2 = 2\n })();");
  EXPECT_EQ(s[6], "window.__G__ = 1");

  // No placeholder of either kind survives in any script.
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_FALSE(contains(s[i], "__TEMPLATE_")) << i;
    EXPECT_FALSE(contains(s[i], "__RAW_")) << i;
    // The key appears only in the transport script.
    EXPECT_EQ(contains(s[i], "HelloWorldHelloWorld"), i == 1) << i;
  }
  EXPECT_TRUE(contains(*transport, R"(const invokeKey = JSON.parse('"HelloWorldHelloWorld"'))"));
  EXPECT_TRUE(contains(*transport, R"(JSON.parse('"plugin:__TARVIK_CHANNEL__|fetch"'))"));
  EXPECT_TRUE(contains(*transport, "const processIpcMessage = function processIpcMessage("));
}

TEST(BridgeTemplates, FillsEachPlaceholderOfTheOriginalTextOnce) {
  // What a value inserts is never searched again: a value that contains a
  // placeholder (a page script, a label) goes in as it is.
  const std::vector<TemplateValue> values = {
      raw_value("a", "__RAW_c__"),
      json_value("b", R"("it's __RAW_c__")"),
      raw_value("c", "C"),
  };
  // In ___RAW_c__ the placeholder starts at the second underscore, so the first underscore stays
  // and c's value follows it: _C. The JSON value goes inside JSON.parse('...') with its single
  // quote escaped. In the next call, __TEMPLATE_c__ stays because c is given as a raw value,
  // __RAW_c_ lacks its closing underscores, and __RAW_a__x gets a's text with the x kept after it.
  EXPECT_EQ(fill_template("a=__RAW_a__; b=__TEMPLATE_b__; c=__RAW_c__; ___RAW_c__", values),
            R"(a=__RAW_c__; b=JSON.parse('"it\'s __RAW_c__"'); c=C; _C)");
  // Placeholders without a value, and look-alikes, stay.
  EXPECT_EQ(fill_template("__RAW_d__ __TEMPLATE_c__ __RAW_c_ __RAW_a__x", values),
            "__RAW_d__ __TEMPLATE_c__ __RAW_c_ __RAW_c__x");
}

TEST(BridgePageScripts, SwitchesAddOrDropScripts) {
  PageScriptInputs inputs;
  inputs.transport_script = "T";
  inputs.window_label = "w";
  inputs.webview_label = "v";
  inputs.global_api_scripts = {"G"};
  // freeze_prototype puts Object.freeze(Object.prototype) on the first line of the core bundle,
  // which sits at index 3.
  inputs.freeze_prototype = true;
  auto scripts = assemble_page_scripts(inputs);
  ASSERT_TRUE(scripts);
  ASSERT_EQ(scripts->size(), 4u);  // no plugin scripts, no global API without the switch
  EXPECT_EQ((*scripts)[3].rfind("(function () {\nObject.freeze(Object.prototype)\n", 0), 0u);
  EXPECT_TRUE(contains((*scripts)[2], R"(label: JSON.parse('"w"'))"));
  EXPECT_TRUE(contains((*scripts)[2], R"(label: JSON.parse('"v"'))"));

  // Turning on both switches adds the global API script and then a zoom hotkey script after it,
  // giving 6. The zoom script's own placeholders are filled as well.
  inputs.zoom_hotkeys_enabled = true;
  inputs.with_global_tarvik = true;
  scripts = assemble_page_scripts(inputs);
  ASSERT_TRUE(scripts) << scripts.message();
  ASSERT_EQ(scripts->size(), 6u);
  EXPECT_EQ((*scripts)[4], "G");
  EXPECT_TRUE(contains((*scripts)[5], "plugin:webview|set_webview_zoom"));
  EXPECT_FALSE(contains((*scripts)[5], "__TEMPLATE_"));
}

TEST(BridgePageScripts, CoreBundleEndsWithTheEventInitializationScript) {
  auto event_init = orvel::config::embedded_resource("scripts/event_init.js");
  // core_bundle joins its parts with newlines inside a function wrapper. Without the embedded
  // event initialization resource the last part is empty, which leaves an empty line before the
  // closing.
  const std::string bundle = core_bundle(false, {"A", "B", event_initialization_script()});
  EXPECT_EQ(bundle.rfind("(function () {\nA\nB\n", 0), 0u);
  if (!event_init) {
    EXPECT_EQ(bundle, "(function () {\nA\nB\n\n})()\n");
  }
}

// The built-in plugins' scripts go where their plugins stand in the
// registration order, each followed by the plugin's own script.
TEST(BridgePageScripts, PluginScriptsFollowTheRegistrationOrder) {
  const std::vector<orvel::access::PluginScript> plugins = {{"__TARVIK_CHANNEL__", std::nullopt},
                                                            {"path", std::nullopt},
                                                            {"event", "EVENT"},
                                                            {"window", std::nullopt},
                                                            {"webview", std::nullopt},
                                                            {"app", std::nullopt},
                                                            {"menu", "MENU"}};
  // The five scripts are path's built-in, event's own, window's built-in, webview's built-in and
  // menu's own; the channel and app entries add nothing.
  auto scripts = plugin_page_scripts(plugins);
  ASSERT_TRUE(scripts) << scripts.message();
  ASSERT_EQ(scripts->size(), 5u);
  const auto& s = *scripts;
  EXPECT_TRUE(contains(s[0], "'path', {"));
  EXPECT_TRUE(contains(s[0], R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"));
  EXPECT_EQ(s[1], "EVENT");
  EXPECT_TRUE(contains(s[2], "data-tarvik-drag-region"));
  EXPECT_TRUE(contains(s[2], R"(const osName = JSON.parse('"macos"'))"));
  EXPECT_TRUE(contains(s[3], "plugin:webview|print"));
  EXPECT_EQ(s[4], "MENU");
  for (const auto& script : s) {
    EXPECT_FALSE(contains(script, "__TEMPLATE_"));
    EXPECT_FALSE(contains(script, "__RAW_"));
  }
}

// Gives each test a BridgeFixture with its backend and webview manager.
class BridgeWebviewManager : public ::testing::Test, protected BridgeFixture {};

TEST_F(BridgeWebviewManager, InstallsBothSchemesAndBuildsOptions) {
  EXPECT_TRUE(backend().has_scheme("ipc"));
  EXPECT_TRUE(backend().has_scheme("tarvik"));
  EXPECT_TRUE(backend().post_message(orvel::shell::PostedMessage{}));

  orvel::config::ConfigurationRecord record;
  record.app.with_global_tarvik = true;
  orvel::config::WindowDefinition main;
  // A default WindowDefinition yields the label main. With one plugin script and one global script
  // the list has 4 fixed scripts plus 2, so 6, with the global script last.
  auto options = manager().options_for(record, main, "https://app.orvel.example/", {"P"}, {"G"});
  ASSERT_TRUE(options) << options.message();
  EXPECT_EQ(options->label, "main");
  EXPECT_EQ(options->url, "https://app.orvel.example/");
  ASSERT_EQ(options->scripts.size(), 6u);
  EXPECT_EQ(options->scripts[1].source, manager().transport_script());
  EXPECT_EQ(options->scripts[5].source, "G");
  // Every injected script is limited to the main frame.
  for (const auto& script : options->scripts) EXPECT_TRUE(script.main_frame_only);
}

}  // namespace
