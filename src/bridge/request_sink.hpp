// Where both transports hand a well-formed page request: the authority that
// checks and dispatches it. Called on the main thread, once per request; the
// responder may be called later from any thread, or never.
#pragma once

#include <functional>

#include "access/page_request.hpp"

namespace orvel::shell {
class App;
}

namespace orvel::bridge {

using RequestSink = std::function<void(shell::App&, access::PageRequest, access::Responder)>;

}  // namespace orvel::bridge
