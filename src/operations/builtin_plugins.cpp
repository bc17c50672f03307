#include "operations/builtin_plugins.hpp"

#include <memory>
#include <string_view>

#include "operations/channel_plugin.hpp"
#include "operations/event_plugin.hpp"
#include "operations/menu_plugin.hpp"
#include "operations/placeholders.hpp"

namespace orvel::operations {

void register_builtin_plugins(access::PluginRegistry& registry) {
  for (std::string_view name : kBuiltinPluginNames) {
    if (name == "__TARVIK_CHANNEL__") {
      registry.add(std::make_unique<ChannelPlugin>());
    } else if (name == "event") {
      registry.add(std::make_unique<EventPlugin>());
    } else if (name == "menu") {
      registry.add(std::make_unique<MenuPlugin>());
    } else {
      registry.add(make_placeholder_plugin(name));
    }
  }
}

}  // namespace orvel::operations
