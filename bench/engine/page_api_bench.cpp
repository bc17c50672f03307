// What the global page API script costs a page (GTK + WebKitGTK; needs a
// display, e.g. under xvfb-run). Prints its size and, as the median of
// several loads measured by the page itself:
//   - the time to parse and run it at document start (between two marker
//     scripts around it), beside the same two markers with nothing between;
//   - the time from the start of navigation to the page's first own script,
//     with every page script of a web view and with all but the API script.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/plugin.hpp"
#include "bridge/events.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/config.hpp"
#include "config/embedded_resources.hpp"
#include "operations/event_plugin.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace {

using namespace orvel;

constexpr int k_loads = 21;  // per variant; the first is dropped as warm-up

const char* k_page = R"(<!doctype html><html><body><script>
const api = window.__bench_t1 - window.__bench_t0
fetch('benchreport://localhost/' + api + ',' + performance.now()).catch(() => {})
</script></body></html>)";

struct Variant {
  const char* name;
  bool with_api;
  std::vector<double> api_ms;
  std::vector<double> first_script_ms;
};

double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

void serve_page(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, k_page,
                                   std::char_traits<char>::length(k_page));
}

}  // namespace

int main() {
  auto app = std::make_unique<shell::App>(shell::make_backend(shell::BackendKind::Gtk));
  bridge::ListenerRegistry registry;
  operations::EventPlugin events{registry};
  auto key = bridge::InvokeKey::generate();
  if (!key) return std::fprintf(stderr, "page_api_bench: %s\n", key.message().c_str()), 1;
  auto manager = bridge::WebviewManager::create(
      *key, [](shell::App&, access::PageRequest, access::Responder responder) {
        responder.respond(access::ok_json(nullptr));
      });
  if (!manager) return std::fprintf(stderr, "page_api_bench: %s\n", manager.message().c_str()), 1;
  manager->install(*app);

  const auto api = config::embedded_resource("scripts/global_api.js");
  if (!api) return std::fprintf(stderr, "page_api_bench: no global API script\n"), 1;

  std::vector<access::PluginScript> plugins;
  for (const char* name : {"__TARVIK_CHANNEL__", "path", "event", "window", "webview", "app",
                           "resources", "menu", "image"}) {
    plugins.push_back(
        {name, std::string(name) == "event" ? events.initialization_script() : std::nullopt});
  }
  auto plugin_scripts = bridge::plugin_page_scripts(plugins);
  if (!plugin_scripts) return std::fprintf(stderr, "%s\n", plugin_scripts.message().c_str()), 1;

  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, "/", serve_page, nullptr, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    return std::fprintf(stderr, "page_api_bench: %s\n", error->message), 1;
  }
  GSList* uris = soup_server_get_uris(server);
  const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  std::vector<Variant> variants = {{"with the API script", true, {}, {}},
                                   {"without it", false, {}, {}}};
  std::size_t current = 0;
  std::size_t total_bytes = 0;
  WebKitWebView* view = nullptr;
  std::string failure;

  // Opens a window for the current variant: every page script, the API
  // script (or nothing) between two marker scripts.
  auto open = [&]() -> bool {
    const Variant& variant = variants[current];
    bridge::PageScriptInputs inputs;
    inputs.transport_script = manager->transport_script();
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.with_global_tarvik = true;
    inputs.plugin_scripts = *plugin_scripts;
    inputs.global_api_scripts = {"window.__bench_t0 = performance.now()"};
    if (variant.with_api) inputs.global_api_scripts.push_back(*api);
    inputs.global_api_scripts.push_back("window.__bench_t1 = performance.now()");
    auto scripts = bridge::assemble_page_scripts(inputs);
    if (!scripts) {
      failure = scripts.message();
      return false;
    }
    shell::WebViewOptions options;
    options.url = url;
    total_bytes = 0;
    for (auto& s : *scripts) {
      total_bytes += s.size();
      options.scripts.push_back({std::move(s), true});
    }
    config::WindowDefinition definition;
    definition.label = "main";
    auto created = app->create_window(definition, std::move(options));
    if (!created) {
      failure = created.message();
      return false;
    }
    view =
        static_cast<WebKitWebView*>(shell::gtk::native_webview(app->backend(), created->webview));
    return view != nullptr;
  };
  std::size_t bytes_with_api = 0;

  app->backend().register_scheme(
      "benchreport", [&](shell::WebViewId, shell::SchemeRequest request, shell::SchemeResponder r) {
        shell::SchemeResponse response;
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        r.respond(std::move(response));
        const auto slash = request.uri.rfind('/');
        const std::string figures = request.uri.substr(slash + 1);
        const auto comma = figures.find(',');
        Variant& variant = variants[current];
        variant.api_ms.push_back(std::atof(figures.substr(0, comma).c_str()));
        variant.first_script_ms.push_back(std::atof(figures.substr(comma + 1).c_str()));
        if (static_cast<int>(variant.api_ms.size()) < k_loads) {
          webkit_web_view_reload_bypass_cache(view);
          return;
        }
        if (variant.with_api) bytes_with_api = total_bytes;
        if (++current < variants.size()) {
          if (!open()) app->backend().quit();
        } else {
          app->backend().quit();
        }
      });

  auto ran = app->backend().run([&] {
    if (!open()) app->backend().quit();
  });
  g_object_unref(server);
  if (!ran || !failure.empty() || current < variants.size()) {
    std::fprintf(stderr, "page_api_bench: %s\n", ran ? failure.c_str() : ran.message().c_str());
    return 1;
  }
  std::printf("global page API script: %zu bytes; all page scripts of a web view: %zu bytes\n",
              api->size(), bytes_with_api);
  std::printf("median of %d loads, measured in the page (first load dropped)\n", k_loads - 1);
  for (auto& v : variants) {
    v.api_ms.erase(v.api_ms.begin());
    v.first_script_ms.erase(v.first_script_ms.begin());
    std::printf(
        "%-20s: between the markers %6.2f ms | navigation start to the page's first script %7.2f "
        "ms\n",
        v.name, median(v.api_ms), median(v.first_script_ms));
  }
  return 0;
}
