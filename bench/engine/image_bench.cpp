// A 512 x 512 RGBA image (1 MiB) created by the page and read back through
// the bridge, as arrays of numbers both ways: "plugin:image|new", then
// "plugin:image|rgba", then "plugin:resources|close". Beside it the engine's
// floor for moving the same bytes: a page fetch to a custom scheme that
// posts the same JSON array text and gets the same text back, parsed, with
// no bridge in between. Run under a display (xvfb-run).
//
//   image_bench [round trips]   (default 4 per round, after one warm-up
//                                trip; each figure is the best of three
//                                rounds)
//
// A trip moves some 7 MB of JSON text: about 0.2 s on an idle machine,
// several times that on a loaded one. So the page stops starting rounds
// once 40 s have passed (it always finishes one) and says how many it ran;
// past two minutes the run gives up.
#include <algorithm>
#include <boost/json/parse.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "access/plugin.hpp"
#include "operations/image_plugin.hpp"
#include "operations/resources_plugin.hpp"
#include "page_bench.hpp"

namespace {

using namespace orvel;

constexpr const char* k_page = R"(<!doctype html><title>image bench</title><script>
(async () => {
  const T = window.__TARVIK_INTERNALS__;
  const n = Number(new URLSearchParams(location.search).get('n')) || 4;
  const ROUNDS = 3, BUDGET_MS = 40000;
  const side = 512;
  const rgba = new Array(side * side * 4);
  for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 7) & 255;
  const headers = { 'Content-Type': 'application/json' };
  const split = [];  // per bridge trip: ms for new, rgba, close
  async function msPerTrip(trip) {
    await trip();
    const start = performance.now();
    for (let i = 0; i < n; i++) await trip();
    return (performance.now() - start) / n;
  }
  const floorTrip = async () => {
    const r = await fetch('floor://localhost/echo', {
      method: 'POST', body: JSON.stringify(rgba), headers });
    const back = await r.json();
    if (back.length !== rgba.length) throw new Error('floor lost bytes');
  };
  const bridgeTrip = async () => {
    const t0 = performance.now();
    const rid = await T.invoke('plugin:image|new', { rgba, width: side, height: side });
    const t1 = performance.now();
    const back = await T.invoke('plugin:image|rgba', { rid });
    const t2 = performance.now();
    await T.invoke('plugin:resources|close', { rid });
    split.push([t1 - t0, t2 - t1, performance.now() - t2]);
    if (back.length !== rgba.length || back[12345] !== rgba[12345]) throw new Error('bridge lost bytes');
  };
  const start = performance.now();
  let floor = Infinity, bridge = Infinity, rounds = 0;
  while (rounds < ROUNDS && (rounds === 0 || performance.now() - start < BUDGET_MS)) {
    floor = Math.min(floor, await msPerTrip(floorTrip));
    bridge = Math.min(bridge, await msPerTrip(bridgeTrip));
    rounds++;
  }
  // The median of each call over every bridge trip.
  const median = (k) => split.map((s) => s[k]).sort((a, b) => a - b)[split.length >> 1];
  return { floor, bridge, rounds, calls: [median(0), median(1), median(2)] };
})().then((r) => r, (e) => ({ error: String(e) })).then((result) =>
  fetch('floor://localhost/result', { method: 'POST', body: JSON.stringify(result) }));
</script>)";

shell::SchemeResponse cors(shell::SchemeResponse response) {
  response.headers.push_back({"access-control-allow-origin", "*"});
  response.headers.push_back({"access-control-allow-headers", "*"});
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  const long trips = argc > 1 ? std::max(1L, std::strtol(argv[1], nullptr, 10)) : 4;
  auto backend = shell::make_backend();
  if (!backend) {
    std::fprintf(stderr, "no GTK backend\n");
    return 1;
  }
  shell::App app(std::move(backend));

  // The two plugins, dispatched as the authority would after a grant.
  access::PluginRegistry plugins;
  plugins.add(std::make_unique<operations::ImagePlugin>());
  plugins.add(std::make_unique<operations::ResourcesPlugin>());

  auto key = bridge::InvokeKey::generate();
  if (!key) return 1;
  auto manager = bridge::WebviewManager::create(
      *key, [&plugins](shell::App& a, access::PageRequest request, access::Responder responder) {
        const std::string command = request.command;
        const auto plugin = bench::plugin_of(request);
        if (!plugin) {
          responder.respond(access::error_message("unexpected command " + command));
          return;
        }
        access::Invocation invocation{a, std::move(request), responder, {}};
        auto handled = plugins.dispatch(*plugin, invocation);
        if (!handled || *handled == access::Dispatch::NotHandled) {
          responder.respond(access::error_message("not served: " + command));
        }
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
    } else {
      // The same bytes back: the engine's cost of carrying them both ways.
      answer.headers.push_back({"Content-Type", "application/json"});
      answer.body = std::move(request.body);
    }
    responder.respond(cors(std::move(answer)));
  });

  config::WindowDefinition definition;
  const std::string url = "benchpage://localhost/index.html?n=" + std::to_string(trips);
  std::optional<support::Result<void>> ran;
  {
    bench::Watchdog watchdog(std::chrono::minutes(2), [&app] { app.backend().quit(); });
    ran.emplace(app.backend().run([&] {
      config::ConfigurationRecord record;
      auto options = manager->options_for(record, definition, url, {}, {});
      if (!options || !app.create_window(definition, std::move(*options))) app.backend().quit();
    }));
    if (watchdog.expired() && result.empty()) result = "the page did not finish within two minutes";
  }
  if (!*ran) {
    std::fprintf(stderr, "%s\n", ran->message().c_str());
    return 1;
  }

  boost::system::error_code ec;
  const auto figures = boost::json::parse(result, ec);
  if (ec || !figures.is_object() || !figures.as_object().contains("bridge")) {
    std::fprintf(stderr, "no figures: %s\n", result.c_str());
    return 1;
  }
  const double floor = figures.at("floor").to_number<double>();
  const double bridge = figures.at("bridge").to_number<double>();
  const auto* rounds = figures.as_object().if_contains("rounds");
  std::printf(
      "512 x 512 RGBA image (1 MiB) as arrays of numbers, %ld round trips per figure, best of "
      "%lld rounds\n",
      trips,
      rounds != nullptr && rounds->is_int64() ? static_cast<long long>(rounds->as_int64()) : 0LL);
  std::printf("  engine floor (same JSON both ways over a custom-scheme fetch): %8.1f ms/trip\n",
              floor);
  std::printf(
      "  image new + rgba + close through the bridge:                   %8.1f ms/trip"
      "  (bridge/floor %.2f)\n",
      bridge, bridge / floor);
  if (const auto* calls = figures.as_object().if_contains("calls");
      calls != nullptr && calls->is_array() && calls->as_array().size() == 3) {
    const auto& c = calls->as_array();
    std::printf("    of which new %.1f ms, rgba %.1f ms, close %.1f ms (medians over all trips)\n",
                c[0].to_number<double>(), c[1].to_number<double>(), c[2].to_number<double>());
  }
  return 0;
}
