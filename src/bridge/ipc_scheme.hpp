// The custom scheme "ipc": the page's primary transport. A POST whose path is
// the percent-encoded command name, with the callback ids and the invoke key
// in headers, is parsed into a page request and handed to the request sink;
// the answer comes back as an HTTP-like response.
#pragma once

#include <optional>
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

// The first header of that name (ASCII case-insensitive), if any.
const shell::HttpHeader* find_header(const std::vector<shell::HttpHeader>& headers,
                                     std::string_view name);

// Parses a request into a page request. Fills command, ids, url, body,
// headers and invoke key; the caller adds the web view. The error is the
// exact text the page receives.
support::Result<access::PageRequest> parse_ipc_request(const shell::SchemeRequest& request);

// The response for an answer of the request sink (status 200 in every case).
shell::SchemeResponse ipc_response(access::Response response);

// Handles one request to the scheme for the web view `webview`. Runs on the
// main thread; the sink is called there, its responder may run anywhere.
void handle_ipc_request(shell::App& app, const RequestSink& sink, shell::WebViewId webview,
                        shell::SchemeRequest request, shell::SchemeResponder responder);

// The handler to register for "ipc". `app` must outlive it.
shell::SchemeHandler make_ipc_scheme_handler(shell::App& app, RequestSink sink);

}  // namespace orvel::bridge
