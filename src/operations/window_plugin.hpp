// Plugin "window": the page reads its windows' state, the monitors and the
// pointer, and toggles maximization.
#pragma once

#include <string_view>

#include "access/plugin.hpp"

namespace orvel::operations {

class WindowPlugin final : public access::Plugin {
 public:
  std::string_view name() const override { return "window"; }
  // Main thread, no lock held: queues the operation to
  // the main loop; it answers from the task pool. "activity_name" and
  // "scene_identifier" are not served here (the page gets "not found").
  access::Dispatch dispatch(access::Invocation& invocation) override;
};

}  // namespace orvel::operations
