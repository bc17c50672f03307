/*
 * Builds one plugin per entry of kBuiltinPluginNames and adds each to the registry in that order.
 * make_plugin maps each name to its class and passes in the configuration that plugin needs. A
 * name it does not know gets a placeholder plugin.
 */
#include "operations/builtin_plugins.hpp"

#include <memory>
#include <string_view>

#include "operations/app_plugin.hpp"
#include "operations/channel_plugin.hpp"
#include "operations/event_plugin.hpp"
#include "operations/menu_plugin.hpp"
#include "operations/image_plugin.hpp"
#include "operations/path_plugin.hpp"
#include "operations/placeholders.hpp"
#include "operations/resources_plugin.hpp"
#include "operations/webview_plugin.hpp"
#include "operations/window_plugin.hpp"

namespace orvel::operations {
namespace {

std::unique_ptr<access::Plugin> make_plugin(std::string_view name,
                                            const config::GeneratedContext& context) {
  if (name == "__TARVIK_CHANNEL__") return std::make_unique<ChannelPlugin>();
  // Only the path and app plugins read the context: the bundle identifier here and the identity
  // below, both taken once, at registration.
  if (name == "path") return std::make_unique<PathPlugin>(context.config.identifier);
  if (name == "event") return std::make_unique<EventPlugin>();
  if (name == "window") return std::make_unique<WindowPlugin>();
  if (name == "webview") return std::make_unique<WebviewPlugin>();
  if (name == "app") return std::make_unique<AppPlugin>(app_identity(context));
  if (name == "resources") return std::make_unique<ResourcesPlugin>();
  if (name == "image") return std::make_unique<ImagePlugin>();
  if (name == "menu") return std::make_unique<MenuPlugin>();
  // A name outside this list still yields a plugin, so the registry gets one entry for each listed
  // name.
  return make_placeholder_plugin(name);
}

}  // namespace

void register_builtin_plugins(access::PluginRegistry& registry,
                              const config::GeneratedContext& context) {
  for (std::string_view name : kBuiltinPluginNames) registry.add(make_plugin(name, context));
}

}  // namespace orvel::operations
