// What the window and web-view families share: work that runs on the main
// thread and is answered from the task pool, label selection, and the
// shell's failure texts.
#pragma once

#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <string>

#include "access/plugin.hpp"
#include "shell/app.hpp"
#include "support/result.hpp"

namespace orvel::operations {

using UiWork = std::function<access::Response(shell::App&, const access::PageRequest&)>;

// Main thread, inside dispatch: queues `work` to the main loop; its
// response is then handed to the responder from the task pool. An exception
// escaping `work` becomes "runtime error: {}". Work queued while the App
// goes away is dropped unanswered.
void run_on_ui_thread(access::Invocation& invocation, UiWork work);

// Main thread. The caller's window when `label` is absent or empty, else
// the window with that label; "window not found" when there is none.
support::Result<shell::WindowInfo> select_window(const shell::App& app,
                                                 const access::PageRequest& request,
                                                 const std::optional<std::string>& label);
// Likewise for web views; "webview not found".
support::Result<shell::WebViewInfo> select_webview(const shell::App& app,
                                                   const access::PageRequest& request,
                                                   const std::optional<std::string>& label);

// "runtime error: {}".
access::Response runtime_error(const support::Error& error);

// A number for a result; "JSON error: {}" when JSON cannot carry it.
support::Result<boost::json::value> json_number(double value);

}  // namespace orvel::operations
