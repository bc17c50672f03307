// Plugin "webview": the page lists the web views and reads their geometry.
#pragma once

#include <string_view>

#include "access/plugin.hpp"

namespace orvel::operations {

class WebviewPlugin final : public access::Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  // Main thread, no lock held: queues the operation to
  // the main loop; it answers from the task pool. "internal_toggle_devtools"
  // is not served here (the page gets "not found").
  access::Dispatch dispatch(access::Invocation& invocation) override;
};

}  // namespace orvel::operations
