// The GTK backend's menu bar (shortcuts of custom and standard items) and
// its application-wide left mouse-down monitor, driven by real X input.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/icon.hpp"
#include "harness.hpp"

namespace orvel::e2e {
namespace {

// Builds the bar used by most cases: an Edit submenu with three standard items and a View submenu
// with one custom item whose accelerator is primary+k, which the GTK backend is expected to bind
// to Control+K. The standard items pass an empty third field, so they carry no About metadata.
shell::MenuBar small_menu_bar() {
  shell::Submenu edit;
  edit.title = "Edit";
  edit.entries.push_back(
      {shell::StandardItem{shell::StandardItemKind::SelectAll, "Select &All", {}}});
  edit.entries.push_back({shell::StandardItem{shell::StandardItemKind::Copy, "&Copy", {}}});
  edit.entries.push_back({shell::StandardItem{shell::StandardItemKind::Paste, "&Paste", {}}});
  shell::Submenu view;
  view.title = "View";
  shell::Accelerator cmd_k;
  cmd_k.primary = true;
  cmd_k.key = 'k';
  view.entries.push_back({shell::CustomItem{"quick_find", "Quick Find", true, cmd_k}});
  shell::MenuBar bar;
  bar.submenus = {edit, view};
  return bar;
}

// Test page with two inputs placed 400px down, away from the points the mouse cases click. Every
// mousedown, mouseup, click and keydown on the window is sent back through report(), using DOM
// button numbers (0 left, 1 middle, 2 right). The source value "hello world" has 11 characters,
// which is why the select-all check compares selectionEnd with 11.
const char kInputPage[] = R"(<!doctype html><script src="/harness.js"></script>
<style>html, body { margin: 0; height: 100%; } input { position: absolute; top: 400px; }</style>
<input id="source" value="hello world" style="left: 10px">
<input id="target" value="" style="left: 300px">
<script>
  window.addEventListener('mousedown', (e) => report('mousedown', {
    x: e.clientX, y: e.clientY, button: e.button }));
  window.addEventListener('mouseup', (e) => report('mouseup', { button: e.button }));
  window.addEventListener('click', (e) => report('click', { x: e.clientX, y: e.clientY }));
  window.addEventListener('keydown', (e) => report('keydown', { key: e.key, ctrl: e.ctrlKey }));
</script>)";

// Shared setup for the menu and mouse cases: the harness, the ids the app's menu listener has
// received, in arrival order, and the window opened by open_with_menu.
struct MenuFixture {
  Harness harness;
  std::vector<std::string> menu_events;
  OpenedWindow opened;

  // Adds the listener and installs the bar before the window is opened, then serves the input page
  // and waits for it to load. It returns false only if opening or loading fails; a failed menu
  // install is recorded through EXPECT_TRUE and does not stop the setup. The default bar is
  // rebuilt on each call.
  bool open_with_menu(const shell::MenuBar& bar = small_menu_bar()) {
    harness.app().add_menu_listener(
        [this](shell::App&, const std::string& id) { menu_events.push_back(id); });
    auto installed = harness.backend().set_application_menu(bar);
    EXPECT_TRUE(installed) << installed.message();
    harness.serve("/", kInputPage);
    opened = harness.open(main_like_definition(), "/");
    return opened && harness.wait_for_load(opened);
  }
};

// Control+K must reach the menu listener as "quick_find" and must never reach the page as a key
// press. F2 is pressed afterwards as an end marker: keydown reports are drained until F2's report
// arrives, so every report caused by Control+K has been read before the count is checked.
TEST(GtkMenu, CustomShortcutReachesTheMenuHandlerByItsId) {
  MenuFixture f;
  ASSERT_TRUE(f.open_with_menu());
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "ctrl+k"));
  ASSERT_TRUE(spin_until([&] { return !f.menu_events.empty(); }));
  EXPECT_EQ(f.menu_events, std::vector<std::string>{"quick_find"});
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "F2"));
  std::vector<std::string> keys;
  // The empty() check keeps back() from being called on an empty vector; each wait that times out
  // ends the case through ASSERT_TRUE.
  while (keys.empty() || keys.back() != R"({"key":"F2","ctrl":false})") {
    auto key = f.harness.wait_for_report("keydown");
    ASSERT_TRUE(key);
    keys.push_back(*key);
  }
  EXPECT_EQ(std::count(keys.begin(), keys.end(), R"({"key":"k","ctrl":true})"), 0);
}

// Select All, Copy and Paste are standard items, so they act on the focused input directly. The
// text must end up in the target field, and no id may reach the app's menu listener.
TEST(GtkMenu, StandardEditItemsWorkOnThePageWithoutMenuEvents) {
  MenuFixture f;
  ASSERT_TRUE(f.open_with_menu());
  ASSERT_TRUE(f.harness.eval_json(f.opened.view, "document.getElementById('source').focus();"));
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "ctrl+a"));
  // Selection is polled rather than read once, because the key press is handled asynchronously by
  // the web view.
  ASSERT_TRUE(spin_until([&] {
    auto selected = f.harness.eval_json(f.opened.view,
                                        "const s = document.getElementById('source');"
                                        "return s.selectionStart === 0 && s.selectionEnd === 11;");
    return selected && *selected == "true";
  }));
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "ctrl+c"));
  ASSERT_TRUE(f.harness.eval_json(f.opened.view, "document.getElementById('target').focus();"));
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "ctrl+v"));
  EXPECT_TRUE(spin_until([&] {
    auto value =
        f.harness.eval_json(f.opened.view, "return document.getElementById('target').value;");
    // eval_json returns JSON text, so the expected string value keeps its quotes.
    return value && *value == R"("hello world")";
  }));
  // Standard items are handled inside the backend, so the app's listener must not have been
  // called.
  EXPECT_TRUE(f.menu_events.empty());
  // The shortcuts went to the menu items, not to the page as key presses
  // (only the Control presses themselves reach it).
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "F2"));
  std::vector<std::string> keys;
  while (keys.empty() || keys.back() != R"({"key":"F2","ctrl":false})") {
    auto key = f.harness.wait_for_report("keydown");
    ASSERT_TRUE(key);
    keys.push_back(*key);
  }
  // Any keydown other than the bare Control presses and the F2 marker would mean a shortcut leaked
  // to the page.
  for (const auto& key : keys) {
    EXPECT_TRUE(key == R"({"key":"Control","ctrl":true})" || key == R"({"key":"F2","ctrl":false})")
        << key;
  }
}

// (Full screen, minimize and maximize need a window manager to take
// effect, which the test display does not run.)
TEST(GtkMenu, CloseWindowItemAsksTheWindowToClose) {
  // The handler records every window event and returns false, so each close request is refused.
  // That refusal lets the case check afterwards that the window is still open.
  MenuFixture f;
  std::vector<shell::WindowEvent> events;
  f.harness.backend().set_window_event_handler([&](const shell::WindowEvent& event) {
    events.push_back(event);
    return false;  // refuse every close
  });
  shell::Submenu window_menu;
  window_menu.title = "Window";
  // The item is given an empty label, so the bar has no text of its own for it.
  window_menu.entries.push_back(
      {shell::StandardItem{shell::StandardItemKind::CloseWindow, "", {}}});
  shell::MenuBar bar;
  bar.submenus = {window_menu};
  ASSERT_TRUE(f.open_with_menu(bar));

  // Control+W is the accelerator this case expects the CloseWindow item to carry.
  ASSERT_TRUE(f.harness.key(f.opened.gtk_window, "ctrl+w"));
  EXPECT_TRUE(spin_until([&] {
    return std::any_of(events.begin(), events.end(), [&](const shell::WindowEvent& e) {
      return e.window == f.opened.window &&
             std::holds_alternative<shell::event::CloseRequested>(e.kind);
    });
  }));
  // window_state still yields a value because the handler refused the close.
  EXPECT_TRUE(f.harness.backend().window_state(f.opened.window));  // refused: still open
  // The close goes through the window event handler, not through the menu listener.
  EXPECT_TRUE(f.menu_events.empty());
}

// Copies a container's children into a vector in GTK's order. Only the list is freed; the widgets
// stay owned by their container.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item != nullptr; item = item->next) {
    out.push_back(GTK_WIDGET(item->data));
  }
  g_list_free(list);
  return out;
}

// Checks the widget tree: the window's child box must hold exactly the menu bar, then the web
// view. In labels, a single '&' is dropped ("C&lose Window" shows as "Close Window") and "&&"
// becomes a literal '&'. Activating About must show only the program name, even though comments
// are supplied.
TEST(GtkMenu, BarSitsAboveThePageShowsPlainTextsAndAboutShowsOnlyTheName) {
  MenuFixture f;
  // Set before the window opens so the About dialog has a default icon to use as its logo.
  f.harness.backend().set_default_window_icon(config::default_window_icon());
  ASSERT_TRUE(f.open_with_menu());
  shell::AboutMetadata about;
  about.name = "Orvel";
  about.comments = "The to-do list that works on itself.";
  shell::Submenu app_menu;
  app_menu.title = "Orvel";
  app_menu.entries.push_back(
      {shell::StandardItem{shell::StandardItemKind::About, "About x", about}});
  app_menu.entries.push_back({shell::StandardItem{shell::StandardItemKind::Separator, "", {}}});
  app_menu.entries.push_back(
      {shell::StandardItem{shell::StandardItemKind::CloseWindow, "C&lose Window", {}}});
  app_menu.entries.push_back({shell::CustomItem{"amp", "Salt && Pepper", true, {}}});
  shell::MenuBar bar;
  bar.submenus = {app_menu};
  // Replaces the bar installed by the fixture.
  ASSERT_TRUE(f.harness.backend().set_application_menu(bar));

  // The fixture's window is expected to be a GtkBin whose single child is the box holding both
  // rows.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(f.opened.gtk_window));
  auto rows = children(box);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(GTK_IS_MENU_BAR(rows[0]));
  EXPECT_EQ(rows[1], GTK_WIDGET(f.opened.view));
  auto tops = children(rows[0]);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(tops[0])), "Orvel");
  auto items = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops[0])));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "About x");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[2])), "Close Window");
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[3])), "Salt & Pepper");

  // Scans every toplevel window for About dialogs, so the second activation can confirm that no
  // new dialog was created.
  auto about_dialogs = [] {
    std::vector<GtkAboutDialog*> found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_ABOUT_DIALOG(item->data)) found.push_back(GTK_ABOUT_DIALOG(item->data));
    }
    g_list_free(toplevels);
    return found;
  };
  // gtk_menu_item_activate emits the item's activate signal directly, with no X input involved.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  GtkAboutDialog* dialog = nullptr;
  // The dialog may be created and shown asynchronously, so the check waits until one exists and is
  // visible.
  ASSERT_TRUE(spin_until([&] {
    auto found = about_dialogs();
    dialog = found.empty() ? nullptr : found.front();
    return dialog != nullptr && gtk_widget_get_visible(GTK_WIDGET(dialog));
  }));
  EXPECT_STREQ(gtk_about_dialog_get_program_name(dialog), "Orvel");
  // Comments were given in the metadata but are expected not to be shown, and no version was
  // given.
  EXPECT_EQ(gtk_about_dialog_get_comments(dialog), nullptr);
  EXPECT_EQ(gtk_about_dialog_get_version(dialog), nullptr);
  EXPECT_TRUE(f.menu_events.empty());
  // Its logo is the default window icon, not a missing image.
  GdkPixbuf* logo = gtk_about_dialog_get_logo(dialog);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(logo), 32);
  // Pointer equality means the logo's pixbuf is expected to use the icon's own RGBA buffer; 32 is
  // the expected width of the default icon.
  EXPECT_EQ(gdk_pixbuf_get_pixels(logo), config::default_window_icon().rgba.data());
  // About again presents the same dialog.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  // A fixed wait is used because the check is that nothing new appears, which spin_until cannot
  // wait for.
  spin_for(200ms);
  EXPECT_EQ(about_dialogs(), std::vector<GtkAboutDialog*>{dialog});

  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  // Checked right after activate with no polling, so a custom item's id is expected to reach the
  // listener during the activate call itself.
  EXPECT_EQ(f.menu_events, std::vector<std::string>{"amp"});
}

// The monitor must report left presses in web-view coordinates, while the page still receives the
// same press. The first press lands on the menu bar, at half its height; the single recorded press
// shows that bar presses are not counted.
TEST(GtkMouseMonitor, LeftPressIsSeenInWebViewCoordinatesAndStillReachesThePage) {
  MenuFixture f;
  std::vector<shell::MouseDown> presses;
  f.harness.backend().add_left_mouse_down_monitor(
      [&](const shell::MouseDown& press) { presses.push_back(press); });
  ASSERT_TRUE(f.open_with_menu());
  auto [offset_x, offset_y] = Harness::webview_offset(f.opened);
  // webview_offset gives the web view's position inside the window; a positive y means the bar
  // takes that space.
  EXPECT_GT(offset_y, 0) << "the menu bar lies above the web view";

  // A press on the menu bar is not a window press.
  ASSERT_TRUE(f.harness.click(f.opened.gtk_window, 200, offset_y / 2, 1));
  f.harness.xdotool({"key", "Escape"});  // close the menu it opened
  // The click is placed at web-view point (200,150), so the page, which has no margin, and the
  // monitor must both report 200,150.
  ASSERT_TRUE(f.harness.click(f.opened.gtk_window, offset_x + 200, offset_y + 150, 1));
  auto page = f.harness.wait_for_report("mousedown");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, R"({"x":200,"y":150,"button":0})");
  // No polling: by the time the page has reported, the monitor is expected to have run already.
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].window, f.opened.window);
  EXPECT_DOUBLE_EQ(presses[0].x, 200);
  EXPECT_DOUBLE_EQ(presses[0].y, 150);
}

// xdotool button 2 is middle (DOM 1) and button 3 is right (DOM 2); neither may reach the monitor.
TEST(GtkMouseMonitor, RightAndMiddlePressesAreNotSeen) {
  MenuFixture f;
  std::vector<shell::MouseDown> presses;
  f.harness.backend().add_left_mouse_down_monitor(
      [&](const shell::MouseDown& press) { presses.push_back(press); });
  ASSERT_TRUE(f.open_with_menu());
  auto [offset_x, offset_y] = Harness::webview_offset(f.opened);

  // Middle first: the right press opens the page's context menu, which
  // would take the pointer from any later press.
  ASSERT_TRUE(f.harness.click(f.opened.gtk_window, offset_x + 120, offset_y + 100, 2));
  auto middle = f.harness.wait_for_report("mousedown");
  ASSERT_TRUE(middle);
  EXPECT_EQ(*middle, R"({"x":120,"y":100,"button":1})");
  ASSERT_TRUE(f.harness.click(f.opened.gtk_window, offset_x + 100, offset_y + 100, 3));
  auto right = f.harness.wait_for_report("mousedown");
  ASSERT_TRUE(right);
  EXPECT_EQ(*right, R"({"x":100,"y":100,"button":2})");
  // The page has the presses, so the monitor has had its chance.
  EXPECT_TRUE(presses.empty());
}

TEST(GtkMouseMonitor, PressCanStartAWindowMoveAndStillReachesThePage) {
  MenuFixture f;
  // Presses in the top 36 logical pixels of the web view start a window drag; the press at y=10
  // falls inside that strip.
  f.harness.backend().add_left_mouse_down_monitor([&](const shell::MouseDown& press) {
    if (press.y <= 36) f.harness.backend().begin_window_drag(press);
  });
  ASSERT_TRUE(f.open_with_menu());
  GtkWindow* window = f.opened.gtk_window;
  auto origin_is = [&](int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &ox, &oy);
    return ox == x && oy == y;
  };
  // A known origin of 100,100 lets the final position be computed.
  gtk_window_move(window, 100, 100);
  ASSERT_TRUE(spin_until([&] { return origin_is(100, 100); }));
  auto [offset_x, offset_y] = Harness::webview_offset(f.opened);

  // --window makes the coordinates relative to the window, and --sync waits until the pointer has
  // arrived before pressing.
  ASSERT_TRUE(f.harness.xdotool({"mousemove", "--window", std::to_string(Harness::xid(window)),
                                 "--sync", std::to_string(offset_x + 300),
                                 std::to_string(offset_y + 10), "mousedown", "1"}));
  auto page = f.harness.wait_for_report("mousedown");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, R"({"x":300,"y":10,"button":0})");
  // The move starts once the pointer has gone past the drag threshold; the
  // window then follows the pointer's whole way from the press.
  ASSERT_TRUE(f.harness.xdotool({"mousemove_relative", "--sync", "40", "20"}));
  ASSERT_TRUE(f.harness.xdotool({"mousemove_relative", "--sync", "40", "20", "mouseup", "1"}));
  EXPECT_TRUE(spin_until([&] { return origin_is(180, 140); }));
}

// Drags are armed for both presses, yet a release with no motion, or with motion of exactly the
// threshold on each axis, must leave the window where it is. The page must then receive the full
// mouseup and click.
TEST(GtkMouseMonitor, AClickInTheStripThatDoesNotMovePastTheThresholdReachesThePageWhole) {
  MenuFixture f;
  // Counts the presses inside the strip; the final check expects both loop presses to have armed a
  // drag.
  std::size_t armed = 0;
  f.harness.backend().add_left_mouse_down_monitor([&](const shell::MouseDown& press) {
    if (press.y <= 36) {
      ++armed;
      f.harness.backend().begin_window_drag(press);
    }
  });
  ASSERT_TRUE(f.open_with_menu());
  GtkWindow* window = f.opened.gtk_window;
  gtk_window_move(window, 100, 100);
  auto origin = [&] {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    return std::pair{x, y};
  };
  ASSERT_TRUE(spin_until([&] { return origin() == std::pair{100, 100}; }));
  auto [offset_x, offset_y] = Harness::webview_offset(f.opened);
  gint threshold = 0;
  // The threshold is read from GtkSettings rather than assumed.
  g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);

  // Still, and moved by exactly the threshold (a move needs more).
  for (int moved : {0, threshold}) {
    SCOPED_TRACE(moved);
    // Each press somewhere else: a --sync move to where the pointer is
    // already would wait for ever.
    const int x = moved == 0 ? 300 : 500;
    ASSERT_TRUE(f.harness.xdotool({"mousemove", "--window", std::to_string(Harness::xid(window)),
                                   "--sync", std::to_string(offset_x + x),
                                   std::to_string(offset_y + 10), "mousedown", "1"}));
    ASSERT_TRUE(f.harness.wait_for_report("mousedown"));
    if (moved > 0) {
      ASSERT_TRUE(f.harness.xdotool(
          {"mousemove_relative", "--sync", std::to_string(moved), std::to_string(moved)}));
    }
    ASSERT_TRUE(f.harness.xdotool({"mouseup", "1"}));
    // The page must get the release as a left-button mouseup; this shows the armed drag did not
    // swallow it.
    auto up = f.harness.wait_for_report("mouseup");
    ASSERT_TRUE(up);
    EXPECT_EQ(*up, R"({"button":0})");
    auto click = f.harness.wait_for_report("click");
    ASSERT_TRUE(click);
    // The click point includes the motion: with a threshold of 8, the second press at x 500, y 10
    // must be reported as click 508,18.
    EXPECT_EQ(*click,
              "{\"x\":" + std::to_string(x + moved) + ",\"y\":" + std::to_string(10 + moved) + "}");
    // A press that never got past the threshold must not have moved the window.
    EXPECT_EQ(origin(), (std::pair{100, 100}));
  }
  EXPECT_EQ(armed, 2u);
}

// A window of the test that offers one URI by drag and drop.
const char* g_offered_uri = "";
// Set when a drag from that window has begun. A loaded machine may handle
// the press and the first moves only after the pointer has reached the
// target; a drag begun then sees no further motion and never enters it, so
// the moves towards the target wait for this.
bool g_drag_began = false;

// Opens a 200x200 toplevel at 0,0 that offers the given URI as text/uri-list when dragged with
// button 1, using the copy action. The callbacks are captureless lambdas turned into function
// pointers with unary +, so they cannot hold the URI. It is read instead from g_offered_uri, and
// each call replaces the URI seen by any source that is still open. The caller destroys the
// returned window.
GtkWidget* uri_drag_source(const char* uri) {
  g_offered_uri = uri;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  // GtkTargetEntry's target field is a non-const gchar*, hence the cast; the info value is 0.
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  auto* provide = +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    // gtk_selection_data_set_uris takes a null-terminated array, here holding the one URI.
    const gchar* uris[] = {g_offered_uri, nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  };
  g_signal_connect(area, "drag-data-get", G_CALLBACK(provide), nullptr);
  g_signal_connect(area, "drag-begin",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { g_drag_began = true; }),
                   nullptr);
  gtk_widget_show_all(window);
  return window;
}

// A file URI dragged onto the web view must produce DragEnter, DragOver and DragDrop backend
// events with decoded paths, with no DragLeave. The page must not navigate to the file. The target
// sits at x 400, clear of the 200x200 source at the origin. Navigated events are filtered out
// because loading the page itself raises them.
TEST(GtkFileDrag, FilesDraggedOntoTheWebViewAreReportedNotGivenToThePage) {
  Harness harness;
  std::vector<shell::WebViewEvent> events;
  harness.backend().set_webview_event_handler([&](const shell::WebViewEvent& event) {
    if (!std::holds_alternative<shell::event::Navigated>(event.kind)) events.push_back(event);
  });
  harness.serve("/", "<!doctype html><body style=\"margin:0\">drop here");
  config::WindowDefinition definition;
  definition.label = "drop";
  definition.width = 400;
  definition.height = 300;
  definition.x = 400;
  definition.y = 0;
  OpenedWindow target = harness.open(definition, "/");
  ASSERT_TRUE(target);
  ASSERT_TRUE(harness.wait_for_load(target));
  GtkWidget* source = uri_drag_source("file:///tmp/orvel%20drop.txt");
  // xdotool needs the source's X window id, so the case waits until the window is mapped and has
  // one.
  ASSERT_TRUE(spin_until(
      [&] { return gtk_widget_get_mapped(source) && Harness::xid(GTK_WINDOW(source)); }));
  std::string source_id = std::to_string(Harness::xid(GTK_WINDOW(source)));
  std::string target_id = std::to_string(Harness::xid(target.gtk_window));
  // Polls until any recorded event matches the predicate.
  auto saw = [&](auto predicate) {
    return spin_until([&] { return std::any_of(events.begin(), events.end(), predicate); });
  };

  g_drag_began = false;
  // The press and two (20,20) moves start the drag inside the source. The move into the target
  // waits for drag-begin, for the reason given above g_drag_began.
  ASSERT_TRUE(harness.xdotool(
      {"mousemove", "--window", source_id, "--sync", "100", "100", "mousedown", "1"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  ASSERT_TRUE(spin_until([] { return g_drag_began; }));
  ASSERT_TRUE(harness.xdotool({"mousemove", "--window", target_id, "--sync", "100", "100"}));
  ASSERT_TRUE(saw([](const shell::WebViewEvent& e) {
    return std::holds_alternative<shell::event::DragEnter>(e.kind);
  }));
  ASSERT_TRUE(harness.xdotool({"mousemove", "--window", target_id, "--sync", "120", "110"}));
  ASSERT_TRUE(saw([](const shell::WebViewEvent& e) {
    auto* over = std::get_if<shell::event::DragOver>(&e.kind);
    // The position is expected in the same window-relative coordinates that xdotool was given.
    return over && over->position == shell::PhysicalPosition{120, 110};
  }));
  ASSERT_TRUE(harness.xdotool({"mouseup", "1"}));
  ASSERT_TRUE(saw([](const shell::WebViewEvent& e) {
    return std::holds_alternative<shell::event::DragDrop>(e.kind);
  }));
  // Allows any late events to arrive before checking which event came first and last, and that no
  // DragLeave was sent.
  spin_for(200ms);

  const auto& enter = std::get<shell::event::DragEnter>(events.front().kind);
  // "%20" in the offered URI must come back decoded as a space in the reported path.
  EXPECT_EQ(enter.paths, std::vector<std::string>{"/tmp/orvel drop.txt"});
  EXPECT_EQ(events.front().webview, target.webview);
  const auto& drop = std::get<shell::event::DragDrop>(events.back().kind);
  EXPECT_EQ(drop.paths, std::vector<std::string>{"/tmp/orvel drop.txt"});
  EXPECT_EQ(drop.position, (shell::PhysicalPosition{120, 110}));
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const shell::WebViewEvent& e) {
                            return std::holds_alternative<shell::event::DragLeave>(e.kind);
                          }),
            0);
  // The page kept its document: the drop did not navigate to the file.
  EXPECT_EQ(webkit_web_view_get_uri(target.view), harness.base_url());

  // A drag that passes over the web view and leaves again.
  events.clear();
  g_drag_began = false;
  ASSERT_TRUE(harness.xdotool(
      {"mousemove", "--window", source_id, "--sync", "100", "100", "mousedown", "1"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  ASSERT_TRUE(spin_until([] { return g_drag_began; }));
  ASSERT_TRUE(harness.xdotool({"mousemove", "--window", target_id, "--sync", "100", "100"}));
  ASSERT_TRUE(saw([](const shell::WebViewEvent& e) {
    return std::holds_alternative<shell::event::DragEnter>(e.kind);
  }));
  ASSERT_TRUE(harness.xdotool({"mousemove", "--window", source_id, "--sync", "50", "50"}));
  EXPECT_TRUE(saw([](const shell::WebViewEvent& e) {
    return std::holds_alternative<shell::event::DragLeave>(e.kind);
  }));
  ASSERT_TRUE(harness.xdotool({"mouseup", "1"}));
  // A fixed wait, since the check is that no drop event arrives.
  spin_for(200ms);
  EXPECT_FALSE(std::any_of(events.begin(), events.end(), [](const shell::WebViewEvent& e) {
    return std::holds_alternative<shell::event::DragDrop>(e.kind);
  }));
  gtk_widget_destroy(source);
}

// A web link, unlike a file URI, must be left to the page's own drag and drop, and the backend
// must send no drag events for it. The page accepts the drag by cancelling dragover, reports
// 'over' once, and reports the dropped uri-list with its whitespace trimmed.
TEST(GtkFileDrag, LinkDragsStayThePagesOwn) {
  Harness harness;
  std::vector<shell::WebViewEvent> events;
  harness.backend().set_webview_event_handler([&](const shell::WebViewEvent& event) {
    if (!std::holds_alternative<shell::event::Navigated>(event.kind)) events.push_back(event);
  });
  harness.serve("/", R"(<!doctype html><script src="/harness.js"></script>
<body style="margin:0; height: 100vh">
<script>
  let over = false;
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (!over) report('over', true);
    over = true;
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    report('drop', e.dataTransfer.getData('text/uri-list').trim());
  });
</script>)");
  config::WindowDefinition definition;
  definition.label = "drop";
  definition.width = 400;
  definition.height = 300;
  definition.x = 400;
  definition.y = 0;
  OpenedWindow target = harness.open(definition, "/");
  ASSERT_TRUE(target);
  ASSERT_TRUE(harness.wait_for_load(target));
  GtkWidget* source = uri_drag_source("https://example.com/a");
  ASSERT_TRUE(spin_until(
      [&] { return gtk_widget_get_mapped(source) && Harness::xid(GTK_WINDOW(source)); }));
  std::string source_id = std::to_string(Harness::xid(GTK_WINDOW(source)));
  std::string target_id = std::to_string(Harness::xid(target.gtk_window));

  ASSERT_TRUE(harness.xdotool(
      {"mousemove", "--window", source_id, "--sync", "100", "100", "mousedown", "1"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  ASSERT_TRUE(harness.xdotool({"mousemove_relative", "--sync", "20", "20"}));
  // The page takes the drag over once we have seen it carries no files:
  // keep moving until its dragover handler runs.
  bool page_has_it = false;
  // The page gets the drag only after the backend has seen that it carries no files, so the
  // pointer keeps moving 3px at a time inside the target. That is up to 40 steps, from x 100 to
  // 217, each waiting up to 200ms for the page's 'over' report.
  for (int step = 0; step < 40 && !page_has_it; ++step) {
    ASSERT_TRUE(harness.xdotool(
        {"mousemove", "--window", target_id, "--sync", std::to_string(100 + 3 * step), "100"}));
    page_has_it = spin_until([&] { return harness.has_report("over"); }, 200ms);
  }
  ASSERT_TRUE(page_has_it);
  ASSERT_TRUE(harness.xdotool({"mouseup", "1"}));
  auto dropped = harness.wait_for_report("drop");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(*dropped, R"("https://example.com/a")");
  // Only navigation events were filtered, so any backend drag event at all would fail this.
  EXPECT_TRUE(events.empty());
  gtk_widget_destroy(source);
}

}  // namespace
}  // namespace orvel::e2e

namespace orvel::e2e {
namespace {

// At a scale factor of 2, sizes are reported in device pixels and press
// positions in logical ones. GDK reads GDK_SCALE when GTK starts, so this
// case needs a process of its own (ctest gives it one).
TEST(GtkScale, SizesAreDevicePixelsAndPressesLogicalPoints) {
  // GDK reads GDK_SCALE when GTK starts, so the case is skipped if a display is already open. The
  // variable is set, overwriting any earlier value, before the Harness is built.
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK already started in this process";
  setenv("GDK_SCALE", "2", 1);
  Harness harness;
  std::vector<shell::MouseDown> presses;
  harness.backend().add_left_mouse_down_monitor(
      [&](const shell::MouseDown& press) { presses.push_back(press); });
  harness.serve("/", kInputPage);
  config::WindowDefinition definition;
  // A 500x400 window at scale 2 must report 1000x800 device pixels, both for the window's inner
  // size and for the web view.
  definition.width = 500;
  definition.height = 400;
  OpenedWindow opened = harness.open(definition, "/");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(harness.wait_for_load(opened));

  auto state = harness.backend().window_state(opened.window);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->scale_factor, 2);
  EXPECT_EQ(state->inner_size, (shell::PhysicalSize{1000, 800}));
  EXPECT_EQ(harness.backend().webview_size(opened.webview).value(),
            (shell::PhysicalSize{1000, 800}));

  // xdotool speaks device pixels.
  ASSERT_TRUE(harness.click(opened.gtk_window, 2 * 200, 2 * 150, 1));
  auto page = harness.wait_for_report("mousedown");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, R"({"x":200,"y":150,"button":0})");
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_DOUBLE_EQ(presses[0].x, 200);
  EXPECT_DOUBLE_EQ(presses[0].y, 150);
}

}  // namespace
}  // namespace orvel::e2e
