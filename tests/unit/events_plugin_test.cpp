/*
 * Tests the event plugin and the bridge helpers it relies on: event-name validation, escaping of
 * JSON into delivery scripts, target equality, and the listen, unlisten, emit and emit_to
 * operations sent as page requests. EventPluginTest hands each request to an EventPlugin bound to
 * a ListenerRegistry and waits on a promise for the Responder's answer. The RecordingBackend
 * records every evaluated script per web view, and tests compare those scripts with expected
 * delivery scripts. Listener ids come from one counter shared by all web views, so expected ids
 * follow the order of the listen calls. ReservedEventsTest raises window and web-view events
 * through the bridge handlers directly.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/events.hpp"
#include "events_fake_backend.hpp"
#include "operations/event_plugin.hpp"

namespace orvel {
namespace {

namespace json = boost::json;
using bridge::EventTarget;
using bridge::ListenerRegistry;

// The detail part of a name refusal; the full answer puts the argument and command in front, as in
// "invalid args `event` for command `listen`: ".
const std::string k_name_error =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// The page's answer to one call: the JSON text, or the error value's text.
struct Answer {
  bool ok = false;
  std::string text;
};

// registry is declared before plugin because plugin is built from it and members are initialized
// in declaration order. rig supplies windows main and other, each with one web view of the same
// label.
class EventPluginTest : public testing::Test {
 protected:
  test::RecordingApp rig;
  ListenerRegistry registry;
  operations::EventPlugin plugin{registry};

  // Fills a PageRequest the way the page sends it: the command is "plugin:event|" plus the
  // operation, and the caller's web view id and labels are attached.
  Answer call(const shell::WebViewInfo& from, const std::string& op, json::value body) {
    access::PageRequest request;
    request.command = "plugin:event|" + op;
    request.operation = op;
    request.body = std::move(body);
    request.webview = from.id;
    request.webview_label = from.label;
    request.window_label = from.window_label;
    return call(std::move(request));
  }

  // The Responder fulfils a shared promise. future.get() waits with no timeout, so a call the
  // plugin never answered would block the test.
  Answer call(access::PageRequest request) {
    auto promise = std::make_shared<std::promise<access::Response>>();
    auto future = promise->get_future();
    access::Invocation invocation{
        *rig.app,
        std::move(request),
        access::Responder([promise](access::Response r) { promise->set_value(std::move(r)); }),
        {}};
    EXPECT_EQ(plugin.dispatch(invocation), access::Dispatch::Handled);
    auto response = future.get();
    // JSON text counts as success. An error value becomes its string, or its serialized JSON when
    // it is not a string. Any other response kind is reported as the failure "raw".
    if (auto* text = std::get_if<access::JsonText>(&response)) return {true, text->text};
    if (auto* error = std::get_if<access::ErrorValue>(&response)) {
      return {false, error->value.is_string() ? std::string(error->value.get_string())
                                              : json::serialize(error->value)};
    }
    return {false, "raw"};
  }

  // Sends listen and returns the id the plugin assigns, which arrives as the answer's JSON text,
  // e.g. "0". The default handler 9 only matters where the listen script itself is compared.
  std::uint32_t listen(const shell::WebViewInfo& from, const std::string& event, json::value target,
                       std::uint32_t handler = 9) {
    auto answer = call(from, "listen",
                       json::object{{"event", event}, {"target", target}, {"handler", handler}});
    EXPECT_TRUE(answer.ok) << answer.text;
    return static_cast<std::uint32_t>(std::stoul(answer.text));
  }

  // Builds the target object the page sends. An empty label leaves the label key out, which is how
  // target("Window") produces the missing-label error.
  static json::value target(std::string_view kind, std::string_view label = {}) {
    json::object t{{"kind", kind}};
    if (!label.empty()) t["label"] = label;
    return t;
  }

  // Rebuilds an expected delivery script. payload is inserted as given, so it must already be the
  // escaped JSON that sits inside the single-quoted JSON.parse literal, and ids is array text such
  // as "[0,1]".
  static std::string delivery(std::string_view event, std::string_view payload,
                              std::string_view ids) {
    return "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn "
           "&& fn({event: '" +
           std::string(event) + "', payload: JSON.parse('" + std::string(payload) + "')}, " +
           std::string(ids) + ") })()";
  }
};

// The empty name is valid, letters and digits of any Unicode category pass, and bytes that are not
// well-formed UTF-8 fail. U+2028 also fails because it is neither a letter nor a digit.
TEST(EventNameRule, AcceptsLettersAndDigitsOfEveryScriptAndFourMarks) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"tarvik://close-requested", true},
      {"a_b/c:d-e", true},
      {"\xc3\xa9v\xc3\xa9nement", true},   // événement
      {"\xe6\x97\xa5\xe6\x9c\xac", true},  // 日本 (alphabetic)
      {"\xd9\xa3", true},                  // ARABIC-INDIC DIGIT THREE (Nd)
      {"\xe2\x85\xab", true},              // ROMAN NUMERAL TWELVE (Nl)
      {"\xc2\xbd", true},                  // VULGAR FRACTION ONE HALF (No)
      {"a b", false},
      {"a.b", false},
      {"a'b", false},
      {"a\\b", false},
      {"\xff", false},          // not UTF-8
      {"\xe6\x97", false},      // truncated sequence
      {"\xe2\x80\xa8", false},  // LINE SEPARATOR
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::is_valid_event_name(c.name), c.valid) << c.name;
}

// JSON goes into delivery scripts as the argument of JSON.parse, so it
// arrives exactly as sent (a __proto__ member stays data); everything that
// would end or change the single-quoted literal is escaped.
TEST(DeliveryScripts, JsonIsAnEscapedJsonParseArgument) {
  struct Case {
    std::string json, literal;
  };
  const Case cases[] = {
      {R"({"__proto__":{"a":1}})", R"({"__proto__":{"a":1}})"},
      {R"("it's")", R"("it\'s")"},
      {R"("a\\b\"c")", R"("a\\\\b\\"c")"},
      {"[1,\n2]\r\n", "[1,\\n2]\\r\\n"},
      {"\"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xa7\"", "\"\\u2028|\\u2029|\xe2\x80\xa7\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge::delivery_script("e", c.json, {4}),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; "
              "fn && fn({event: 'e', payload: JSON.parse('" +
                  c.literal + "')}, [4]) })()");
    // Channel inline JSON uses the same escaping; 2 is the callback id and 0 the message index.
    EXPECT_EQ(bridge::channel_inline_json_script(2, c.json, 0),
              "window.__TARVIK_INTERNALS__.runCallback(2, { message: JSON.parse('" + c.literal +
                  "'), index: 0 })");
  }
}

TEST(EventTargets, EqualityFollowsKindsAndLabels) {
  struct Case {
    EventTarget a, b;
    bool equal;
  };
  // AnyLabel equals a Window or a Webview with the same label. Any equals only Any, and App equals
  // only App. Each pair is also checked in reverse, so equality must be symmetric.
  const Case cases[] = {
      {EventTarget::any(), EventTarget::any(), true},
      {EventTarget::app(), EventTarget::app(), true},
      {EventTarget::any(), EventTarget::app(), false},
      {EventTarget::any(), EventTarget::window("main"), false},
      {EventTarget::window("main"), EventTarget::window("main"), true},
      {EventTarget::window("main"), EventTarget::webview("main"), false},
      {EventTarget::any_label("main"), EventTarget::webview("main"), true},
      {EventTarget::window("main"), EventTarget::any_label("main"), true},
      {EventTarget::any_label("main"), EventTarget::any_label("other"), false},
      {EventTarget::webview_window("a"), EventTarget::webview_window("b"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge::targets_equal(c.a, c.b), c.equal)
        << bridge::kind_name(c.a.kind) << c.a.label << " vs " << bridge::kind_name(c.b.kind)
        << c.b.label;
    EXPECT_EQ(bridge::targets_equal(c.b, c.a), c.equal);
  }
}

// A refused listen leaves scripts and records untouched and consumes no id, so the first accepted
// listen still gets 0; the empty name is accepted and takes that id.
TEST_F(EventPluginTest, BadNameIsRefusedWithTheArgumentErrorAndNothingHappens) {
  auto answer = call(rig.main, "listen",
                     json::object{{"event", "a b"}, {"target", target("Any")}, {"handler", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "invalid args `event` for command `listen`: " + k_name_error);
  EXPECT_TRUE(rig.backend->scripts().empty());
  EXPECT_TRUE(registry.records("main", "a b").empty());

  // The refused call used no id.
  EXPECT_EQ(listen(rig.main, "", target("Any")), 0u);
  // A name made of non-Latin letters is accepted and gets the next id, 1.
  EXPECT_EQ(listen(rig.main, "\xe6\x97\xa5\xe6\x9c\xac", target("Any")), 1u);

  // emit checks the name by the same rule and puts its own operation name in the prefix.
  answer = call(rig.main, "emit", json::object{{"event", "x y"}});
  EXPECT_EQ(answer.text, "invalid args `event` for command `emit`: " + k_name_error);
}

// Each message names the argument key and the operation, then the reader's detail. An array body
// counts as lacking every key, so emit reports its event key as missing.
TEST_F(EventPluginTest, ArgumentErrorsNameKeyOperationAndDetail) {
  struct Case {
    const char* op;
    json::value body;
    std::string error;
  };
  const Case cases[] = {
      {"listen", json::object{{"target", target("Any")}, {"handler", 1}},
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"listen", json::object{{"event", 5}, {"target", target("Any")}, {"handler", 1}},
       "invalid args `event` for command `listen`: invalid type: integer `5`, expected a string"},
      {"listen", json::object{{"event", "e"}, {"target", json::object{}}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `kind`"},
      {"listen", json::object{{"event", "e"}, {"target", target("Window")}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `label`"},
      {"listen", json::object{{"event", "e"}, {"target", target("Nowhere")}, {"handler", 1}},
       "invalid args `target` for command `listen`: unknown variant `Nowhere`, expected one of "
       "`Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
      {"listen", json::object{{"event", "e"}, {"target", target("Any")}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"unlisten", json::object{{"event", "e"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected u32"},
      {"emit_to", json::object{{"event", "e"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"emit", json::array{},
       "invalid args `event` for command `emit`: command emit missing "
       "required key event"},
  };
  for (const auto& c : cases) {
    auto answer = call(rig.main, c.op, c.body);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }

  // A byte payload has no keys, so the first key emit needs is reported with a bytes-specific
  // detail. Only the operation is set, not the command text or window label, and the message still
  // names emit.
  access::PageRequest raw;
  raw.operation = "emit";
  raw.body = access::RawBytes{"\x01\x02"};
  raw.webview = rig.main.id;
  raw.webview_label = "main";
  EXPECT_EQ(call(std::move(raw)).text,
            "invalid args `event` for command `emit`: command emit expected a value for key event "
            "but the IPC call used a bytes payload");
  EXPECT_TRUE(rig.backend->scripts().empty());
}

// The id counter is shared: main gets 0, other gets 1, and main again gets 2. Each listen
// evaluates one script in the caller's web view, so main holds two. The script creates the
// per-event container objects only when they are absent. It then defines the record under its id
// as a configurable property, holding the target as JSON and the caller's handler id.
TEST_F(EventPluginTest, IdsCountFromZeroAcrossWebViewsAndTheListenScriptDefinesTheEntry) {
  EXPECT_EQ(listen(rig.main, "ping", target("Window", "main"), 42), 0u);
  EXPECT_EQ(listen(rig.other, "ping", target("Any")), 1u);
  EXPECT_EQ(listen(rig.main, "pong", target("Any")), 2u);

  auto scripts = rig.backend->scripts_in(rig.main.id);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0],
            "(function () {\n"
            "  if (window['__internal_unstable_listeners_object_id__'] === undefined) {\n"
            "    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { "
            "value: Object.create(null) });\n"
            "  }\n"
            "  if (window['__internal_unstable_listeners_object_id__']['ping'] === undefined) {\n"
            "    Object.defineProperty(window['__internal_unstable_listeners_object_id__'], "
            "'ping', { value: Object.create(null) });\n"
            "  }\n"
            "  Object.defineProperty(window['__internal_unstable_listeners_object_id__']['ping'], "
            "'0', { value: { target: {\"kind\":\"Window\",\"label\":\"main\"}, handlerId: 42 }, "
            "configurable: true });\n"
            "})()");
  EXPECT_EQ(rig.backend->scripts_in(rig.other.id).size(), 1u);
}

// A listen from an unknown web view fails with "webview not found" and records nothing. Unlike a
// bad name it has already used id 0, so the next listen gets 1.
TEST_F(EventPluginTest, ListenInAGoneWebViewFailsUsesUpTheIdAndRecordsNothing) {
  shell::WebViewInfo gone{999, "gone", 999, "gone"};
  auto answer =
      call(gone, "listen", json::object{{"event", "e"}, {"target", target("Any")}, {"handler", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "webview not found");
  EXPECT_TRUE(registry.records("gone", "e").empty());
  EXPECT_EQ(listen(rig.main, "e", target("Any")), 1u);
}

// emit ignores the targets of the records. main receives ids 0 and 1 in a single script, and other
// receives 2 even though its target names no existing web view. Record 3 belongs to another event
// and is left out. A missing payload is delivered as null, the emit answer is JSON null, and an
// event with no records evaluates no script.
TEST_F(EventPluginTest, EmitDeliversOneScriptPerWebViewWithAllIdsAndNullForAbsentPayload) {
  listen(rig.main, "e", target("Any"));                 // 0
  listen(rig.main, "e", target("Window", "other"));     // 1
  listen(rig.other, "e", target("Webview", "nobody"));  // 2
  listen(rig.main, "unrelated", target("Any"));         // 3
  rig.backend->clear();

  EXPECT_TRUE(call(rig.main, "emit", json::object{{"event", "e"}}).ok);
  EXPECT_EQ(rig.backend->scripts_in(rig.main.id),
            std::vector<std::string>{delivery("e", "null", "[0,1]")});
  EXPECT_EQ(rig.backend->scripts_in(rig.other.id),
            std::vector<std::string>{delivery("e", "null", "[2]")});

  rig.backend->clear();
  auto answer =
      call(rig.main, "emit", json::object{{"event", "e"}, {"payload", json::object{{"n", 1}}}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(rig.backend->scripts_in(rig.main.id),
            std::vector<std::string>{delivery("e", "{\"n\":1}", "[0,1]")});

  rig.backend->clear();
  EXPECT_TRUE(call(rig.main, "emit", json::object{{"event", "nobody-listens"}}).ok);
  EXPECT_TRUE(rig.backend->scripts().empty());
}

// After unlisten the event has no records, so emit evaluates nothing; the unlisten answer is JSON
// null.
TEST_F(EventPluginTest, UnlistenRemovesTheRecordSoALaterEmitEvaluatesNothing) {
  const auto id = listen(rig.main, "e", target("Any"));
  auto answer = call(rig.main, "unlisten", json::object{{"event", "e"}, {"eventId", id}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  // Unknown ids are not an error.
  EXPECT_TRUE(call(rig.main, "unlisten", json::object{{"event", "e"}, {"eventId", 77}}).ok);

  rig.backend->clear();
  EXPECT_TRUE(call(rig.main, "emit", json::object{{"event", "e"}}).ok);
  EXPECT_TRUE(rig.backend->scripts().empty());
}

// All six records belong to main, and the Any record is reached by every target. A Window target
// reaches the Window and AnyLabel records of its label, and a Webview target reaches the Webview
// and AnyLabel ones. An AnyLabel target reaches every record of that label, WebviewWindow
// included, and App reaches only the Any record. For example, Webview main yields [0,2,3].
TEST_F(EventPluginTest, EmitToReachesAnyAndEqualTargets) {
  listen(rig.main, "e", target("Any"));                    // 0
  listen(rig.main, "e", target("Window", "main"));         // 1
  listen(rig.main, "e", target("AnyLabel", "main"));       // 2
  listen(rig.main, "e", target("Webview", "main"));        // 3
  listen(rig.main, "e", target("WebviewWindow", "main"));  // 4
  listen(rig.main, "e", target("Window", "other"));        // 5

  struct Case {
    json::value target;
    std::string ids;  // "" when nothing is delivered
  };
  const Case cases[] = {
      {target("Window", "main"), "[0,1,2]"},
      {target("Webview", "main"), "[0,2,3]"},
      {target("AnyLabel", "main"), "[0,1,2,3,4]"},
      {target("AnyLabel", "other"), "[0,5]"},
      {target("Any"), "[0,1,2,3,4,5]"},
      {target("App"), "[0]"},
  };
  for (const auto& c : cases) {
    rig.backend->clear();
    EXPECT_TRUE(call(rig.main, "emit_to", json::object{{"target", c.target}, {"event", "e"}}).ok);
    EXPECT_EQ(rig.backend->scripts_in(rig.main.id),
              std::vector<std::string>{delivery("e", "null", c.ids)})
        << json::serialize(c.target);
  }
}

class ReservedEventsTest : public EventPluginTest {
 protected:
  // Clears the recorded scripts, raises one event, and returns only what main's web view received
  // after that.
  std::vector<std::string> main_scripts_after(const std::function<void()>& raise) {
    rig.backend->clear();
    raise();
    return rig.backend->scripts_in(rig.main.id);
  }
  // Returns the result of handle_window_event; the close test reads true as the window being
  // allowed to close.
  bool window_event(shell::WindowId window, decltype(shell::WindowEvent::kind) kind) {
    return bridge::handle_window_event(*rig.app, registry, shell::WindowEvent{window, kind});
  }
};

// A resize of main's window reaches only Window record 1, while the drag-drop web-view event
// reaches both 2 and 3. All four records live in main, so only main's scripts are checked.
TEST_F(ReservedEventsTest, WindowEventsSkipAnyLabelRecordsWebViewEventsReachThem) {
  // A text target "main" arrives as AnyLabel; the Window object uses Window.
  for (const char* name : {"tarvik://resize", "tarvik://drag-drop"}) {
    listen(rig.main, name, target("AnyLabel", "main"));
    listen(rig.main, name, target("Window", "main"));
  }
  // ids: resize 0 (AnyLabel), 1 (Window); drag-drop 2 (AnyLabel), 3 (Window)
  EXPECT_EQ(main_scripts_after([&] {
              // The new size arrives as the payload {"width":800,"height":600}.
              window_event(rig.main.window, shell::event::Resized{{800, 600}});
            }),
            std::vector<std::string>{
                delivery("tarvik://resize", "{\"width\":800,\"height\":600}", "[1]")});
  EXPECT_EQ(
      main_scripts_after([&] {
        bridge::handle_webview_event(
            *rig.app, registry,
            shell::WebViewEvent{rig.main.id, shell::event::DragDrop{{"/tmp/a b.txt"}, {3, -4}}});
      }),
      std::vector<std::string>{
          delivery("tarvik://drag-drop",
                   "{\"paths\":[\"/tmp/a b.txt\"],\"position\":{\"x\":3,\"y\":-4}}", "[2,3]")});
  // Events of the other window reach neither.
  EXPECT_TRUE(main_scripts_after([&] {
                window_event(rig.other.window, shell::event::Resized{{1, 1}});
              }).empty());
}

TEST_F(ReservedEventsTest, PayloadsOfTheReservedEvents) {
  struct Case {
    decltype(shell::WindowEvent::kind) kind;
    std::string name, payload;
  };
  // The scale factor is serialized as a double, so 2 appears as 2E0. Focused true and Focused
  // false raise two different events, focus and blur.
  const std::vector<Case> cases = {
      {shell::event::Moved{{-10, 20}}, "tarvik://move", "{\"x\":-10,\"y\":20}"},
      {shell::event::Destroyed{}, "tarvik://destroyed", "null"},
      {shell::event::Focused{true}, "tarvik://focus", "null"},
      {shell::event::Focused{false}, "tarvik://blur", "null"},
      {shell::event::ScaleFactorChanged{2, {200, 100}}, "tarvik://scale-change",
       "{\"scaleFactor\":2E0,\"size\":{\"width\":200,\"height\":100}}"},
      {shell::event::ThemeChanged{shell::ThemeKind::Dark}, "tarvik://theme-changed", "\"dark\""},
  };
  for (const auto& c : cases) listen(rig.main, c.name, target("Any"));
  // Ids run 0 to 5 in case order because the listens above ran in that order, one Any record per
  // event.
  std::uint32_t id = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(
        main_scripts_after([&] { window_event(rig.main.window, c.kind); }),
        std::vector<std::string>{delivery(c.name, c.payload, "[" + std::to_string(id) + "]")});
    ++id;
  }
  // This record's target names the label "elsewhere", yet it still receives the creation of w2,
  // under id 6 after the six above.
  listen(rig.main, "tarvik://window-created", target("Window", "elsewhere"));
  EXPECT_EQ(
      main_scripts_after([&] { bridge::emit_window_created(*rig.app, registry, "w2"); }),
      std::vector<std::string>{delivery("tarvik://window-created", "{\"label\":\"w2\"}", "[6]")});
}

// With no record the handler returns true. The three records below receive delivery only in other,
// as [0]; main's AnyLabel main and Window other records get no script, and none of them stops the
// close.
TEST_F(ReservedEventsTest, CloseIsHeldBackOnlyByAWindowRecordOfThatLabel) {
  const shell::event::CloseRequested close;
  // Without any record the window closes.
  EXPECT_TRUE(window_event(rig.main.window, close));

  // Records that do not hold the close back, though they receive the event.
  listen(rig.other, "tarvik://close-requested", target("Any"));              // 0
  listen(rig.main, "tarvik://close-requested", target("AnyLabel", "main"));  // 1
  listen(rig.main, "tarvik://close-requested", target("Window", "other"));   // 2
  rig.backend->clear();
  EXPECT_TRUE(window_event(rig.main.window, close));
  EXPECT_EQ(rig.backend->scripts_in(rig.other.id),
            std::vector<std::string>{delivery("tarvik://close-requested", "null", "[0]")});
  EXPECT_TRUE(rig.backend->scripts_in(rig.main.id).empty());

  // A Window record in any web view holds it back; the event still goes out.
  listen(rig.other, "tarvik://close-requested", target("WebviewWindow", "main"));  // 3
  rig.backend->clear();
  // A WebviewWindow record labelled main, held by the other web view, makes the handler return
  // false, and other now receives ids 0 and 3.
  EXPECT_FALSE(window_event(rig.main.window, close));
  EXPECT_EQ(rig.backend->scripts_in(rig.other.id),
            std::vector<std::string>{delivery("tarvik://close-requested", "null", "[0,3]")});

  // Removing record 3 through the web view that created it lets the close go ahead again.
  call(rig.other, "unlisten", json::object{{"event", "tarvik://close-requested"}, {"eventId", 3}});
  EXPECT_TRUE(window_event(rig.main.window, close));
}

// Native listeners receive the payload text for emit and for emit_to App, but not for emit_to a
// Window target, so heard holds only "1" and "2".
TEST_F(EventPluginTest, NativeListenersHearEmitAndAppTargetedEmits) {
  std::vector<std::string> heard;
  registry.listen_native(
      "e", [&](std::string_view, std::string_view payload) { heard.emplace_back(payload); });
  call(rig.main, "emit", json::object{{"event", "e"}, {"payload", 1}});
  call(rig.main, "emit_to",
       json::object{{"target", target("App")}, {"event", "e"}, {"payload", 2}});
  call(rig.main, "emit_to",
       json::object{{"target", target("Window", "main")}, {"event", "e"}, {"payload", 3}});
  EXPECT_EQ(heard, (std::vector<std::string>{"1", "2"}));
}

// The initialization script mentions the plugin internals object and the unregisterCallback call,
// and no "__RAW_" text remains in it.
TEST(EventPluginScript, FillsTheListenerRemovalFunction) {
  ListenerRegistry registry;
  operations::EventPlugin plugin{registry};
  auto script = plugin.initialization_script();
  ASSERT_TRUE(script.has_value());
  EXPECT_NE(script->find("__TARVIK_EVENT_PLUGIN_INTERNALS__"), std::string::npos);
  EXPECT_NE(script->find("unregisterCallback(listener.handlerId)"), std::string::npos);
  EXPECT_EQ(script->find("__RAW_"), std::string::npos);
}

}  // namespace
}  // namespace orvel
