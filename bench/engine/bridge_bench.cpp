// Calls per second of invoke for a trivial command in the real engine, over
// the custom scheme and over post-message, beside the engine's floor: a
// page fetch to a custom scheme that answers the same bytes with no bridge
// in between. Run under a display (xvfb-run).
//
//   bridge_bench [calls]   (default 2000 per round, after 100 warm-up calls;
//                           each figure is the best of three rounds)
#include <boost/json/parse.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "bridge/webview_manager.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace {

using namespace orvel;

constexpr const char* k_page = R"(<!doctype html><title>bridge bench</title><script>
(async () => {
  const T = window.__TARVIK_INTERNALS__;
  const n = Number(new URLSearchParams(location.search).get('n')) || 2000;
  const realFetch = window.fetch;
  async function rate(call) {
    for (let i = 0; i < 100; i++) await call();
    const start = performance.now();
    for (let i = 0; i < n; i++) await call();
    return n / ((performance.now() - start) / 1000);
  }
  const headers = { 'Content-Type': 'application/json', 'Tarvik-Callback': '1',
                    'Tarvik-Error': '2', 'Tarvik-Invoke-Key': 'x' };
  const floorCall = async () => {
    const r = await realFetch('floor://localhost/ping', { method: 'POST', body: '{}', headers });
    await r.json();
  };
  const invokeCall = () => T.invoke('ping');
  // Alternate the two and keep the best round of each, so that neither
  // gains from running later.
  let floor = 0, scheme = 0;
  for (let round = 0; round < 3; round++) {
    floor = Math.max(floor, await rate(floorCall));
    scheme = Math.max(scheme, await rate(invokeCall));
  }
  // One answer the page cannot read moves it to post-message for good (the
  // bridge keeps its own fetch, so replacing window.fetch would not).
  console.warn = () => {};
  await T.invoke('unreadable').catch(() => {});
  let post = 0;
  for (let round = 0; round < 3; round++) post = Math.max(post, await rate(invokeCall));
  return { floor, scheme, post };
})().then((r) => r, (e) => ({ error: String(e) })).then((result) =>
  fetch('floor://localhost/result', { method: 'POST', body: JSON.stringify(result) }));
</script>)";

shell::SchemeResponse cors(shell::SchemeResponse response) {
  response.headers.push_back({"access-control-allow-origin", "*"});
  response.headers.push_back({"access-control-allow-headers", "*"});
  response.headers.push_back({"access-control-expose-headers", "Tarvik-Response"});
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  auto backend = shell::make_backend();
  if (!backend) {
    std::fprintf(stderr, "no GTK backend\n");
    return 1;
  }
  shell::App app(std::move(backend));

  auto key = bridge::InvokeKey::generate();
  if (!key) return 1;
  auto manager = bridge::WebviewManager::create(
      *key, [](shell::App&, access::PageRequest request, access::Responder responder) {
        responder.respond(access::JsonText{request.command == "unreadable" ? "{" : "null"});
      });
  if (!manager) {
    std::fprintf(stderr, "%s\n", manager.message().c_str());
    return 1;
  }
  manager->install(app);

  std::string result;
  app.backend().register_scheme(
      "benchpage", [](shell::WebViewId, shell::SchemeRequest, shell::SchemeResponder responder) {
        shell::SchemeResponse page;
        page.headers.push_back({"Content-Type", "text/html"});
        page.body = k_page;
        responder.respond(std::move(page));
      });
  app.backend().register_scheme("floor", [&](shell::WebViewId, shell::SchemeRequest request,
                                             shell::SchemeResponder responder) {
    shell::SchemeResponse answer;
    if (request.uri.ends_with("/result")) {
      result = request.body;
      app.backend().quit();
    } else if (request.method == "POST") {
      answer.headers.push_back({"Tarvik-Response", "ok"});
      answer.headers.push_back({"Content-Type", "application/json"});
      answer.body = "null";
    }
    responder.respond(cors(std::move(answer)));
  });

  config::WindowDefinition definition;
  const std::string url = "benchpage://localhost/index.html?n=" + std::to_string(calls);
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::minutes(5));
    app.backend().quit();
  }).detach();
  auto ran = app.backend().run([&] {
    config::ConfigurationRecord record;
    auto options = manager->options_for(record, definition, url, {}, {});
    if (!options || !app.create_window(definition, std::move(*options))) app.backend().quit();
  });
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.message().c_str());
    return 1;
  }

  boost::system::error_code ec;
  const auto figures = boost::json::parse(result, ec);
  if (ec || !figures.is_object() || !figures.as_object().contains("scheme")) {
    std::fprintf(stderr, "no figures: %s\n", result.c_str());
    return 1;
  }
  const auto number = [&](const char* name) { return figures.at(name).to_number<double>(); };
  const double floor = number("floor"), scheme = number("scheme"), post = number("post");
  std::printf("invoke of a trivial command, %ld sequential calls per figure\n", calls);
  std::printf("  engine floor (custom-scheme fetch, no bridge): %10.0f calls/s\n", floor);
  std::printf(
      "  invoke over the ipc custom scheme:             %10.0f calls/s  (bridge/floor %.2f)\n",
      scheme, scheme / floor);
  std::printf(
      "  invoke over post-message:                      %10.0f calls/s  (bridge/floor %.2f)\n",
      post, post / floor);
  return 0;
}
