// Plugin "event": listen, unlisten, emit and emit_to from the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "access/plugin.hpp"
#include "bridge/events.hpp"

namespace orvel::operations {

class EventPlugin final : public access::Plugin {
 public:
  explicit EventPlugin(bridge::ListenerRegistry& registry = bridge::ListenerRegistry::global())
      : registry_(registry) {}

  std::string_view name() const override { return "event"; }
  // Main thread, with no lock held: starts the operation on the task pool,
  // which answers.
  access::Dispatch dispatch(access::Invocation& invocation) override;
  // The event internals script with its listener-removal function filled in.
  std::optional<std::string> initialization_script() const override;

 private:
  bridge::ListenerRegistry& registry_;
};

}  // namespace orvel::operations
