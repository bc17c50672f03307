// The program's setup hook: drag monitor, menu bar, menu handler.
#pragma once

#include <functional>

#include "main/menu_bar.hpp"
#include "shell/app.hpp"
#include "support/result.hpp"

namespace orvel::main {

using SetupHook = std::function<support::Result<void>(shell::App&)>;

// Runs once, on the main thread, after the configured windows exist:
//   1. registers the drag monitor;
//   2. builds the whole menu bar (About metadata included);
//   3. installs it as the application's menu, dropping the one it replaces;
//   4. registers the menu handler.
// Returns the first error met; a menu that failed to build or install is
// never partly installed (the drag monitor stays registered).
support::Result<void> setup_app(shell::App& app, const CustomItemTable& items = custom_items());

// The hook as the builder takes it, over a given custom item table.
SetupHook make_setup_hook(CustomItemTable items = custom_items());

}  // namespace orvel::main
