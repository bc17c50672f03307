// The whole program over the GTK backend: the generated context built for
// the test server's address, the page bridge connected as start-up connects
// it, and the real setup hook. Calls from the page go through the real
// transports, the authority and the plugins.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/context.hpp"
#include "harness.hpp"
#include "main/builder.hpp"
#include "main/startup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::e2e {

inline constexpr char kPage[] = R"(<!doctype html><script src="/harness.js"></script>
<script>report('ready', true);</script>)";

// Runs start-up up to the end of the setup hook, then hands the main loop
// back to the test, which keeps iterating it.
class Program {
 public:
  Harness harness;
  std::optional<main::Builder> builder;
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;

  bool start() {
    auto created = main::Builder::create();
    if (!created) {
      ADD_FAILURE() << created.message();
      return false;
    }
    builder.emplace(std::move(*created));
    harness.serve("/", kPage);
    harness.serve("/other", kPage);
    builder->set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
    auto context = config::build_context(config::AssetTable{}, harness.base_url(),
                                         "example.orvel.app.desktop");
    if (!context) {
      ADD_FAILURE() << context.message();
      return false;
    }
    if (auto started = main::start_until_setup(*builder, std::move(*context)); !started) {
      ADD_FAILURE() << started.message();
      return false;
    }
    auto webview = builder->app()->webview_by_label("main");
    if (!webview) {
      ADD_FAILURE() << "no main web view";
      return false;
    }
    view = static_cast<WebKitWebView*>(
        shell::gtk::native_webview(builder->app()->backend(), webview->id));
    if (view == nullptr) return false;
    window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    return harness.wait_for_report("ready").has_value();
  }

  // Settles an invoke in the page: {"ok": value} or {"err": value}.
  std::optional<std::string> call(const std::string& cmd, const std::string& args = "{}") {
    return harness.eval_json(view, "try { return {ok: await window.__TARVIK_INTERNALS__.invoke('" +
                                       cmd + "', " + args + ")}; } catch (e) { return {err: e}; }");
  }

  // Runs an async page function body, in which call(cmd, args) invokes a
  // command; {"ok": value} or {"err": value}.
  std::optional<std::string> page(const std::string& body) {
    return harness.eval_json(
        view,
        "const call = (cmd, args) => window.__TARVIK_INTERNALS__.invoke(cmd, args);"
        "try { return {ok: await (async () => {" +
            body + "})()}; } catch (e) { return {err: e}; }");
  }
};

}  // namespace orvel::e2e
