// Bridge calls in the real engine beside the engine's own floor, measured
// in one run after a warm-up of both, the two alternating in short blocks
// within each round (median of the rounds):
//   - invoke over the ipc custom scheme, sequential and 16 in flight, against
//     a page fetch POST with the same headers and body to a custom scheme
//     served by a bare WebKit handler that reads the body and answers the
//     same bytes (no bridge, no shell plumbing in between);
//   - invoke over post-message against a bare script message handler that
//     answers by evaluating a script in the page;
//   - a 10 MB raw upload through invoke against a bare fetch POST of the
//     same bytes;
//   - for people only: the native half (a fetch of invoke's shape straight
//     to the ipc scheme, against the floor), the page half (invoke against
//     that fetch), the same two halves of post-message (a text posted
//     straight to window.ipc), and the host process's processor time per
//     call of each.
// Run under a display (xvfb-run). No arguments.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/webview_manager.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace {

using namespace orvel;

// Odd, so that the page's sorted rounds have one exact middle: index (7 - 1) >> 1 = 3 is the round
// reported. The same count is printed as "rounds" in every metric line.
constexpr int k_rounds = 7;
// Calls of each path per round; the page runs seq / blocks of them a block, 600 / 6 = 100, so keep
// it a multiple of k_blocks.
constexpr int k_sequential_calls = 600;
// The page splits these over the blocks of a round as batches / blocks.
constexpr int k_parallel_batches = 100;  // of 16 calls each
// Calls per round of the post-message pairs, split over the blocks like k_sequential_calls: 600 /
// 6 = 100 a block.
constexpr int k_post_calls = 600;
// Each round alternates the two paths block by block, the first path switching with (round +
// block) % 2, so a round of 6 blocks runs A B B A A B.
constexpr int k_blocks = 6;  // per round and path, alternating
// Decimal megabytes: the page fills a Uint8Array of this length and throws unless both the invoke
// handler and the floor's /upload answer exactly this count.
constexpr int k_upload_bytes = 10 * 1000 * 1000;

constexpr const char* k_page = R"(<!doctype html><title>bridge bench</title><script>
(async () => {
  const T = window.__TARVIK_INTERNALS__
  const P = JSON.parse(decodeURIComponent(location.search.slice(1)))
  const headers = { 'Content-Type': 'application/json', 'Tarvik-Callback': '1',
                    'Tarvik-Error': '2', 'Tarvik-Invoke-Key': 'xxxxxxxxxxxxxxxxxxxx' }
  const seconds = async (fn) => { const t0 = performance.now(); await fn(); return (performance.now() - t0) / 1000 }

  const floorCall = async () => {
    const r = await fetch('floor://localhost/plugin%3Abench%7Cping', { method: 'POST', body: '{}', headers })
    await r.json()
  }
  const invokeCall = () => T.invoke('plugin:bench|ping')
  const ipcHeaders = { ...headers, 'Tarvik-Invoke-Key': P.key }
  const ipcDirectCall = async () => {
    const r = await fetch('ipc://localhost/plugin%3Abench%7Cping', { method: 'POST', body: '{}', headers: ipcHeaders })
    await r.json()
  }

  // The host process's processor time (all its threads), in microseconds.
  const cpu = async () => (await (await fetch('floor://localhost/cpu', { method: 'POST', body: '' })).json())
  const cpuPerCall = {}
  const sequential = (call, n = P.seq, name = '') => async () => {
    const c0 = name ? await cpu() : 0
    const s = await seconds(async () => { for (let i = 0; i < n; i++) await call() })
    if (name) (cpuPerCall[name] = cpuPerCall[name] || []).push((await cpu() - c0) / n)
    return n / s
  }
  const parallel = (call, batches = P.batches) => async () => {
    const s = await seconds(async () => {
      for (let b = 0; b < batches; b++) {
        const batch = []
        for (let i = 0; i < 16; i++) batch.push(call())
        await Promise.all(batch)
      }
    })
    return (batches * 16) / s
  }
  const upload = new Uint8Array(P.upload)
  for (let i = 0; i < upload.length; i++) upload[i] = (i * 31 + 7) & 255
  const uploadRate = (call) => async () => P.upload / 1e6 / (await seconds(call))
  const floorUpload = async () => {
    const r = await fetch('floor://localhost/upload', { method: 'POST', body: upload,
      headers: { ...headers, 'Content-Type': 'application/octet-stream' } })
    const n = await r.json()
    if (n !== P.upload) throw new Error('floor upload lost bytes: ' + n)
  }
  const invokeUpload = async () => {
    const n = await T.invoke('plugin:bench|upload', upload)
    if (n !== P.upload) throw new Error('invoke upload lost bytes: ' + n)
  }

  // The bare post-message round trip: post a message of the bridge's shape,
  // the native side answers by evaluating a call of the page's function.
  const pending = new Map()
  let nextId = 1
  window.__floorAnswer = (id, value) => { const r = pending.get(id); pending.delete(id); r(value) }
  const postFloorCall = () => new Promise((resolve) => {
    const id = nextId++
    pending.set(id, resolve)
    window.webkit.messageHandlers.benchfloor.postMessage(JSON.stringify(
      { cmd: 'plugin:bench|ping', callback: id, error: id + 1, payload: {}, options: {} }))
  })

  // Alternate the measured path and its floor round by round, each going
  // first every other round. The figure is the round with the median ratio
  // (an odd number of rounds), so value / baseline is that ratio exactly.
  // A round is `blocks` short blocks of each path, alternating (ABBA), so
  // that a change in the machine's load during the round falls on both;
  // each path's rate over the round is its calls over its summed time.
  async function pair(bridge, floor, blocks = 1) {
    await bridge(); await floor()  // warm-up
    const rounds = []
    for (let i = 0; i < P.rounds; i++) {
      let bridgeTime = 0, floorTime = 0
      for (let j = 0; j < blocks; j++) {
        if ((i + j) % 2 === 0) { bridgeTime += 1 / await bridge(); floorTime += 1 / await floor() }
        else { floorTime += 1 / await floor(); bridgeTime += 1 / await bridge() }
      }
      const x = blocks / bridgeTime, y = blocks / floorTime
      rounds.push({ value: x, baseline: y, ratio: x / y })
    }
    rounds.sort((a, b) => a.ratio - b.ratio)
    return { ...rounds[(rounds.length - 1) >> 1], all: rounds.map((r) => r.ratio) }
  }

  // What the page half spends per call on its own pieces, in microseconds
  // (human figures only): callback registration, the header record in the
  // two shapes (prototype-less as the transport builds it, and a plain
  // literal), and the payload encoding with and without a replacer.
  const micro = (fn, n = 20000) => { fn(); const t0 = performance.now(); for (let i = 0; i < n; i++) fn(); return (performance.now() - t0) * 1000 / n }
  const noop = () => {}
  const key = 'xxxxxxxxxxxxxxxxxxxx'
  const replacer = (_k, v) => (v instanceof Map ? Object.fromEntries(v) : v)
  const pieces = {
    callbacks: micro(() => { T.unregisterCallback(T.transformCallback(noop, true)); T.unregisterCallback(T.transformCallback(noop, true)) }),
    headersProtoless: micro(() => new Headers({ __proto__: null, 'content-type': 'application/json', 'tarvik-callback': '123456', 'tarvik-error': '654321', 'tarvik-invoke-key': key })),
    headersPlain: micro(() => new Headers({ 'content-type': 'application/json', 'tarvik-callback': '123456', 'tarvik-error': '654321', 'tarvik-invoke-key': key })),
    stringifyReplacer: micro(() => JSON.stringify({}, replacer)),
    stringifyPlain: micro(() => JSON.stringify({})),
    url: micro(() => T.convertFileSrc('plugin:bench|ping', 'ipc'))
  }

  const out = { pieces }
  const B = P.blocks
  // Warm-up: the engine compiles both paths' scripts to its faster tiers
  // only after many calls; the first pair measured would otherwise pay it.
  for (let i = 0; i < 3; i++) {
    await sequential(invokeCall, P.seq)(); await sequential(floorCall, P.seq)()
    await sequential(ipcDirectCall, P.seq)()
  }
  out.sequential = await pair(sequential(invokeCall, P.seq / B), sequential(floorCall, P.seq / B), B)
  out.parallel = await pair(parallel(invokeCall, P.batches / B), parallel(floorCall, P.batches / B), B)
  // The two halves: the scheme without the page script (a fetch of the
  // same shape to the ipc scheme) against the floor, and invoke against
  // that fetch.
  out.direct = await pair(sequential(ipcDirectCall, P.seq / B, 'direct'), sequential(floorCall, P.seq / B, 'floor'), B)
  out.invokeVsDirect = await pair(sequential(invokeCall, P.seq / B, 'invoke'), sequential(ipcDirectCall, P.seq / B), B)
  out.upload = await pair(uploadRate(invokeUpload), uploadRate(floorUpload))
  // One answer the page cannot read moves the bridge to post-message for
  // the rest of this page load.
  const warn = console.warn
  console.warn = () => {}
  await T.invoke('plugin:bench|unreadable').catch(() => {})
  console.warn = warn
  // The post-message paths get the same warm-up as the scheme's.
  for (let i = 0; i < 3; i++) {
    await sequential(invokeCall, P.post)(); await sequential(postFloorCall, P.post)()
  }
  out.post = await pair(sequential(invokeCall, P.post / B), sequential(postFloorCall, P.post / B), B)
  // The two halves of post-message: a text of invoke's shape posted
  // straight to window.ipc (the relay and the native side) against the
  // bare round trip, and invoke against that post.
  const rawPostCall = () => new Promise((resolve) => {
    const callback = T.transformCallback(resolve, true)
    const error = T.transformCallback(resolve, true)
    window.ipc.postMessage('{"__TARVIK_INVOKE_KEY__":"' + P.key + '","cmd":"plugin:bench|ping","callback":' + callback + ',"error":' + error + ',"options":{},"payload":{}}')
  })
  out.rawPost = await pair(sequential(rawPostCall, P.post / B, 'rawPost'), sequential(postFloorCall, P.post / B, 'postFloor'), B)
  out.cpu = cpuPerCall
  out.invokeVsRawPost = await pair(sequential(invokeCall, P.post / B), sequential(rawPostCall, P.post / B), B)
  return out
})().then((r) => r, (e) => ({ error: String(e && e.stack || e) })).then((result) =>
  fetch('floor://localhost/result', { method: 'POST', body: JSON.stringify(result) }))
</script>)";

// ---- The bare floor: WebKit's own API, nothing of ours in between -------------------------

struct Floor {
  // Set in main, so that the /result request can quit the backend.
  shell::App* app = nullptr;
  // The page's figures as raw JSON text; stays empty when the page never reports.
  std::string result;
};

// Reads the whole request body synchronously, 64 KiB at a time. It returns empty text when there
// is no body, and it stops at the end of the stream or at the first read error.
std::string read_all(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[65536];
  gssize n = 0;
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

// Answers with the same header set for every floor request. The CORS headers let the benchpage
// origin read the answer and send its custom headers; expose-headers makes Tarvik-Response visible
// to the page script.
void answer(WebKitURISchemeRequest* request, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Tarvik-Response", "ok");
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "access-control-allow-origin", "*");
  soup_message_headers_append(headers, "access-control-allow-headers", "*");
  soup_message_headers_append(headers, "access-control-expose-headers", "Tarvik-Response");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  // The response is finished first; only then are this function's own references to the response,
  // stream and bytes dropped.
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Dispatches on the path alone; any path other than /cpu, /result and /upload is the ping and
// answers null.
void on_floor_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  const std::string method = webkit_uri_scheme_request_get_http_method(request);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // The page's custom headers and JSON content type make fetch send a preflight first; an empty
  // answer with the CORS headers lets the real POST through.
  if (method == "OPTIONS") {
    answer(request, "");
    return;
  }
  // Read for every request except a preflight, so that each floor call pays a full read of its
  // body.
  const std::string body = read_all(request);
  if (path == "/cpu") {
    timespec t{};
    // Processor time of the whole process, all threads. For example, 2 s and 500000 ns gives
    // 2000500 microseconds.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    answer(request, std::to_string(t.tv_sec * 1000000LL + t.tv_nsec / 1000));
    return;
  }
  // The page's fetch gets its answer before the quit, so the page's last promise resolves; main
  // parses floor->result once run returns.
  if (path == "/result") {
    floor->result = body;
    answer(request, "null");
    floor->app->backend().quit();
  } else if (path == "/upload") {
    // The byte count of the body, which the page compares with P.upload.
    answer(request, std::to_string(body.size()));
  } else {
    answer(request, "null");
  }
}

// The bare post-message floor: reads the posted text, finds the callback id
// and evaluates the page's answer function.
void on_floor_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  // The view passed when the signal was connected in main.
  auto* view = static_cast<WebKitWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  // Finds the callback id by plain text search; 11 is the length of "callback": with its quotes
  // and colon. The page's JSON.stringify writes no spaces, so "callback":5, gives 5. When the key
  // is missing the id is 0.
  const char* at = std::strstr(text, "\"callback\":");
  const unsigned long id = at == nullptr ? 0 : std::strtoul(at + 11, nullptr, 10);
  g_free(text);
  // Resolves the page's pending promise for that id. The page's error id is never used.
  const std::string script = "window.__floorAnswer(" + std::to_string(id) + ", null)";
  // No callback: the evaluation's result is not read.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Depth-first search through containers; returns the first web view found, or null.
WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
    found = find_view(GTK_WIDGET(it->data));
  }
  g_list_free(children);
  return found;
}

// Walks every toplevel window to reach the web view that app.create_window made, since main holds
// no pointer to it.
WebKitWebView* the_view() {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr && found == nullptr; it = it->next) {
    found = find_view(GTK_WIDGET(it->data));
  }
  g_list_free(windows);
  return found;
}

// Every number is printed with one decimal. `goal` is inserted unquoted, so callers pass it
// already quoted or as null. figures.at throws when a field is missing.
void print_metric(const char* metric, const boost::json::object& figures, const char* unit,
                  const char* baseline, const char* goal, const char* detail) {
  const auto number = [&](const char* name) { return figures.at(name).to_number<double>(); };
  std::printf(
      "{\"metric\":\"%s\",\"value\":%.1f,\"unit\":\"%s\",\"baseline\":\"%s\","
      "\"baseline_value\":%.1f,\"ratio\":%.3f,\"goal\":%s,\"rounds\":%d,\"detail\":\"%s\"}\n",
      metric, number("value"), unit, baseline, number("baseline"), number("ratio"), goal, k_rounds,
      detail);
}

}  // namespace

int main() {
  auto backend = shell::make_backend();
  if (!backend) {
    std::fprintf(stderr, "bridge_bench: no GTK backend\n");
    return 1;
  }
  shell::App app(std::move(backend));
  // Holds the app, so the floor handler can quit the backend when the result arrives.
  Floor floor{&app, {}};

  // The generated key goes to the page in the parameters, so that the direct ipc fetch and the raw
  // window.ipc post can present it as invoke does.
  auto key = bridge::InvokeKey::generate();
  if (!key) return 1;
  // The bridge's own transports with a trivial command behind them: the
  // figures are what the bridge adds to the engine.
  auto manager = bridge::WebviewManager::create(*key, [](shell::App&, access::PageRequest request,
                                                         access::Responder responder) {
    // The upload handler answers the length of a raw body, or 0 when the body is not raw bytes.
    if (request.command == "plugin:bench|upload") {
      const auto* raw = std::get_if<access::RawBytes>(&request.body);
      responder.respond(access::JsonText{std::to_string(raw == nullptr ? 0 : raw->bytes.size())});
      return;
    }
    // The unreadable command answers "{", which is not valid JSON, so the page cannot parse the
    // answer; every other command answers null.
    responder.respond(
        access::JsonText{request.command == "plugin:bench|unreadable" ? "{" : "null"});
  });
  if (!manager) {
    std::fprintf(stderr, "bridge_bench: %s\n", manager.message().c_str());
    return 1;
  }
  manager->install(app);

  // Serves k_page at every path of benchpage. The query string is left to the page script to read.
  app.backend().register_scheme(
      "benchpage", [](shell::WebViewId, shell::SchemeRequest, shell::SchemeResponder responder) {
        shell::SchemeResponse page;
        page.headers.push_back({"Content-Type", "text/html"});
        page.body = k_page;
        responder.respond(std::move(page));
      });

  // The key text is inserted without JSON escaping. The whole object is then URL-escaped for the
  // query string, and the page decodes it with decodeURIComponent.
  const std::string parameters =
      "{\"rounds\":" + std::to_string(k_rounds) + ",\"seq\":" + std::to_string(k_sequential_calls) +
      ",\"batches\":" + std::to_string(k_parallel_batches) +
      ",\"post\":" + std::to_string(k_post_calls) + ",\"blocks\":" + std::to_string(k_blocks) +
      ",\"upload\":" + std::to_string(k_upload_bytes) + ",\"key\":\"" + std::string(key->text()) +
      "\"}";
  gchar* escaped = g_uri_escape_string(parameters.c_str(), nullptr, FALSE);
  const std::string url = std::string("benchpage://localhost/index.html?") + escaped;
  g_free(escaped);

  // If the page never reports, the backend quits after 110 s; floor.result is then empty, and the
  // parse below ends the run with "no figures".
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::seconds(110));
    app.backend().quit();
  }).detach();
  config::WindowDefinition definition;
  // Runs once the backend is up. The floor scheme is registered before the window is created, so
  // it exists before the page's first fetch.
  auto ran = app.backend().run([&] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_floor_request, &floor, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled, so that the page on benchpage may fetch from floor with custom
    // headers and read the answers.
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

    config::ConfigurationRecord record;
    auto options = manager->options_for(record, definition, url, {}, {});
    if (!options || !app.create_window(definition, std::move(*options))) {
      app.backend().quit();
      return;
    }
    // Searched only after create_window has succeeded; no view means no place for the post-message
    // floor, so the run ends.
    WebKitWebView* view = the_view();
    if (view == nullptr) {
      app.backend().quit();
      return;
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // The detailed signal plus the registration is what makes
    // window.webkit.messageHandlers.benchfloor exist in the page.
    g_signal_connect(content, "script-message-received::benchfloor", G_CALLBACK(on_floor_message),
                     view);
    webkit_user_content_manager_register_script_message_handler(content, "benchfloor");
  });
  // run returns once the backend quits, whether by /result, by the 110 s timer or by a failed
  // setup.
  if (!ran) {
    std::fprintf(stderr, "bridge_bench: %s\n", ran.message().c_str());
    return 1;
  }

  boost::system::error_code ec;
  const auto figures = boost::json::parse(floor.result, ec);
  // "post" is among the last figures the page records, so its presence shows the page got that
  // far. An error report holds only "error" and fails this check.
  if (ec || !figures.is_object() || !figures.as_object().contains("post")) {
    std::fprintf(stderr, "bridge_bench: no figures: %s\n", floor.result.c_str());
    return 1;
  }
  const auto& all = figures.as_object();
  const auto part = [&](const char* name) -> const boost::json::object& {
    return all.at(name).as_object();
  };
  std::printf("bridge calls against the engine's floor, median of %d alternating rounds\n",
              k_rounds);
  for (const char* name : {"sequential", "parallel", "direct", "invokeVsDirect", "rawPost",
                           "invokeVsRawPost", "upload", "post"}) {
    std::printf("  %-10s bridge %10.1f  floor %10.1f  ratio %.3f  (rounds: %s)\n", name,
                part(name).at("value").to_number<double>(),
                part(name).at("baseline").to_number<double>(),
                part(name).at("ratio").to_number<double>(),
                boost::json::serialize(part(name).at("all")).c_str());
  }
  std::printf("host processor time per sequential call, microseconds (median of rounds):");
  // Each named path gets one entry per call of its timed function: 1 warm-up plus 7 rounds x 6
  // blocks = 43 entries. The printed value is v[size / 2], the upper middle for an even count
  // (index 21 of 43), warm-up block included.
  for (const auto& [name, values] : all.at("cpu").as_object()) {
    std::vector<double> v;
    for (const auto& x : values.as_array()) v.push_back(x.to_number<double>());
    std::sort(v.begin(), v.end());
    std::printf(" %s %.1f", std::string(name).c_str(), v.empty() ? 0.0 : v[v.size() / 2]);
  }
  std::printf("\n");
  std::printf("page half, microseconds per call:");
  // Each piece is microseconds per call, averaged over the page's 20000 calls after one untimed
  // call.
  for (const auto& [name, us] : all.at("pieces").as_object()) {
    std::printf(" %s %.2f", std::string(name).c_str(), us.to_number<double>());
  }
  std::printf("\n");
  // The goal strings carry their own quotes because the local print_metric inserts `goal` as it
  // is.
  print_metric("invoke_sequential", part("sequential"), "calls/s", "scheme fetch floor",
               "\">= 0.95\"", "600 calls a round; the round with the median ratio");
  print_metric("invoke_parallel_16", part("parallel"), "calls/s", "scheme fetch floor",
               "\">= 0.95\"",
               "100 batches of 16 in flight a round; the round with the median ratio");
  print_metric("invoke_post_message", part("post"), "calls/s",
               "bare post-message + evaluate round trip", "\">= 0.95\"",
               "600 calls a round; the round with the median ratio");
  // A literal null goal, printed unquoted.
  print_metric("invoke_upload_10mb", part("upload"), "MB/s", "bare scheme fetch upload", "null",
               "10 MB Uint8Array page to native; reported, no goal set");
  return 0;
}
