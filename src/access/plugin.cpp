/*
 * Keeps registered plugins in a list behind one mutex and sends page commands to them by plugin
 * name. Readers copy the shared pointers under the lock and then call the plugins after releasing
 * it, so no plugin code runs while the lock is held. run_on_pool moves an operation onto the App's
 * task pool and turns its return value, or its exception, into the responder's single answer.
 */
#include "access/plugin.hpp"

#include <exception>
#include <utility>

#include "shell/app.hpp"
#include "shell/guard.hpp"

namespace orvel::access {

void run_on_pool(Invocation& invocation, PoolOperation operation) {
  // Copied so that both the pool task and the refusal path below hold the responder; whichever
  // answers first is the answer kept.
  Responder responder = invocation.responder;
  // Pool thread: the App stops its pool before anything the operation uses
  // goes.
  const bool queued = invocation.app.tasks().spawn([responder, operation = std::move(operation)] {
    try {
      responder.respond(operation());
    } catch (...) {
      shell::report_exception("an operation failed", std::current_exception());
      responder.respond(error_message("the operation failed"));
    }
  });
  // spawn returns false when the pool takes no more tasks; the operation then never runs, so the
  // caller must be answered here.
  if (!queued) responder.respond(error_message("the application is shutting down"));
}

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
  // Shared ownership lets snapshot() hand plugins out while the list itself stays guarded.
  std::shared_ptr<Plugin> shared(std::move(plugin));
  std::lock_guard lock(mutex_);
  plugins_.push_back(std::move(shared));
}

std::vector<std::shared_ptr<Plugin>> PluginRegistry::snapshot() const {
  std::lock_guard lock(mutex_);
  return plugins_;
}

std::optional<Dispatch> PluginRegistry::dispatch(std::string_view plugin_name,
                                                 Invocation& invocation) {
  std::shared_ptr<Plugin> found;
  {
    std::lock_guard lock(mutex_);
    for (const auto& plugin : plugins_) {
      // The first match wins, so a later plugin registered under the same name is never reached.
      if (plugin->name() == plugin_name) {
        found = plugin;
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  return found->dispatch(invocation);
}

std::vector<std::string> PluginRegistry::initialization_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& plugin : snapshot()) {
    if (auto script = plugin->initialization_script()) scripts.push_back(std::move(*script));
  }
  return scripts;
}

std::vector<PluginScript> PluginRegistry::plugin_scripts() const {
  std::vector<PluginScript> out;
  for (const auto& plugin : snapshot()) {
    out.push_back({std::string(plugin->name()), plugin->initialization_script()});
  }
  return out;
}

std::vector<std::string> PluginRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& plugin : snapshot()) out.emplace_back(plugin->name());
  return out;
}

}  // namespace orvel::access
