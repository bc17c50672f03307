// The whole program over the GTK backend: the generated context built for
// the test server's address, the page bridge connected as start-up connects
// it, and the real setup hook. Calls from the page go through the real
// transports, the authority and the plugins.
#include "program.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvel::e2e {
namespace {

TEST(Program, PageCallsAreAuthorisedAndAnsweredWithTheFixedTexts) {
  Program p;
  ASSERT_TRUE(p.start());
  struct Case {
    const char* cmd;
    const char* args;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"plugin:event|emit", R"({event: 'nothing-listens'})", R"({"ok":null})"},
      {"plugin:window|set_title", "{}",
       R"({"err":"Command plugin:window|set_title not allowed by ACL"})"},
      {"plugin:nope|x", "{}", R"({"err":"Command plugin:nope|x not allowed by ACL"})"},
      {"plugin:window|title|extra", "{}",
       R"({"err":"Command plugin:window|title|extra not allowed by ACL"})"},
      {"plugin:tray|new", "{}", R"({"err":"plugin tray not found"})"},
      {"hello", "{}", R"({"err":"Command hello not found"})"},
      {"plugin:event|listen", R"({event: 'a b', target: {kind: 'Any'}, handler: 1})",
       R"({"err":"invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto answer = p.call(c.cmd, c.args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(Program, AnEventEmittedByThePageReachesItsListener) {
  Program p;
  ASSERT_TRUE(p.start());
  auto got = p.harness.eval_json(p.view, R"(
    const { listen, emit } = window.__TARVIK__.event;
    let resolve;
    const received = new Promise((r) => { resolve = r; });
    await listen('todo:added', (e) => resolve({event: e.event, payload: e.payload}));
    await emit('todo:added', {title: 'milk'});
    return await received;)");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, R"({"event":"todo:added","payload":{"title":"milk"}})");
}

TEST(Program, ARequestWithAWrongInvokeKeyNeverSettles) {
  Program p;
  ASSERT_TRUE(p.start());
  // Crafted requests over both transports; the page waits a while for an
  // answer that must not come.
  auto got = p.harness.eval_json(p.view, R"(
    let settled = false;
    const internals = window.__TARVIK_INTERNALS__;
    const ok = internals.transformCallback(() => { settled = true; }, true);
    const err = internals.transformCallback(() => { settled = true; }, true);
    const viaScheme = fetch('ipc://localhost/' + encodeURIComponent('plugin:event|emit'), {
      method: 'POST', body: JSON.stringify({event: 'x'}),
      headers: {'Content-Type': 'application/json', 'Tarvik-Callback': String(ok),
                'Tarvik-Error': String(err), 'Tarvik-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA'}
    }).then(() => { settled = true; }, () => {});
    window.ipc.postMessage(JSON.stringify({cmd: 'plugin:event|emit', callback: ok, error: err,
      payload: {event: 'x'}, options: {}, __TARVIK_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA'}));
    await new Promise((r) => setTimeout(r, 1500));
    return settled;)");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "false");
}

TEST(Program, AForeignSiteIsRefusedWhatTheOwnOriginIsGranted) {
  Program p;
  ASSERT_TRUE(p.start());
  // The same server under another host name is another site.
  const std::string foreign = "http://localhost:" + std::to_string(p.harness.port()) + "/other";
  webkit_web_view_load_uri(p.view, foreign.c_str());
  ASSERT_TRUE(p.harness.wait_for_report("ready").has_value());
  auto answer = p.call("plugin:event|emit", R"({event: 'x'})");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, R"({"err":"Command plugin:event|emit not allowed by ACL"})");
}

TEST(Program, PagesGetTheBridgeGlobalsAndTheGlobalApiObject) {
  Program p;
  ASSERT_TRUE(p.start());
  auto got = p.harness.eval_json(p.view, R"(
    const i = window.__TARVIK_INTERNALS__;
    return [i.metadata.currentWindow.label, i.metadata.currentWebview.label,
            i.__TARVIK_PATTERN__.pattern, window.isTarvik,
            Object.keys(window.__TARVIK__).sort()];)");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(
      *got,
      R"(["main","main","brownfield",true,)"
      R"(["app","core","dpi","event","image","menu","mocks","path","tray","webview","webviewWindow","window"]])");
}

}  // namespace
}  // namespace orvel::e2e

namespace orvel::e2e {
namespace {

// A page that holds closes without calling preventDefault: the page API
// then asks to destroy the window, which the capability does not grant.
// The window stays open (the user's close does nothing visible) and the
// refusal surfaces as an unhandled rejection on the page's console; the
// Quit item still ends the run.
TEST(Program, AHeldCloseWhoseDestroyIsRefusedKeepsTheWindowAndQuitStillEnds) {
  Program p;
  ASSERT_TRUE(p.start());
  auto registered = p.harness.eval_json(p.view, R"(
    window.outcome = []
    window.addEventListener('unhandledrejection', (e) => window.outcome.push(String(e.reason)))
    const error = console.error
    console.error = (...args) => { window.outcome.push(String(args[0])); error(...args) }
    await window.__TARVIK__.window.getCurrentWindow().onCloseRequested(() => {
      window.outcome.push('asked')
    })
    return true)");
  ASSERT_EQ(registered, "true");
  shell::App& app = *p.builder->app();
  auto main_window = app.window_by_label("main");
  ASSERT_TRUE(main_window.has_value());
  auto* window = static_cast<GtkWindow*>(shell::gtk::native_window(app.backend(), main_window->id));
  gtk_window_close(window);  // what the title bar's close button does
  std::string outcome;
  ASSERT_TRUE(spin_until([&] {
    outcome = p.harness.eval_json(p.view, "return window.outcome").value_or("");
    return outcome.find(',') != std::string::npos;
  }));
  EXPECT_EQ(outcome, R"(["asked","Command plugin:window|destroy not allowed by ACL"])");
  spin_for(300ms);
  EXPECT_TRUE(app.window_by_label("main").has_value());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));

  // Quit through its shortcut while the loop runs: run() returns, which ends
  // the program with status 0.
  bool quit_sent = false;
  guint guard = g_timeout_add_seconds(
      20,
      [](gpointer data) -> gboolean {
        static_cast<shell::App*>(data)->backend().quit();
        return G_SOURCE_REMOVE;
      },
      &app);
  auto ran = app.backend().run([&] {
    quit_sent = gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_q, GDK_CONTROL_MASK);
  });
  if (quit_sent) g_source_remove(guard);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(quit_sent);
}

}  // namespace
}  // namespace orvel::e2e

namespace orvel::e2e {
namespace {

// Start-up hands the plugins' page scripts to the main web view.
TEST(Program, PagesGetThePluginScripts) {
  Program p;
  ASSERT_TRUE(p.start());
  auto got = p.harness.eval_json(p.view, R"(
    const path = window.__TARVIK_INTERNALS__.plugins.path
    return [path.sep, path.delimiter, Object.isFrozen(path),
            typeof window.__TARVIK_EVENT_PLUGIN_INTERNALS__.unregisterListener,
            String(window.print).includes('plugin:webview|print')])");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, R"(["/",":",true,"function",true])");
  // A press on a drag region asks to start dragging, which the capability
  // refuses.
  auto refused = p.call("plugin:window|start_dragging");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, R"({"err":"Command plugin:window|start_dragging not allowed by ACL"})");
}

}  // namespace
}  // namespace orvel::e2e
