// The GTK 3 + WebKitGTK 4.1 backend's class. Only files of shell/gtk include
// this header.
//
// Threading: everything here runs on the main thread (the thread that
// iterates the GLib default main context), except post(), quit(),
// is_main_thread() and the scheme responders, which any thread may call.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/guard.hpp"
#include "shell/gtk/main_queue.hpp"

namespace orvel::shell::gtk {

class GtkBackend;

// A window we created, with the widgets we hang things on.
struct WindowRecord {
  GtkBackend* backend = nullptr;
  WindowId id = 0;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkBox* box = nullptr;        // vertical: menu bar slot, then the web view
  GtkWidget* menu_bar = nullptr;
  GObjectPtr<GtkAccelGroup> accel_group;
  std::optional<MenuBar> window_menu;  // the window's own, shown instead of the application's
  WebViewId webview = 0;               // the first web view put into the window
  bool maximizable = true;
  bool minimizable = true;
  // Last geometry reported to the window event handler (physical pixels).
  std::optional<PhysicalSize> reported_size;
  std::optional<PhysicalPosition> reported_position;
  int reported_scale = 0;
};

// A web view we created.
struct WebViewRecord {
  GtkBackend* backend = nullptr;
  WebViewId id = 0;
  WindowId window = 0;
  std::string label;
  WebKitWebView* view = nullptr;  // owned by its window
  GObjectPtr<WebKitUserContentManager> content_manager;
  // File drag state (text/uri-list drags over the web view).
  bool drag_entered = false;
  bool drag_dropping = false;
  bool drag_data_requested = false;
  PhysicalPosition drag_position;
  unsigned drag_generation = 0;
  // A uri-list drag without files, left to the page; and a drag already
  // dropped, whose late data is ignored.
  GObjectPtr<GdkDragContext> page_drag;
  GObjectPtr<GdkDragContext> finished_drag;
  // Set when the load-failed handler put an error page in the failed page's place.
  bool error_page_shown = false;
};

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void register_scheme(const std::string& scheme, SchemeHandler handler) override;
  void set_message_handler(MessageHandler handler) override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void set_webview_event_handler(WebViewEventHandler handler) override;
  void set_menu_handler(std::function<void(const std::string& id)> handler) override;
  void set_application_identity(const AppIdentity& identity) override;
  void set_load_failed_handler(LoadFailedHandler handler) override;
  void set_network_handler(NetworkHandler handler) override;

  support::Result<void> run(std::function<void()> on_ready) override;
  void quit() override;
  void post(std::function<void()> task) override;
  void run_in_order(std::function<void()> task) override;
  bool is_main_thread() const override;

  support::Result<WindowId> create_window(const config::WindowDefinition& definition) override;
  support::Result<WebViewId> create_webview(WindowId window,
                                            const config::WindowDefinition& definition,
                                            const WebViewOptions& options) override;
  support::Result<void> evaluate_script(WebViewId webview, const std::string& script) override;
  support::Result<void> show_error_page(WebViewId webview, const std::string& html,
                                        const std::string& failing_uri) override;
  support::Result<WindowState> window_state(WindowId window) const override;
  support::Result<PhysicalPosition> webview_position(WebViewId webview) const override;
  support::Result<PhysicalSize> webview_size(WebViewId webview) const override;
  support::Result<void> close_window(WindowId window) override;
  support::Result<void> toggle_maximize(WindowId window) override;

  std::string application_name() const override;
  support::Result<void> set_application_menu(const MenuBar& menu) override;
  void add_left_mouse_down_monitor(MouseDownMonitor monitor) override;
  void begin_window_drag(const MouseDown& press) override;
  void set_default_window_icon(const config::Image& icon) override;
  void set_check_item_handler(std::function<void(MenuNodeKey, bool)> handler) override;
  support::Result<void> popup_menu(WindowId window, const Submenu& menu,
                                   const std::optional<MenuPosition>& at) override;
  support::Result<void> set_window_menu(WindowId window,
                                        const std::optional<MenuBar>& menu) override;

  // gtk_queries.cpp
  support::Result<std::vector<Monitor>> monitors() const override;
  support::Result<std::optional<Monitor>> primary_monitor() const override;
  support::Result<std::optional<Monitor>> current_monitor(WindowId window) const override;
  support::Result<FractionalPosition> cursor_position() const override;

  // Queues a task that runs only while this backend still exists.
  void post_to_self(std::function<void()> task);

  // Lookups by id and by native object; nullptr when unknown.
  WindowRecord* window_record(WindowId id) const;
  WebViewRecord* webview_record(WebViewId id) const;
  WindowRecord* window_record_of(GtkWindow* window) const;
  WebViewRecord* webview_record_of(WebKitWebView* view) const;

  // Scheme requests (gtk_schemes.cpp), main thread.
  void handle_scheme_request(const SchemeHandler& handler, WebKitURISchemeRequest* request);

  // Signal entry points (window and web-view events, input, menus).
  void on_window_destroyed(WindowRecord* record);
  void on_webview_destroyed(WebViewRecord* record);
  void on_script_message(WebViewRecord* record, WebKitJavascriptResult* result);
  // True when the failure was answered with an error page.
  bool on_load_failed(WebViewRecord* record, const char* uri, LoadError error, const char* message);
  void on_network_changed(bool available);
  bool emit_window_event(const WindowEvent& event);
  void emit_webview_event(const WebViewEvent& event);
  void emit_theme_changed();
  void report_geometry(WindowRecord* record);
  void notify_mouse_down(GdkEvent* event);
  // Pointer motion and release while a window move is armed (gtk_input.cpp).
  void track_armed_move(GdkEvent* event);
  void activate_custom_item(const std::string& id);
  void toggle_check_item(MenuNodeKey node, bool checked);
  void run_standard_item(StandardItemKind kind, GtkWindow* window,
                         const std::optional<AboutMetadata>& about, AboutFields about_fields);

 private:
  // Opens the display and initializes GTK once; false when there is no display.
  bool ensure_gtk();
  // The shared web context, with every registered scheme attached to it.
  WebKitWebContext* web_context();
  void attach_schemes();

  void connect_window_signals(WindowRecord* record);
  void connect_drag_signals(WebViewRecord* record);
  support::Result<void> render_menu(WindowRecord* record);
  WindowRecord* menu_window() const;
  ThemeKind current_theme() const;

  std::shared_ptr<MainQueue> queue_;
  // Tasks the backend posts for itself hold a weak reference to this token
  // and do nothing once the backend is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool gtk_ready_ = false;
  std::atomic<std::thread::id> main_thread_;
  // Set while run() is in the loop. Read and written only on the main
  // thread: quit() reaches it through the main queue.
  GMainLoop* loop_ = nullptr;

  MessageHandler message_handler_;
  WindowEventHandler window_event_handler_;
  WebViewEventHandler webview_event_handler_;
  std::function<void(const std::string&)> menu_handler_;
  LoadFailedHandler load_failed_handler_;
  NetworkHandler network_handler_;
  GNetworkMonitor* network_monitor_ = nullptr;  // GLib's, watched while a handler is set
  std::string data_folder_;                     // for the web context, when it is first made
  std::function<void(MenuNodeKey, bool)> check_item_handler_;
  std::vector<MouseDownMonitor> mouse_monitors_;
  bool event_hook_installed_ = false;
  // A window move armed by a press in begin_window_drag; it starts once the
  // pointer has travelled past the drag threshold with the button held.
  struct ArmedMove {
    WindowId window = 0;
    guint button = 0;
    double root_x = 0;
    double root_y = 0;
  };
  std::optional<ArmedMove> armed_move_;

  // The default window icon (the About dialog's logo too); wraps constant
  // pixels, which are never copied.
  GObjectPtr<GdkPixbuf> default_icon_;
  GtkWidget* about_dialog_ = nullptr;                     // the one About dialog, while it exists
  AboutFields about_dialog_fields_ = AboutFields::Panel;  // what it shows

  std::map<WindowId, std::unique_ptr<WindowRecord>> windows_;
  std::map<WebViewId, std::unique_ptr<WebViewRecord>> webviews_;
  WindowId next_window_id_ = 1;
  WebViewId next_webview_id_ = 1;

  std::optional<MenuBar> menu_;
  GtkSettings* settings_ = nullptr;  // GTK's, watched for theme changes
  ThemeKind theme_ = ThemeKind::Light;
};

}  // namespace orvel::shell::gtk
