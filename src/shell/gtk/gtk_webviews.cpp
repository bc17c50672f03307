// Web views: creation with their user scripts and "ipc" message handler,
// script evaluation, and the file drag-and-drop events. Main thread.
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "config/embedded_resources.hpp"
#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {

namespace {

// The script world that alone holds the "ipc" message handler. Page code and
// sub-frames have no way into it; resources/scripts/window_ipc.js and
// window_ipc_relay.js connect the main frame's window.ipc to it.
constexpr const char* kBridgeWorld = "orvel-bridge";

// world == nullptr: the page's own world.
void add_script(WebKitUserContentManager* manager, std::string_view source, bool main_frame_only,
                const char* world = nullptr) {
  // The string_view need not be NUL-terminated, so it is copied into a std::string to get a C
  // string for WebKit.
  const std::string text(source);
  const auto frames = main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), frames,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), frames,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // Drops this function's reference once the manager has been given the script.
  webkit_user_script_unref(script);
}

std::string_view embedded_script(std::string_view path) {
  // A resource that is not embedded yields an empty view, so an empty script is added instead of
  // the call failing.
  return config::embedded_resource(path).value_or(std::string_view());
}

// A posted string as bytes: a text with NUL characters arrives whole.
std::optional<std::string> string_value(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const void* data = bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr;
  // A string value with no data gives an empty string rather than nullopt, so an empty post still
  // counts as a message.
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

void on_script_message_received(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  record->backend->on_script_message(record, result);
}

// A committed load of the main frame is a new document (the first load, a
// reload, a navigation); same-document navigations do not commit.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
  // Every other load event is ignored, so each new document gives exactly one Navigated event.
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  auto* record = static_cast<WebViewRecord*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  record->backend->emit_webview_event(
      WebViewEvent{record->id, event::Navigated{uri == nullptr ? "" : uri}});
}

// ---- Failed loads ----------------------------------------------------------------------

LoadError load_error_of(const GError* error) {
  if (error == nullptr) return LoadError::Other;
  // Policy errors (a load the policy decision stopped) are reported as Cancelled.
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadError::Cancelled;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadError::Cancelled : LoadError::Other;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadError::NameNotResolved;
  if (error->domain == G_TLS_ERROR) return LoadError::Tls;
  // Only these GIO codes get their own kind; any other code, domain or a null error falls back to
  // Other.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return LoadError::Cancelled;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadError::ConnectionRefused;
      case G_IO_ERROR_TIMED_OUT:
        return LoadError::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadError::Unreachable;
      default:
        return LoadError::Other;
    }
  }
  return LoadError::Other;
}

gboolean on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  // Returns TRUE only when the load-failed handler put up its own error page, marking the failure
  // handled for WebKit; otherwise WebKit's own handling continues.
  return record->backend->on_load_failed(record, uri, load_error_of(error),
                                         error == nullptr ? "" : error->message)
             ? TRUE
             : FALSE;
}

gboolean on_tls_errors_signal(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                              gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  // A certificate failure goes through the same handler as any load failure, with a fixed message,
  // because the signal gives no GError.
  return record->backend->on_load_failed(record, uri, LoadError::Tls,
                                         "the server's certificate is not trusted")
             ? TRUE
             : FALSE;
}

void on_view_destroy(GtkWidget*, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  record->backend->on_webview_destroyed(record);
}

// ---- File drags -------------------------------------------------------------------------

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
  }
  return false;
}

// g_filename_from_uri fails for non-file URIs such as http links, so those are dropped and a list
// of links gives no paths at all.
std::vector<std::string> file_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

PhysicalPosition physical_point(GtkWidget* widget, int x, int y) {
  // Widget coordinates are multiplied by the widget's scale factor, so (10, 20) at scale 2 becomes
  // (20, 40).
  int scale = gtk_widget_get_scale_factor(widget);
  return PhysicalPosition{x * scale, y * scale};
}

// Whether the drag belongs to the page (no file list) rather than to us.
bool for_page(WebViewRecord* record, GdkDragContext* context) {
  // A file drag that turned out to carry only links is also the page's, from the motion after that
  // was found.
  return !offers_uri_list(context) || record->page_drag.get() == context;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  // Returning FALSE leaves the event to the web view's own drag handling.
  if (for_page(record, context)) return FALSE;
  record->drag_position = physical_point(widget, x, y);
  ++record->drag_generation;  // a pending leave belongs to an older pass
  if (!record->drag_entered) {
    // The paths arrive with the data; DragEnter is reported from there.
    if (!record->drag_data_requested) {
      record->drag_data_requested = true;
      // The file list is asked for once per pass; on_drag_data_received emits DragEnter when it
      // arrives and later motions emit DragOver.
      gtk_drag_get_data(widget, context, uri_list_atom(), time);
    }
  } else {
    record->backend->emit_webview_event(
        WebViewEvent{record->id, event::DragOver{record->drag_position}});
  }
  // The drop is always offered as a copy, whatever actions the source allows.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  if (for_page(record, context)) return FALSE;
  record->drag_position = physical_point(widget, x, y);
  // Marks the list about to arrive as a drop, and makes a leave task already posted do nothing.
  record->drag_dropping = true;
  ++record->drag_generation;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  // Replies for other targets are not ours and go on to WebKit unchanged.
  if (gtk_selection_data_get_target(selection) != uri_list_atom()) return;
  if (record->page_drag.get() == context) return;  // the page asked for it
  // A uri-list reply no motion or drop of ours asked for is left to WebKit.
  if (!record->drag_dropping && !record->drag_data_requested) return;
  // Keeps WebKit's own handler from receiving the file list as well.
  g_signal_stop_emission_by_name(record->view, "drag-data-received");
  // A context whose drop was already finished ignores any later data sent for it.
  if (record->finished_drag.get() == context) return;
  GtkBackend* backend = record->backend;
  WebViewId id = record->id;
  std::vector<std::string> paths = file_paths(selection);
  if (!record->drag_dropping && paths.empty()) {
    // Links, not files: from its next motion on, the drag is the page's.
    record->page_drag = take_ref(context);
    record->drag_data_requested = false;
    return;
  }
  if (record->drag_dropping) {
    record->drag_dropping = false;
    record->drag_entered = false;
    record->drag_data_requested = false;
    // Recorded so a repeated reply for this drag is dropped at the check above.
    record->finished_drag = take_ref(context);
    // Reports success without deleting the source files, then the drop event follows with the
    // position saved in on_drag_drop.
    gtk_drag_finish(context, TRUE, FALSE, time);
    backend->emit_webview_event(
        WebViewEvent{id, event::DragDrop{std::move(paths), record->drag_position}});
    return;
  }
  // Only the first reply of a pass emits DragEnter; drag_entered is cleared again by a drop or a
  // reported leave.
  if (!record->drag_entered) {
    record->drag_entered = true;
    backend->emit_webview_event(
        WebViewEvent{id, event::DragEnter{std::move(paths), record->drag_position}});
  }
}

void on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  if (for_page(record, context)) return;
  // GTK sends a leave right before a drop as well; report it only when no
  // drop or new motion followed in the same round of the loop.
  unsigned generation = ++record->drag_generation;
  GtkBackend* backend = record->backend;
  WebViewId id = record->id;
  // The posted task runs on a later round of the loop: if the leave set the generation to 5 and a
  // drop moved it to 6 first, the task sees 6 and returns.
  backend->post_to_self([backend, id, generation] {
    WebViewRecord* current = backend->webview_record(id);
    if (current == nullptr || current->drag_generation != generation) return;
    if (current->drag_dropping) return;
    bool was_entered = current->drag_entered;
    current->drag_entered = false;
    current->drag_data_requested = false;
    // DragLeave is only emitted when DragEnter was, so a pass whose list never arrived stays
    // silent.
    if (was_entered) backend->emit_webview_event(WebViewEvent{id, event::DragLeave{}});
  });
}

}  // namespace

// ---- Creation -------------------------------------------------------------------------------

support::Result<WebViewId> GtkBackend::create_webview(WindowId window_id,
                                                      const config::WindowDefinition& definition,
                                                      const WebViewOptions& options) {
  WindowRecord* window = window_record(window_id);
  if (window == nullptr) return support::make_error("the window does not exist");
  // Only the first five bytes are compared, case-sensitively, before any record is made, so a
  // rejection leaves nothing to undo.
  if (std::string_view(options.url).substr(0, 5) == "data:") {
    return support::make_error(
        "data URLs are not supported without the `webview-data-url` feature.");
  }
  // Getting the context also registers any scheme handlers not yet attached, before the view
  // exists.
  WebKitWebContext* context = web_context();

  auto record = std::make_unique<WebViewRecord>();
  record->backend = this;
  record->id = next_webview_id_++;
  record->window = window_id;
  record->label = options.label;
  record->content_manager = adopt_ref(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = record->content_manager.get();
  // The raw pointer is the user data of every signal below; the webviews_ map owns the record and
  // on_webview_destroyed disconnects these handlers before erasing it.
  WebViewRecord* raw = record.get();

  // Connect before registering, so no message can slip through. The handler
  // lives in the bridge's world only; window.ipc in the page's main frame
  // reaches it through the relay (both scripts run before any other).
  g_signal_connect(manager, "script-message-received::ipc",
                   G_CALLBACK(guarded<on_script_message_received>), raw);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "ipc",
                                                                       kBridgeWorld);
  // The relay goes in the bridge world and window.ipc in the page world, both top frame only,
  // ahead of the options' scripts, so both run before any other.
  add_script(manager, embedded_script("scripts/window_ipc_relay.js"), true, kBridgeWorld);
  add_script(manager, embedded_script("scripts/window_ipc.js"), true);
  for (const UserScript& script : options.scripts) {
    add_script(manager, script.source, script.main_frame_only);
  }

  // The view shares the process-wide web context and uses this record's own content manager.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  raw->view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  if (definition.javascript_disabled) webkit_settings_set_enable_javascript(settings, FALSE);
  if (definition.devtools.value_or(false))
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  // Transparency takes precedence; background_color is only used when transparent is off.
  if (definition.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (definition.background_color) {
    const config::Color& c = *definition.background_color;
    // Channels go from 0–255 to 0–1, so 255 becomes 1.0 and 128 about 0.502.
    GdkRGBA color{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }

  // The record is stored before any signal can fire, so webview_record finds it from the start.
  webviews_.emplace(raw->id, std::move(record));
  g_signal_connect(view, "destroy", G_CALLBACK(guarded<on_view_destroy>), raw);
  g_signal_connect(view, "load-changed", G_CALLBACK(guarded<on_load_changed>), raw);
  g_signal_connect(view, "load-failed", G_CALLBACK(guarded<on_load_failed_signal>), raw);
  g_signal_connect(view, "load-failed-with-tls-errors",
                   G_CALLBACK(guarded<on_tls_errors_signal>), raw);
  if (definition.drag_drop_enabled) connect_drag_signals(raw);

  // The view expands and fills the window's box.
  gtk_box_pack_start(window->box, GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view));
  // The window's first web view becomes its webview; later ones leave it unchanged.
  if (window->webview == 0) window->webview = raw->id;
  if (definition.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  // The load starts last, once every handler is connected, so its commit and any failure are seen.
  webkit_web_view_load_uri(view, options.url.c_str());
  return raw->id;
}

void GtkBackend::connect_drag_signals(WebViewRecord* record) {
  GtkWidget* view = GTK_WIDGET(record->view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(guarded<on_drag_motion>), record);
  g_signal_connect(view, "drag-drop", G_CALLBACK(guarded<on_drag_drop>), record);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(guarded<on_drag_data_received>), record);
  g_signal_connect(view, "drag-leave", G_CALLBACK(guarded<on_drag_leave>), record);
}

void GtkBackend::on_webview_destroyed(WebViewRecord* record) {
  WebViewId id = record->id;
  // Handlers are disconnected first so none can run with the record once erase frees it.
  if (record->view != nullptr) g_signal_handlers_disconnect_by_data(record->view, record);
  if (record->content_manager) {
    g_signal_handlers_disconnect_by_data(record->content_manager.get(), record);
  }
  // The window may already be gone, so it is looked up and its webview cleared only if it points
  // at this one.
  if (WindowRecord* window = window_record(record->window); window && window->webview == id) {
    window->webview = 0;
  }
  webviews_.erase(id);
}

// ---- Messages and scripts -------------------------------------------------------------------

void GtkBackend::on_script_message(WebViewRecord* record, WebKitJavascriptResult* result) {
  // Only the relay posts here, one string: the posting document's address,
  // then, when the page passed a string to window.ipc.postMessage, a line
  // break and that text. An address never holds a line break. (A string
  // crosses from the page's process more cheaply than an object.)
  std::optional<std::string> posted = string_value(webkit_javascript_result_get_js_value(result));
  // A message that is not a string is dropped without a word.
  if (!posted) return;
  PostedMessage message;
  message.webview = record->id;
  if (const auto newline = posted->find('\n'); newline != std::string::npos) {
    message.text = posted->substr(newline + 1);
    posted->resize(newline);
  }
  message.page_url = std::move(*posted);
  if (message_handler_) message_handler_(message);
}

void GtkBackend::set_load_failed_handler(LoadFailedHandler handler) {
  load_failed_handler_ = std::move(handler);
}

bool GtkBackend::on_load_failed(WebViewRecord* record, const char* uri, LoadError error,
                                const char* message) {
  // With no handler, false leaves the failure to WebKit's default handling.
  if (!load_failed_handler_) return false;
  LoadFailure failure;
  failure.webview = record->id;
  failure.uri = uri == nullptr ? "" : uri;
  failure.error = error;
  failure.message = message == nullptr ? "" : message;
  failure.network_available =
      g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
  // Cleared here so only a show_error_page call made during this handler makes the result true.
  record->error_page_shown = false;
  const WebViewId id = record->id;
  try {
    load_failed_handler_(failure);
  } catch (...) {
    return false;  // nothing may unwind through the signal
  }
  // The handler may have closed the web view.
  WebViewRecord* current = webview_record(id);
  return current != nullptr && current->error_page_shown;
}

support::Result<void> GtkBackend::show_error_page(WebViewId id, const std::string& html,
                                                  const std::string& failing_uri) {
  WebViewRecord* record = webview_record(id);
  if (record == nullptr) return support::make_error("the web view does not exist");
  // The HTML is loaded with failing_uri as its base address, so the error page stands for the
  // failed address.
  webkit_web_view_load_alternate_html(record->view, html.c_str(), failing_uri.c_str(), nullptr);
  record->error_page_shown = true;
  return support::success();
}

support::Result<void> GtkBackend::evaluate_script(WebViewId id, const std::string& script) {
  WebViewRecord* record = webview_record(id);
  if (record == nullptr) return support::make_error("the web view does not exist");
  // No callback is passed, so the script's result and any error are discarded; success means only
  // that the web view exists.
  webkit_web_view_evaluate_javascript(record->view, script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return support::success();
}

}  // namespace orvel::shell::gtk
