// What the scripts the host injects at document start cost every page load
// (GTK + WebKitGTK; needs a display). Two web views in one engine run, on
// the same web context, load the same loopback page in turn:
//   - "with": the host's own web view, made by the real page bridge, so it
//     carries every script the host injects (the backend's two, then the
//     bridge's list), with a marker script before and after the bridge's
//     list;
//   - "without": a plain web view with only the two marker scripts.
// The markers note the page's clock; the page's own first script sends this
// program the time between them (the bridge's list parsed and run) and the
// time since navigation start. The page's clock counts whole milliseconds,
// so a round is the mean of several loads of each view, alternating; the
// figures are medians over rounds. (Stamping messages on arrival with the
// native clock does not work: the engine may deliver both markers' messages
// together.) The time to the first script varies far more from load to load
// than the scripts cost, so the time between the markers judges them.
//
//   doc_start_bench [rounds [loads]]   (default 7 rounds of 8 loads per view,
//                                       after one warm-up load each)
//
// Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/embedded_resources.hpp"
#include "host_in_process.hpp"

namespace {

using namespace orvel;

constexpr const char* k_handler = "orvelbench";

constexpr const char* k_page = R"(<!doctype html><html><head><meta charset="utf-8">
<title>document start</title></head><body><p>document start</p>
<script>try {
  window.webkit.messageHandlers.orvelbench.postMessage(
    (window.__orvelBenchT1 - window.__orvelBenchT0) + ',' + performance.now())
} catch (e) {}</script>
</body></html>)";

std::string marker(const char* name) {
  return std::string("window.") + name + " = performance.now()";
}

struct Variant {
  explicit Variant(const char* n) : name(n) {}
  const char* name;
  WebKitWebView* view = nullptr;
  bool reported = false;
  double bracket_ms = 0, first_ms = 0;             // of the last load
  double bracket_sum = 0, first_sum = 0;           // over the current round
  std::vector<double> bracket_means, first_means;  // one per round
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* variant = static_cast<Variant*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string figures = text != nullptr ? text : "";
  g_free(text);
  const auto comma = figures.find(',');
  if (comma == std::string::npos) return;
  variant->bracket_ms = std::strtod(figures.c_str(), nullptr);
  variant->first_ms = std::strtod(figures.c_str() + comma + 1, nullptr);
  variant->reported = true;
}

void listen(WebKitUserContentManager* manager, Variant& variant) {
  g_signal_connect(manager, "script-message-received::orvelbench", G_CALLBACK(on_message),
                   &variant);
  webkit_user_content_manager_register_script_message_handler(manager, k_handler);
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "doc_start_bench: %s\n", why.c_str());
  bench::print_not_measured(
      {"doc_start_scripts_bytes", "doc_start_scripts_run", "doc_start_page_load"},
      "the benchmark failed");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  std::string failure;
  const std::string page = k_page;
  bench::PageServer server;
  if (!server.listen_page(page, failure)) return fail(failure);
  bench::Host host;
  if (!host.start(server.base_url(), failure)) return fail(failure);
  shell::App& app = host.app();

  // The host's web view, with every script the page bridge gives it.
  config::WindowDefinition definition = host.builder->context()->config.app.windows.front();
  definition.label = "with";
  auto options = host.builder->webview_options(definition);
  if (!options) return fail(options.message());
  std::size_t bytes = 0;
  for (const char* backend_script : {"scripts/window_ipc_relay.js", "scripts/window_ipc.js"}) {
    const auto text = config::embedded_resource(backend_script);
    if (!text) return fail(std::string("no ") + backend_script);
    bytes += text->size();
  }
  std::vector<shell::UserScript> scripts{{marker("__orvelBenchT0"), true}};
  for (auto& script : options->scripts) {
    bytes += script.source.size();
    scripts.push_back(std::move(script));
  }
  scripts.push_back({marker("__orvelBenchT1"), true});
  const std::size_t script_count = options->scripts.size() + 2;
  options->scripts = std::move(scripts);

  Variant with("with"), without("without");
  auto created = app.create_window(definition, std::move(*options));
  if (!created) return fail(created.message());
  with.view = static_cast<WebKitWebView*>(shell::gtk::native_webview(app.backend(), created->id));
  if (with.view == nullptr) return fail("no native web view");
  listen(webkit_web_view_get_user_content_manager(with.view), with);

  // The plain web view, on the same web context.
  WebKitUserContentManager* plain = webkit_user_content_manager_new();
  listen(plain, without);
  add_script(plain, marker("__orvelBenchT0"));
  add_script(plain, marker("__orvelBenchT1"));
  without.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                              webkit_web_view_get_context(with.view),
                                              "user-content-manager", plain, nullptr));
  g_object_unref(plain);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(without.view));
  gtk_widget_show_all(window);
  const std::string url = server.base_url() + "index.html";
  webkit_web_view_load_uri(without.view, url.c_str());
  bench::iterate_for(std::chrono::milliseconds(2000));

  // Loads a view's page once and takes its figures.
  auto load = [&](Variant& v) {
    v.reported = false;
    webkit_web_view_load_uri(v.view, url.c_str());
    return bench::iterate_until([&] { return v.reported; }, std::chrono::seconds(20));
  };
  for (Variant* v : {&without, &with}) {
    if (!load(*v)) return fail(std::string("the page of \"") + v->name + "\" did not report");
  }
  for (int round = 0; round < rounds; ++round) {
    for (Variant* v : {&without, &with}) v->bracket_sum = v->first_sum = 0;
    for (int i = 0; i < loads; ++i) {
      for (Variant* v : {&without, &with}) {
        if (!load(*v)) return fail(std::string("the page of \"") + v->name + "\" did not report");
        v->bracket_sum += v->bracket_ms;
        v->first_sum += v->first_ms;
      }
    }
    for (Variant* v : {&without, &with}) {
      v->bracket_means.push_back(v->bracket_sum / loads);
      v->first_means.push_back(v->first_sum / loads);
    }
  }
  gtk_widget_destroy(window);

  std::printf("document-start scripts of a host web view: %zu scripts, %zu bytes\n", script_count,
              bytes);
  bench::print_metric({.name = "doc_start_scripts_bytes",
                       .value = static_cast<double>(bytes),
                       .unit = "bytes",
                       .goal = "reported",
                       .detail = bench::format(
                           "%zu scripts: the backend's two and the bridge's list", script_count),
                       .digits = 0});
  bench::print_metric(
      {.name = "doc_start_scripts_run",
       .value = bench::median(with.bracket_means),
       .unit = "ms",
       .baseline = "two markers with nothing between",
       .baseline_value = bench::median(without.bracket_means),
       .goal = "<= baseline + 2 ms",
       .rounds = rounds,
       .detail = bench::format("median of %d rounds, each the mean of %d alternating loads per "
                               "view: the page's clock between markers around the bridge's list",
                               rounds, loads)});
  bench::print_metric(
      {.name = "doc_start_page_load",
       .value = bench::median(with.first_means),
       .unit = "ms",
       .baseline = "plain web view, no scripts",
       .baseline_value = bench::median(without.first_means),
       .goal = "reported",
       .rounds = rounds,
       .detail = bench::format(
           "median of %d rounds, each the mean of %d alternating loads per view: navigation "
           "start to the page's first script; single loads vary far more than the scripts "
           "cost, so this does not judge them",
           rounds, loads)});
  return 0;
}
