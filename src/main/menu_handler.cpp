#include "main/menu_handler.hpp"

#include <array>

namespace orvel::main {

namespace {

struct MenuKeyEntry {
  std::string_view id;
  MenuKey key;
};

// "new_task" is the one entry without the Command flag: the page gets a
// plain "n" although the item's own shortcut is Command-N.
constexpr std::array<MenuKeyEntry, 13> kMenuKeys{{
    {"settings", {",", true}},
    {"new_task", {"n", false}},
    {"quick_find", {"k", true}},
    {"filter", {"f", true}},
    {"assistant", {"j", true}},
    {"go_inbox", {"1", true}},
    {"go_today", {"2", true}},
    {"go_upcoming", {"3", true}},
    {"go_anytime", {"4", true}},
    {"go_someday", {"5", true}},
    {"go_doing", {"6", true}},
    {"go_logbook", {"7", true}},
    {"go_trash", {"8", true}},
}};

constexpr std::string_view kMainWebView = "main";

}  // namespace

std::optional<MenuKey> menu_key(std::string_view id) {
  for (const auto& entry : kMenuKeys)
    if (entry.id == id) return entry.key;
  return std::nullopt;
}

std::string dispatch_script(const MenuKey& key) {
  // The keys need no escaping: none is a quote or a backslash.
  std::string script = "window.dispatchEvent(new KeyboardEvent('keydown',{key:'";
  script.append(key.key);
  script += "',metaKey:";
  script += key.command ? "true" : "false";
  script += ",bubbles:true}))";
  return script;
}

void handle_menu_event(shell::App& app, const std::string& id) {
  const auto key = menu_key(id);
  if (!key) return;
  const auto webview = app.webview_by_label(kMainWebView);
  if (!webview) return;
  // Only a window whose every web view carries the window's own label.
  for (const auto& other : app.webviews_of_window(webview->window))
    if (other.label != webview->window_label) return;
  (void)app.evaluate_script(webview->id, dispatch_script(*key));
}

}  // namespace orvel::main
