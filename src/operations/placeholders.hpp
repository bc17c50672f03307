// The built-in plugin names, and stand-in plugins for them: a placeholder
// answers NotHandled to every operation. The program uses one for a family
// whose operations do not exist yet; authorization tests use them to reach
// every granted family without its real operations.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "access/plugin.hpp"

namespace orvel::operations {

// The plugin names this system registers, in registration order. There is
// no "tray" plugin.
inline constexpr std::array<std::string_view, 9> kBuiltinPluginNames = {
    "__TARVIK_CHANNEL__", "path", "event", "window", "webview", "app", "resources", "menu", "image",
};

// Adds a placeholder for every built-in name that has no plugin yet, in the
// order above. Register the real plugins first; start-up only.
void register_placeholder_plugins(access::PluginRegistry& registry);

// One placeholder plugin of the given name.
std::unique_ptr<access::Plugin> make_placeholder_plugin(std::string_view name);

}  // namespace orvel::operations
