// Not a test: takes the README's pictures of the demo and the offline page
// in the real engine. Run by hand (they are disabled for ctest), with
// ORVEL_SCREENSHOT_DIR=docs/images, under xvfb-run and dbus-run-session:
//   build/debug/tests/orvel_e2e_tests --gtest_also_run_disabled_tests
//     --gtest_filter='Screenshots.*'
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.hpp"
#include "harness.hpp"
#include "main/builder.hpp"
#include "main/offline_page.hpp"
#include "main/page_bridge.hpp"
#include "main/setup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::config {
// The demo's asset table, passed to build_context in the Demo test where the e2e Program passes
// the test server's address and an empty table.
AssetTable demo_assets();
}

namespace orvel::e2e {
namespace {

// Pictures go to ORVEL_SCREENSHOT_DIR when it is set, otherwise to the current directory; snapshot
// joins this with a slash, so a value ending in a slash only doubles it.
std::string out_dir() {
  const char* dir = std::getenv("ORVEL_SCREENSHOT_DIR");
  return dir == nullptr ? "." : dir;
}

// The web view's visible area as a PNG.
bool snapshot(WebKitWebView* view, const std::string& name) {
  // Shared with the completion callback through the user-data pointer: done tells the waiting loop
  // that the callback has run, and surface stays null when the capture fails, because the error
  // out-parameter is passed as null.
  struct Shot {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } shot;
  // The capture is asynchronous. The callback fires from the main loop, so done only turns true
  // while spin_until iterates that loop.
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Shot*>(data);
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        s->done = true;
      },
      &shot);
  // False both when the wait runs out and when the capture produced no surface.
  if (!spin_until([&] { return shot.done; }) || shot.surface == nullptr) return false;
  const std::string path = out_dir() + "/" + name;
  const bool ok = cairo_surface_write_to_png(shot.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  // The surface is owned here and destroyed whatever the PNG write returned.
  cairo_surface_destroy(shot.surface);
  return ok;
}

// Waits until a JavaScript expression is true in the page, then pauses 600 ms inside the page. The
// expression is spliced after "return", so it must be a single expression. Returns false only when
// the condition never held.
bool settle(Harness& harness, WebKitWebView* view, const std::string& condition) {
  if (!spin_until([&] {
        // eval_json yields the value as JSON text, so only the literal true passes; a truthy 1 or
        // object does not.
        auto v = harness.eval_json(view, "return " + condition + ";");
        return v && *v == "true";
      }))
    return false;
  // Let transitions and fonts finish painting before the picture.
  harness.eval_json(view, "await new Promise((r) => setTimeout(r, 600)); return true;");
  return true;
}

// Runs the real builder, page bridge and setup hook on the demo assets, then photographs the page
// in light, dark and narrow layouts.
TEST(Screenshots, DISABLED_Demo) {
  // A new temporary XDG_DATA_HOME, so the run reads no earlier data from the usual place; the
  // directory is removed with rm -rf at the end.
  char* made = g_dir_make_tmp("orvel-shots-XXXXXX", nullptr);
  setenv("XDG_DATA_HOME", made, 1);
  Harness harness;
  auto created = main::Builder::create();
  ASSERT_TRUE(created);
  main::Builder builder = std::move(*created);
  builder.set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
  main::connect_page_bridge(builder);
  auto hook = main::make_setup_hook();
  // Quitting right after the setup hook makes builder.run return with the app and its window still
  // alive, so the test can then iterate the loop itself.
  builder.set_setup([hook](shell::App& app) {
    auto result = hook(app);
    app.backend().quit();
    return result;
  });
  auto context = config::build_context(config::demo_assets(), "", "example.orvel.app.desktop");
  ASSERT_TRUE(context);
  ASSERT_EQ(builder.run(std::move(*context)).kind, main::RunOutcome::Kind::Ok);
  auto webview = builder.app()->webview_by_label("main");
  ASSERT_TRUE(webview);
  auto* view = static_cast<WebKitWebView*>(
      shell::gtk::native_webview(builder.app()->backend(), webview->id));
  auto* window =
      static_cast<GtkWindow*>(shell::gtk::native_window(builder.app()->backend(), webview->window));
  // The to-dos below are added through window.orvelDemo, which must exist first.
  ASSERT_TRUE(settle(harness, view, "typeof window.orvelDemo === 'object'"));

  // A few to-dos of a plausible day.
  harness.eval_json(view, R"(
    for (const t of ['Book the dentist for Thursday', 'Send the quarterly numbers to Mira',
                     'Buy oat milk and coffee beans', 'Renew the library card'])
      window.orvelDemo.add(t);
    return true;)");
  ASSERT_TRUE(harness.focus(window));
  ASSERT_TRUE(settle(harness, view, "document.querySelectorAll('.todo').length >= 6"));
  ASSERT_TRUE(snapshot(view, "demo-light.png"));

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // If the page never reports the dark colour scheme, dark is forced through the data-theme
  // attribute, so the dark picture is taken either way.
  if (!settle(harness, view, "matchMedia('(prefers-color-scheme: dark)').matches")) {
    harness.eval_json(view, "document.documentElement.dataset.theme = 'dark'; return true;");
  }
  ASSERT_TRUE(snapshot(view, "demo-dark.png"));
  // Both the GTK preference and the forced attribute are undone before the narrow picture.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  harness.eval_json(view, "delete document.documentElement.dataset.theme; return true;");

  gtk_window_resize(window, 360, 320);
  // The picture waits until the page's own width has dropped to 360 or below.
  ASSERT_TRUE(settle(harness, view, "innerWidth <= 360"));
  ASSERT_TRUE(snapshot(view, "demo-narrow.png"));
  const std::string command = std::string("rm -rf '") + made + "'";
  (void)std::system(command.c_str());
  g_free(made);
}

TEST(Screenshots, DISABLED_Offline) {
  Harness harness;
  main::install_offline_page(harness.app());
  // The hosted address itself: its name cannot be looked up from here.
  OpenedWindow w = harness.open(main_like_definition(), "", {}, "https://app.orvel.example/");
  ASSERT_TRUE(w);
  gtk_window_resize(w.gtk_window, 720, 520);
  // body is checked for null first, because the condition can run before the document has a body.
  ASSERT_TRUE(settle(harness, w.view,
                     "document.body !== null && document.body.hasAttribute('data-orvel-offline')"));
  ASSERT_TRUE(snapshot(w.view, "offline.png"));
}

}  // namespace
}  // namespace orvel::e2e
