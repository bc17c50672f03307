// Menu command dispatch: a chosen custom menu item reaches the page in the
// "main" web view as a synthetic keydown event.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace orvel::main {

struct MenuKey {
  std::string_view key;  // the event's key value, one character
  bool command = false;  // the event's metaKey flag
};

// The key that a custom item's id stands for. Ids compare byte for byte.
std::optional<MenuKey> menu_key(std::string_view id);

// The one-line script that dispatches the keydown event on the page's window.
std::string dispatch_script(const MenuKey& key);

// The application-wide menu listener. Main thread, called by the shell with
// its listener lock held (so it registers no listeners). Anything it cannot
// do (unknown id, no "main" web view, a window shared with other web views,
// a failed evaluation) ends it silently.
void handle_menu_event(shell::App& app, const std::string& id);

}  // namespace orvel::main
