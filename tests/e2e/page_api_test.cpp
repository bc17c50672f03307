// The page scripts of the plugins and the global page API object in the real
// engine. Calls from the page go through the real transports to a recording
// sink, which answers each command from a table (null by default); event
// commands reach the real event plugin, so listeners work.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/plugin.hpp"
#include "bridge/events.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/embedded_resources.hpp"
#include "harness.hpp"
#include "operations/event_plugin.hpp"

namespace orvel::e2e {
namespace {

namespace json = boost::json;

// Records one command as the sink received it, together with the JSON text of its arguments
// ("<bytes>" for a binary body).
struct Call {
  std::string command;
  std::string args;  // the JSON text of the arguments
  // Same command and the same arguments as JSON values (member names exact,
  // their order and the spelling of numbers free).
  bool operator==(const Call& other) const {
    if (command != other.command) return false;
    boost::system::error_code a_error;
    boost::system::error_code b_error;
    const auto a = json::parse(args, a_error);
    const auto b = json::parse(other.args, b_error);
    return !a_error && !b_error && a == b;
  }
};

// Lets gtest print a Call in failure messages, for example plugin:window|hide {"label":"main"}.
std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.command << " " << call.args;
}

// Fixture for the page API tests. It holds a harness with the real engine and a listener registry
// shared by the real event plugin and the window-event handler. It also holds a recording sink
// whose replies come from answers and refusals.
class PageApi : public testing::Test {
 protected:
  Harness h;
  bridge::ListenerRegistry registry;
  // Members are built in declaration order, so registry exists before events is given a reference
  // to it.
  operations::EventPlugin events{registry};
  // Optional because the manager comes out of a fallible factory in SetUp and cannot be built
  // together with the fixture.
  std::optional<bridge::WebviewManager> manager;
  std::vector<Call> calls;                      // every command but the event plugin's
  std::map<std::string, std::string> answers;   // command -> JSON result
  std::map<std::string, std::string> refusals;  // command -> error text
  OpenedWindow w;

  // Each test gets a fresh invoke key. Every page request, from either transport, reaches route,
  // and native window events go through handle_window_event with the same registry so that page
  // listeners hear them.
  void SetUp() override {
    auto key = bridge::InvokeKey::generate();
    ASSERT_TRUE(key);
    auto created = bridge::WebviewManager::create(
        *key, [this](shell::App& app, access::PageRequest request, access::Responder responder) {
          route(app, std::move(request), std::move(responder));
        });
    ASSERT_TRUE(created) << created.message();
    manager.emplace(std::move(*created));
    manager->install(h.app());
    h.backend().set_window_event_handler([this](const shell::WindowEvent& e) {
      return bridge::handle_window_event(h.app(), registry, e);
    });
  }

  // Main thread (both transports deliver here).
  void route(shell::App& app, access::PageRequest request, access::Responder responder) {
    // Event plugin commands are handed on without being recorded. The prefix "plugin:event|" is 13
    // characters long, so "plugin:event|listen" dispatches operation "listen" to the real plugin,
    // which answers by itself.
    if (request.command.rfind("plugin:event|", 0) == 0) {
      request.operation = request.command.substr(13);
      access::Invocation invocation{app, std::move(request), std::move(responder), {}};
      events.dispatch(invocation);
      return;
    }
    const auto* body = std::get_if<json::value>(&request.body);
    // A JSON body is recorded as its serialized text and a byte body as "<bytes>", before any
    // reply is chosen.
    calls.push_back({request.command, body ? json::serialize(*body) : "<bytes>"});
    // A refusal wins over an answer for the same command; a command found in neither table gets
    // JSON null.
    if (auto refusal = refusals.find(request.command); refusal != refusals.end()) {
      responder.respond(access::error_message(refusal->second));
      return;
    }
    auto answer = answers.find(request.command);
    responder.respond(access::JsonText{answer == answers.end() ? "null" : answer->second});
  }

  // Opens the main window on `body` with every page script, assembled as
  // start-up assembles them (plugins in their registration order).
  void open(const std::string& body, bool zoom_keys = false) {
    h.serve("/", "<!doctype html><html><body>" + body + "</body></html>");
    // Plugins are listed in start-up's registration order. Only the event plugin contributes an
    // initialization script; the others pass none.
    std::vector<access::PluginScript> plugins;
    for (const char* name : {"__TARVIK_CHANNEL__", "path", "event", "window", "webview", "app",
                             "resources", "menu", "image"}) {
      plugins.push_back(
          {name, std::string(name) == "event" ? events.initialization_script() : std::nullopt});
    }
    auto plugin_scripts = bridge::plugin_page_scripts(plugins);
    ASSERT_TRUE(plugin_scripts) << plugin_scripts.message();
    auto global_api = config::embedded_resource("scripts/global_api.js");
    ASSERT_TRUE(global_api.has_value());
    // The global API script goes in alongside the plugin scripts, and the record asks for the
    // global object. Every test below reads window.__TARVIK__.
    config::ConfigurationRecord record;
    record.app.with_global_tarvik = true;
    config::WindowDefinition definition = main_like_definition();
    // Zoom keys follow this argument, so only the zoom test turns them on.
    definition.zoom_hotkeys_enabled = zoom_keys;
    auto options = manager->options_for(record, definition, h.url("/"), std::move(*plugin_scripts),
                                        {*global_api});
    ASSERT_TRUE(options) << options.message();
    w = h.open(definition, "/", std::move(options->scripts));
    ASSERT_TRUE(w);
    // Scripts are evaluated only once the page has finished loading.
    ASSERT_TRUE(h.wait_for_load(w));
  }

  std::string eval(const std::string& body) {
    auto result = h.eval_json(w.view, body);
    // A failed evaluation reads as "<failed>", which no expected text equals.
    return result.value_or("<failed>");
  }

  // The page's answer as a JSON value (the engine's JSON text does not keep
  // the order of object members).
  json::value js(const std::string& body) {
    auto text = h.eval_json(w.view, body);
    // A failed evaluation becomes the string "<failed>", which then shows in the failure message.
    // Text that is not JSON makes parse throw, which gtest reports as a failure.
    if (!text) return json::value("<failed>");
    return json::parse(*text);
  }

  // Waits until `count` calls were recorded, then a little longer to see
  // that no more arrive.
  std::vector<Call> settled_calls(std::size_t count) {
    // Returns every call recorded so far, not only new ones, so callers clear calls first when
    // they want a fresh count. If the count is never reached, the EXPECT fails and the list is
    // still returned for comparison.
    EXPECT_TRUE(spin_until([&] { return calls.size() >= count; })) << calls.size();
    // The extra 200 ms gives any surplus call time to arrive, so a size comparison catches it.
    spin_for(200ms);
    return calls;
  }
};

// ---- Plugin scripts ----------------------------------------------------------

const char kRegions[] = R"(
<style>div, button, span { display: block; min-height: 4px; }</style>
<div id="self" data-tarvik-drag-region><span id="self-child">child</span></div>
<div id="true" data-tarvik-drag-region="true"></div>
<div id="deep" data-tarvik-drag-region="deep">
  <span id="deep-child">child</span>
  <button id="deep-button">plain button</button>
  <button id="deep-button-marked" data-tarvik-drag-region>marked button</button>
  <a id="deep-link" href="#">link</a>
  <div id="deep-role" role="tab">tab</div>
  <div id="deep-tabindex" tabindex="0">focusable</div>
  <div id="deep-tabindex-off" tabindex="-1">not focusable</div>
  <div id="deep-editable" contenteditable>editable</div>
  <div id="deep-editable-off" contenteditable="false">not editable</div>
  <div id="deep-other" data-tarvik-drag-region="maybe"><span id="deep-other-child">o</span></div>
  <div id="deep-false" data-tarvik-drag-region="false"><span id="deep-false-child">x</span></div>
  <div id="deep-self" data-tarvik-drag-region><span id="deep-self-child">x</span></div>
  <div id="shadow-host"></div>
</div>
<div id="false" data-tarvik-drag-region="false"></div>
<div id="plain"><span id="plain-child">plain</span></div>
<script>
  document.getElementById('shadow-host').attachShadow({ mode: 'open' }).innerHTML =
      '<span id="inside">in shadow</span>'
  const find = (id) => document.getElementById(id) ||
      document.getElementById('shadow-host').shadowRoot.getElementById(id)
  // Dispatches one press; tells whether its default was prevented and
  // whether the window's listener and a later document listener saw it.
  window.press = (id, button = 0, detail = 1, type = 'mousedown', x = 5, y = 5) => {
    const seen = { window: false, document: false }
    const onWindow = () => { seen.window = true }
    const onDocument = () => { seen.document = true }
    window.addEventListener(type, onWindow)
    document.addEventListener(type, onDocument)
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, composed: true,
                                         button, detail, clientX: x, clientY: y })
    const notPrevented = find(id).dispatchEvent(event)
    window.removeEventListener(type, onWindow)
    document.removeEventListener(type, onDocument)
    return { prevented: !notPrevented, window: seen.window, document: seen.document }
  }
</script>)";

TEST_F(PageApi, DragRegionsCountOnlyPrimarySinglePressesInsideARegion) {
  open(kRegions);
  struct Case {
    const char* id;
    int button;
    int detail;
    bool counted;
  };
  const std::vector<Case> cases = {
      {"self", 0, 1, true},                // empty value: the element itself
      {"self-child", 0, 1, false},         // ... but not its children
      {"true", 0, 1, true},                // "true" is the same as empty
      {"deep", 0, 1, true},                // "deep": the element and its subtree
      {"deep-child", 0, 1, true},          //
      {"inside", 0, 1, true},              // across a shadow root
      {"deep-button", 0, 1, false},        // clickable without the attribute blocks
      {"deep-button-marked", 0, 1, true},  // ... unless it carries it itself
      {"deep-link", 0, 1, false},          //
      {"deep-role", 0, 1, false},          // role="tab"
      {"deep-tabindex", 0, 1, false},      // tabindex other than -1
      {"deep-tabindex-off", 0, 1, true},   // tabindex="-1" is not clickable
      {"deep-editable", 0, 1, false},      // contenteditable
      {"deep-editable-off", 0, 1, true},   // contenteditable="false" is not
      {"deep-other-child", 0, 1, true},    // another value decides nothing
      {"deep-false-child", 0, 1, false},   // "false" blocks, even inside "deep"
      {"deep-self-child", 0, 1, false},    // child of a self-only region inside "deep"
      {"false", 0, 1, false},              //
      {"plain-child", 0, 1, false},        // no region at all
      {"deep", 2, 1, false},               // secondary button
      {"deep", 1, 1, false},               // middle button
      {"deep", 0, 3, false},               // triple click
      {"deep", 0, 2, false},               // second press of a double click: remembered only
  };
  // The counted cases are self, true, deep, deep-child, inside, deep-button-marked,
  // deep-tabindex-off, deep-editable-off and deep-other-child: nine in all, so nine start_dragging
  // calls are awaited.
  int counted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " button " + std::to_string(c.button) + " detail " +
                 std::to_string(c.detail));
    // press answers an object, which is compared as a JSON value because the engine's text does
    // not keep member order.
    const json::value seen = js("return press('" + std::string(c.id) + "', " +
                                std::to_string(c.button) + ", " + std::to_string(c.detail) + ")");
    // A counted press loses its default action and reaches neither the
    // window's listeners nor document listeners added after the script.
    EXPECT_EQ(seen,
              json::parse(c.counted ? R"({"prevented":true,"window":false,"document":false})"
                                    : R"({"prevented":false,"window":true,"document":true})"));
    if (c.counted) ++counted;
  }
  // Each counted press sends exactly one start_dragging with empty arguments, and uncounted
  // presses send nothing. The recorded list is therefore exactly counted copies of that call.
  const auto got = settled_calls(counted);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(counted));
  for (const auto& call : got) EXPECT_EQ(call, (Call{"plugin:window|start_dragging", "{}"}));
}

TEST_F(PageApi, DoubleClickTogglesMaximizeOnReleaseUnlessThePointerMoved) {
  open(kRegions);
  // Press and release of a double click at the same point: one call, on
  // the release.
  EXPECT_EQ(eval("return press('deep', 0, 2, 'mousedown', 10, 10).prevented"), "false");
  spin_for(200ms);
  EXPECT_TRUE(calls.empty());
  // Its release at the same point sends the single toggle.
  eval("return press('deep', 0, 2, 'mouseup', 10, 10)");
  EXPECT_EQ(settled_calls(1),
            (std::vector<Call>{{"plugin:window|internal_toggle_maximize", "{}"}}));
  // Moved by one pixel between press and release: nothing.
  eval("press('deep', 0, 2, 'mousedown', 10, 10); return press('deep', 0, 2, 'mouseup', 11, 10)");
  // A release outside any region, or of a single click, sends nothing either.
  eval("press('deep', 0, 2, 'mousedown', 10, 10); return press('plain', 0, 2, 'mouseup', 10, 10)");
  eval("return press('deep', 0, 1, 'mouseup', 10, 10)");
  // calls was never cleared, so the list still holds only the one toggle. The moved release, the
  // release outside a region and the single-click release added nothing.
  EXPECT_EQ(settled_calls(1).size(), 1u);
}

TEST_F(PageApi, ARealDoubleClickOnARegionDragsOnItsFirstPressAndMaximizesOnItsLastRelease) {
  open(R"(<style>html, body { margin: 0 } #bar { height: 80px }</style>
          <div id="bar" data-tarvik-drag-region></div>)");
  // The window must be mapped before its X id and the web view's offset inside it can be read.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.gtk_window)); }));
  const auto [dx, dy] = Harness::webview_offset(w);
  ASSERT_TRUE(h.focus(w.gtk_window));
  // Sends two clicks 60 ms apart at (40, 40) inside the web view, which falls within the 80-pixel
  // bar since margins are zero. The first press has detail 1 and starts dragging. The second press
  // has detail 2 and is only remembered, and its release at the same point toggles maximize.
  ASSERT_TRUE(h.xdotool({"mousemove", "--window", std::to_string(Harness::xid(w.gtk_window)),
                         std::to_string(dx + 40), std::to_string(dy + 40), "click", "--repeat", "2",
                         "--delay", "60", "1"}));
  EXPECT_EQ(settled_calls(2),
            (std::vector<Call>{{"plugin:window|start_dragging", "{}"},
                               {"plugin:window|internal_toggle_maximize", "{}"}}));
}

TEST_F(PageApi, PrintGoesThroughTheBridge) {
  open("");
  // print must remain a writable own property of window; calling it sends plugin:webview|print
  // with empty arguments.
  EXPECT_EQ(eval("return Object.getOwnPropertyDescriptor(window, 'print').writable"), "true");
  eval("window.print(); return true");
  EXPECT_EQ(settled_calls(1), (std::vector<Call>{{"plugin:webview|print", "{}"}}));
}

// Zoom keys are off in the program; this page turns them on.
TEST_F(PageApi, ZoomKeysStayWithinTheirBoundsAndSendOneCallPerAcceptedKey) {
  open("", /*zoom_keys=*/true);
  // Real keys first: Control with "-", "0" and "=".
  for (const char* key : {"ctrl+minus", "ctrl+0", "ctrl+equal", "ctrl+k", "minus"}) {
    // Of these five keys, only the three Control combinations with -, 0 and = are zoom keys;
    // ctrl+k and a plain minus send nothing.
    ASSERT_TRUE(h.key(w.gtk_window, key));
  }
  auto got = settled_calls(3);
  ASSERT_EQ(got.size(), 3u);
  // got[0] depends on the level before the test and is not checked. Control+0 resets the level to
  // 1, and = then steps it up by 0.2 to 1.2.
  EXPECT_EQ(got[1], (Call{"plugin:webview|set_webview_zoom", R"({"value":1})"}));
  EXPECT_EQ(got[2], (Call{"plugin:webview|set_webview_zoom", R"({"value":1.2})"}));
  // Cleared so that the synthetic run counts from zero.
  calls.clear();
  // Then the bounds, with synthetic keys: 10 presses down from 1.2, 60 up,
  // reset; Control with the mouse wheel steps as well.
  const std::string levels = eval(R"(
    const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true }))
    for (let i = 0; i < 10; ++i) key('-')
    for (let i = 0; i < 60; ++i) key(i % 2 ? '+' : '=')
    key('0')
    const wheel = new WheelEvent('mousewheel', { deltaY: -3, ctrlKey: true, cancelable: true })
    const notPrevented = window.dispatchEvent(wheel)
    return notPrevented)");
  // dispatchEvent answers false because the Control wheel event was cancelled.
  EXPECT_EQ(levels, "false");
  // 10 down presses + 60 up presses + 1 reset + 1 wheel step = 72 calls. A key pressed at a bound
  // still sends its clamped value.
  got = settled_calls(72);
  ASSERT_EQ(got.size(), 72u);
  std::vector<double> values;
  for (const auto& call : got) {
    EXPECT_EQ(call.command, "plugin:webview|set_webview_zoom");
    values.push_back(json::parse(call.args).at("value").to_number<double>());
  }
  // Going down from 1.2 in steps of 0.2, values[0] to values[4] are 1.0, 0.8, 0.6, 0.4 and 0.2,
  // and the five later presses repeat the minimum.
  EXPECT_NEAR(values[3], 0.4, 1e-9);
  EXPECT_NEAR(values[4], 0.2, 1e-9);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(values[i], 0.2) << i;  // exactly the minimum
  // Going up from 0.2, 49 steps reach 10, so the last presses of the 60 repeat the maximum. Both +
  // and = step up.
  for (int i = 10; i < 70; ++i) EXPECT_LE(values[i], 10.0) << i;
  EXPECT_EQ(values[69], 10.0);
  // values[70] is the reset to 1, and values[71] is the wheel step up from it to 1.2.
  EXPECT_EQ(values[70], 1.0);
  EXPECT_NEAR(values[71], 1.2, 1e-9);
}

TEST_F(PageApi, WithoutZoomKeysControlMinusSendsNothing) {
  open("");
  // Neither the real key nor the synthetic keydown is answered; 300 ms gives any call time to be
  // recorded.
  ASSERT_TRUE(h.key(w.gtk_window, "ctrl+minus"));
  eval("window.dispatchEvent(new KeyboardEvent('keydown', { key: '-', ctrlKey: true })); return 1");
  spin_for(300ms);
  EXPECT_TRUE(calls.empty());
}

// ---- The global page API object ----------------------------------------------

// Every member the object must have, with its kind, written out here
// independently of the script: "function", "class", "enum" (a frozen plain
// object of constants) or "string".
const char kSurface[] = R"({
  "app": {"defaultWindowIcon": "function", "fetchDataStoreIdentifiers": "function",
    "getBundleType": "function", "getIdentifier": "function", "getName": "function",
    "getTarvikVersion": "function", "getVersion": "function", "hide": "function",
    "show": "function", "removeDataStore": "function", "setDockVisibility": "function",
    "setTheme": "function", "supportsMultipleWindows": "function",
    "onBackButtonPress": "function", "BundleType": "enum"},
  "core": {"invoke": "function", "transformCallback": "function", "convertFileSrc": "function",
    "isTarvik": "function", "Channel": "class", "PluginListener": "class", "Resource": "class",
    "addPluginListener": "function", "checkPermissions": "function",
    "requestPermissions": "function", "SERIALIZE_TO_IPC_FN": "string"},
  "dpi": {"LogicalSize": "class", "PhysicalSize": "class", "LogicalPosition": "class",
    "PhysicalPosition": "class", "Size": "class", "Position": "class"},
  "event": {"listen": "function", "once": "function", "emit": "function", "emitTo": "function",
    "TarvikEvent": "enum"},
  "image": {"Image": "class", "transformImage": "function"},
  "menu": {"Menu": "class", "Submenu": "class", "MenuItem": "class", "CheckMenuItem": "class",
    "IconMenuItem": "class", "PredefinedMenuItem": "class", "itemFromKind": "function",
    "NativeIcon": "enum"},
  "mocks": {"clearMocks": "function", "mockConvertFileSrc": "function", "mockIPC": "function",
    "mockWindows": "function"},
  "path": {"appCacheDir": "function", "appConfigDir": "function", "appDataDir": "function",
    "appLocalDataDir": "function", "appLogDir": "function", "audioDir": "function",
    "cacheDir": "function", "configDir": "function", "dataDir": "function",
    "desktopDir": "function", "documentDir": "function", "downloadDir": "function",
    "executableDir": "function", "fontDir": "function", "homeDir": "function",
    "localDataDir": "function", "pictureDir": "function", "publicDir": "function",
    "resourceDir": "function", "runtimeDir": "function", "templateDir": "function",
    "tempDir": "function", "videoDir": "function", "basename": "function",
    "dirname": "function", "extname": "function", "isAbsolute": "function", "join": "function",
    "normalize": "function", "resolve": "function", "resolveResource": "function",
    "sep": "function", "delimiter": "function", "BaseDirectory": "enum"},
  "tray": {"TrayIcon": "class"},
  "webview": {"Webview": "class", "getAllWebviews": "function", "getCurrentWebview": "function"},
  "webviewWindow": {"WebviewWindow": "class", "getAllWebviewWindows": "function",
    "getCurrentWebviewWindow": "function"},
  "window": {"Window": "class", "getCurrentWindow": "function", "getAllWindows": "function",
    "availableMonitors": "function", "currentMonitor": "function", "primaryMonitor": "function",
    "monitorFromPoint": "function", "cursorPosition": "function",
    "CloseRequestedEvent": "class", "Effect": "enum", "EffectState": "enum",
    "ProgressBarStatus": "enum", "UserAttentionType": "enum", "LogicalSize": "class",
    "PhysicalSize": "class", "LogicalPosition": "class", "PhysicalPosition": "class"}
})";

// Methods of classes: "static" on the class, otherwise on its prototype.
const char kClassMembers[] = R"({
  "image.Image": {"static": ["new", "fromBytes", "fromPath"], "methods": ["rgba", "size", "close"]},
  "tray.TrayIcon": {"static": ["new", "getById", "removeById"],
    "methods": ["setIcon", "setMenu", "setTooltip", "setTitle", "setVisible", "setTempDirPath",
      "setIconAsTemplate", "setIconWithAsTemplate", "setShowMenuOnLeftClick", "close"]},
  "core.Channel": {"static": [], "methods": []},
  "core.Resource": {"static": [], "methods": ["close"]},
  "menu.Menu": {"static": ["new", "default"], "methods": ["append", "prepend", "insert", "remove",
    "removeAt", "items", "get", "popup", "setAsAppMenu", "setAsWindowMenu", "text", "setText"]},
  "menu.Submenu": {"static": ["new"], "methods": ["append", "items", "setAsWindowsMenuForNSApp",
    "setAsHelpMenuForNSApp", "setIcon", "isEnabled", "setEnabled", "text", "setText"]},
  "menu.CheckMenuItem": {"static": ["new"], "methods": ["isChecked", "setChecked",
    "setAccelerator", "isEnabled", "setEnabled", "text", "setText"]},
  "menu.IconMenuItem": {"static": ["new"], "methods": ["setIcon", "setAccelerator"]},
  "menu.PredefinedMenuItem": {"static": ["new"], "methods": ["text", "setText"]},
  "window.Window": {"static": ["getByLabel", "getCurrent", "getAll"], "methods": ["listen",
    "once", "emit", "emitTo", "clearEffects", "onCloseRequested", "onResized", "onMoved",
    "onFocusChanged", "onDragDropEvent", "onScaleChanged", "onThemeChanged"]},
  "webview.Webview": {"static": ["getByLabel", "getCurrent", "getAll"], "methods": ["listen",
    "once", "emit", "emitTo", "position", "size", "close", "setSize", "setPosition", "setFocus",
    "setAutoResize", "hide", "show", "setZoom", "reparent", "clearAllBrowsingData",
    "setBackgroundColor", "onDragDropEvent"]},
  "webviewWindow.WebviewWindow": {"static": ["getByLabel", "getCurrent", "getAll"],
    "methods": ["listen", "once", "setBackgroundColor", "innerSize", "setZoom", "reparent",
      "onCloseRequested"]}
})";

TEST_F(PageApi, TheObjectHasEveryMemberWithItsKind) {
  open("");
  // The expected surface and class members are spliced into the page script as literals. A class
  // is told from a plain function by its source text starting with class. An enum is a frozen
  // object whose values are all strings or numbers. BaseDirectory must number its names 1 to 23 in
  // the listed order. The script returns its list of mismatches, so "[]" means every check passed.
  const std::string problems = eval(std::string("const surface = ") + kSurface +
                                    "\nconst classMembers = " + kClassMembers + R"(
    const api = window.__TARVIK__
    const problems = []
    const isClass = (v) => typeof v === 'function' && /^class\b/.test(Function.prototype.toString.call(v))
    const kindOf = (v) => {
      if (typeof v === 'string') return 'string'
      if (isClass(v)) return 'class'
      if (typeof v === 'function') return 'function'
      if (v && typeof v === 'object' && Object.isFrozen(v) &&
          Object.values(v).every((x) => typeof x === 'string' || typeof x === 'number')) return 'enum'
      return typeof v
    }
    if (api !== __TARVIK_IIFE__) problems.push('__TARVIK_IIFE__ is not window.__TARVIK__')
    // The namespaces are built on first use, all from one run of the modules.
    if (api.window.LogicalSize !== api.dpi.LogicalSize || api.core !== api.core)
      problems.push('namespaces built more than once')
    const names = Object.keys(api).sort()
    if (JSON.stringify(names) !== JSON.stringify(Object.keys(surface).sort()))
      problems.push('namespaces: ' + names)
    for (const [ns, members] of Object.entries(surface)) {
      const space = api[ns]
      if (!space || !Object.isFrozen(space)) { problems.push(ns + ' is not a frozen namespace'); continue }
      for (const [name, kind] of Object.entries(members)) {
        const got = kindOf(space[name])
        if (got !== kind) problems.push(`${ns}.${name}: ${got}, expected ${kind}`)
      }
    }
    for (const [path, { static: statics, methods }] of Object.entries(classMembers)) {
      const [ns, cls] = path.split('.')
      const C = api[ns][cls]
      for (const name of statics)
        if (typeof C[name] !== 'function') problems.push(`${path}.${name} (static) missing`)
      for (const name of methods)
        if (typeof C.prototype[name] !== 'function') problems.push(`${path}#${name} missing`)
    }
    const dirs = api.path.BaseDirectory
    const order = ['Audio', 'Cache', 'Config', 'Data', 'LocalData', 'Document', 'Download',
      'Picture', 'Public', 'Video', 'Resource', 'Temp', 'AppConfig', 'AppData', 'AppLocalData',
      'AppCache', 'AppLog', 'Desktop', 'Executable', 'Font', 'Home', 'Runtime', 'Template']
    order.forEach((name, i) => { if (dirs[name] !== i + 1) problems.push('BaseDirectory.' + name) })
    if (Object.keys(api.menu.NativeIcon).length !== 56) problems.push('NativeIcon size')
    return problems)");
  EXPECT_EQ(problems, "[]");
}

// Every Window method and the operation it must call; setters also send
// `value`.
TEST_F(PageApi, WindowMethodsCallTheirOperationWithLabelAndValue) {
  open("");
  // Position and size getters are answered with objects; every other command keeps the default
  // null answer.
  for (const char* op : {"inner_position", "outer_position"}) {
    answers[std::string("plugin:window|") + op] = R"({"x":1,"y":2})";
  }
  for (const char* op : {"inner_size", "outer_size"}) {
    answers[std::string("plugin:window|") + op] = R"({"width":3,"height":4})";
  }
  const char* getters[] = {
      "scale_factor",  "inner_position", "outer_position",   "inner_size",    "outer_size",
      "is_fullscreen", "is_minimized",   "is_maximized",     "is_focused",    "is_decorated",
      "is_resizable",  "is_maximizable", "is_minimizable",   "is_closable",   "is_visible",
      "title",         "theme",          "is_always_on_top", "activity_name", "scene_identifier",
      "is_enabled"};
  const char* actions[] = {"center",   "maximize",   "unmaximize", "toggle_maximize",
                           "minimize", "unminimize", "show",       "hide",
                           "close",    "destroy",    "set_focus",  "start_dragging"};
  const char* setters[] = {"request_user_attention",
                           "set_resizable",
                           "set_enabled",
                           "set_maximizable",
                           "set_minimizable",
                           "set_closable",
                           "set_title",
                           "set_decorations",
                           "set_shadow",
                           "set_effects",
                           "set_always_on_top",
                           "set_always_on_bottom",
                           "set_content_protected",
                           "set_size_constraints",
                           "set_fullscreen",
                           "set_simple_fullscreen",
                           "set_focusable",
                           "set_skip_taskbar",
                           "set_cursor_grab",
                           "set_cursor_visible",
                           "set_cursor_icon",
                           "set_ignore_cursor_events",
                           "start_resize_dragging",
                           "set_badge_count",
                           "set_badge_label",
                           "set_progress_bar",
                           "set_visible_on_all_workspaces",
                           "set_title_bar_style",
                           "set_theme"};
  // Converts snake_case to camelCase: each underscore is dropped and the following letter
  // uppercased, so set_always_on_top becomes setAlwaysOnTop.
  auto camel = [](std::string snake) {
    std::string out;
    for (std::size_t i = 0; i < snake.size(); ++i) {
      if (snake[i] == '_') {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(snake[++i])));
      } else {
        out += snake[i];
      }
    }
    return out;
  };
  // Issues one awaited call per operation, in array order, with the expected Call pushed alongside
  // so both lists keep the same order. Getters and actions send only the label; setters, called
  // with 7, also send value 7.
  std::string script = "const win = window.__TARVIK__.window.getCurrentWindow()\n";
  std::vector<Call> expected;
  for (const char* op : getters) {
    script += "await win." + camel(op) + "()\n";
    expected.push_back({std::string("plugin:window|") + op, R"({"label":"main"})"});
  }
  for (const char* op : actions) {
    script += "await win." + camel(op) + "()\n";
    expected.push_back({std::string("plugin:window|") + op, R"({"label":"main"})"});
  }
  for (const char* op : setters) {
    script += "await win." + camel(op) + "(7)\n";
    expected.push_back({std::string("plugin:window|") + op, R"({"label":"main","value":7})"});
  }
  // The exceptions and the setters whose value is converted.
  script += R"(
    const { LogicalSize, PhysicalPosition } = window.__TARVIK__.dpi
    await win.clearEffects()
    await win.setBackgroundColor([1, 2, 3, 4])
    await win.setSize(new LogicalSize(300, 200))
    await win.setMinSize(null)
    await win.setMaxSize(new LogicalSize(900, 700))
    await win.setPosition(new PhysicalPosition(5, 6))
    await win.setCursorPosition(new PhysicalPosition(1, 2))
    await win.setIcon('icon.png')
    await win.setOverlayIcon(new window.__TARVIK__.image.Image(9))
    return true)";
  // The special cases, in script order: clearEffects sends set_effects with null, and
  // setBackgroundColor sends only color with no label. Sizes and positions are wrapped under
  // Logical or Physical, setMinSize(null) sends null, and an Image goes as its rid, 9.
  for (const Call& call : std::vector<Call>{
           {"plugin:window|set_effects", R"({"label":"main","value":null})"},
           {"plugin:window|set_background_color", R"({"color":[1,2,3,4]})"},
           {"plugin:window|set_size",
            R"({"label":"main","value":{"Logical":{"width":300,"height":200}}})"},
           {"plugin:window|set_min_size", R"({"label":"main","value":null})"},
           {"plugin:window|set_max_size",
            R"({"label":"main","value":{"Logical":{"width":900,"height":700}}})"},
           {"plugin:window|set_position", R"({"label":"main","value":{"Physical":{"x":5,"y":6}}})"},
           {"plugin:window|set_cursor_position",
            R"({"label":"main","value":{"Physical":{"x":1,"y":2}}})"},
           {"plugin:window|set_icon", R"({"label":"main","value":"icon.png"})"},
           {"plugin:window|set_overlay_icon", R"({"label":"main","value":9})"}}) {
    expected.push_back(call);
  }
  EXPECT_EQ(eval(script), "true");
  // Compared as whole ordered vectors, element by element, using Call's operator==.
  EXPECT_EQ(calls, expected);
}

// One wrapper per namespace: the command and argument keys the native side
// receives, and the class the result comes back in.
TEST_F(PageApi, EachNamespaceSendsItsCommandsAndWrapsTheResults) {
  open("");
  // Replies for the commands whose results the cases read back; any other command answers null.
  answers = {
      {"plugin:window|inner_size", R"({"width":2200,"height":1520})"},
      {"plugin:window|cursor_position", R"({"x":1.5,"y":-2})"},
      {"plugin:window|primary_monitor",
       R"({"name":"X","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
       R"("workArea":{"position":{"x":0,"y":30},"size":{"width":1920,"height":1050}},"scaleFactor":1})"},
      {"plugin:webview|webview_size", R"({"width":800,"height":600})"},
      {"plugin:webview|webview_position", R"({"x":0,"y":24})"},
      {"plugin:app|default_window_icon", "77"},
      {"plugin:app|version", R"("1.0.0")"},
      {"plugin:image|new", "41"},
      {"plugin:image|rgba", "[1,2,3,255]"},
      {"plugin:image|size", R"({"width":1,"height":1})"},
      {"plugin:path|join", R"("a/b")"},
      {"plugin:path|resolve_directory", R"("/home/u")"},
      {"plugin:menu|new", R"([51,"m1"])"},
      {"plugin:menu|items", R"([[52,"Check"],[53,"Submenu"]])"},
      {"plugin:menu|remove_at", "null"},
      {"plugin:tray|new", R"([61,"t1"])"},
      {"plugin:webview|get_all_webviews", R"([{"windowLabel":"main","label":"main"}])"},
  };
  struct Case {
    const char* name;
    const char* script;  // body of an async function; its value is compared
    const char* result;
    std::vector<Call> calls;
  };
  // Each script runs with api bound to window.__TARVIK__. The event case records nothing because
  // its commands go to the event plugin, and the dpi case makes no call at all. homeDir asks for
  // directory 21, Home's place in the BaseDirectory order checked by the surface test. In the
  // mocks case, join still gets the sink's answer "a/b".
  const std::vector<Case> cases = {
      {"app",
       R"(
         const icon = await api.app.defaultWindowIcon()
         return [icon instanceof api.image.Image, icon.rid, await api.app.getVersion()])",
       R"([true,77,"1.0.0"])",
       {{"plugin:app|default_window_icon", "{}"}, {"plugin:app|version", "{}"}}},
      {"core",
       R"(
         await new api.core.Resource(5).close()
         await api.core.checkPermissions('camera')
         return api.core.isTarvik())",
       "true",
       {{"plugin:resources|close", R"({"rid":5})"}, {"plugin:camera|check_permissions", "{}"}}},
      {"dpi",
       R"(
         const { Size, LogicalSize, Position, PhysicalPosition, PhysicalSize } = api.dpi
         const key = api.core.SERIALIZE_TO_IPC_FN
         const size = new Size(new LogicalSize(3, 4))
         const pos = new Position(new PhysicalPosition(-1, 2))
         return [JSON.stringify(size), size[key](), pos.toJSON(), new PhysicalSize(6, 8).toLogical(2)])",
       R"(["{\"Logical\":{\"width\":3,\"height\":4}}",{"Logical":{"width":3,"height":4}},)"
       R"({"Physical":{"x":-1,"y":2}},{"type":"Logical","width":3,"height":4}])",
       {}},
      {"event",
       R"(
         await api.event.emitTo('main', 'todo:added', { id: 1 })
         await api.event.emit('todo:added')
         return true)",
       "true",
       {}},
      {"image",
       R"(
         const img = await api.image.Image.new(new Uint8Array([1, 2, 3, 255]), 1, 1)
         const rgba = await img.rgba()
         return [img.rid, rgba instanceof Uint8Array, Array.from(rgba), await img.size(),
                 api.image.transformImage(img), api.image.transformImage('a.png'),
                 api.image.transformImage(null)])",
       R"([41,true,[1,2,3,255],{"width":1,"height":1},41,"a.png",null])",
       {{"plugin:image|new", R"({"rgba":[1,2,3,255],"width":1,"height":1})"},
        {"plugin:image|rgba", R"({"rid":41})"},
        {"plugin:image|size", R"({"rid":41})"}}},
      {"path",
       R"(
         return [await api.path.join('a', 'b'), await api.path.homeDir(), api.path.sep(),
                 api.path.delimiter()])",
       R"(["a/b","/home/u","/",":"])",
       {{"plugin:path|join", R"({"paths":["a","b"]})"},
        {"plugin:path|resolve_directory", R"({"directory":21})"}}},
      {"webview",
       R"(
         const view = api.webview.getCurrentWebview()
         const size = await view.size()
         const all = await api.webview.getAllWebviews()
         return [view.label, view.window.label, size instanceof api.dpi.PhysicalSize, size.width,
                 all[0] instanceof api.webview.Webview, all[0].window.label])",
       R"(["main","main",true,800,true,"main"])",
       {{"plugin:webview|webview_size", R"({"label":"main"})"},
        {"plugin:webview|get_all_webviews", "{}"}}},
      {"window",
       R"(
         const win = api.window.getCurrentWindow()
         const size = await win.innerSize()
         const cursor = await api.window.cursorPosition()
         const m = await api.window.primaryMonitor()
         return [size instanceof api.dpi.PhysicalSize, size.width, size.height,
                 cursor instanceof api.dpi.PhysicalPosition, cursor.x,
                 m.size instanceof api.dpi.PhysicalSize, m.workArea.position instanceof
                 api.dpi.PhysicalPosition, m.workArea.position.y, m.scaleFactor])",
       "[true,2200,1520,true,1.5,true,true,30,1]",
       {{"plugin:window|inner_size", R"({"label":"main"})"},
        {"plugin:window|cursor_position", "{}"},
        {"plugin:window|primary_monitor", "{}"}}},
      {"webviewWindow",
       R"(
         const ww = api.webviewWindow.getCurrentWebviewWindow()
         const size = await ww.innerSize()          // borrowed from Window
         await ww.setZoom(1.5)                     // borrowed from Webview
         await ww.hide()                           // both have it: Window's
         await ww.setBackgroundColor('#fff')       // its own: window, then web view
         return [ww.label, size instanceof api.dpi.PhysicalSize])",
       R"(["main",true])",
       {{"plugin:window|inner_size", R"({"label":"main"})"},
        {"plugin:webview|set_webview_zoom", R"({"label":"main","value":1.5})"},
        {"plugin:window|hide", R"({"label":"main"})"},
        {"plugin:window|set_background_color", R"({"color":"#fff"})"},
        {"plugin:webview|set_webview_background_color", R"({"label":"main","color":"#fff"})"}}},
      {"tray",
       R"(
         const tray = await api.tray.TrayIcon.new({ tooltip: 'Orvel', icon: 'tray.png' })
         await tray.setTooltip('Busy')
         return [tray instanceof api.tray.TrayIcon, tray.rid, tray.id])",
       R"([true,61,"t1"])",
       {{"plugin:tray|new",
         R"({"options":{"tooltip":"Orvel","icon":"tray.png"},"handler":"__CHANNEL__:ID"})"},
        {"plugin:tray|set_tooltip", R"({"rid":61,"tooltip":"Busy"})"}}},
      {"mocks",
       R"(
         api.mocks.mockIPC(() => 'mocked')
         api.mocks.mockWindows('other')
         const answer = await api.path.join('x')  // still reaches the native side
         api.mocks.clearMocks()
         return [answer, window.__TARVIK_INTERNALS__.metadata.currentWindow.label])",
       R"(["a/b","main"])",
       {{"plugin:path|join", R"({"paths":["x"]})"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that each case's list stands alone.
    calls.clear();
    EXPECT_EQ(js(std::string("const api = window.__TARVIK__\n") + c.script), json::parse(c.result));
    // Channel ids are random; they are compared by form.
    for (auto& call : calls) {
      // Channel ids are random, so the text after "__CHANNEL__:" (12 characters) up to the closing
      // quote becomes ID: "__CHANNEL__:4711" turns into "__CHANNEL__:ID". Only the first channel
      // in each call's arguments is replaced.
      const auto at = call.args.find("__CHANNEL__:");
      if (at == std::string::npos) continue;
      auto end = call.args.find('"', at);
      call.args.replace(at + 12, end - at - 12, "ID");
    }
    EXPECT_EQ(calls, c.calls);
  }
  // The event namespace went to the event plugin with the target's text
  // turned into an AnyLabel target; nothing else was recorded for it.
}

TEST_F(PageApi, MenusSendItemPayloadsAndTheirActionsRunOnActivation) {
  open("");
  // menu|new answers rid 51 and id m1, items answers a Check and a Submenu, and set_as_app_menu
  // names the replaced menu as rid 50.
  answers = {{"plugin:menu|new", R"([51,"m1"])"},
             {"plugin:menu|items", R"([[52,"Check"],[53,"Submenu"]])"},
             {"plugin:menu|set_as_app_menu", R"([50,"old"])"}};
  const std::string got = eval(R"(
    const { Menu, MenuItem, CheckMenuItem, Submenu, NativeIcon } = window.__TARVIK__.menu
    window.activated = []
    const item = new MenuItem(9, 'existing')
    const menu = await Menu.new({
      id: 'top',
      items: [item, { text: 'Open', id: 'open', action: (id) => window.activated.push(id) },
              { item: { About: { name: 'Orvel', icon: new window.__TARVIK__.image.Image(3) } } },
              { text: 'Sub', items: [{ text: 'Deep', icon: NativeIcon.Folder }] }]
    })
    const items = await menu.items()
    await items[0].setChecked(true)
    await menu.remove(item)
    await menu.popup(new window.__TARVIK__.dpi.LogicalPosition(4, 5), 'main')
    const previous = await menu.setAsAppMenu()
    return [menu.rid, menu.id, menu.kind, items[0] instanceof CheckMenuItem, items[0].rid,
            items[1] instanceof Submenu, previous instanceof Menu, previous.rid])");
  EXPECT_EQ(got, R"([51,"m1","Menu",true,52,true,true,50])");
  // Six calls in script order: new, items, set_checked, remove, popup and set_as_app_menu.
  ASSERT_EQ(calls.size(), 6u);
  // The payloads, with channel ids replaced by their order of appearance.
  std::map<std::string, std::string> channels;
  // Renames channel ids C0, C1 and so on in order of first appearance, and the same id always gets
  // the same name. The Open item's action channel therefore becomes C0 and the menu's own handler
  // C1. Each search resumes one past the previous match.
  auto normalised = [&](std::string text) {
    for (auto at = text.find("__CHANNEL__:"); at != std::string::npos;
         at = text.find("__CHANNEL__:", at + 1)) {
      const auto end = text.find('"', at);
      const std::string id = text.substr(at + 12, end - at - 12);
      if (!channels.count(id)) channels[id] = "C" + std::to_string(channels.size());
      text.replace(at + 12, end - at - 12, channels[id]);
    }
    return text;
  };
  EXPECT_EQ(calls[0].command, "plugin:menu|new");
  // The existing item goes as its [rid, kind] pair, the action as a channel, the Image as its rid
  // 3 and the NativeIcon as its name.
  EXPECT_EQ(
      normalised(calls[0].args),
      R"({"kind":"Menu","options":{"id":"top","items":[[9,"MenuItem"],)"
      R"({"text":"Open","id":"open","handler":"__CHANNEL__:C0"},{"item":{"About":{"name":"Orvel","icon":3}}},)"
      R"({"text":"Sub","items":[{"text":"Deep","icon":"Folder"}]}]},"handler":"__CHANNEL__:C1"})");
  EXPECT_EQ(calls[1], (Call{"plugin:menu|items", R"({"rid":51,"kind":"Menu"})"}));
  EXPECT_EQ(calls[2], (Call{"plugin:menu|set_checked", R"({"rid":52,"checked":true})"}));
  EXPECT_EQ(calls[3],
            (Call{"plugin:menu|remove", R"({"rid":51,"kind":"Menu","item":[9,"MenuItem"]})"}));
  EXPECT_EQ(calls[4],
            (Call{"plugin:menu|popup",
                  R"({"rid":51,"kind":"Menu","window":"main","at":{"Logical":{"x":4,"y":5}}})"}));
  EXPECT_EQ(calls[5], (Call{"plugin:menu|set_as_app_menu", R"({"rid":51})"}));
  // The native side sends the item's id over its channel on activation.
  std::string open_channel;
  // Recovers the real id behind C0, the Open item's channel.
  for (const auto& [id, name] : channels) {
    if (name == "C0") open_channel = id;
  }
  // Delivers the first message (index 0) on that channel, as the native side does on activation;
  // the action receives the id open.
  eval("window.__TARVIK_INTERNALS__.runCallback(" + open_channel +
       ", { message: 'open', index: 0 }); return true");
  EXPECT_EQ(eval("return window.activated"), R"(["open"])");
}

TEST_F(PageApi, ConstructedObjectsReportCreationOnlyToThemselves) {
  open("");
  // The web view window's creation is refused with this text, while the plain window's creation
  // gets the default null answer.
  refusals = {{"plugin:webview|create_webview_window",
               "Command plugin:webview|create_webview_window not allowed by ACL"}};
  const std::string got = eval(R"(
    const { Window } = window.__TARVIK__.window
    const { WebviewWindow } = window.__TARVIK__.webviewWindow
    const seen = []
    const other = new Window('bystander', { skip: true })
    await other.listen('tarvik://created', () => seen.push('bystander'))
    await other.listen('tarvik://error', () => seen.push('bystander'))
    const settled = (object) => new Promise((resolve) => {
      object.once('tarvik://created', (e) => resolve(['created', e.payload === undefined]))
      object.once('tarvik://error', (e) => resolve(['error', e.payload]))
    })
    // Each object's handlers are registered as soon as it is made: its
    // event may be raised before the other object's.
    const win = new Window('second', { title: 'Second', parent: other })
    const winSettled = settled(win)
    const ww = new WebviewWindow('third', { url: '/x' })
    const wwSettled = settled(ww)
    return [await winSettled, await wwSettled, seen])");
  // The window reports created with no payload, and the refused one reports error carrying the
  // refusal text. The bystander's listeners heard neither.
  EXPECT_EQ(
      got,
      R"([["created",true],["error","Command plugin:webview|create_webview_window not allowed by ACL"],[]])");
  // The bystander, made with skip, sent no create. The parent went as its label, and each object's
  // label was added to its options.
  EXPECT_EQ(calls, (std::vector<Call>{
                       {"plugin:window|create",
                        R"({"options":{"title":"Second","parent":"bystander","label":"second"}})"},
                       {"plugin:webview|create_webview_window",
                        R"({"options":{"url":"/x","label":"third"}})"}}));
  // The local event names never reached the event plugin.
  EXPECT_TRUE(registry.records("main", "tarvik://created").empty());
  EXPECT_TRUE(registry.records("main", "tarvik://error").empty());
}

TEST_F(PageApi, ListenersOfObjectsUseTheirTargetKindAndEventWrappersWrapPayloads) {
  open("");
  const std::string got = eval(R"(
    const api = window.__TARVIK__
    const win = api.window.getCurrentWindow()
    window.got = []
    await win.onResized((e) => window.got.push(['resized', e.payload instanceof api.dpi.PhysicalSize, e.payload.width]))
    await win.onMoved((e) => window.got.push(['moved', e.payload instanceof api.dpi.PhysicalPosition, e.payload.x]))
    const unlistenFocus = await win.onFocusChanged((e) => window.got.push(['focus', e.payload]))
    await api.webview.getCurrentWebview().onDragDropEvent((e) => window.got.push(['drag', e.payload.type,
        e.payload.position instanceof api.dpi.PhysicalPosition, e.payload.paths]))
    await api.webviewWindow.getCurrentWebviewWindow().listen('x', () => {})
    await api.event.listen('y', () => {}, { target: 'main' })
    await win.emit('tarvik://resize', { width: 10, height: 20 })
    await win.emit('tarvik://move', { x: -3, y: 4 })
    await win.emit('tarvik://focus')
    await win.emit('tarvik://blur')
    await win.emit('tarvik://drag-drop', { paths: ['/tmp/a'], position: { x: 1, y: 2 } })
    await unlistenFocus()
    await win.emit('tarvik://focus')
    await new Promise((r) => setTimeout(r, 100))
    return window.got)");
  // Emitted by the page to every listener; drag events of the web view reach
  // its Webview listener as well.
  EXPECT_EQ(got, R"([["resized",true,10],["moved",true,-3],["focus",true],["focus",false],)"
                 R"(["drag","drop",true,["/tmp/a"]]])");
  // Returns the kind of the target of the first listener registered for name on the main web view,
  // or none when no listener is left.
  auto target_of = [&](const std::string& name) {
    auto records = registry.records("main", name);
    return records.empty() ? std::string("none")
                           : std::string(bridge::kind_name(records.front().target.kind));
  };
  // Each object listens with its own target kind, and event.listen with a target text becomes
  // AnyLabel. onFocusChanged registered both focus and blur, and its unlisten removed both.
  EXPECT_EQ(target_of("tarvik://resize"), "Window");
  EXPECT_EQ(target_of("tarvik://drag-drop"), "Webview");
  EXPECT_EQ(target_of("x"), "WebviewWindow");
  EXPECT_EQ(target_of("y"), "AnyLabel");
  EXPECT_EQ(target_of("tarvik://focus"), "none");  // removed together with blur
  EXPECT_EQ(target_of("tarvik://blur"), "none");
}

TEST_F(PageApi, AChannelHandlerThatThrowsLosesNoLaterMessageNorTheEnd) {
  open("");
  // console.error is replaced so that the handler's errors can be read back.
  const std::string id = eval(R"(
    window.errors = []
    console.error = (e) => window.errors.push(String(e))
    window.got = []
    window.ch = new window.__TARVIK__.core.Channel((m) => {
      window.got.push(m)
      if (m === 'm1') throw new Error('boom')
      if (m === 'm2') return Promise.reject(new Error('async boom'))
    })
    return window.ch.id)");
  // Feeds one record to the channel's callback as the native side would: index orders the
  // messages, and end closes the channel.
  auto send = [&](const std::string& record) {
    eval("window.__TARVIK_INTERNALS__.runCallback(" + id + ", " + record + "); return 1");
  };
  send("{ message: 'm0', index: 0 }");
  send("{ message: 'm2', index: 2 }");
  send("{ end: true, index: 4 }");
  send("{ message: 'm1', index: 1 }");  // throws, then m2 follows from the store
  send("{ message: 'm3', index: 3 }");  // the last one, then the end
  // m0 runs at once, while m2 and the end (indexes 2 and 4) are held until their turn. m1 throws,
  // yet m2 still follows from the store, and m3 then releases the end.
  EXPECT_EQ(eval("return window.got"), R"(["m0","m1","m2","m3"])");
  // The 50 ms wait lets the rejected promise from m2 reach console.error. Both errors are logged,
  // and neither stopped delivery.
  EXPECT_EQ(eval("await new Promise((r) => setTimeout(r, 50)); return window.errors"),
            R"(["Error: boom","Error: async boom"])");
  // Once the end has been handled, the channel's callback is removed from the internals.
  EXPECT_EQ(eval("return window.__TARVIK_INTERNALS__.callbacks.has(" + id + ")"), "false");
}

}  // namespace
}  // namespace orvel::e2e
