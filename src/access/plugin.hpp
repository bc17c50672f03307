// Plugins: named operation dispatchers that page commands reach after
// authorization.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/page_request.hpp"

namespace orvel::shell {
class App;
}

namespace orvel::config {
struct GrantEntry;  // config/capability.hpp
}

namespace orvel::access {

using GrantEntry = config::GrantEntry;

// What an operation receives besides the request.
struct Invocation {
  shell::App& app;
  PageRequest request;
  Responder responder;
  std::vector<const GrantEntry*> grants;  // the entries that allowed the call
};

enum class Dispatch { Handled, NotHandled };

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs on the thread that delivered the request (the main thread), under
  // the plugin-registry lock. Synchronous operations answer inside the call;
  // asynchronous ones start here and answer later from the task pool.
  virtual Dispatch dispatch(Invocation& invocation) = 0;
  // Script injected into every page, wrapped as "(function () { ... })();",
  // in registration order. None by default.
  virtual std::optional<std::string> initialization_script() const { return std::nullopt; }
};

// A registered plugin's name and its own page script, if it has one.
struct PluginScript {
  std::string plugin;
  std::optional<std::string> script;
};

class PluginRegistry {
 public:
  void add(std::unique_ptr<Plugin> plugin);  // start-up only
  // Finds the first plugin with this name and dispatches under the lock.
  // nullopt when no plugin has the name.
  std::optional<Dispatch> dispatch(std::string_view plugin_name, Invocation& invocation);
  std::vector<std::string> initialization_scripts() const;
  // Every plugin in registration order, with its own script.
  std::vector<PluginScript> plugin_scripts() const;
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace orvel::access
