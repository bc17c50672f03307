// Registers the plugins that serve page commands, in the fixed order of the
// built-in plugin names (the order also decides the order of their page
// scripts).
#pragma once

#include "access/plugin.hpp"

namespace orvel::operations {

// The event and channel plugins are real; the other families answer "not
// found" until their operations exist. Start-up only.
void register_builtin_plugins(access::PluginRegistry& registry);

}  // namespace orvel::operations
