// The post-message transport: the page's fallback when the custom scheme
// fails. The page posts one JSON text through window.ipc.postMessage; the
// answer is delivered by evaluating a runCallback call in the page.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/page_request.hpp"
#include "bridge/request_sink.hpp"
#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::shell {
class App;
}

namespace orvel::bridge {

// A posted message, strictly parsed.
struct PostedCall {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  boost::json::value payload;
  std::vector<shell::HttpHeader> headers;  // options.headers, in the order given
  std::optional<bool> custom_protocol_ipc_blocked;
  std::string invoke_key;
};

// Parses the text as one JSON object with the members cmd, callback, error,
// payload, options (optional) and __TARVIK_INVOKE_KEY__. Unknown members are
// ignored; a member given twice fails with "duplicate field `x`", a missing
// one with "missing field `x`", each followed by the position.
support::Result<PostedCall> parse_posted_message(std::string_view text);

// The script that delivers a response to the page:
// "window.__TARVIK_INTERNALS__.runCallback(<id>, <argument>)".
std::string run_callback_script(std::uint32_t success_id, std::uint32_t error_id,
                                access::Response response);

// Handles one posted message (main thread). Non-text messages are ignored; a
// message that does not parse gets "console.error(<failure>)" evaluated in
// the posting web view and no answer.
void handle_posted_message(shell::App& app, const RequestSink& sink,
                           const shell::PostedMessage& message);

// The handler to give the backend. `app` must outlive it.
shell::MessageHandler make_post_message_handler(shell::App& app, RequestSink sink);

}  // namespace orvel::bridge
