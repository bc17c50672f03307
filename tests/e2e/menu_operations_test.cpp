// The menu family through the whole program: start-up as it runs, the page
// calling the menu operations over the real bridge, and the menus they build
// rendered by the GTK backend.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "program.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::e2e {
namespace {

// Copies the direct children of a GTK container into a vector so callers can loop over them with
// range-for. The GList that gtk_container_get_children hands back belongs to the caller and is
// freed here; the widgets it points at stay owned by their container.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l != nullptr; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// Returns the first direct child that is a menu item labelled exactly label, or nullptr. Children
// that are not menu items are skipped, and an item with no label never matches. The search goes
// one level deep only, so an item inside a submenu must be looked up in the submenu widget, as the
// click test does with Tools.
GtkWidget* item_labelled(GtkWidget* container, const std::string& label) {
  for (GtkWidget* child : children(container)) {
    if (!GTK_IS_MENU_ITEM(child)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(child));
    if (text != nullptr && label == text) return child;
  }
  return nullptr;
}

// Looks for the menu bar among the direct children of the window's single child, which is expected
// to be a box. Answers nullptr when the window has no child yet, when that child is not a
// container, or when no menu bar is among its children, which is why callers poll it.
GtkWidget* menu_bar_of(GtkWindow* window) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  if (box == nullptr || !GTK_IS_CONTAINER(box)) return nullptr;
  for (GtkWidget* child : children(box))
    if (GTK_IS_MENU_BAR(child)) return child;
  return nullptr;
}

// Gives the centre of widget in root-window coordinates, the space xdotool moves the pointer in.
// Half the allocation is translated into the toplevel's coordinates, and the toplevel GdkWindow's
// origin is added. For example, an 80 by 20 item gives (40, 10) inside itself; if that lands at
// (120, 15) in a toplevel whose origin is (300, 200), the answer is (420, 215).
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

// Moves the pointer to point and clicks the primary button. --sync makes xdotool wait until the
// pointer has arrived before clicking. Returns true when the harness's xdotool call yields a
// value.
bool click_at_root(Harness& harness, std::pair<int, int> point) {
  return harness
      .xdotool({"mousemove", "--sync", std::to_string(point.first), std::to_string(point.second),
                "click", "1"})
      .has_value();
}

TEST(MenuOperations, AnAppendedItemIsListedUnderAFreshIdWithItsText) {
  Program p;
  ASSERT_TRUE(p.start());
  // handler() gives each object its own do-nothing Channel. The item is appended as an [rid, kind]
  // pair, and the listing comes back as such pairs. Destructuring [[fresh, kind]] reads the single
  // entry, whose rid is compared with the item's own rid and then used to read its text.
  auto got = p.page(R"(
    const handler = () => new window.__TARVIK__.core.Channel(() => {});
    const [item, itemId] = await call('plugin:menu|new',
        {kind: 'MenuItem', options: {text: 'Buy milk'}, handler: handler()});
    const [menu] = await call('plugin:menu|new', {kind: 'Menu', handler: handler()});
    await call('plugin:menu|append', {rid: menu, kind: 'Menu', items: [[item, 'MenuItem']]});
    const listed = await call('plugin:menu|items', {rid: menu, kind: 'Menu'});
    const [[fresh, kind]] = listed;
    const text = await call('plugin:menu|text', {rid: fresh, kind});
    // [children, fresh id, kind, text, a generated menu id]
    return [listed.length, fresh !== item, kind, text,
            typeof itemId === 'string' && itemId.length > 0];)");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, R"({"ok":[1,true,"MenuItem","Buy milk",true]})");
}

TEST(MenuOperations, RefusalsReachThePage) {
  Program p;
  ASSERT_TRUE(p.start());
  // The rids are kept on window so that the later page calls, each run as a separate script, can
  // reach them. The item's rid is returned so that the expected error text can name it.
  auto setup = p.page(R"(
    const handler = () => new window.__TARVIK__.core.Channel(() => {});
    [window.item] = await call('plugin:menu|new',
        {kind: 'MenuItem', options: {text: 'Plain'}, handler: handler()});
    [window.menu] = await call('plugin:menu|new', {kind: 'Menu', handler: handler()});
    return window.item;)");
  ASSERT_TRUE(setup.has_value());
  // Strips the {"ok": prefix (6 characters) and the closing brace: {"ok":12} has size 9, so
  // substr(6, 2) gives "12".
  const std::string item = setup->substr(6, setup->size() - 7);  // {"ok":N}
  struct Case {
    const char* name;
    const char* call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"popup of an item", "call('plugin:menu|popup', {rid: window.item, kind: 'MenuItem'})",
       R"({"err":"unexpected menu item kind"})"},
      {"set_checked on a plain item",
       "call('plugin:menu|set_checked', {rid: window.item, checked: true})",
       R"({"err":"The resource id )" + item + R"( is invalid."})"},
      {"payload with only an id",
       "call('plugin:menu|append', {rid: window.menu, kind: 'Menu', items: [{id: 'x'}]})",
       R"({"err":"invalid args `items` for command `append`: data did not match any variant of untagged enum MenuItemPayloadKind"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = p.page(std::string("return await ") + c.call + ";");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(MenuOperations, AClickOnAnItemOfThePagesAppMenuDeliversItsIdOverItsChannel) {
  Program p;
  ASSERT_TRUE(p.start());
  // Only the item's channel reports, under chosen, with the id it receives; the Submenu and the
  // Menu get fresh quiet channels. set_as_app_menu answers the replaced menu's rid and id, and the
  // titles are read from that replaced menu's own items.
  auto installed = p.page(R"(
    const quiet = () => new window.__TARVIK__.core.Channel(() => {});
    const heard = new window.__TARVIK__.core.Channel((id) => report('chosen', id));
    const [item] = await call('plugin:menu|new',
        {kind: 'MenuItem', options: {id: 'page_item', text: 'Page Item'}, handler: heard});
    const [tools] = await call('plugin:menu|new',
        {kind: 'Submenu', options: {text: 'Tools', items: [[item, 'MenuItem']]}, handler: quiet()});
    const [menu] = await call('plugin:menu|new',
        {kind: 'Menu', options: {items: [[tools, 'Submenu']]}, handler: quiet()});
    const [replaced, replacedId] = await call('plugin:menu|set_as_app_menu', {rid: menu});
    const titles = [];
    for (const [rid, kind] of await call('plugin:menu|items', {rid: replaced, kind: 'Menu'}))
      titles.push(await call('plugin:menu|text', {rid, kind}));
    return {replacedId: typeof replacedId, titles};)");
  ASSERT_TRUE(installed.has_value());
  // The answer names the menu it replaced: the host's own menu bar.
  EXPECT_EQ(
      *installed,
      R"({"ok":{"replacedId":"string","titles":["Orvel","File","Edit","View","Go","Window"]}})");

  ASSERT_TRUE(p.harness.focus(p.window));
  GtkWidget* bar = nullptr;
  GtkWidget* tools = nullptr;
  // Polls rather than reading once. It also requires Tools to be mapped, since root_centre and the
  // click below need the item on screen.
  ASSERT_TRUE(spin_until([&] {
    bar = menu_bar_of(p.window);
    tools = bar ? item_labelled(bar, "Tools") : nullptr;
    return tools != nullptr && gtk_widget_get_mapped(tools);
  })) << "the page's menu is not the menu bar";
  // The bar now holds the page's menu in place of the replaced one, whose first title was Orvel.
  EXPECT_EQ(item_labelled(bar, "Orvel"), nullptr);
  GtkWidget* tools_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(tools));
  ASSERT_NE(tools_menu, nullptr);
  GtkWidget* page_item = item_labelled(tools_menu, "Page Item");
  ASSERT_NE(page_item, nullptr);

  // Opens Tools with a real click. It then waits until both the submenu and Page Item are mapped,
  // because an item not yet on screen has no allocation to click at.
  ASSERT_TRUE(click_at_root(p.harness, root_centre(tools)));
  ASSERT_TRUE(spin_until([&] {
    return gtk_widget_get_mapped(tools_menu) && gtk_widget_get_mapped(page_item);
  })) << "the Tools menu did not open";
  ASSERT_TRUE(click_at_root(p.harness, root_centre(page_item)));

  // The item's channel handler reported its id under chosen. The report arrives as JSON text,
  // hence the quotes.
  auto chosen = p.harness.wait_for_report("chosen");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, R"("page_item")");
}

}  // namespace
}  // namespace orvel::e2e
