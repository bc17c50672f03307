// Connects the page bridge to a run: the plugin registry, the authority that
// checks every page request, both transports, the page scripts and the
// reserved window and web-view events.
#pragma once

#include "main/builder.hpp"

namespace orvel::main {

// Sets the builder's integration hooks. The bridge's state lives as long as
// the builder's hooks do.
void connect_page_bridge(Builder& builder);

}  // namespace orvel::main
