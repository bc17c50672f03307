/*
 * Serves the page's web-view queries. dispatch matches the operation name and queues a lambda
 * through run_on_ui_thread, which later calls all_webviews or geometry on the main thread; their
 * response is handed back from the task pool. geometry reads an optional label, resolves the web
 * view through select_webview, and asks the backend for either its position or its size. Argument
 * and selection failures answer with their own message, and backend failures answer as runtime
 * errors.
 */
#include "operations/webview_plugin.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>

#include "access/args.hpp"
#include "operations/ui_call.hpp"

namespace orvel::operations {
namespace {

namespace json = boost::json;

// Main thread.
access::Response all_webviews(shell::App& app) {
  json::array out;
  for (const auto& webview : app.webviews()) {
    out.push_back(json::object{{"windowLabel", webview.window_label}, {"label", webview.label}});
  }
  return access::ok_json(out);
}

// Main thread: webview_position and webview_size.
access::Response geometry(shell::App& app, const access::PageRequest& request, bool position) {
  // The read itself can fail, and its message is then the whole answer. An absent label reaches
  // select_webview as an empty optional, which selects the caller's own web view.
  auto label = access::Args(request).optional<std::string>("label");
  if (!label) return access::error_message(label.message());
  auto webview = select_webview(app, request, *label);
  if (!webview) return access::error_message(webview.message());
  if (position) {
    auto at = app.backend().webview_position(webview->id);
    if (!at) return runtime_error(at.error());
    return access::ok_json(json::object{{"x", at->x}, {"y", at->y}});
  }
  auto size = app.backend().webview_size(webview->id);
  if (!size) return runtime_error(size.error());
  return access::ok_json(json::object{{"width", size->width}, {"height", size->height}});
}

}  // namespace

access::Dispatch WebviewPlugin::dispatch(access::Invocation& invocation) {
  const std::string& op = invocation.request.operation;
  if (op == "get_all_webviews") {
    run_on_ui_thread(invocation,
                     [](shell::App& app, const access::PageRequest&) { return all_webviews(app); });
  } else if (op == "webview_position" || op == "webview_size") {
    const bool position = op == "webview_position";
    // The choice between position and size is made once here, so the queued lambda carries only a
    // bool.
    run_on_ui_thread(invocation, [position](shell::App& app, const access::PageRequest& request) {
      return geometry(app, request, position);
    });
  } else {
    return access::Dispatch::NotHandled;
  }
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
