// Events and channels in the real engine: page listeners, the Channel
// receiver's reordering, large channel messages fetched over the ipc
// scheme, the close hold-back and its end with the document, and JSON
// values that arrive exactly as sent.
#include "bridge/events.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/embedded_resources.hpp"
#include "harness.hpp"
#include "operations/channel_plugin.hpp"
#include "operations/event_plugin.hpp"

namespace orvel::e2e {
namespace {

namespace json = boost::json;

// The bridge with only the event and channel plugins behind it, and a
// stand-in "window" plugin for destroy, which closes the calling window.
class EventsE2E : public testing::Test {
 protected:
  Harness h;
  // The same registry backs the event plugin and the page-event connection in SetUp, and the same
  // queue backs the channel plugin and the channels the tests create, so the tests can check
  // native state directly.
  bridge::ListenerRegistry registry;
  bridge::ChannelDataQueue queue;
  operations::EventPlugin events{registry};
  operations::ChannelPlugin channels{queue};
  // Kept optional because WebviewManager is only built by a create call that can fail, which
  // happens in SetUp.
  std::optional<bridge::WebviewManager> manager;
  std::vector<std::string> destroyed;

  void SetUp() override {
    auto key = bridge::InvokeKey::generate();
    ASSERT_TRUE(key);
    // Every page request that the manager accepts for the generated key is handed to route below.
    auto created = bridge::WebviewManager::create(
        *key, [this](shell::App& app, access::PageRequest request, access::Responder responder) {
          route(app, std::move(request), std::move(responder));
        });
    ASSERT_TRUE(created) << created.message();
    manager.emplace(std::move(*created));
    manager->install(h.app());
    // Registers listeners and channel data against the same registry and queue the plugins hold.
    bridge::connect_page_events(h.app(), registry, queue);
    h.serve("/", "<!doctype html><html><body>events</body></html>");
  }

  void route(shell::App& app, access::PageRequest request, access::Responder responder) {
    // The command is split after a fixed seven-character prefix: with '|' at index 12, the plugin
    // is characters 7 to 11 and the operation is everything after index 12. A command shorter than
    // seven characters makes substr throw.
    const auto bar = request.command.find('|');
    const std::string plugin = request.command.substr(7, bar - 7);
    request.operation = request.command.substr(bar + 1);
    access::Invocation invocation{app, std::move(request), std::move(responder), {}};
    // Only these three routes answer; any other plugin or window operation gets an error reply,
    // which the page sees as a rejected call.
    if (plugin == "event") {
      events.dispatch(invocation);
    } else if (plugin == "__TARVIK_CHANNEL__") {
      channels.dispatch(invocation);
    } else if (plugin == "window" && invocation.request.operation == "destroy") {
      // Records the label, closes the window if it still exists and answers null, like a real
      // destroy.
      destroyed.push_back(invocation.request.window_label);
      if (auto window = app.window_by_label(invocation.request.window_label)) {
        (void)app.backend().close_window(window->id);
      }
      invocation.responder.respond(access::ok_json(nullptr));
    } else {
      invocation.responder.respond(access::error_message("not served here"));
    }
  }

  // Builds the page scripts from the manager's transport, the event plugin's setup script and the
  // embedded global API, then opens "/" and waits for it to load. Failures are recorded but still
  // return the window, so callers assert it.
  OpenedWindow open_main() {
    bridge::PageScriptInputs inputs;
    inputs.transport_script = manager->transport_script();
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.with_global_tarvik = true;
    inputs.plugin_scripts.push_back(*events.initialization_script());
    auto global_api = config::embedded_resource("scripts/global_api.js");
    EXPECT_TRUE(global_api.has_value());
    inputs.global_api_scripts.push_back(*global_api);
    auto scripts = bridge::assemble_page_scripts(inputs);
    EXPECT_TRUE(scripts) << scripts.message();
    std::vector<shell::UserScript> user_scripts;
    for (auto& s : *scripts) user_scripts.push_back({std::move(s), true});
    auto opened = h.open(main_like_definition(), "/", std::move(user_scripts));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(h.wait_for_load(opened));
    return opened;
  }

  // Returns the script's result as JSON text, or an empty string after recording a failure.
  std::string eval(const OpenedWindow& w, const std::string& body) {
    auto result = h.eval_json(w.view, body);
    EXPECT_TRUE(result.has_value());
    return result.value_or("");
  }
};

TEST_F(EventsE2E, OnceReachesTheHandlerOnlyOnce) {
  auto w = open_main();
  ASSERT_TRUE(w);
  eval(w, R"(
    window.onceHits = []
    await window.__TARVIK__.event.once('ping', (e) => window.onceHits.push([e.event, e.id, e.payload]))
    window.listenHits = []
    await window.__TARVIK__.event.listen('ping', (e) => window.listenHits.push(e.payload))
    await window.__TARVIK__.event.emit('ping', { n: 1 })
    await window.__TARVIK__.event.emit('ping')
    return true)");
  // Two emits must reach the persistent listener: the first with its object payload, the second
  // with no payload, which arrives as null.
  ASSERT_TRUE(spin_until([&] { return eval(w, "return window.listenHits.length") == "2"; }));
  EXPECT_EQ(eval(w, "return window.listenHits"), R"([{"n":1},null])");
  // The once listener saw only the first emit; its record holds the event name, the listener id
  // the test expects (0) and the payload.
  EXPECT_EQ(eval(w, "return window.onceHits"), R"([["ping",0,{"n":1}]])");
  // The once listener unlistened itself on the native side too.
  ASSERT_TRUE(spin_until([&] { return registry.records("main", "ping").size() == 1; }));
}

TEST_F(EventsE2E, ChannelReordersAndReleasesOnlyAfterTheLastMessage) {
  auto w = open_main();
  ASSERT_TRUE(w);
  const std::string id = eval(w, R"(
    window.got = []
    window.ch = new window.__TARVIK__.core.Channel((m) => window.got.push(m))
    return window.ch.id)");
  // Calls the page's channel callback directly with a hand-made record, with no native side
  // involved, and returns what the handler has received.
  auto send = [&](const std::string& record) {
    return eval(w, "window.__TARVIK_INTERNALS__.runCallback(" + id + ", " + record +
                       "); return window.got");
  };
  EXPECT_EQ(send("{ message: 'm0', index: 0 }"), R"(["m0"])");
  // Index 2 is held back because index 1 has not arrived yet.
  EXPECT_EQ(send("{ message: 'm2', index: 2 }"), R"(["m0"])");
  // The end record is held as well, so the callback stays registered.
  EXPECT_EQ(send("{ end: true, index: 3 }"), R"(["m0"])");
  EXPECT_EQ(eval(w, "return window.__TARVIK_INTERNALS__.callbacks.has(" + id + ")"), "true");
  // Index 1 fills the gap: m1 and m2 are delivered in order, and the waiting end at index 3 then
  // removes the callback.
  EXPECT_EQ(send("{ message: 'm1', index: 1 }"), R"(["m0","m1","m2"])");
  EXPECT_EQ(eval(w, "return window.__TARVIK_INTERNALS__.callbacks.has(" + id + ")"), "false");
  // A channel serializes to "__CHANNEL__:" followed by its id.
  EXPECT_EQ(eval(w, "return JSON.stringify({ c: window.ch })"),
            "\"{\\\"c\\\":\\\"__CHANNEL__:" + id + "\\\"}\"");
}

TEST_F(EventsE2E, LargeChannelMessagesAreFetchedOverTheIpcScheme) {
  auto w = open_main();
  ASSERT_TRUE(w);
  const std::string id = eval(w, R"(
    window.got = []
    window.ch = new window.__TARVIK__.core.Channel((m) => window.got.push(m))
    return window.ch.id)");
  {
    // The block destroys the channel before the waits, and the last wait expects the page's
    // callback to be removed after the three messages.
    auto channel = bridge::Channel::create(h.app(), w.webview,
                                           static_cast<std::uint32_t>(std::stoul(id)), queue);
    json::array big;
    for (int i = 0; i < 3000; ++i) big.emplace_back(i);
    ASSERT_TRUE(channel->send(big));                            // queued JSON
    ASSERT_TRUE(channel->send_raw(std::string(5000, '\x07')));  // queued raw
    ASSERT_TRUE(channel->send(json::value("small")));           // inline
  }
  ASSERT_TRUE(spin_until([&] { return eval(w, "return window.got.length") == "3"; }));
  EXPECT_EQ(eval(w, R"(
    const [json, raw, small] = window.got
    return [json.length, json[2999], raw instanceof ArrayBuffer, raw.byteLength,
            new Uint8Array(raw)[4999], small])"),
            R"([3000,2999,true,5000,7,"small"])");
  // Each queued payload was fetched by the page and taken off the queue.
  EXPECT_EQ(queue.size(), 0u);
  ASSERT_TRUE(spin_until([&] {
    return eval(w, "return window.__TARVIK_INTERNALS__.callbacks.has(" + id + ")") == "false";
  }));
}

TEST_F(EventsE2E, PreventDefaultInOnCloseRequestedKeepsTheWindowOpen) {
  auto w = open_main();
  ASSERT_TRUE(w);
  eval(w, R"(
    window.closeAsked = 0
    await window.__TARVIK__.window.getCurrentWindow().onCloseRequested((e) => {
      window.closeAsked += 1
      e.preventDefault()
    })
    return true)");
  ASSERT_TRUE(registry.has_window_listener("tarvik://close-requested", "main"));
  // Asks GTK to close the window, which raises a close request rather than destroying the window.
  gtk_window_close(w.gtk_window);
  ASSERT_TRUE(spin_until([&] { return eval(w, "return window.closeAsked") == "1"; }));
  // Leaves time for a close that should not happen, so the checks below mean something.
  spin_for(300ms);
  EXPECT_TRUE(h.app().window_by_label("main").has_value());
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(EventsE2E, WithoutPreventDefaultTheHandlerRunsAndTheWindowIsDestroyed) {
  auto w = open_main();
  ASSERT_TRUE(w);
  eval(w, R"(
    await window.__TARVIK__.window.getCurrentWindow().onCloseRequested(() => {})
    return true)");
  gtk_window_close(w.gtk_window);
  // With no preventDefault the page goes on to call window destroy, which route records.
  ASSERT_TRUE(spin_until([&] { return !destroyed.empty(); }));
  EXPECT_EQ(destroyed, std::vector<std::string>{"main"});
}

// A record that an old document registered must not hold the window back
// once that document is gone.
TEST_F(EventsE2E, AfterAReloadACloseRequestClosesTheWindow) {
  auto w = open_main();
  ASSERT_TRUE(w);
  eval(w, R"(
    await window.__TARVIK__.event.listen('tarvik://close-requested', () => {},
                                         { target: { kind: 'Window', label: 'main' } })
    return true)");
  ASSERT_TRUE(registry.has_window_listener("tarvik://close-requested", "main"));
  // Reloading drops the old document; its close-requested record must go with it.
  webkit_web_view_reload(w.view);
  ASSERT_TRUE(h.wait_for_load(w, 2));
  EXPECT_FALSE(registry.has_window_listener("tarvik://close-requested", "main"));
  gtk_window_close(w.gtk_window);
  // With no listener left, the close request closes the window itself.
  EXPECT_TRUE(spin_until([&] { return !h.app().window_by_label("main").has_value(); }));
}

// A member named __proto__ stays an own data member, in an event payload
// and in a channel message; quotes, backslashes, a line feed between tokens
// and U+2028 inside a string come through as well.
TEST_F(EventsE2E, JsonValuesArriveExactlyAsSent) {
  auto w = open_main();
  ASSERT_TRUE(w);
  const std::string id = eval(w, R"(
    window.got = []
    await window.__TARVIK__.event.listen('x', (e) => window.got.push(e.payload))
    window.ch = new window.__TARVIK__.core.Channel((m) => window.got.push(m))
    return window.ch.id)");
  // A __proto__ member, a line feed between members, a quote, a backslash and the escaped bytes of
  // the U+2028 named above.
  const std::string value =
      "{\"__proto__\":{\"polluted\":true},\n\"text\":\"it's \\\\ \xe2\x80\xa8 end\"}";
  // The same text goes out once as an event payload and once as raw JSON on a channel.
  ASSERT_TRUE(registry.emit(h.app(), "x", value));
  {
    auto channel = bridge::Channel::create(h.app(), w.webview,
                                           static_cast<std::uint32_t>(std::stoul(id)), queue);
    ASSERT_TRUE(channel->send_json(value));
  }
  ASSERT_TRUE(spin_until([&] { return eval(w, "return window.got.length") == "2"; }));
  // For each payload: __proto__ is an own member, the prototype is unchanged, the nested value
  // came through, Object.prototype gained nothing, and the text is intact.
  EXPECT_EQ(eval(w, R"(
    return window.got.map((p) => [
      Object.hasOwn(p, '__proto__'),
      Object.getPrototypeOf(p) === Object.prototype,
      Object.getOwnPropertyDescriptor(p, '__proto__').value.polluted === true,
      ({}).polluted === undefined,
      p.text === "it's \\ \u2028 end"
    ]))"),
            "[[true,true,true,true,true],[true,true,true,true,true]]");
}

}  // namespace
}  // namespace orvel::e2e
