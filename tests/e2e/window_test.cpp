// The GTK backend's window, web view, user scripts, custom schemes and
// posted messages, against a real WebKitGTK engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "harness.hpp"

namespace orvel::e2e {
namespace {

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
  std::vector<std::string> page_paths;
  for (const auto& request : harness.requests()) page_paths.push_back(request.path);
  EXPECT_NE(std::find(page_paths.begin(), page_paths.end(), "/"), page_paths.end());
  EXPECT_EQ(std::find(page_paths.begin(), page_paths.end(), "/index.html"), page_paths.end());

  auto state = harness.backend().window_state(opened.window);
  ASSERT_TRUE(state) << state.message();
  EXPECT_EQ(state->title, "Orvel");
  EXPECT_EQ(gtk_window_get_title(opened.gtk_window), std::string("Orvel"));
  const auto scale = static_cast<std::uint32_t>(state->scale_factor);
  EXPECT_EQ(state->inner_size, (shell::PhysicalSize{1100 * scale, 760 * scale}));
  auto view_size = harness.backend().webview_size(opened.webview);
  ASSERT_TRUE(view_size);
  EXPECT_EQ(*view_size, (shell::PhysicalSize{1100 * scale, 760 * scale}));

  auto size_is = [&](int width, int height) {
    int w = 0, h = 0;
    gtk_window_get_size(opened.gtk_window, &w, &h);
    return w == width && h == height;
  };
  // Shrinking stops at the minimum size.
  gtk_window_resize(opened.gtk_window, 100, 100);
  EXPECT_TRUE(spin_until([&] { return size_is(360, 320); }, 5s));
  // Enlarging has no limit of ours.
  gtk_window_resize(opened.gtk_window, 1500, 1000);
  EXPECT_TRUE(spin_until([&] { return size_is(1500, 1000); }, 5s));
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
  std::vector<Seen> seen;
  std::vector<std::thread> responders;
  harness.backend().register_scheme(
      "orveltest", [&](shell::WebViewId webview, shell::SchemeRequest request,
                       shell::SchemeResponder responder) {
        std::string uri = request.uri;
        std::string method = request.method;
        seen.push_back(Seen{webview, std::move(request)});
        shell::SchemeResponse response;
        response.headers = {{"Access-Control-Allow-Origin", "*"},
                            {"Access-Control-Allow-Headers", "*"},
                            {"Access-Control-Expose-Headers", "X-Answer"}};
        if (method == "OPTIONS") {
          responder.respond(std::move(response));
        } else if (uri.ends_with("/now")) {
          response.status = 201;
          response.headers.push_back({"Content-Type", "text/plain"});
          response.headers.push_back({"X-Answer", "now"});
          response.body = std::string("bytes:\0\x01\xff", 9);
          responder.respond(std::move(response));
        } else if (uri.ends_with("/later")) {
          response.headers.push_back({"Content-Type", "application/json"});
          response.headers.push_back({"X-Answer", "later"});
          response.body = R"({"from":"thread"})";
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
  EXPECT_EQ(*later,
            R"({"status":200,"answer":"later","body":{"from":"thread"},"never":"pending"})");
  EXPECT_FALSE(harness.has_report("error"));
  for (auto& thread : responders) thread.join();

  // What the handler saw of the POST to "/now".
  auto post_now = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
    return s.request.method == "POST" && s.request.uri == "orveltest://localhost/now";
  });
  ASSERT_NE(post_now, seen.end());
  EXPECT_EQ(post_now->webview, opened.webview);
  EXPECT_EQ(post_now->request.body, std::string("\0\x01\x02\xff", 4));
  EXPECT_EQ(header_value(post_now->request.headers, "X-Custom"), "abc");
  EXPECT_EQ(header_value(post_now->request.headers, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(header_value(post_now->request.headers, "Origin"),
            harness.base_url().substr(0, harness.base_url().size() - 1));
}

TEST(GtkWindow, PostedMessagesReachTheHandlerWithTheirPageAddress) {
  Harness harness;
  std::vector<shell::PostedMessage> messages;
  harness.backend().set_message_handler(
      [&](const shell::PostedMessage& message) { messages.push_back(message); });
  harness.serve("/post.html", R"(<!doctype html><script>
  window.ipc.postMessage('hello \u00e9');
  window.ipc.postMessage({ not: 'a string' });
  window.ipc.postMessage('done');
</script>)");
  OpenedWindow opened = harness.open(main_like_definition(), "/post.html?q=1");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(spin_until([&] { return messages.size() >= 3; }));

  EXPECT_EQ(messages[0].text, std::optional<std::string>("hello \xc3\xa9"));
  EXPECT_EQ(messages[0].page_url, harness.url("/post.html?q=1"));
  EXPECT_EQ(messages[0].webview, opened.webview);
  EXPECT_FALSE(messages[1].text.has_value());
  EXPECT_EQ(messages[1].page_url, harness.url("/post.html?q=1"));
  EXPECT_EQ(messages[2].text, std::optional<std::string>("done"));
}

}  // namespace
}  // namespace orvel::e2e
