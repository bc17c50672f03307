// What the scripts the host injects at document start cost every page load
// (GTK + WebKitGTK; needs a display). Two web views in one engine run, on
// the same web context, load the same loopback page in turn:
//   - "with": the host's own web view, made by the real page bridge, so it
//     carries every script the host injects (the backend's two, then the
//     bridge's list), with a marker script before and after the bridge's
//     list;
//   - "without": a plain web view with only the two marker scripts.
// Each marker, and the page's own first script, posts a message to a
// handler of this program, which stamps it with the native clock on
// arrival. Per load: the time from the start of navigation to the page's
// first script, and the time between the two markers (the parse and run of
// the bridge's list). The figures are medians over alternating loads.
//
//   doc_start_bench [loads]   (per variant, default 31; the first is dropped)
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
using bench::Clock;

constexpr const char* k_handler = "orvelbench";

constexpr const char* k_page = R"(<!doctype html><html><head><meta charset="utf-8">
<title>document start</title></head><body><p>document start</p>
<script>try { window.webkit.messageHandlers.orvelbench.postMessage('first') } catch (e) {}</script>
</body></html>)";

std::string marker(const char* name) {
  return std::string("try { window.webkit.messageHandlers.orvelbench.postMessage('") + name +
         "') } catch (e) {}";
}

struct Variant {
  explicit Variant(const char* n) : name(n) {}
  const char* name;
  WebKitWebView* view = nullptr;
  Clock::time_point navigation, m0, m1, first;
  bool got_first = false;
  std::vector<double> first_ms, bracket_ms;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto now = Clock::now();
  auto* variant = static_cast<Variant*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const std::string what = text != nullptr ? text : "";
  g_free(text);
  if (what == "m0") variant->m0 = now;
  if (what == "m1") variant->m1 = now;
  if (what == "first") {
    variant->first = now;
    variant->got_first = true;
  }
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

double ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const auto n = xs.size();
  return n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, k_page,
                                   std::char_traits<char>::length(k_page));
}

int fail(const std::string& why) {
  std::fprintf(stderr, "doc_start_bench: %s\n", why.c_str());
  for (const char* name :
       {"doc_start_scripts_bytes", "doc_start_scripts_run", "doc_start_page_load"}) {
    std::printf(
        "{\"metric\":\"%s\",\"value\":null,\"unit\":null,\"baseline\":null,"
        "\"baseline_value\":null,\"ratio\":null,\"goal\":null,\"rounds\":0,"
        "\"detail\":\"not measured: the benchmark failed\"}\n",
        name);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int loads = argc > 1 ? std::max(6, std::atoi(argv[1])) : 31;
  std::string failure;
  bench::PageServer server;
  if (!server.listen(serve, nullptr, failure)) return fail(failure);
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
  std::vector<shell::UserScript> scripts{{marker("m0"), true}};
  for (auto& script : options->scripts) {
    bytes += script.source.size();
    scripts.push_back(std::move(script));
  }
  scripts.push_back({marker("m1"), true});
  const std::size_t script_count = options->scripts.size() + 2;
  options->scripts = std::move(scripts);

  Variant with("with"), without("without");
  const std::string with_url = options->url;
  auto created = app.create_window(definition, std::move(*options));
  if (!created) return fail(created.message());
  with.view = static_cast<WebKitWebView*>(shell::gtk::native_webview(app.backend(), created->id));
  if (with.view == nullptr) return fail("no native web view");
  listen(webkit_web_view_get_user_content_manager(with.view), with);

  // A host web view with only the markers: what the host's web view costs a
  // load apart from the bridge's list (the backend's two scripts, one of
  // them in the bridge's own script world, and the view's handlers).
  Variant bare_host("host view without the bridge's list");
  config::WindowDefinition bare_definition = definition;
  bare_definition.label = "markers-only";
  shell::WebViewOptions bare_options;
  bare_options.label = bare_definition.label;
  bare_options.url = with_url;
  bare_options.scripts = {{marker("m0"), true}, {marker("m1"), true}};
  auto bare_created = app.create_window(bare_definition, std::move(bare_options));
  if (!bare_created) return fail(bare_created.message());
  bare_host.view =
      static_cast<WebKitWebView*>(shell::gtk::native_webview(app.backend(), bare_created->id));
  if (bare_host.view == nullptr) return fail("no native web view");
  listen(webkit_web_view_get_user_content_manager(bare_host.view), bare_host);

  // The plain web view, on the same web context.
  WebKitUserContentManager* plain = webkit_user_content_manager_new();
  listen(plain, without);
  add_script(plain, marker("m0"));
  add_script(plain, marker("m1"));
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
  bench::iterate_until([] { return false; }, std::chrono::milliseconds(2000));

  for (int i = 0; i < loads; ++i) {
    for (Variant* v : {&without, &with, &bare_host}) {
      v->got_first = false;
      v->navigation = Clock::now();
      webkit_web_view_load_uri(v->view, url.c_str());
      if (!bench::iterate_until([&] { return v->got_first; }, std::chrono::seconds(20))) {
        return fail(std::string("the page of \"") + v->name + "\" did not report");
      }
      if (i == 0) continue;  // warm-up
      v->first_ms.push_back(ms(v->navigation, v->first));
      v->bracket_ms.push_back(ms(v->m0, v->m1));
    }
  }
  gtk_widget_destroy(window);

  const int rounds = loads - 1;
  std::printf("document-start scripts of a host web view: %zu scripts, %zu bytes\n", script_count,
              bytes);
  std::printf(
      "{\"metric\":\"doc_start_scripts_bytes\",\"value\":%zu,\"unit\":\"bytes\",\"baseline\":null,"
      "\"baseline_value\":null,\"ratio\":null,\"goal\":\"reported\",\"rounds\":1,"
      "\"detail\":\"%zu scripts: the backend's two and the bridge's list\"}\n",
      bytes, script_count);
  const double run_with = median(with.bracket_ms), run_without = median(without.bracket_ms);
  std::printf(
      "{\"metric\":\"doc_start_scripts_run\",\"value\":%.3f,\"unit\":\"ms\",\"baseline\":\"two "
      "markers with nothing between\",\"baseline_value\":%.3f,\"ratio\":%.4f,\"goal\":\"<= "
      "baseline + 2 ms\",\"rounds\":%d,\"detail\":\"median of %d alternating loads, native clock "
      "between marker messages around the bridge's list\"}\n",
      run_with, run_without, run_with / run_without, rounds, rounds);
  const double load_with = median(with.first_ms), load_without = median(without.first_ms);
  std::printf(
      "{\"metric\":\"doc_start_page_load\",\"value\":%.3f,\"unit\":\"ms\",\"baseline\":\"plain "
      "web view, no scripts\",\"baseline_value\":%.3f,\"ratio\":%.4f,\"goal\":\"<= baseline + 2 "
      "ms\",\"rounds\":%d,\"detail\":\"median of %d alternating loads, navigation start to the "
      "page's first script, native clock\"}\n",
      load_with, load_without, load_with / load_without, rounds, rounds);
  const double load_host = median(bare_host.first_ms);
  std::printf(
      "{\"metric\":\"doc_start_page_load_host_view_only\",\"value\":%.3f,\"unit\":\"ms\","
      "\"baseline\":\"plain web view, no scripts\",\"baseline_value\":%.3f,\"ratio\":%.4f,"
      "\"goal\":\"reported\",\"rounds\":%d,\"detail\":\"the host's web view with only the "
      "backend's two scripts (no bridge list): where the rest of the load time goes\"}\n",
      load_host, load_without, load_host / load_without, rounds);
  return 0;
}
