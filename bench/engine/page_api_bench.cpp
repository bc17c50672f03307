// What the global page API script costs a page (GTK + WebKitGTK; needs a
// display, e.g. under xvfb-run). Prints its size and, as the median and
// mean of 30 loads per variant measured by the page itself:
//   - the time to parse and run it at document start (between two marker
//     scripts around it: once, ten times in a row, and nothing between);
//   - the time from the start of navigation to the page's first own script,
//     with every page script of a web view and with all but the API script.
// The engine's timer counts whole milliseconds, hence the run of ten.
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
#include "bench_support.hpp"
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

constexpr int k_loads = 31;  // per variant; the first is dropped as warm-up

const char* k_page = R"(<!doctype html><html><body><script>
const api = window.__bench_t1 - window.__bench_t0
fetch('benchreport://localhost/' + api + ',' + performance.now()).catch(() => {})
</script></body></html>)";

struct Variant {
  const char* name;  // also the label of its window
  int copies;        // of the API script between the markers
  std::vector<double> api_ms;
  std::vector<double> first_script_ms;
  std::size_t bytes;  // of all its page scripts
  WebKitWebView* view;
};

double mean(const std::vector<double>& xs) {
  double sum = 0;
  for (double x : xs) sum += x;
  return xs.empty() ? 0 : sum / static_cast<double>(xs.size());
}

double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

}  // namespace

int main() {
  auto app = std::make_unique<shell::App>(shell::make_backend());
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

  const std::string page = k_page;
  std::string failure;
  bench::PageServer server;
  if (!server.listen_page(page, failure)) {
    return std::fprintf(stderr, "page_api_bench: %s\n", failure.c_str()), 1;
  }
  const std::string url = server.base_url();

  // Three web views, loaded in turn so that drift in the machine's load
  // falls on all of them: the API script once, ten times (the engine's
  // timer has a resolution of 1 ms), and not at all.
  std::vector<Variant> variants = {{"API script once", 1, {}, {}, 0, nullptr},
                                   {"API script x10", 10, {}, {}, 0, nullptr},
                                   {"without it", 0, {}, {}, 0, nullptr}};
  std::size_t turn = 0;

  // Opens a window for a variant: every page script, the API script (or
  // nothing) between two marker scripts.
  auto open = [&](Variant& variant) -> bool {
    bridge::PageScriptInputs inputs;
    inputs.transport_script = manager->transport_script();
    inputs.window_label = variant.name;
    inputs.webview_label = variant.name;
    inputs.with_global_tarvik = true;
    inputs.plugin_scripts = *plugin_scripts;
    inputs.global_api_scripts = {"window.__bench_t0 = performance.now()"};
    for (int i = 0; i < variant.copies; ++i) inputs.global_api_scripts.push_back(*api);
    inputs.global_api_scripts.push_back("window.__bench_t1 = performance.now()");
    auto scripts = bridge::assemble_page_scripts(inputs);
    if (!scripts) {
      failure = scripts.message();
      return false;
    }
    shell::WebViewOptions options;
    options.url = url;
    for (auto& s : *scripts) {
      variant.bytes += s.size();
      options.scripts.push_back({std::move(s), true});
    }
    config::WindowDefinition definition;
    definition.label = variant.name;
    auto created = app->create_window(definition, std::move(options));
    if (!created) {
      failure = created.message();
      return false;
    }
    variant.view =
        static_cast<WebKitWebView*>(shell::gtk::native_webview(app->backend(), created->id));
    return variant.view != nullptr;
  };
  // Starts the next load: the first one of a variant opens its window.
  auto next = [&]() {
    Variant& variant = variants[turn % variants.size()];
    if (static_cast<int>(variant.api_ms.size()) >= k_loads) {
      app->backend().quit();
      return;
    }
    if (variant.view == nullptr) {
      if (!open(variant)) app->backend().quit();
    } else {
      webkit_web_view_reload_bypass_cache(variant.view);
    }
  };

  app->backend().register_scheme(
      "benchreport", [&](shell::WebViewId, shell::SchemeRequest request, shell::SchemeResponder r) {
        shell::SchemeResponse response;
        response.headers.push_back({"Access-Control-Allow-Origin", "*"});
        r.respond(std::move(response));
        const std::string figures = request.uri.substr(request.uri.rfind('/') + 1);
        const auto comma = figures.find(',');
        Variant& variant = variants[turn % variants.size()];
        variant.api_ms.push_back(std::atof(figures.substr(0, comma).c_str()));
        variant.first_script_ms.push_back(std::atof(figures.substr(comma + 1).c_str()));
        ++turn;
        next();
      });

  auto ran = app->backend().run(next);
  if (!ran || !failure.empty() || turn < variants.size() * k_loads) {
    std::fprintf(stderr, "page_api_bench: %s\n", ran ? failure.c_str() : ran.message().c_str());
    return 1;
  }
  std::printf(
      "global page API script: %zu bytes; all page scripts of a web view: %zu bytes "
      "(%zu without it)\n",
      api->size(), variants[0].bytes, variants[2].bytes);
  std::printf(
      "%d loads per variant, interleaved, measured in the page (first load dropped); "
      "the engine's timer counts whole milliseconds\n",
      k_loads - 1);
  for (auto& v : variants) {
    v.api_ms.erase(v.api_ms.begin());
    v.first_script_ms.erase(v.first_script_ms.begin());
    std::printf(
        "%-16s: between the markers median %6.2f ms, mean %6.2f ms | navigation start to "
        "the page's first script median %6.2f ms, mean %6.2f ms\n",
        v.name, median(v.api_ms), mean(v.api_ms), median(v.first_script_ms),
        mean(v.first_script_ms));
  }
  const double per_copy = (mean(variants[1].api_ms) - mean(variants[2].api_ms)) / 10.0;
  std::printf("parse and run of the API script at document start: %.2f ms (mean of ten in a row)\n",
              per_copy);
  return 0;
}
