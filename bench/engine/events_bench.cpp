// Channel and event throughput into a real page (GTK + WebKitGTK; needs a
// display, e.g. under xvfb-run). Prints, per figure, the median of several
// runs measured by the page itself:
//   - a 3 MiB JSON message and a 10 MiB raw message through a channel
//     (both go through the data queue and the ipc scheme fetch), beside
//     the engine's floor: a page fetch of the same bytes from a custom
//     scheme;
//   - events delivered per second to one page listener.
#include <libsoup/soup.h>

#include <boost/json.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/page_request.hpp"
#include "bridge/channel.hpp"
#include "bridge/events.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/config.hpp"
#include "config/embedded_resources.hpp"
#include "operations/channel_plugin.hpp"
#include "operations/event_plugin.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace {

namespace json = boost::json;
using namespace orvel;

constexpr std::size_t k_json_bytes = 3 * 1024 * 1024;
constexpr std::size_t k_raw_bytes = 10 * 1024 * 1024;
constexpr int k_events = 5000;
constexpr int k_runs = 5;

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

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Bench {
  std::unique_ptr<shell::App> app;
  bridge::ListenerRegistry registry;
  bridge::ChannelDataQueue queue;
  operations::EventPlugin events{registry};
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
    if (plugin == "event") {
      events.dispatch(invocation);
    } else if (plugin == "__TARVIK_CHANNEL__") {
      channels.dispatch(invocation);
    } else if (plugin == "bench") {
      bench(invocation);
    } else {
      invocation.responder.respond(access::error_message("not served here"));
    }
  }

  // Sends run on another thread, as a native operation's would.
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
    } else if (op == "emit") {
      workers.emplace_back([this] {
        for (int i = 0; i < k_events; ++i) {
          (void)registry.emit(*app, "bench-tick", std::to_string(i));
        }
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

void serve_page(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto* page = static_cast<const std::string*>(data);
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                   page->data(), page->size());
}

double number(const json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  if (v == nullptr) return 0;
  if (v->is_double()) return v->get_double();
  if (v->is_int64()) return static_cast<double>(v->get_int64());
  if (v->is_uint64()) return static_cast<double>(v->get_uint64());
  return 0;
}

}  // namespace

int main() {
  Bench b;
  b.app = std::make_unique<shell::App>(shell::make_backend());
  b.page = replace_all(replace_all(k_page, "%RUNS%", std::to_string(k_runs)), "%EVENTS%",
                       std::to_string(k_events));

  auto key = bridge::InvokeKey::generate();
  if (!key) {
    std::fprintf(stderr, "events_bench: %s\n", key.message().c_str());
    return 1;
  }
  auto manager = bridge::WebviewManager::create(
      *key, [&b](shell::App& a, access::PageRequest r, access::Responder p) {
        b.route(a, std::move(r), std::move(p));
      });
  if (!manager) {
    std::fprintf(stderr, "events_bench: %s\n", manager.message().c_str());
    return 1;
  }
  b.manager.emplace(std::move(*manager));
  b.manager->install(*b.app);
  // The floor: the same bytes from a custom scheme, answered at once.
  b.app->backend().register_scheme(
      "benchdata", [&b](shell::WebViewId, shell::SchemeRequest request, shell::SchemeResponder r) {
        const bool json_wanted = request.uri.ends_with("/json");
        shell::SchemeResponse response;
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        response.headers.push_back(
            {"Content-Type", json_wanted ? "application/json" : "application/octet-stream"});
        response.body = json_wanted ? b.json_body : b.raw_body;
        r.respond(std::move(response));
      });

  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, "/", serve_page, &b.page, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "events_bench: %s\n", error->message);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  auto ran = b.app->backend().run([&] {
    config::WindowDefinition definition;
    definition.label = "main";
    bridge::PageScriptInputs inputs;
    inputs.transport_script = b.manager->transport_script();
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.with_global_tarvik = true;
    inputs.plugin_scripts.push_back(b.events.initialization_script().value_or(""));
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
    std::fprintf(stderr, "events_bench: %s\n", ran.message().c_str());
    return 1;
  }
  if (!b.results) {
    std::fprintf(stderr, "events_bench: the page failed: %s\n", b.failure.c_str());
    return 1;
  }
  const auto& r = *b.results;
  const double mib_json = static_cast<double>(k_json_bytes) / (1024.0 * 1024.0);
  const double mib_raw = static_cast<double>(k_raw_bytes) / (1024.0 * 1024.0);
  auto rate = [](double mib, double ms) { return ms > 0 ? mib / (ms / 1000.0) : 0; };
  const double cj = rate(mib_json, number(r, "channelJson"));
  const double fj = rate(mib_json, number(r, "floorJson"));
  const double cr = rate(mib_raw, number(r, "channelRaw"));
  const double fr = rate(mib_raw, number(r, "floorRaw"));
  const double ev_ms = number(r, "events");
  const double eps = ev_ms > 0 ? k_events / (ev_ms / 1000.0) : 0;
  std::printf("median of %d runs, measured in the page\n", k_runs);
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
