// Lifetimes and threads: shutting the App down with work in flight, late
// work after teardown, a listen racing the end of its web view or document,
// per-document state, throwing operations, and call-outs made with no lock
// held (each of those would deadlock on the lock it re-enters).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/plugin.hpp"
#include "bridge/channel.hpp"
#include "bridge/events.hpp"
#include "events_fake_backend.hpp"
#include "operations/event_plugin.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel {
namespace {

namespace json = boost::json;
using bridge::EventTarget;
using bridge::ListenerRegistry;

constexpr std::string_view k_close = "tarvik://close-requested";

access::PageRequest event_request(const shell::WebViewInfo& from, const std::string& op,
                                  json::object body) {
  access::PageRequest request;
  request.command = "plugin:event|" + op;
  request.operation = op;
  request.body = std::move(body);
  request.webview = from.id;
  request.webview_label = from.label;
  request.window_label = from.window_label;
  return request;
}

std::string error_text(const access::Response& response) {
  const auto* error = std::get_if<access::ErrorValue>(&response);
  return error != nullptr && error->value.is_string() ? std::string(error->value.get_string()) : "";
}

// ---- Shutdown ------------------------------------------------------------------------

// Pool work queued when the App goes still runs against a whole App (under
// ASan, the registry used to be freed first), and the evaluations it queued
// to the main loop, run after the App is gone, do nothing.
TEST(AppShutdown, QueuedListenAndEmitWorkFinishesFirstAndLateLoopWorkDoesNothing) {
  ListenerRegistry registry;  // outlives the App, as the process-wide one does
  operations::EventPlugin plugin{registry};
  auto parked = std::make_shared<std::deque<std::function<void()>>>();
  auto answered = std::make_shared<std::atomic<int>>(0);

  {
    test::RecordingApp rig;
    rig.backend->parked = parked;
    constexpr int k_calls = 300;
    for (int i = 0; i < k_calls; ++i) {
      const bool listen = i % 2 == 0;
      auto request =
          listen ? event_request(rig.main, "listen",
                                 {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", i}})
                 : event_request(rig.other, "emit", {{"event", "e"}, {"payload", i}});
      access::Invocation invocation{
          *rig.app,
          std::move(request),
          access::Responder([answered](access::Response) { answered->fetch_add(1); }),
          {}};
      ASSERT_EQ(plugin.dispatch(invocation), access::Dispatch::Handled);
    }
    rig.app.reset();
    EXPECT_EQ(answered->load(), k_calls);  // drained before the App's members went
  }
  EXPECT_FALSE(parked->empty());
  for (auto& task : *parked) task();  // after teardown: must touch nothing
}

TEST(AppShutdown, AStoppedPoolRefusesWorkAndOperationsAreAnsweredAtOnce) {
  test::RecordingApp rig;
  rig.app->tasks().stop();
  EXPECT_FALSE(rig.app->tasks().spawn([] {}));
  access::Response answer = access::ok_json(nullptr);
  access::Invocation invocation{
      *rig.app,
      access::PageRequest{},
      access::Responder([&](access::Response r) { answer = std::move(r); }),
      {}};
  access::run_on_pool(invocation, [] { return access::ok_json(1); });
  EXPECT_EQ(error_text(answer), "the application is shutting down");
}

// ---- Throwing pool work ----------------------------------------------------------------

TEST(PoolOperations, AThrowingOperationIsAnsweredWithAnErrorReportedAndThePoolGoesOn) {
  test::RecordingApp rig;
  auto run = [&](access::PoolOperation operation) {
    auto promise = std::make_shared<std::promise<access::Response>>();
    auto future = promise->get_future();
    access::Invocation invocation{
        *rig.app,
        access::PageRequest{},
        access::Responder([promise](access::Response r) { promise->set_value(std::move(r)); }),
        {}};
    access::run_on_pool(invocation, std::move(operation));
    return future.get();
  };
  testing::internal::CaptureStderr();
  const auto thrown = run([]() -> access::Response { throw std::runtime_error("boom"); });
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_text(thrown), "the operation failed");
  EXPECT_NE(stderr_text.find("boom"), std::string::npos) << stderr_text;

  // A raw task that throws does not end its worker either.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) rig.app->tasks().spawn([] { throw 7; });
  const auto after = run([] { return access::ok_json(1); });
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<access::JsonText>(after));
  EXPECT_EQ(std::get<access::JsonText>(after).text, "1");
}

// ---- A listen racing the end of its web view or document ---------------------------------

// The end comes while the listen script is being handed over, that is after
// the evaluation started and before the record is added.
TEST(ListenRaces, AListenWhoseWebViewOrDocumentEndsMeanwhileRecordsNothing) {
  struct Case {
    const char* what;
    std::function<void(test::RecordingApp&, ListenerRegistry&, bridge::ChannelDataQueue&)> end;
  };
  const Case cases[] = {
      {"window destroyed",
       [](test::RecordingApp& rig, ListenerRegistry& registry, bridge::ChannelDataQueue& queue) {
         bridge::window_destroyed(*rig.app, registry, queue, rig.main.window);
       }},
      {"new document",
       [](test::RecordingApp& rig, ListenerRegistry& registry, bridge::ChannelDataQueue& queue) {
         bridge::document_committed(*rig.app, registry, queue, rig.main.id);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingApp rig;
    ListenerRegistry registry;
    bridge::ChannelDataQueue queue;
    bool armed = true;
    rig.backend->on_evaluate = [&](shell::WebViewId) {
      if (!std::exchange(armed, false)) return;
      c.end(rig, registry, queue);
    };
    auto id = registry.listen(*rig.app, rig.main.id, "main", std::string(k_close),
                              EventTarget::window("main"), 1, rig.main.document);
    EXPECT_EQ(id.message(), "webview not found");
    EXPECT_TRUE(registry.records("main", k_close).empty());
    EXPECT_FALSE(registry.has_window_listener(k_close, "main"));
  }
}

// ---- Per-document state ----------------------------------------------------------------------

// On the headless backend with the page events connected as the program
// connects them.
class PerDocumentState : public testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<shell::headless::HeadlessBackend>();
    backend = b.get();
    app = std::make_unique<shell::App>(std::move(b), 1);
    bridge::connect_page_events(*app, registry, queue);
    config::WindowDefinition def;
    def.label = "main";
    main = app->create_window(def, {}).value();
    def.label = "other";
    other = app->create_window(def, {}).value();
  }

  void listen(const shell::WebViewInfo& in, std::string_view event, const EventTarget& target) {
    const auto now = app->webview_by_id(in.id);
    ASSERT_TRUE(now);
    ASSERT_TRUE(
        registry.listen(*app, in.id, in.label, std::string(event), target, 1, now->document));
  }

  ListenerRegistry registry;
  bridge::ChannelDataQueue queue;
  shell::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
  shell::WebViewInfo main, other;
};

TEST_F(PerDocumentState, ANewDocumentDropsOnlyItsWebViewsRecordsAndBodies) {
  listen(main, k_close, EventTarget::window("main"));
  listen(other, "x", EventTarget::any());
  auto to_main = bridge::Channel::create(*app, main.id, 1, queue);
  auto to_other = bridge::Channel::create(*app, other.id, 2, queue);
  ASSERT_TRUE(to_main->send_raw(std::string(4096, 'm')));
  ASSERT_TRUE(to_other->send_raw(std::string(2048, 'o')));

  ASSERT_TRUE(backend->commit_document(main.id, "https://app.example/reloaded"));
  EXPECT_TRUE(registry.records("main", k_close).empty());
  EXPECT_EQ(queue.bytes_of(main.id), 0u);
  EXPECT_EQ(registry.records("other", "x").size(), 1u);
  EXPECT_EQ(queue.bytes_of(other.id), 2048u);

  // The old document's close record no longer holds the window back; the
  // new document may register its own.
  listen(main, k_close, EventTarget::window("main"));
  EXPECT_FALSE(backend->request_close(main.window));
  ASSERT_TRUE(backend->commit_document(main.id, "https://app.example/again"));
  EXPECT_TRUE(backend->request_close(main.window));

  // A destroyed window takes its web view's records and bodies with it.
  EXPECT_TRUE(backend->request_close(other.window));
  EXPECT_TRUE(registry.records("other", "x").empty());
  EXPECT_EQ(queue.size(), 0u);
}

// ---- Call-outs without locks held ---------------------------------------------------------

class ReentrantPlugin final : public access::Plugin {
 public:
  explicit ReentrantPlugin(access::PluginRegistry& registry) : registry_(registry) {}
  std::string_view name() const override { return "reentrant"; }
  access::Dispatch dispatch(access::Invocation& invocation) override {
    invocation.responder.respond(access::ok_json(registry_.names().size()));
    return access::Dispatch::Handled;
  }

 private:
  access::PluginRegistry& registry_;
};

TEST(NoLockHeldWhileCallingOut, PluginsMenuListenersAndDeliveriesMayReenter) {
  test::RecordingApp rig;

  // A plugin that reads the plugin registry while it is dispatched.
  access::PluginRegistry plugins;
  plugins.add(std::make_unique<ReentrantPlugin>(plugins));
  access::Response answer = access::error_message("unanswered");
  access::Invocation invocation{
      *rig.app,
      access::PageRequest{},
      access::Responder([&](access::Response r) { answer = std::move(r); }),
      {}};
  EXPECT_EQ(plugins.dispatch("reentrant", invocation), access::Dispatch::Handled);
  ASSERT_TRUE(std::holds_alternative<access::JsonText>(answer));
  EXPECT_EQ(std::get<access::JsonText>(answer).text, "1");

  // A menu listener that adds a listener while a menu event is dispatched;
  // the new one hears the next event.
  int first = 0, added = 0;
  rig.app->add_menu_listener([&](shell::App& app, const std::string&) {
    if (first++ == 0) app.add_menu_listener([&](shell::App&, const std::string&) { ++added; });
  });
  rig.app->dispatch_menu_event("a");
  rig.app->dispatch_menu_event("b");
  EXPECT_EQ(first, 2);
  EXPECT_EQ(added, 1);

  // Delivery: the evaluation runs page-supplied work, which may call into
  // the listener registry again.
  ListenerRegistry registry;
  ASSERT_TRUE(registry.listen(*rig.app, rig.main.id, "main", "e", EventTarget::any(), 1, 0));
  bool reentered = false;
  rig.backend->on_evaluate = [&](shell::WebViewId) {
    if (std::exchange(reentered, true)) return;
    registry.unlisten("e", 0);
    (void)registry.emit(*rig.app, "e", "null");
  };
  EXPECT_TRUE(registry.emit(*rig.app, "e", "null"));
  EXPECT_TRUE(reentered);
  EXPECT_TRUE(registry.records("main", "e").empty());
}

}  // namespace
}  // namespace orvel
