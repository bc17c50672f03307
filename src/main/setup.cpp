/*
 * Installs the program's menu bar and menu handler through a SetupHook that owns its own copy of
 * the custom item table.
 */
#include "main/setup.hpp"

#include <utility>

#include "main/drag_monitor.hpp"
#include "main/menu_handler.hpp"

namespace orvel::main {

support::Result<void> setup_app(shell::App& app, const CustomItemTable& items) {
  register_drag_monitor(app);

  auto bar = build_menu_bar(app.backend().application_name(), items);
  if (!bar) return std::move(bar).error();

  auto previous = app.set_menu(std::move(*bar));
  if (!previous) return std::move(previous).error();
  previous->reset();  // the menu it replaced (the default one) is released at once

  // Reached only once the menu is installed, so no listener is registered for a menu that failed.
  app.add_menu_listener(handle_menu_event);
  return support::success();
}

SetupHook make_setup_hook(CustomItemTable items) {
  return [items = std::move(items)](shell::App& app) { return setup_app(app, items); };
}

}  // namespace orvel::main
