// Large bodies from native to page through a channel (the data queue and
// the page's fetch over the ipc scheme), beside the engine's floor: a page
// fetch of the same bytes from a custom scheme answered by a bare WebKit
// handler with the body in one buffer of known length, no copy on our side.
// Channel and floor alternate within each round (4 transfers of each, in
// ABBA order) in one run; each figure is the round with the median ratio. A few other ways of
// answering the floor (unknown length, the body split into chunks) are timed once as well, to show
// which one the engine takes fastest. Run under a display (xvfb-run). No arguments.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <string>
#include <utility>

#include "bridge/channel.hpp"
#include "operations/channel_plugin.hpp"
#include "page_bench.hpp"

namespace {

namespace json = boost::json;
using namespace orvel;
using bench::number;

// Sizes reach the page through %JSON% and %RAW%. rawCheck requires exactly k_raw_bytes, while
// jsonCheck asks only for an array of at least 1000 elements.
constexpr std::size_t k_json_bytes = 3 * 1024 * 1024;
constexpr std::size_t k_raw_bytes = 10 * 1024 * 1024;
// Odd, so that index (7 - 1) >> 1 = 3 of the sorted rounds is the exact median round.
constexpr int k_rounds = 7;
// With 4 blocks and the first path switching on (round + block) % 2, round 0 runs channel, floor,
// floor, channel, channel, floor, floor, channel.
constexpr int k_blocks = 4;                      // transfers of each path in a round
// 123 MiB/s; the third metric line compares the channel's raw rate with it.
constexpr double k_target_raw_mib_s = 3 * 41.0;  // three times the rate before this work

// The %...% markers are replaced in main before the page is served. The ratio the page stores is
// floor time / channel time, so a value above 1 means the channel is faster.
const char* k_page = R"(<!doctype html><html><body><script>
(async () => {
  const T = window.__TARVIK__
  const invoke = window.__TARVIK_INTERNALS__.invoke
  const ROUNDS = %ROUNDS%
  const RAW = %RAW%, JSON_BYTES = %JSON%

  const channelOnce = (op, check) => () => new Promise((resolve, reject) => {
    const t0 = performance.now()
    const ch = new T.core.Channel((message) => {
      const ms = performance.now() - t0
      try { check(message); resolve(ms) } catch (e) { reject(e) }
    })
    invoke('plugin:bench|' + op, { channel: ch }).catch(reject)
  })
  const fetchOnce = (path, json, check) => async () => {
    const t0 = performance.now()
    const response = await fetch('floor://localhost/' + path)
    const value = json ? await response.json() : await response.arrayBuffer()
    const ms = performance.now() - t0
    check(value)
    return ms
  }
  const rawCheck = (b) => { if (!(b instanceof ArrayBuffer) || b.byteLength !== RAW) throw new Error('raw body of ' + (b && b.byteLength)) }
  const jsonCheck = (v) => { if (!Array.isArray(v) || v.length < 1000) throw new Error('json body wrong') }

  // Times are in ms per transfer; the ratio is floor time / channel time
  // (a rate ratio). A round is BLOCKS transfers of each, alternating (ABBA),
  // so that a change in the machine's load during the round falls on both.
  const BLOCKS = %BLOCKS%
  async function pair(channel, floor) {
    await channel(); await floor()  // warm-up
    const rounds = []
    for (let i = 0; i < ROUNDS; i++) {
      let c = 0, f = 0
      for (let j = 0; j < BLOCKS; j++) {
        if ((i + j) % 2 === 0) { c += await channel(); f += await floor() }
        else { f += await floor(); c += await channel() }
      }
      rounds.push({ channel: c / BLOCKS, floor: f / BLOCKS, ratio: f / c })
    }
    rounds.sort((a, b) => a.ratio - b.ratio)
    return { ...rounds[(rounds.length - 1) >> 1], all: rounds.map((r) => r.ratio) }
  }
  async function best(fn) {
    await fn()
    let m = Infinity
    for (let i = 0; i < 3; i++) m = Math.min(m, await fn())
    return m
  }
  try {
    const results = {
      raw: await pair(channelOnce('send_raw', rawCheck), fetchOnce('raw', false, rawCheck)),
      json: await pair(channelOnce('send_json', jsonCheck), fetchOnce('json', true, jsonCheck)),
      variants: {}
    }
    for (const v of ['raw', 'raw-unknown-length', 'raw-chunks-64k', 'raw-chunks-1m', 'raw-copied'])
      results.variants[v] = await best(fetchOnce(v, false, rawCheck))
    await invoke('plugin:bench|report', results)
  } catch (e) {
    await invoke('plugin:bench|report', { error: String(e && e.stack || e) })
  }
})()
</script></body></html>)";

// ---- The bare floor: WebKit's own API, nothing of ours in between -------------------------

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
            const char* type) {
  // A length of -1 makes the response of unknown length. The CORS header lets the page's origin
  // read the body.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the response is released here; the caller drops its own stream reference.
  g_object_unref(response);
}

// /json selects the JSON body; every other path, including an unknown one, gets the raw body.
void on_floor_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* bodies = static_cast<const bench::ChannelBodies*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool is_json = path == "/json";
  const std::string& body = is_json ? bodies->json : bodies->raw;
  const auto size = static_cast<gint64>(body.size());
  const char* type = is_json ? "application/json" : "application/octet-stream";
  GInputStream* stream = nullptr;
  gint64 length = size;
  // g_bytes_new_static does not copy, so the bodies must stay alive as long as any request; main
  // keeps them until it returns.
  if (path == "/raw" || path == "/json" || path == "/raw-unknown-length") {
    // One buffer, no copy: the bench's bytes outlive every request.
    GBytes* bytes = g_bytes_new_static(body.data(), body.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    if (path == "/raw-unknown-length") length = -1;
  } else if (path == "/raw-copied") {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  } else {
    // 64 KiB chunks for /raw-chunks-64k and 1 MiB for any other path reaching here. For example,
    // 10 MiB / 64 KiB = 160 chunks; std::min sizes a last, shorter chunk.
    const std::size_t chunk = path == "/raw-chunks-64k" ? 65536 : 1024 * 1024;
    stream = g_memory_input_stream_new();
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      GBytes* bytes = g_bytes_new_static(body.data() + at, std::min(chunk, body.size() - at));
      g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
      g_bytes_unref(bytes);
    }
  }
  finish(request, stream, length, type);
  g_object_unref(stream);
}

// A figure in MiB/s against the floor or a set rate.
void print_rate(const char* metric, double value, double baseline, const char* baseline_name,
                const char* goal, const char* detail) {
  // One decimal, for both the rate and its baseline.
  bench::print_metric({.name = metric,
                       .value = value,
                       .unit = "MiB/s",
                       .baseline = baseline_name,
                       .baseline_value = baseline,
                       .goal = goal,
                       .rounds = k_rounds,
                       .detail = detail,
                       .digits = 1});
}

}  // namespace

int main() {
  // Built once before the run. The floor hands out static views of these strings, and
  // send_through_channel reads them for the channel path.
  const bench::ChannelBodies bodies{bench::json_of_size(k_json_bytes),
                                    bench::raw_of_size(k_raw_bytes)};
  // One queue shared by the channel plugin and send_through_channel.
  bridge::ChannelDataQueue queue;
  operations::ChannelPlugin channels{queue};
  bench::PageBench b;
  b.add_plugin(channels);
  // Operations that send_through_channel does not take get an error reply.
  b.set_operations([&](access::Invocation& invocation) {
    if (!bench::send_through_channel(b, bodies, queue, invocation)) {
      invocation.responder.respond(access::error_message("unknown bench operation"));
    }
  });
  std::string page = k_page;
  // Each marker is replaced at every place it appears in the page.
  for (const auto& [from, to] :
       {std::pair<const char*, std::string>{"%BLOCKS%", std::to_string(k_blocks)},
        {"%ROUNDS%", std::to_string(k_rounds)},
        {"%RAW%", std::to_string(k_raw_bytes)},
        {"%JSON%", std::to_string(k_json_bytes)}}) {
    page = bench::replace_all(page, from, to);
  }

  // The run is limited to 240 s. The callback registers the floor scheme on the default context
  // and hands it the bodies.
  auto results = b.run(page, std::chrono::seconds(240), [&bodies] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_floor_request,
                                           const_cast<bench::ChannelBodies*>(&bodies), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  });
  if (!results) {
    std::fprintf(stderr, "channel_bench: %s\n", results.message().c_str());
    return 1;
  }
  // The page's report: "raw" and "json" hold the median round of each pair, and "variants" the
  // best times; .at throws when the page reported an error instead.
  const auto& r = *results;
  const double mib_json = static_cast<double>(k_json_bytes) / (1024.0 * 1024.0);
  const double mib_raw = static_cast<double>(k_raw_bytes) / (1024.0 * 1024.0);
  // MiB per second from ms per transfer: 10 MiB in 50 ms gives 200 MiB/s. A time of zero or less
  // gives 0.
  auto rate = [](double mib, double ms) { return ms > 0 ? mib / (ms / 1000.0) : 0; };
  const auto& raw = r.at("raw").as_object();
  const auto& js = r.at("json").as_object();
  const double cr = rate(mib_raw, number(raw, "channel"));
  const double fr = rate(mib_raw, number(raw, "floor"));
  const double cj = rate(mib_json, number(js, "channel"));
  const double fj = rate(mib_json, number(js, "floor"));
  std::printf(
      "native to page, the round with the median ratio of %d rounds of %d transfers of each, "
      "alternating\n",
      k_rounds, k_blocks);
  // cr / fr = (mib / c) / (mib / f) = f / c, the same ratio the page stored for this median round.
  std::printf("  channel raw 10 MiB : %7.1f MiB/s | floor %7.1f MiB/s | ratio %.3f %s\n", cr, fr,
              fr > 0 ? cr / fr : 0, json::serialize(raw.at("all")).c_str());
  std::printf("  channel JSON 3 MiB : %7.1f MiB/s | floor %7.1f MiB/s | ratio %.3f %s\n", cj, fj,
              fj > 0 ? cj / fj : 0, json::serialize(js.at("all")).c_str());
  std::printf("ways of answering the floor (10 MiB, best of 3):\n");
  for (const auto& [name, ms] : r.at("variants").as_object()) {
    std::printf("  %-20s %7.1f MiB/s\n", std::string(name).c_str(),
                rate(mib_raw, ms.to_number<double>()));
  }
  // The floor rate of the same median round is the baseline, so the printed ratio is that round's
  // ratio.
  print_rate("channel_raw_10mib", cr, fr, "bare scheme fetch of one buffer", ">= 0.9",
             "10 MiB raw through a channel; the round with the median ratio");
  print_rate("channel_json_3mib", cj, fj, "bare scheme fetch of one buffer", ">= 0.9",
             "3 MiB JSON through a channel; the round with the median ratio");
  // Against the fixed target rather than the floor, so this ratio moves with the machine's speed.
  print_rate("channel_raw_10mib_rate", cr, k_target_raw_mib_s, "3 x 41 MiB/s", ">= 1.0",
             "10 MiB raw through a channel against three times the rate before this work");
  return 0;
}
