// The in-memory backend that the other unit tests stand on: its loop,
// its recorded windows and its injected page traffic and events.
#include "shell/headless/headless_backend.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orvel::shell::headless {
namespace {

// The ready callback runs first, then tasks posted before run(), then the rest in posting order.
// Task "a" posts "c" behind the already queued "b" and "quit", and quit() stops the loop after the
// current task, so "c" never runs.
TEST(HeadlessBackend, LoopRunsReadyThenTasksInOrderUntilQuit) {
  HeadlessBackend backend;
  std::vector<std::string> order;
  backend.post([&] { order.push_back("posted before run"); });
  auto ran = backend.run([&] {
    order.push_back("ready");
    backend.post([&] {
      order.push_back("a");
      backend.post([&] { order.push_back("c"); });
    });
    backend.post([&] { order.push_back("b"); });
    backend.post([&] {
      order.push_back("quit");
      backend.quit();
      backend.post([&] { order.push_back("after quit"); });
    });
  });
  ASSERT_TRUE(ran.ok());
  // Neither "c" nor "after quit" appears, because both sit behind the task that called quit().
  EXPECT_EQ(order, (std::vector<std::string>{"ready", "posted before run", "a", "b", "quit"}));
  // What was queued after quit stays queued until a test drains it.
  EXPECT_EQ(backend.pending_tasks(), 2u);
  // run_pending() runs what is queued, in order, and returns how many tasks it ran.
  EXPECT_EQ(backend.run_pending(), 2u);
  EXPECT_EQ(order.back(), "after quit");
}

// The worker posts 200 tasks and then a quit task from its own thread. run() returns only after
// that quit task has run, so all 200 tasks have run by then, in posting order and on the loop's
// thread.
TEST(HeadlessBackend, TasksPostedFromAnotherThreadRunOnTheLoopInOrder) {
  HeadlessBackend backend;
  std::vector<int> seen;
  bool all_on_main = true;
  bool worker_is_main = true;
  std::thread worker;
  auto ran = backend.run([&] {
    worker = std::thread([&] {
      worker_is_main = backend.is_main_thread();
      for (int i = 0; i < 200; ++i)
        backend.post([&, i] {
          seen.push_back(i);
          all_on_main = all_on_main && backend.is_main_thread();
        });
      backend.post([&] { backend.quit(); });
    });
  });
  // The std::thread must be joined before it is destroyed; destroying a joinable one calls
  // std::terminate.
  worker.join();
  ASSERT_TRUE(ran.ok());
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(all_on_main);
  // is_main_thread() returned false on the worker, so it tells the loop's thread apart from
  // others.
  EXPECT_FALSE(worker_is_main);
}

// Windows and web views get distinct ids. Their sizes come from the definition's width and height,
// here 1100x760, for both the window's inner size and the web view.
TEST(HeadlessBackend, WindowsCarryFakeGeometryFromTheirDefinition) {
  HeadlessBackend backend;
  config::WindowDefinition definition;
  definition.title = "Orvel";
  definition.width = 1100;
  definition.height = 760;
  const auto window = backend.create_window(definition);
  ASSERT_TRUE(window.ok());
  const auto webview = backend.create_webview(*window, definition, {"main", "https://a/", {}});
  ASSERT_TRUE(webview.ok());
  EXPECT_NE(*webview, *window);

  auto state = backend.window_state(*window);
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(state->title, "Orvel");
  EXPECT_EQ(state->inner_size, (PhysicalSize{1100, 760}));
  EXPECT_EQ(*backend.webview_size(*webview), (PhysicalSize{1100, 760}));

  // set_window_state() stores the whole state back, so the edited outer_size reads back unchanged.
  state->outer_size = {640, 480};
  backend.set_window_state(*window, *state);
  EXPECT_EQ(backend.window_state(*window)->outer_size, (PhysicalSize{640, 480}));
  backend.set_webview_geometry(*webview, {0, 28}, {640, 452});
  EXPECT_EQ(*backend.webview_position(*webview), (PhysicalPosition{0, 28}));

  ASSERT_TRUE(backend.toggle_maximize(*window).ok());
  EXPECT_TRUE(backend.window_state(*window)->maximized);
  // Creating a web view in an unknown window id, here 999, fails.
  EXPECT_FALSE(backend.create_webview(999, definition, {}).ok());
}

// The handler's return value decides each request. With false, the request is recorded and the
// window stays. With true, a Destroyed event follows, the state lookup and script evaluation fail,
// and the window's record remains, marked destroyed.
TEST(HeadlessBackend, CloseRequestFollowsTheHandlersAnswer) {
  HeadlessBackend backend;
  const config::WindowDefinition definition;
  const auto window = *backend.create_window(definition);
  const auto webview = *backend.create_webview(window, definition, {});
  bool allow = false;
  std::vector<std::string> events;
  backend.set_window_event_handler([&](const WindowEvent& e) {
    events.push_back(std::holds_alternative<event::CloseRequested>(e.kind) ? "close requested"
                     : std::holds_alternative<event::Destroyed>(e.kind)    ? "destroyed"
                                                                           : "other");
    return allow;
  });
  EXPECT_FALSE(backend.request_close(window));
  EXPECT_TRUE(backend.window_state(window).ok());
  allow = true;
  EXPECT_TRUE(backend.request_close(window));
  EXPECT_EQ(events, (std::vector<std::string>{"close requested", "close requested", "destroyed"}));
  EXPECT_FALSE(backend.window_state(window).ok());
  EXPECT_FALSE(backend.evaluate_script(webview, "1").ok());
  EXPECT_TRUE(backend.window_record(window)->destroyed);
}

// Closing one of two windows keeps the loop running. Destroying the last one, by close_window() or
// an accepted request_close(), ends the run, so the task queued after it never runs.
TEST(HeadlessBackend, TheRunEndsWhenItsLastWindowIsDestroyed) {
  HeadlessBackend backend;
  const config::WindowDefinition definition;
  std::vector<std::string> order;
  auto ran = backend.run([&] {
    const auto first = *backend.create_window(definition);
    const auto second = *backend.create_window(definition);
    backend.post([&backend, &order, first] {
      ASSERT_TRUE(backend.close_window(first).ok());
      order.push_back("one closed");
    });
    backend.post([&order] { order.push_back("still running"); });
    backend.post([&backend, &order, second] {
      ASSERT_TRUE(backend.request_close(second));
      order.push_back("last closed");
    });
    backend.post([&order] { order.push_back("after the last window"); });
  });
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(order, (std::vector<std::string>{"one closed", "still running", "last closed"}));

  // Windows closed outside a run end nothing.
  HeadlessBackend idle;
  // A backend that is not running sets no quit request when its last window closes.
  ASSERT_TRUE(idle.close_window(*idle.create_window(definition)).ok());
  EXPECT_FALSE(idle.quit_requested());
}

// Until a scheme handler or message handler is set, injected traffic is refused and the calls
// return false. Once set, the request reaches the handler with the web view id (7), and the
// responder's body is filled by the time send_scheme_request() returns.
TEST(HeadlessBackend, InjectsPageTrafficIntoTheStoredHandlers) {
  HeadlessBackend backend;
  SchemeRequest request{"POST", "ipc://localhost/cmd", {{"Content-Type", "text/plain"}}, "{}"};
  EXPECT_FALSE(backend.send_scheme_request("ipc", 7, request, SchemeResponder{}));
  EXPECT_FALSE(backend.post_message({7, "hi", "https://a/"}));

  backend.register_scheme("ipc", [](WebViewId webview, SchemeRequest r, SchemeResponder done) {
    done.respond({200, {}, std::to_string(webview) + " " + r.method + " " + r.body});
  });
  std::optional<PostedMessage> posted;
  backend.set_message_handler([&](const PostedMessage& m) { posted = m; });

  std::string body;
  ASSERT_TRUE(backend.send_scheme_request(
      "ipc", 7, request, SchemeResponder([&](SchemeResponse r) { body = r.body; })));
  EXPECT_EQ(body, "7 POST {}");
  ASSERT_TRUE(backend.post_message({7, "hi", "https://a/"}));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->text, "hi");
  EXPECT_TRUE(backend.has_scheme("ipc"));
  EXPECT_FALSE(backend.has_scheme("tarvik"));
}

// Each failures() switch makes its call fail and leaves no trace: no evaluated script, no stored
// menu and no counted menu install.
TEST(HeadlessBackend, FailureSwitchesRecordNothing) {
  HeadlessBackend backend;
  const config::WindowDefinition definition;
  const auto window = *backend.create_window(definition);
  const auto webview = *backend.create_webview(window, definition, {});
  backend.failures().evaluate_script = true;
  backend.failures().set_application_menu = true;
  backend.failures().create_window = true;
  EXPECT_FALSE(backend.evaluate_script(webview, "x").ok());
  EXPECT_FALSE(backend.set_application_menu(MenuBar{}).ok());
  EXPECT_FALSE(backend.create_window(definition).ok());
  EXPECT_TRUE(backend.evaluated_scripts().empty());
  EXPECT_FALSE(backend.application_menu());
  EXPECT_EQ(backend.menu_installs(), 0u);
}

}  // namespace
}  // namespace orvel::shell::headless
