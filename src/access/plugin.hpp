// Plugins: named operation dispatchers that page commands reach after
// authorization.
#pragma once

#include <functional>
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
  // Runs on the thread that delivered the request (the main thread), with no
  // lock held. Synchronous operations answer inside the call; asynchronous
  // ones start here (run_on_pool) and answer later from the task pool.
  virtual Dispatch dispatch(Invocation& invocation) = 0;
  // Script injected into every page, wrapped as "(function () { ... })();",
  // in registration order. None by default.
  virtual std::optional<std::string> initialization_script() const { return std::nullopt; }
};

// Runs `operation` on the invocation's task pool and answers the responder
// with what it returns. An operation that throws is answered with an error
// (and reported on standard error); when the pool no longer runs tasks the
// call is answered with an error at once.
using PoolOperation = std::function<Response()>;
void run_on_pool(Invocation& invocation, PoolOperation operation);

// A registered plugin's name and its own page script, if it has one.
struct PluginScript {
  std::string plugin;
  std::optional<std::string> script;
};

// The plugins, in registration order. Any thread; the lock guards only the
// list: dispatch finds the plugin under it and calls it after releasing it.
class PluginRegistry {
 public:
  void add(std::unique_ptr<Plugin> plugin);
  // Dispatches to the first plugin with this name; nullopt when no plugin
  // has the name.
  std::optional<Dispatch> dispatch(std::string_view plugin_name, Invocation& invocation);
  std::vector<std::string> initialization_scripts() const;
  // Every plugin in registration order, with its own script.
  std::vector<PluginScript> plugin_scripts() const;
  std::vector<std::string> names() const;

 private:
  std::vector<std::shared_ptr<Plugin>> snapshot() const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Plugin>> plugins_;  // guarded by mutex_
};

}  // namespace orvel::access
