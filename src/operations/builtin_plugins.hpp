// Registers the plugins that serve page commands, in the fixed order of the
// built-in plugin names (the order also decides the order of their page
// scripts).
#pragma once

#include "access/plugin.hpp"
#include "config/context.hpp"

namespace orvel::operations {

// Every family but the menu family is real; "menu" answers "not found"
// until its operations exist. There is no "tray" plugin. Start-up only.
void register_builtin_plugins(access::PluginRegistry& registry,
                              const config::GeneratedContext& context);

}  // namespace orvel::operations
