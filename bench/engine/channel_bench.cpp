// Large bodies from native to page through a channel (the data queue and
// the page's fetch over the ipc scheme), beside the engine's floor: a page
// fetch of the same bytes from a custom scheme answered by a bare WebKit
// handler with the body in one buffer of known length, no copy on our side.
// Channel and floor alternate round by round in one run; each figure is the
// round with the median ratio. A few other ways of answering the floor
// (unknown length, the body split into chunks) are timed once as well, to
// show which one the engine takes fastest. Run under a display (xvfb-run).
// No arguments.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/page_request.hpp"
#include "bridge/channel.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/config.hpp"
#include "config/embedded_resources.hpp"
#include "operations/channel_plugin.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace {

namespace json = boost::json;
using namespace orvel;

constexpr std::size_t k_json_bytes = 3 * 1024 * 1024;
constexpr std::size_t k_raw_bytes = 10 * 1024 * 1024;
constexpr int k_rounds = 7;
constexpr double k_target_raw_mib_s = 3 * 41.0;  // three times the rate before this work

// A JSON array of numbers of exactly `bytes` bytes.
std::string json_of_size(std::size_t bytes) {
  std::string out = "[";
  std::size_t n = 1000000;
  while (out.size() + 9 < bytes) {
    out += std::to_string(n++);
    out += ',';
  }
  out += '0';
  while (out.size() + 1 < bytes) out.insert(1, " ");
  out += ']';
  return out;
}

std::string raw_of_size(std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(i * 31 + 7);
  return out;
}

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

  // Times are in ms; the ratio is floor time / channel time (a rate ratio).
  async function pair(channel, floor) {
    await channel(); await floor()  // warm-up
    const rounds = []
    for (let i = 0; i < ROUNDS; i++) {
      let c, f
      if (i % 2 === 0) { c = await channel(); f = await floor() } else { f = await floor(); c = await channel() }
      rounds.push({ channel: c, floor: f, ratio: f / c })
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

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Bench {
  std::unique_ptr<shell::App> app;
  bridge::ChannelDataQueue queue;
  operations::ChannelPlugin channels{queue};
  std::optional<bridge::WebviewManager> manager;
  std::string json_body = json_of_size(k_json_bytes);
  std::string raw_body = raw_of_size(k_raw_bytes);
  std::string page;
  std::optional<json::object> results;
  std::string failure;
  std::vector<std::thread> workers;  // joined before the App goes

  void route(shell::App& a, access::PageRequest request, access::Responder responder) {
    const auto bar = request.command.find('|');
    const std::string plugin = request.command.substr(7, bar - 7);
    request.operation = request.command.substr(bar + 1);
    access::Invocation invocation{a, std::move(request), std::move(responder), {}};
    if (plugin == "__TARVIK_CHANNEL__") {
      channels.dispatch(invocation);
    } else if (plugin == "bench") {
      bench(invocation);
    } else {
      invocation.responder.respond(access::error_message("not served here"));
    }
  }

  // Sends run on another thread, as a native operation's would; the body is
  // handed over as the operation would hand over its own (a copy here,
  // because the bench sends the same bytes every round).
  void bench(access::Invocation& invocation) {
    const std::string& op = invocation.request.operation;
    if (op == "send_json" || op == "send_raw") {
      auto channel =
          bridge::read_channel_argument(invocation.app, invocation.request, "channel", queue);
      if (!channel) {
        invocation.responder.respond(access::error_message(channel.message()));
        return;
      }
      workers.emplace_back([this, channel = std::move(*channel), raw = op == "send_raw"]() mutable {
        if (raw) {
          (void)channel->send_raw(raw_body);
        } else {
          (void)channel->send_json(json_body);
        }
        channel.reset();
      });
      invocation.responder.respond(access::ok_json(nullptr));
    } else if (op == "report") {
      if (const auto* body = std::get_if<json::value>(&invocation.request.body);
          body != nullptr && body->is_object() && !body->as_object().contains("error")) {
        results = body->as_object();
      } else {
        failure = std::holds_alternative<json::value>(invocation.request.body)
                      ? json::serialize(std::get<json::value>(invocation.request.body))
                      : "raw report";
      }
      invocation.responder.respond(access::ok_json(nullptr));
      app->backend().quit();
    } else {
      invocation.responder.respond(access::error_message("unknown bench operation"));
    }
  }
};

// ---- The bare floor: WebKit's own API, nothing of ours in between -------------------------

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
            const char* type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_floor_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* b = static_cast<const Bench*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const bool is_json = path == "/json";
  const std::string& body = is_json ? b->json_body : b->raw_body;
  const auto size = static_cast<gint64>(body.size());
  const char* type = is_json ? "application/json" : "application/octet-stream";
  GInputStream* stream = nullptr;
  gint64 length = size;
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

void serve_page(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto* page = static_cast<const std::string*>(data);
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                   page->data(), page->size());
}

double number(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v == nullptr || !v->is_number() ? 0 : v->to_number<double>();
}

void print_metric(const char* metric, double value, double baseline, const char* baseline_name,
                  const char* goal, const char* detail) {
  std::printf(
      "{\"metric\":\"%s\",\"value\":%.1f,\"unit\":\"MiB/s\",\"baseline\":\"%s\","
      "\"baseline_value\":%.1f,\"ratio\":%.3f,\"goal\":\"%s\",\"rounds\":%d,\"detail\":\"%s\"}\n",
      metric, value, baseline_name, baseline, baseline > 0 ? value / baseline : 0.0, goal, k_rounds,
      detail);
}

}  // namespace

int main() {
  Bench b;
  b.app = std::make_unique<shell::App>(shell::make_backend());
  b.page = replace_all(replace_all(replace_all(k_page, "%ROUNDS%", std::to_string(k_rounds)),
                                   "%RAW%", std::to_string(k_raw_bytes)),
                       "%JSON%", std::to_string(k_json_bytes));

  auto key = bridge::InvokeKey::generate();
  if (!key) {
    std::fprintf(stderr, "channel_bench: %s\n", key.message().c_str());
    return 1;
  }
  auto manager = bridge::WebviewManager::create(
      *key, [&b](shell::App& a, access::PageRequest r, access::Responder p) {
        b.route(a, std::move(r), std::move(p));
      });
  if (!manager) {
    std::fprintf(stderr, "channel_bench: %s\n", manager.message().c_str());
    return 1;
  }
  b.manager.emplace(std::move(*manager));
  b.manager->install(*b.app);

  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, "/", serve_page, &b.page, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "channel_bench: %s\n", error->message);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  std::thread([app = b.app.get()] {
    std::this_thread::sleep_for(std::chrono::seconds(110));
    app->backend().quit();
  }).detach();
  auto ran = b.app->backend().run([&] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_floor_request, &b, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

    config::WindowDefinition definition;
    definition.label = "main";
    bridge::PageScriptInputs inputs;
    inputs.transport_script = b.manager->transport_script();
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.with_global_tarvik = true;
    if (auto api = config::embedded_resource("scripts/global_api.js")) {
      inputs.global_api_scripts.push_back(*api);
    }
    auto scripts = bridge::assemble_page_scripts(inputs);
    if (!scripts) {
      b.failure = scripts.message();
      b.app->backend().quit();
      return;
    }
    shell::WebViewOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (auto& s : *scripts) options.scripts.push_back({std::move(s), true});
    auto created = b.app->create_window(definition, std::move(options));
    if (!created) {
      b.failure = created.message();
      b.app->backend().quit();
    }
  });
  for (auto& worker : b.workers) worker.join();
  g_object_unref(server);
  if (!ran) {
    std::fprintf(stderr, "channel_bench: %s\n", ran.message().c_str());
    return 1;
  }
  if (!b.results) {
    std::fprintf(stderr, "channel_bench: the page failed: %s\n", b.failure.c_str());
    return 1;
  }
  const auto& r = *b.results;
  const double mib_json = static_cast<double>(k_json_bytes) / (1024.0 * 1024.0);
  const double mib_raw = static_cast<double>(k_raw_bytes) / (1024.0 * 1024.0);
  auto rate = [](double mib, double ms) { return ms > 0 ? mib / (ms / 1000.0) : 0; };
  const auto& raw = r.at("raw").as_object();
  const auto& js = r.at("json").as_object();
  const double cr = rate(mib_raw, number(raw, "channel"));
  const double fr = rate(mib_raw, number(raw, "floor"));
  const double cj = rate(mib_json, number(js, "channel"));
  const double fj = rate(mib_json, number(js, "floor"));
  std::printf("native to page, the round with the median ratio of %d alternating rounds\n",
              k_rounds);
  std::printf("  channel raw 10 MiB : %7.1f MiB/s | floor %7.1f MiB/s | ratio %.3f %s\n", cr, fr,
              fr > 0 ? cr / fr : 0, json::serialize(raw.at("all")).c_str());
  std::printf("  channel JSON 3 MiB : %7.1f MiB/s | floor %7.1f MiB/s | ratio %.3f %s\n", cj, fj,
              fj > 0 ? cj / fj : 0, json::serialize(js.at("all")).c_str());
  std::printf("ways of answering the floor (10 MiB, best of 3):\n");
  for (const auto& [name, ms] : r.at("variants").as_object()) {
    std::printf("  %-20s %7.1f MiB/s\n", std::string(name).c_str(),
                rate(mib_raw, ms.to_number<double>()));
  }
  print_metric("channel_raw_10mib", cr, fr, "bare scheme fetch of one buffer", ">= 0.9",
               "10 MiB raw through a channel; the round with the median ratio");
  print_metric("channel_json_3mib", cj, fj, "bare scheme fetch of one buffer", ">= 0.9",
               "3 MiB JSON through a channel; the round with the median ratio");
  print_metric("channel_raw_10mib_rate", cr, k_target_raw_mib_s, "3 x 41 MiB/s", ">= 1.0",
               "10 MiB raw through a channel against three times the rate before this work");
  return 0;
}
