#include "access/plugin.hpp"

#include <utility>

namespace orvel::access {

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  std::lock_guard lock(mutex_);
  plugins_.push_back(std::move(plugin));
}

std::optional<Dispatch> PluginRegistry::dispatch(std::string_view plugin_name,
                                                 Invocation& invocation) {
  std::lock_guard lock(mutex_);
  for (auto& plugin : plugins_) {
    if (plugin->name() == plugin_name) return plugin->dispatch(invocation);
  }
  return std::nullopt;
}

std::vector<std::string> PluginRegistry::initialization_scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> scripts;
  for (const auto& plugin : plugins_) {
    if (auto script = plugin->initialization_script()) scripts.push_back(std::move(*script));
  }
  return scripts;
}

std::vector<PluginScript> PluginRegistry::plugin_scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<PluginScript> out;
  for (const auto& plugin : plugins_) {
    out.push_back({std::string(plugin->name()), plugin->initialization_script()});
  }
  return out;
}

std::vector<std::string> PluginRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& plugin : plugins_) out.emplace_back(plugin->name());
  return out;
}

}  // namespace orvel::access
