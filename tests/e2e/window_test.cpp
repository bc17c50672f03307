// The GTK backend's window, web view, user scripts, custom schemes and
// posted messages, against a real WebKitGTK engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <thread>

#include "harness.hpp"

namespace orvel::e2e {
namespace {

// Case-insensitive lookup of the first header with this name. A missing header yields "<absent>",
// so a failed comparison prints a readable value rather than an empty one.
std::string header_value(const std::vector<shell::HttpHeader>& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (g_ascii_strcasecmp(header.name.c_str(), name.c_str()) == 0) return header.value;
  }
  return "<absent>";
}

TEST(GtkWindow, MainWindowLoadsTheExactAddressAtItsSizeAndKeepsItsMinimum) {
  Harness harness;
  harness.serve("/", "<!doctype html><title>root</title><p>root</p>");
  OpenedWindow opened = harness.open(main_like_definition(), "/");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(harness.wait_for_load(opened));

  // Exactly the configured address: nothing appended to it.
  EXPECT_EQ(webkit_web_view_get_uri(opened.view), harness.base_url());
  // Collects every path the test server was asked for. The page must have been fetched as "/" and
  // never as "/index.html".
  std::vector<std::string> page_paths;
  for (const auto& request : harness.requests()) page_paths.push_back(request.path);
  EXPECT_NE(std::find(page_paths.begin(), page_paths.end(), "/"), page_paths.end());
  EXPECT_EQ(std::find(page_paths.begin(), page_paths.end(), "/index.html"), page_paths.end());

  auto state = harness.backend().window_state(opened.window);
  ASSERT_TRUE(state) << state.message();
  EXPECT_EQ(state->title, "Orvel");
  EXPECT_EQ(gtk_window_get_title(opened.gtk_window), std::string("Orvel"));
  // Sizes are physical: the 1100 x 760 of the definition times the scale factor cast to an
  // integer, for example 2200 x 1520 at scale 2.
  const auto scale = static_cast<std::uint32_t>(state->scale_factor);
  EXPECT_EQ(state->inner_size, (shell::PhysicalSize{1100 * scale, 760 * scale}));
  // The web view reports the same physical size as the window's inner area.
  auto view_size = harness.backend().webview_size(opened.webview);
  ASSERT_TRUE(view_size);
  EXPECT_EQ(*view_size, (shell::PhysicalSize{1100 * scale, 760 * scale}));

  // Reads the window's current logical size. Resizes take effect asynchronously, so every check
  // goes through spin_until.
  auto size_is = [&](int width, int height) {
    int w = 0, h = 0;
    gtk_window_get_size(opened.gtk_window, &w, &h);
    return w == width && h == height;
  };
  // Shrinking stops at the minimum size.
  gtk_window_resize(opened.gtk_window, 100, 100);
  // A request for 100 x 100 ends at 360 x 320, the minimum size this definition keeps.
  EXPECT_TRUE(spin_until([&] { return size_is(360, 320); }));
  // Enlarging has no limit of ours.
  gtk_window_resize(opened.gtk_window, 1500, 1000);
  EXPECT_TRUE(spin_until([&] { return size_is(1500, 1000); }));
}

TEST(GtkWindow, UserScriptsRunAtDocumentStartAfterTheIpcObjectAndOnlyWhereAsked) {
  Harness harness;
  harness.serve("/", R"(<!doctype html><script src="/harness.js"></script>
<script>
  const d = Object.getOwnPropertyDescriptor(window, 'ipc');
  report('main', {
    order: window.__order,
    ipcSeenByFirstScript: window.__ipcSeenByFirstScript,
    ipcDescriptor: d && [d.writable, d.enumerable, d.configurable],
    ipcFrozen: Object.isFrozen(window.ipc),
    ipcMembers: Object.getOwnPropertyNames(window.ipc),
  });
</script>
<iframe src="/frame.html"></iframe>)");
  harness.serve("/frame.html", R"(<!doctype html><script src="/harness.js"></script>
<script>
  report('frame', { order: window.__order || null, everywhere: window.__everywhere === true,
                    ipc: typeof window.ipc });
</script>)");
  // The flag sets where a script runs. The two scripts flagged true reach only the main frame and
  // the one flagged false also reaches the iframe, as the frame report below shows.
  std::vector<shell::UserScript> scripts{
      {"window.__ipcSeenByFirstScript = typeof window.ipc;"
       "window.__order = (window.__order || []).concat('first');",
       true},
      {"window.__order = (window.__order || []).concat('second');", true},
      {"window.__everywhere = true;", false},
  };
  OpenedWindow opened = harness.open(main_like_definition(), "/", scripts);
  ASSERT_TRUE(opened);

  auto main_report = harness.wait_for_report("main");
  ASSERT_TRUE(main_report);
  // The first script already saw window.ipc as an object, so the bridge is in place before any
  // user script runs. The ipc property is non-writable, non-enumerable and non-configurable, and
  // the object is frozen with postMessage as its only own member.
  EXPECT_EQ(
      *main_report,
      R"({"order":["first","second"],"ipcSeenByFirstScript":"object",)"
      R"("ipcDescriptor":[false,false,false],"ipcFrozen":true,"ipcMembers":["postMessage"]})");
  auto frame_report = harness.wait_for_report("frame");
  ASSERT_TRUE(frame_report);
  // Main-frame scripts and the bridge stay out of frames; an all-frames
  // script reaches them.
  EXPECT_EQ(*frame_report, R"({"order":null,"everywhere":true,"ipc":"undefined"})");
}

TEST(GtkWindow, CustomSchemeAnswersNowFromAnotherThreadOrNever) {
  Harness harness;
  struct Seen {
    shell::WebViewId webview;
    shell::SchemeRequest request;
  };
  // seen and responders are captured by reference in the handler, so both must outlive the
  // window's requests; the threads are joined before the test returns.
  std::vector<Seen> seen;
  std::vector<std::thread> responders;
  harness.backend().register_scheme(
      "orveltest", [&](shell::WebViewId webview, shell::SchemeRequest request,
                       shell::SchemeResponder responder) {
        // uri and method are copied out first, because request is moved into seen on the next
        // line.
        std::string uri = request.uri;
        std::string method = request.method;
        seen.push_back(Seen{webview, std::move(request)});
        shell::SchemeResponse response;
        // The page's origin is the test server, not this scheme, so every answer carries CORS
        // headers; Expose-Headers is what lets the page read X-Answer.
        response.headers = {{"Access-Control-Allow-Origin", "*"},
                            {"Access-Control-Allow-Headers", "*"},
                            {"Access-Control-Expose-Headers", "X-Answer"}};
        // The POST to "/now" sends X-Custom and a non-simple Content-Type, which makes the engine
        // send a preflight first; it gets only the CORS headers and the default status.
        if (method == "OPTIONS") {
          responder.respond(std::move(response));
        } else if (uri.ends_with("/now")) {
          response.status = 201;
          response.headers.push_back({"Content-Type", "text/plain"});
          response.headers.push_back({"X-Answer", "now"});
          // The explicit length of 9 keeps the bytes after the embedded NUL, which a plain
          // C-string constructor would drop; the page receives all nine.
          response.body = std::string("bytes:\0\x01\xff", 9);
          responder.respond(std::move(response));
        } else if (uri.ends_with("/later")) {
          response.headers.push_back({"Content-Type", "application/json"});
          response.headers.push_back({"X-Answer", "later"});
          response.body = R"({"from":"thread"})";
          // The responder and response are copied into a new thread and answered from there after
          // the handler has returned, so the answer reaches the engine from outside the main
          // thread.
          responders.emplace_back(
              [responder, response]() mutable { responder.respond(std::move(response)); });
        }
        // "/never": the responder is dropped unanswered.
      });
  harness.serve("/", R"(<!doctype html><script src="/harness.js"></script>
<script>
(async () => {
  let never = 'pending';
  fetch('orveltest://localhost/never', { method: 'POST', body: 'x' })
    .then(() => { never = 'answered'; }, () => { never = 'failed'; });
  const now = await fetch('orveltest://localhost/now', {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'X-Custom': 'abc' },
    body: new Uint8Array([0, 1, 2, 255]),
  });
  const nowBody = new Uint8Array(await now.arrayBuffer());
  report('now', { status: now.status, answer: now.headers.get('X-Answer'),
                  type: now.headers.get('Content-Type'), body: Array.from(nowBody) });
  const later = await fetch('orveltest://localhost/later', { method: 'POST', body: '{}' });
  report('later', { status: later.status, answer: later.headers.get('X-Answer'),
                    body: await later.json(), never });
})().catch((e) => report('error', String(e)));
</script>)");
  OpenedWindow opened = harness.open(main_like_definition(), "/");
  ASSERT_TRUE(opened);

  auto now = harness.wait_for_report("now");
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, R"({"status":201,"answer":"now","type":"text/plain",)"
                  R"("body":[98,121,116,101,115,58,0,1,255]})");
  auto later = harness.wait_for_report("later");
  ASSERT_TRUE(later);
  // "never" is still pending after both other answers, so a dropped responder neither answers nor
  // fails its fetch.
  EXPECT_EQ(*later,
            R"({"status":200,"answer":"later","body":{"from":"thread"},"never":"pending"})");
  EXPECT_FALSE(harness.has_report("error"));
  // Joined only once the page has reported, so every responder thread has answered before the
  // vectors and the harness go away.
  for (auto& thread : responders) thread.join();

  // What the handler saw of the POST to "/now".
  auto post_now = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
    return s.request.method == "POST" && s.request.uri == "orveltest://localhost/now";
  });
  ASSERT_NE(post_now, seen.end());
  EXPECT_EQ(post_now->webview, opened.webview);
  // The body arrives byte for byte, the NUL and the 0xff included, through an explicitly sized
  // string.
  EXPECT_EQ(post_now->request.body, std::string("\0\x01\x02\xff", 4));
  EXPECT_EQ(header_value(post_now->request.headers, "X-Custom"), "abc");
  EXPECT_EQ(header_value(post_now->request.headers, "Content-Type"), "application/octet-stream");
  // base_url ends in a slash that an Origin header never has, so its last character is cut off
  // before the comparison.
  EXPECT_EQ(header_value(post_now->request.headers, "Origin"),
            harness.base_url().substr(0, harness.base_url().size() - 1));
}

TEST(GtkWindow, AnswerAfterTheWindowIsGoneIsHarmless) {
  Harness harness;
  // Responders are kept unanswered until the window is gone.
  std::vector<shell::SchemeResponder> held;
  harness.backend().register_scheme(
      "orveltest", [&](shell::WebViewId, shell::SchemeRequest, shell::SchemeResponder responder) {
        held.push_back(std::move(responder));
      });
  harness.serve("/", R"(<!doctype html><script>fetch('orveltest://localhost/held');</script>)");
  OpenedWindow opened = harness.open(main_like_definition(), "/");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(spin_until([&] { return !held.empty(); }));
  // The window is closed first; only then does a copy of the held responder answer from another
  // thread, with no web view left to take the answer.
  ASSERT_TRUE(harness.backend().close_window(opened.window));
  std::thread late([responder = held.front()] {
    shell::SchemeResponse response;
    response.body = "too late";
    responder.respond(std::move(response));
  });
  late.join();
  // Drops the last held copy of the responder as well.
  held.clear();
  spin_for(300ms);  // the answer reaches the engine on the loop; nothing breaks
  // window_state fails for a closed window, which shows the close went through and the late answer
  // did not revive anything.
  EXPECT_FALSE(harness.backend().window_state(opened.window));
}

TEST(GtkWindow, PostedMessagesReachTheHandlerWithTheirPageAddress) {
  Harness harness;
  std::vector<shell::PostedMessage> messages;
  harness.backend().set_message_handler(
      [&](const shell::PostedMessage& message) { messages.push_back(message); });
  harness.serve("/post.html", R"(<!doctype html><script>
  window.ipc.postMessage('hello \u00e9');
  window.ipc.postMessage({ not: 'a string' });
  window.ipc.postMessage('\ntwo\nlines\n');
  window.ipc.postMessage('done');
</script>)");
  // The query string is part of the address, and page_url must keep it.
  OpenedWindow opened = harness.open(main_like_definition(), "/post.html?q=1");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(spin_until([&] { return messages.size() >= 4; }));

  // The é arrives as UTF-8. A non-string message still arrives, with no text but with its page
  // address, and newlines pass through unchanged.
  EXPECT_EQ(messages[0].text, std::optional<std::string>("hello \xc3\xa9"));
  EXPECT_EQ(messages[0].page_url, harness.url("/post.html?q=1"));
  EXPECT_EQ(messages[0].webview, opened.webview);
  EXPECT_FALSE(messages[1].text.has_value());
  EXPECT_EQ(messages[1].page_url, harness.url("/post.html?q=1"));
  EXPECT_EQ(messages[2].text, std::optional<std::string>("\ntwo\nlines\n"));
  EXPECT_EQ(messages[2].page_url, harness.url("/post.html?q=1"));
  EXPECT_EQ(messages[3].text, std::optional<std::string>("done"));
}

TEST(GtkLoop, RunCallsOnReadyOnceRunsPostedTasksInOrderAndReturnsAfterQuit) {
  Harness harness;
  shell::Backend& backend = harness.backend();
  int ready = 0;
  bool ready_on_main = false;
  bool poster_on_main = true;
  bool timed_out = false;
  std::vector<int> order;
  std::thread poster;
  // A stuck loop fails the test instead of hanging it.
  guint guard = g_timeout_add_seconds(
      20,
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  guint guard_quit = g_timeout_add_seconds(
      21,
      [](gpointer data) -> gboolean {
        static_cast<shell::Backend*>(data)->quit();
        return G_SOURCE_REMOVE;
      },
      &backend);
  // run must call onReady exactly once and on the main thread, and return only after quit.
  auto result = backend.run([&] {
    ++ready;
    ready_on_main = backend.is_main_thread();
    // Posted from the main thread before the other thread starts: runs first.
    backend.post([&] { order.push_back(-1); });
    poster = std::thread([&] {
      poster_on_main = backend.is_main_thread();
      // 200 tasks posted from a non-main thread, then quit from that same thread. All of them must
      // still run, in posting order, before run returns.
      for (int i = 0; i < 200; ++i) backend.post([&order, i] { order.push_back(i); });
      backend.quit();
    });
  });
  // Joined after run returns. The thread quits the loop itself, so it may still be finishing when
  // run comes back.
  poster.join();
  if (!timed_out) {
    g_source_remove(guard);
    g_source_remove(guard_quit);
  }
  ASSERT_TRUE(result) << result.message();
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(ready_on_main);
  EXPECT_FALSE(poster_on_main);
  std::vector<int> expected{-1};
  for (int i = 0; i < 200; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
}

TEST(GtkWindowEvents, GeometryFocusThemeAndCloseReachTheHandler) {
  Harness harness;
  std::vector<shell::WindowEvent> events;
  bool allow_close = false;
  // The returned bool only matters for CloseRequested, where it decides whether the window closes;
  // every other event returns true.
  harness.backend().set_window_event_handler([&](const shell::WindowEvent& event) {
    events.push_back(event);
    return std::holds_alternative<shell::event::CloseRequested>(event.kind) ? allow_close : true;
  });
  harness.serve("/", "<!doctype html><script src=\"/harness.js\"></script>");
  config::WindowDefinition definition;
  definition.label = "events";
  definition.width = 400;
  definition.height = 300;
  OpenedWindow opened = harness.open(definition, "/");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(harness.wait_for_load(opened));
  const shell::WindowId id = opened.window;

  // Spins until any event recorded so far matches. Events accumulate and are never cleared, so an
  // earlier match counts.
  auto saw = [&](auto predicate) {
    return spin_until([&] { return std::any_of(events.begin(), events.end(), predicate); });
  };
  auto resized_to = [&](std::uint32_t w, std::uint32_t h) {
    return saw([&](const shell::WindowEvent& e) {
      auto* r = std::get_if<shell::event::Resized>(&e.kind);
      return e.window == id && r && r->size == shell::PhysicalSize{w, h};
    });
  };
  auto moved_to = [&](std::int32_t x, std::int32_t y) {
    return saw([&](const shell::WindowEvent& e) {
      auto* m = std::get_if<shell::event::Moved>(&e.kind);
      return e.window == id && m && m->position == shell::PhysicalPosition{x, y};
    });
  };
  // The default-constructed event passed in only selects the variant alternative to look for; its
  // contents are ignored.
  auto has = [&](auto kind) {
    using Kind = decltype(kind);
    return saw([&](const shell::WindowEvent& e) {
      return e.window == id && std::holds_alternative<Kind>(e.kind);
    });
  };

  // The first Resized event carries the definition's 400 x 300.
  EXPECT_TRUE(resized_to(400, 300));
  gtk_window_resize(opened.gtk_window, 500, 350);
  EXPECT_TRUE(resized_to(500, 350));
  gtk_window_move(opened.gtk_window, 50, 60);
  EXPECT_TRUE(moved_to(50, 60));
  ASSERT_TRUE(harness.focus(opened.gtk_window));
  EXPECT_TRUE(saw([&](const shell::WindowEvent& e) {
    auto* f = std::get_if<shell::event::Focused>(&e.kind);
    return e.window == id && f && f->focused;
  }));

  // The dark preference turns the theme dark for every window.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(saw([&](const shell::WindowEvent& e) {
    auto* theme = std::get_if<shell::event::ThemeChanged>(&e.kind);
    return e.window == id && theme && theme->theme == shell::ThemeKind::Dark;
  }));
  // The window's state agrees with the event.
  EXPECT_EQ(harness.backend().window_state(id)->theme, shell::ThemeKind::Dark);

  // Script evaluations run in the page in the order they were started. The
  // page records the order and reports it once: separate reports travel as
  // separate requests, which may arrive in any order.
  for (int i = 0; i < 3; ++i) {
    // evaluate_script succeeds while the web view exists, as opposed to the failed call after the
    // destroy below.
    ASSERT_TRUE(harness.backend().evaluate_script(
        opened.webview, "(window.evalOrder = window.evalOrder || []).push(" + std::to_string(i) +
                            "); if (window.evalOrder.length === 3) "
                            "report('eval', window.evalOrder.join(','));"));
  }
  // The reported value is JSON, hence the quotes around the string.
  EXPECT_EQ(harness.wait_for_report("eval"), "\"0,1,2\"");

  // A refused close keeps the window; an allowed one destroys it.
  gtk_window_close(opened.gtk_window);
  EXPECT_TRUE(has(shell::event::CloseRequested{}));
  // 200 ms gives a Destroyed event that must not come a chance to show up before the checks.
  spin_for(200ms);
  EXPECT_TRUE(harness.backend().window_state(id));
  EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const shell::WindowEvent& e) {
    return std::holds_alternative<shell::event::Destroyed>(e.kind);
  }));
  // With closes allowed, the same request now destroys the window: its state is gone and script
  // evaluation fails.
  allow_close = true;
  gtk_window_close(opened.gtk_window);
  EXPECT_TRUE(has(shell::event::Destroyed{}));
  EXPECT_FALSE(harness.backend().window_state(id));
  EXPECT_FALSE(harness.backend().evaluate_script(opened.webview, "1"));
}

}  // namespace
}  // namespace orvel::e2e

namespace orvel::e2e {
namespace {

// One pixel of what the X server shows in the window (no compositor runs
// under Xvfb, so this is the window's own content).
std::array<int, 3> window_pixel(GtkWindow* window, int x, int y) {
  // Reads a single pixel at (x, y) of the window's GDK window. A failed read gives -1 per channel,
  // which falls outside every range below.
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(window)), x, y, 1, 1);
  if (shot == nullptr) return {-1, -1, -1};
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  // The first three bytes of the pixel are red, green and blue, whether or not the pixbuf has an
  // alpha channel.
  std::array<int, 3> rgb{p[0], p[1], p[2]};
  g_object_unref(shot);
  return rgb;
}

TEST(GtkWindow, TheThemesBackgroundShowsBehindATransparentPageAndTheMenuBar) {
  Harness harness;
  shell::MenuBar bar;
  shell::Submenu file;
  file.title = "File";
  // A single File menu with Quit, so the window has a menu bar and the web view starts below it.
  file.entries.push_back({shell::StandardItem{shell::StandardItemKind::Quit, "Quit", {}}});
  bar.submenus = {file};
  ASSERT_TRUE(harness.backend().set_application_menu(bar));
  harness.serve("/", R"(<!doctype html><script src="/harness.js"></script>
<style>html, body { margin: 0; background: transparent; color: black; }</style>
<p>Orvel</p>
<script>requestAnimationFrame(() => requestAnimationFrame(() => report('painted', true)));</script>)");

  // Light: a light background. Dark: a dark one, still not black.
  const struct {
    gboolean dark;
    int min;
    int max;
  } themes[] = {{FALSE, 180, 255}, {TRUE, 20, 120}};
  for (const auto& theme : themes) {
    SCOPED_TRACE(theme.dark ? "dark" : "light");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme.dark,
                 nullptr);
    // A new window is opened for each theme, after the preference has been set.
    OpenedWindow opened = harness.open(main_like_definition(), "/");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(harness.wait_for_report("painted"));
    auto [offset_x, offset_y] = Harness::webview_offset(opened);
    // A positive vertical offset of the web view means the menu bar sits above the page.
    ASSERT_GT(offset_y, 0) << "the menu bar lies above the page";
    // One point inside the transparent page, and one at x 600 halfway down the menu bar, to the
    // right of its single File item.
    const std::pair<int, int> points[] = {
        {offset_x + 600, offset_y + 400},  // the transparent page
        {600, offset_y / 2},               // the menu bar, right of its items
    };
    for (auto [x, y] : points) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      std::array<int, 3> rgb{};
      // Retries for up to 5 s, since the window can show the expected colour later than the page
      // reports having painted.
      const bool painted = spin_until(
          [&] {
            rgb = window_pixel(opened.gtk_window, x, y);
            return std::all_of(rgb.begin(), rgb.end(),
                               [&](int c) { return c >= theme.min && c <= theme.max; });
          },
          5s);
      EXPECT_TRUE(painted) << "pixel " << rgb[0] << "," << rgb[1] << "," << rgb[2];
    }
    // The window is destroyed so the next theme samples a fresh window.
    gtk_widget_destroy(GTK_WIDGET(opened.gtk_window));
  }
}

}  // namespace
}  // namespace orvel::e2e
