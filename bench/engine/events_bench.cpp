// Channel and event throughput into a real page (GTK + WebKitGTK; needs a
// display, e.g. under xvfb-run). Prints, per figure, the median of several
// runs measured by the page itself:
//   - a 3 MiB JSON message and a 10 MiB raw message through a channel
//     (both go through the data queue and the ipc scheme fetch), beside
//     the engine's floor: a page fetch of the same bytes from a custom
//     scheme;
//   - events delivered per second to one page listener.
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <utility>

#include "bridge/channel.hpp"
#include "bridge/events.hpp"
#include "operations/channel_plugin.hpp"
#include "operations/event_plugin.hpp"
#include "page_bench.hpp"

namespace {

using namespace orvel;
using bench::number;

// The page sends this many bytes of JSON, and main divides by its size in MiB to get a rate: 3 MiB
// in 25 ms is 120 MiB/s.
constexpr std::size_t k_json_bytes = 3 * 1024 * 1024;
constexpr std::size_t k_raw_bytes = 10 * 1024 * 1024;
// This is put into the page as %EVENTS%. The page's listener resolves after counting exactly this
// many ticks, and main divides by it to get events per second.
constexpr int k_events = 5000;
// This becomes RUNS in the page. Each measure() makes one warm-up call, then five timed calls, and
// takes the sorted entry at index floor(5/2) = 2 as the median.
constexpr int k_runs = 5;

// main replaces the %RUNS% and %EVENTS% placeholders before loading. If anything in the page
// throws, it reports an object with only an error field instead of the five figures.
const char* k_page = R"(<!doctype html><html><body><script>
(async () => {
  const T = window.__TARVIK__
  const invoke = window.__TARVIK_INTERNALS__.invoke
  const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)]
  const RUNS = %RUNS%

  async function channelOnce(op) {
    return new Promise((resolve, reject) => {
      const t0 = performance.now()
      const ch = new T.core.Channel(() => resolve(performance.now() - t0))
      invoke('plugin:bench|' + op, { channel: ch }).catch(reject)
    })
  }
  async function fetchOnce(path, json) {
    const t0 = performance.now()
    const response = await fetch('benchdata://localhost/' + path)
    const value = json ? await response.json() : await response.arrayBuffer()
    if (!value) throw new Error('empty')
    return performance.now() - t0
  }
  async function eventsOnce() {
    let n = 0
    let t0 = 0
    let unlisten
    await new Promise(async (resolve) => {
      unlisten = await T.event.listen('bench-tick', () => {
        n += 1
        if (n === %EVENTS%) resolve()
      })
      t0 = performance.now()
      await invoke('plugin:bench|emit', {})
    })
    const ms = performance.now() - t0
    await unlisten()
    return ms
  }
  async function measure(fn) {
    await fn()  // warm-up
    const xs = []
    for (let i = 0; i < RUNS; i += 1) xs.push(await fn())
    return median(xs)
  }
  try {
    const results = {
      channelJson: await measure(() => channelOnce('send_json')),
      floorJson: await measure(() => fetchOnce('json', true)),
      channelRaw: await measure(() => channelOnce('send_raw')),
      floorRaw: await measure(() => fetchOnce('raw', false)),
      events: await measure(eventsOnce)
    }
    await invoke('plugin:bench|report', results)
  } catch (e) {
    await invoke('plugin:bench|report', { error: String(e) })
  }
})()
</script></body></html>)";

// "plugin:bench|send_json", "send_raw" and "emit". Main thread; sends and
// emits run on another thread, as a native operation's would.
void operate(bench::PageBench& b, const bench::ChannelBodies& bodies,
             bridge::ChannelDataQueue& queue, bridge::ListenerRegistry& registry,
             access::Invocation& invocation) {
  // The channel operations are left to send_through_channel. When it returns true, the invocation
  // was taken there and this function stops.
  if (bench::send_through_channel(b, bodies, queue, invocation)) return;
  if (invocation.request.operation == "emit") {
    // The worker captures the registry by reference and the app by pointer. registry is declared
    // in main before b, so it outlives b and the workers b keeps.
    b.workers.emplace_back([&registry, app = &b.app()] {
      // Each tick carries its index as text, and the result of emit is discarded.
      for (int i = 0; i < k_events; ++i) {
        (void)registry.emit(*app, "bench-tick", std::to_string(i));
      }
    });
    // The answer does not wait for the worker. The page's clock started before its invoke, so
    // every tick it counts falls inside the timing.
    invocation.responder.respond(access::ok_json(nullptr));
  } else {
    // Any other operation name rejects the page's invoke, so the page reports an error instead of
    // figures.
    invocation.responder.respond(access::error_message("unknown bench operation"));
  }
}

}  // namespace

int main() {
  // The channel operations and the benchdata scheme share one ChannelBodies, so the channel and
  // its floor move the same bytes.
  const bench::ChannelBodies bodies{bench::json_of_size(k_json_bytes),
                                    bench::raw_of_size(k_raw_bytes)};
  bridge::ListenerRegistry registry;
  bridge::ChannelDataQueue queue;
  // The plugins are given the same registry and queue that operate() uses for its sends and emits.
  operations::EventPlugin events{registry};
  operations::ChannelPlugin channels{queue};
  bench::PageBench b;
  b.add_plugin(events);
  b.add_plugin(channels);
  b.set_operations(
      [&](access::Invocation& invocation) { operate(b, bodies, queue, registry, invocation); });
  // The floor: the same bytes from a custom scheme, answered at once.
  b.app().backend().register_scheme(
      "benchdata",
      [&bodies](shell::WebViewId, shell::SchemeRequest request, shell::SchemeResponder r) {
        const bool json_wanted = request.uri.ends_with("/json");
        shell::SchemeResponse response;
        // The page's origin is not the benchdata scheme, so without this header the page's fetch
        // could be refused.
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        response.headers.push_back(
            {"Content-Type", json_wanted ? "application/json" : "application/octet-stream"});
        response.body = json_wanted ? bodies.json : bodies.raw;
        r.respond(std::move(response));
      });
  // %RUNS% is replaced first, then %EVENTS% in that result.
  const std::string page =
      bench::replace_all(bench::replace_all(k_page, "%RUNS%", std::to_string(k_runs)), "%EVENTS%",
                         std::to_string(k_events));

  // Five minutes covers a warm-up plus five runs of each of the five figures.
  auto results = b.run(page, std::chrono::minutes(5));
  if (!results) {
    std::fprintf(stderr, "events_bench: %s\n", results.message().c_str());
    return 1;
  }
  const auto& r = *results;
  const double mib_json = static_cast<double>(k_json_bytes) / (1024.0 * 1024.0);
  const double mib_raw = static_cast<double>(k_raw_bytes) / (1024.0 * 1024.0);
  // The rate is MiB over seconds. A time of zero or less gives 0 rather than a division by zero.
  auto rate = [](double mib, double ms) { return ms > 0 ? mib / (ms / 1000.0) : 0; };
  const double cj = rate(mib_json, number(r, "channelJson"));
  const double fj = rate(mib_json, number(r, "floorJson"));
  const double cr = rate(mib_raw, number(r, "channelRaw"));
  const double fr = rate(mib_raw, number(r, "floorRaw"));
  const double ev_ms = number(r, "events");
  // For example, 5000 events in 250 ms gives 20000 events/s.
  const double eps = ev_ms > 0 ? k_events / (ev_ms / 1000.0) : 0;
  std::printf("median of %d runs, measured in the page\n", k_runs);
  // The ratio is the channel's rate over the floor's, so below 1 means the channel is slower than
  // a plain scheme fetch.
  std::printf(
      "channel JSON 3 MiB : %8.1f ms  %8.1f MiB/s | floor (scheme fetch + json()) %8.1f ms  "
      "%8.1f MiB/s | ratio %.2f\n",
      number(r, "channelJson"), cj, number(r, "floorJson"), fj, fj > 0 ? cj / fj : 0);
  std::printf(
      "channel raw 10 MiB : %8.1f ms  %8.1f MiB/s | floor (scheme fetch + arrayBuffer()) "
      "%8.1f ms  %8.1f MiB/s | ratio %.2f\n",
      number(r, "channelRaw"), cr, number(r, "floorRaw"), fr, fr > 0 ? cr / fr : 0);
  std::printf("events to one listener: %d in %.1f ms = %.0f events/s\n", k_events, ev_ms, eps);
  return 0;
}
