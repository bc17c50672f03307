/*
 * Handles only "close": reads the numeric `rid`, finds the caller's window through its web view,
 * and asks the tables to remove the id, answering null on success or with the error message.
 */
#include "operations/resources_plugin.hpp"

#include "access/args.hpp"
#include "shell/app.hpp"

namespace orvel::operations {

access::Dispatch ResourcesPlugin::dispatch(access::Invocation& invocation) {
  if (invocation.request.operation != "close") return access::Dispatch::NotHandled;
  const access::PageRequest& request = invocation.request;
  auto rid = access::Args(request).required<ResourceId>("rid");
  if (!rid) {
    invocation.responder.respond(access::error_message(rid.message()));
    return access::Dispatch::Handled;
  }
  const auto webview = invocation.app.webview_by_id(request.webview);
  // When the web view is unknown, window 0 is used and looked up like any other window id.
  const shell::WindowId window = webview ? webview->window : 0;
  auto closed = tables_.close(request.webview, window, *rid);
  invocation.responder.respond(closed ? access::ok_json(nullptr)
                                      : access::error_message(closed.message()));
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
