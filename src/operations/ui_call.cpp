/*
 * Holds helpers for operations that work on UI objects. run_on_ui_thread posts the work to the
 * App's loop, turns any exception into a "runtime error:" response, and passes the answer on
 * through run_on_pool. select_window and select_webview choose their target from a label or from
 * the caller, and json_number rejects values JSON cannot hold.
 */
#include "operations/ui_call.hpp"

#include <cmath>
#include <exception>
#include <utility>

namespace orvel::operations {

void run_on_ui_thread(access::Invocation& invocation, UiWork work) {
  // The request and responder are copied into the closure because it runs after this call returns
  // and cannot use the invocation.
  shell::App* app = &invocation.app;
  // Runs only while the App exists (App::post).
  app->post([app, request = invocation.request, responder = invocation.responder,
             work = std::move(work)]() mutable {
    // Main thread.
    access::Response response;
    // Nothing thrown by the work leaves the closure; each failure becomes an error response.
    try {
      response = work(*app, request);
    } catch (const std::exception& e) {
      response = runtime_error(support::make_error(e.what()));
    } catch (...) {
      response = runtime_error(support::make_error("unknown failure"));
    }
    // Builds a new invocation for the answer, whose pool task only returns the response already
    // computed on the main thread.
    access::Invocation answered{*app, std::move(request), std::move(responder), {}};
    access::run_on_pool(answered, [response = std::move(response)] { return response; });
  });
}

support::Result<shell::WindowInfo> select_window(const shell::App& app,
                                                 const access::PageRequest& request,
                                                 const std::optional<std::string>& label) {
  std::optional<shell::WindowInfo> window;
  // An empty label counts as none: the caller's own window is used, then the request's window
  // label if the caller's web view is unknown.
  if (label && !label->empty()) {
    window = app.window_by_label(*label);
  } else if (auto caller = app.webview_by_id(request.webview)) {
    window = app.window_by_id(caller->window);
  } else {
    window = app.window_by_label(request.window_label);
  }
  if (!window) return support::make_error("window not found");
  return *window;
}

support::Result<shell::WebViewInfo> select_webview(const shell::App& app,
                                                   const access::PageRequest& request,
                                                   const std::optional<std::string>& label) {
  auto webview =
      label && !label->empty() ? app.webview_by_label(*label) : app.webview_by_id(request.webview);
  if (!webview) return support::make_error("webview not found");
  return *webview;
}

access::Response runtime_error(const support::Error& error) {
  return access::error_message("runtime error: " + error.message);
}

// Example: NaN gives "JSON error: NaN cannot be written as JSON"; either infinity gives "an
// infinite number".
support::Result<boost::json::value> json_number(double value) {
  if (!std::isfinite(value)) {
    return support::make_error(
        "JSON error: " + std::string(std::isnan(value) ? "NaN" : "an infinite number") +
        " cannot be written as JSON");
  }
  return boost::json::value(value);
}

}  // namespace orvel::operations
