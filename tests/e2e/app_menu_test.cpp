// The program's own start-up path over the GTK backend: the Builder creates
// the main window, installs the default menu and runs the real setup hook
// (drag monitor, menu bar, menu handler). The tests then drive the window
// with X input and watch what the page receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "main/builder.hpp"
#include "main/setup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::e2e {
namespace {

// Keydown events dispatched on the window object itself (what the menu
// handler sends) are reported one by one as "menukey"; every keydown, real
// or synthetic, is also kept in `keys` for later inspection.
const char kAppPage[] = R"(<!doctype html><script src="/harness.js"></script>
<style>
  html, body { margin: 0; height: 100%; }
  input { position: absolute; top: 400px; }
</style>
<input id="source" value="hello world" style="left: 10px">
<input id="target" value="" style="left: 300px">
<script>
  window.keys = [];
  window.addEventListener('keydown', (e) => {
    const entry = { key: e.key, meta: e.metaKey, ctrl: e.ctrlKey, bubbles: e.bubbles,
                    onWindow: e.target === window, trusted: e.isTrusted };
    window.keys.push(entry);
    if (entry.onWindow) report('menukey', entry);
  });
  window.addEventListener('mousedown', (e) => report('mousedown', {
    x: e.clientX, y: e.clientY, button: e.button }));
  window.addEventListener('mouseup', (e) => report('mouseup', { x: e.clientX, y: e.clientY }));
  report('ready', true);
</script>)";

std::string menu_key_report(const std::string& key, bool meta) {
  return R"({"key":")" + key + R"(","meta":)" + (meta ? "true" : "false") +
         R"(,"ctrl":false,"bubbles":true,"onWindow":true,"trusted":false})";
}

// Runs the application the way the program does, up to the end of the setup
// hook, then leaves the loop and keeps the application: the tests go on
// iterating the same main context, so the window, the menu bar, the menu
// handler and the drag monitor all keep working.
class AppFixture {
 public:
  Harness harness;
  std::optional<main::Builder> builder;
  std::vector<std::string> menu_events;  // every menu event, in order
  OpenedWindow main_window;

  bool start() {
    auto created = main::Builder::create();
    if (!created) {
      ADD_FAILURE() << created.message();
      return false;
    }
    builder.emplace(std::move(*created));
    harness.serve("/", kAppPage);
    builder->set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
    const std::string page = harness.url("/");
    builder->webview_options = [page](const config::WindowDefinition&) {
      shell::WebViewOptions options;
      options.url = page;
      return options;
    };
    bool hooked = false;
    auto hook = main::make_setup_hook();
    builder->set_setup([&hooked, hook](shell::App& app) {
      auto result = hook(app);
      hooked = static_cast<bool>(result);
      app.backend().quit();  // hand control back to the test
      return result;
    });
    // A guard against a loop that never gets to the setup hook.
    struct Guard {
      main::Builder* builder;
      bool fired = false;
    } guard{&*builder};
    guint guard_id = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
          auto* g = static_cast<Guard*>(data);
          g->fired = true;
          g->builder->app()->backend().quit();
          return G_SOURCE_REMOVE;
        },
        &guard);

    main::GeneratedContext context;
    context.config.app.windows.push_back(main_like_definition());
    auto outcome = builder->run(std::move(context));
    if (!guard.fired) g_source_remove(guard_id);
    if (outcome.kind != main::RunOutcome::Kind::Ok || !hooked) {
      ADD_FAILURE() << "start-up did not reach the end of the setup hook: " << outcome.description;
      return false;
    }

    shell::App& app = *builder->app();
    app.add_menu_listener(
        [this](shell::App&, const std::string& id) { menu_events.push_back(id); });
    auto webview = app.webview_by_label("main");
    if (!webview) {
      ADD_FAILURE() << "no web view labelled \"main\"";
      return false;
    }
    main_window.window = webview->window;
    main_window.webview = webview->id;
    main_window.gtk_window =
        static_cast<GtkWindow*>(shell::gtk::native_window(app.backend(), webview->window));
    main_window.view =
        static_cast<WebKitWebView*>(shell::gtk::native_webview(app.backend(), webview->id));
    if (main_window.gtk_window == nullptr || main_window.view == nullptr) {
      ADD_FAILURE() << "no native window or web view behind the ids";
      return false;
    }
    if (!harness.wait_for_report("ready")) return false;
    // The menu bar, installed after the window was shown, sits above the page.
    if (!spin_until([&] {
          GtkWidget* window = GTK_WIDGET(main_window.gtk_window);
          return gtk_widget_get_mapped(window) && Harness::webview_offset(main_window).second > 0;
        })) {
      ADD_FAILURE() << "the window with its menu bar was not shown";
      return false;
    }
    return true;
  }

  GtkWindow* window() const { return main_window.gtk_window; }
  WebKitWebView* view() const { return main_window.view; }
};

// ---- Shortcuts of custom items ------------------------------------------------------------

struct ShortcutCase {
  const char* name;
  const char* keys;  // xdotool key combination
  const char* key;   // what the page receives
  bool meta;
  const char* id;  // the menu event
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.keys; }

class AppMenuShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(AppMenuShortcut, ReachesThePageAsOneKeydownOnWindow) {
  const ShortcutCase& c = GetParam();
  AppFixture f;
  ASSERT_TRUE(f.start());

  ASSERT_TRUE(f.harness.key(f.window(), c.keys));
  auto event = f.harness.wait_for_report("menukey");
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, menu_key_report(c.key, c.meta));

  // A second command behind it: script evaluations reach the page in order,
  // so a duplicate of the first would arrive before this one.
  ASSERT_TRUE(f.harness.key(f.window(), "ctrl+8"));
  auto sentinel = f.harness.wait_for_report("menukey");
  ASSERT_TRUE(sentinel);
  EXPECT_EQ(*sentinel, menu_key_report("8", true));
  EXPECT_EQ(f.menu_events, (std::vector<std::string>{c.id, "go_trash"}));

  // The shortcut itself went to the menu, not to the page as a key press.
  auto typed = f.harness.eval_json(
      f.view(), "return window.keys.filter((k) => k.trusted && k.key.toLowerCase() === '" +
                    std::string(c.key) + "').length;");
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, "0");
}

INSTANTIATE_TEST_SUITE_P(
    AppMenu, AppMenuShortcut,
    ::testing::Values(ShortcutCase{"QuickFind", "ctrl+k", "k", true, "quick_find"},
                      ShortcutCase{"NewTodoHasNoCommandFlag", "ctrl+n", "n", false, "new_task"},
                      ShortcutCase{"Settings", "ctrl+comma", ",", true, "settings"},
                      ShortcutCase{"GoUpcoming", "ctrl+3", "3", true, "go_upcoming"}),
    [](const ::testing::TestParamInfo<ShortcutCase>& param_info) {
      return std::string(param_info.param.name);
    });

// ---- Choosing items with the mouse -------------------------------------------------------

std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item != nullptr; item = item->next)
    out.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return out;
}

GtkWidget* item_labelled(GtkWidget* container, const char* label) {
  for (GtkWidget* child : children(container)) {
    if (!GTK_IS_MENU_ITEM(child) || GTK_IS_SEPARATOR_MENU_ITEM(child)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
    if (text != nullptr && std::string(text) == label) return child;
  }
  return nullptr;
}

GtkWidget* menu_bar_of(GtkWindow* window) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (box == nullptr || !GTK_IS_CONTAINER(box)) return nullptr;
  for (GtkWidget* child : children(box))
    if (GTK_IS_MENU_BAR(child)) return child;
  return nullptr;
}

// The centre of a widget in root coordinates.
std::pair<int, int> root_centre(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, top, allocation.width / 2, allocation.height / 2, &x,
                                   &y);
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  return {origin_x + x, origin_y + y};
}

bool click_at_root(Harness& harness, std::pair<int, int> point) {
  return harness
      .xdotool({"mousemove", "--sync", std::to_string(point.first), std::to_string(point.second),
                "click", "1"})
      .has_value();
}

TEST(AppMenu, ChoosingQuickFindWithTheMouseDispatchesTheSameEvent) {
  AppFixture f;
  ASSERT_TRUE(f.start());
  ASSERT_TRUE(f.harness.focus(f.window()));
  GtkWidget* bar = menu_bar_of(f.window());
  ASSERT_NE(bar, nullptr);
  GtkWidget* view_item = item_labelled(bar, "View");
  ASSERT_NE(view_item, nullptr);
  GtkWidget* view_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(view_item));
  ASSERT_NE(view_menu, nullptr);
  GtkWidget* quick_find = item_labelled(view_menu, "Quick Find");
  ASSERT_NE(quick_find, nullptr);

  ASSERT_TRUE(click_at_root(f.harness, root_centre(view_item)));
  ASSERT_TRUE(spin_until([&] {
    GtkWidget* popup = gtk_widget_get_toplevel(view_menu);
    return gtk_widget_get_mapped(view_menu) && gtk_widget_get_mapped(quick_find) &&
           gtk_widget_get_window(popup) != nullptr;
  })) << "the View menu did not open";
  ASSERT_TRUE(click_at_root(f.harness, root_centre(quick_find)));

  auto event = f.harness.wait_for_report("menukey");
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, menu_key_report("k", true));
  EXPECT_EQ(f.menu_events, std::vector<std::string>{"quick_find"});
  EXPECT_TRUE(spin_until([&] { return !gtk_widget_get_mapped(view_menu); }))
      << "the menu stays open after the choice";
}

// ---- Editing commands --------------------------------------------------------------------

TEST(AppMenu, EditingCommandsReachTheFocusedFieldWithoutMenuEvents) {
  AppFixture f;
  ASSERT_TRUE(f.start());
  auto field_value = [&](const char* id) {
    return f.harness.eval_json(f.view(),
                               std::string("return document.getElementById('") + id + "').value;");
  };
  ASSERT_TRUE(f.harness.eval_json(f.view(), "document.getElementById('source').focus();"));
  ASSERT_TRUE(f.harness.key(f.window(), "ctrl+a"));
  ASSERT_TRUE(spin_until([&] {
    auto selected = f.harness.eval_json(f.view(),
                                        "const s = document.getElementById('source');"
                                        "return s.selectionStart === 0 && s.selectionEnd === 11;");
    return selected && *selected == "true";
  })) << "Select All did not select the field's text";
  ASSERT_TRUE(f.harness.key(f.window(), "ctrl+c"));
  ASSERT_TRUE(f.harness.eval_json(f.view(), "document.getElementById('target').focus();"));
  ASSERT_TRUE(f.harness.key(f.window(), "ctrl+v"));
  EXPECT_TRUE(spin_until([&] {
    auto value = field_value("target");
    return value && *value == R"("hello world")";
  })) << "Paste did not reach the focused field";

  auto source = field_value("source");
  ASSERT_TRUE(source);
  EXPECT_EQ(*source, R"("hello world")");  // copied, not cut
  EXPECT_TRUE(f.menu_events.empty());
  EXPECT_FALSE(f.harness.has_report("menukey"));
  auto synthetic = f.harness.eval_json(f.view(), "return window.keys.filter((k) => !k.trusted);");
  ASSERT_TRUE(synthetic);
  EXPECT_EQ(*synthetic, "[]");
}

// ---- Title-strip drag --------------------------------------------------------------------

struct PressCase {
  const char* name;
  int x;  // in the web view, logical pixels
  int y;
  bool moves;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ")"; }

class AppTitleStrip : public ::testing::TestWithParam<PressCase> {};

// Under the test display no window manager runs; GTK then moves the window
// itself during a move drag, so the window's origin shows whether one began.
TEST_P(AppTitleStrip, LeftPressStartsAWindowMoveOnlyInTheStrip) {
  const PressCase& c = GetParam();
  AppFixture f;
  ASSERT_TRUE(f.start());
  GtkWindow* window = f.window();
  auto origin = [&] {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    return std::pair{x, y};
  };
  gtk_window_move(window, 100, 100);
  ASSERT_TRUE(spin_until([&] { return origin() == std::pair{100, 100}; }));
  auto [offset_x, offset_y] = Harness::webview_offset(f.main_window);

  ASSERT_TRUE(f.harness.xdotool({"mousemove", "--window", std::to_string(Harness::xid(window)),
                                 "--sync", std::to_string(offset_x + c.x),
                                 std::to_string(offset_y + c.y), "mousedown", "1"}));
  auto press = f.harness.wait_for_report("mousedown");
  ASSERT_TRUE(press);
  EXPECT_EQ(*press, R"({"x":)" + std::to_string(c.x) + R"(,"y":)" + std::to_string(c.y) +
                        R"(,"button":0})");
  ASSERT_TRUE(f.harness.xdotool({"mousemove_relative", "--sync", "40", "20"}));
  ASSERT_TRUE(f.harness.xdotool({"mousemove_relative", "--sync", "40", "20", "mouseup", "1"}));

  if (c.moves) {
    EXPECT_TRUE(spin_until([&] {
      return origin() == std::pair{180, 140};
    })) << "the window did not follow the pointer; it is at "
        << origin().first << "," << origin().second;
  } else {
    // The page saw the whole press, so GTK has handled every motion event.
    ASSERT_TRUE(f.harness.wait_for_report("mouseup"));
    spin_for(300ms);
    EXPECT_EQ(origin(), (std::pair{100, 100}));
  }
}

INSTANTIATE_TEST_SUITE_P(AppMenu, AppTitleStrip,
                         ::testing::Values(PressCase{"InTheStrip", 300, 10, true},
                                           PressCase{"OnTheStripsEdges", 81, 36, true},
                                           PressCase{"InTheLeftInset", 80, 10, false},
                                           PressCase{"BelowTheStrip", 300, 37, false}),
                         [](const ::testing::TestParamInfo<PressCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace orvel::e2e
