// The shell seam: everything the portable code needs from a desktop
// toolkit and its web engine. Backends: shell/gtk (GTK 3 + WebKitGTK 4.1)
// and shell/headless (in memory, for tests); the build compiles one of them
// into the program. No header outside shell/gtk includes a toolkit header.
//
// Threading: unless a method says "any thread", call it on the main thread
// (the thread that runs run()). Every callback a backend makes runs on the
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.hpp"
#include "config/icon.hpp"
#include "shell/menu.hpp"
#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::shell {

class Backend {
 public:
  virtual ~Backend() = default;

  // ---- Process-wide registrations, made before run() --------------------------
  // A custom URL scheme served to every web view; registered as secure and
  // CORS-enabled so pages on any origin may fetch from it.
  virtual void register_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  // The "ipc" script-message handler; the backend injects, as the very first
  // user script, the post-message object script that defines window.ipc.
  virtual void set_message_handler(MessageHandler handler) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  // Web-view events: file drags, and Navigated each time the main frame
  // commits a new document (the first load included).
  virtual void set_webview_event_handler(WebViewEventHandler handler) = 0;
  // Called with the id of a custom menu item when it is chosen.
  virtual void set_menu_handler(std::function<void(const std::string& id)> handler) = 0;

  // The application's identity: the windows' class and the web views'
  // storage folder. Before the first window and web view; later calls change
  // nothing that already exists.
  virtual void set_application_identity(const AppIdentity& identity) { (void)identity; }
  // Failed main-frame loads of every web view, and the network's comings and
  // goings.
  virtual void set_load_failed_handler(LoadFailedHandler handler) { (void)handler; }
  virtual void set_network_handler(NetworkHandler handler) { (void)handler; }

  // ---- Event loop --------------------------------------------------------------
  // Enters the native event loop on the calling thread (the main thread).
  // `on_ready` runs once, on the loop, as soon as it is running. Returns when
  // the loop ends: success after quit() or once the last window has been
  // destroyed during the run, an error if the loop cannot start.
  virtual support::Result<void> run(std::function<void()> on_ready) = 0;
  virtual void quit() = 0;  // any thread
  // Queues a task to the main loop; tasks run in the order they were posted.
  // Any thread.
  virtual void post(std::function<void()> task) = 0;
  // Like post(), but a backend may run the task at once when it is called on
  // the main thread with no posted task still to run: the order of all
  // tasks stays the same. Any thread.
  virtual void run_in_order(std::function<void()> task) { post(std::move(task)); }
  virtual bool is_main_thread() const = 0;  // any thread

  // ---- Windows and web views ---------------------------------------------------
  virtual support::Result<WindowId> create_window(const config::WindowDefinition& definition) = 0;
  virtual support::Result<WebViewId> create_webview(WindowId window,
                                                    const config::WindowDefinition& definition,
                                                    const WebViewOptions& options) = 0;
  virtual support::Result<void> evaluate_script(WebViewId webview, const std::string& script) = 0;
  // Shows `html` in place of the page at `failing_uri`, whose address and
  // origin it takes (so the page keeps exactly the grants of that address).
  virtual support::Result<void> show_error_page(WebViewId webview, const std::string& html,
                                                const std::string& failing_uri) {
    (void)webview, (void)html, (void)failing_uri;
    return support::make_error("error pages are not supported by this backend");
  }
  virtual support::Result<WindowState> window_state(WindowId window) const = 0;
  virtual support::Result<PhysicalPosition> webview_position(WebViewId webview) const = 0;
  virtual support::Result<PhysicalSize> webview_size(WebViewId webview) const = 0;
  virtual support::Result<void> close_window(WindowId window) = 0;  // destroys it
  virtual support::Result<void> toggle_maximize(WindowId window) = 0;

  // ---- Menus and input -----------------------------------------------------------
  // The platform's name for the running application ("" when none).
  virtual std::string application_name() const = 0;
  virtual support::Result<void> set_application_menu(const MenuBar& menu) = 0;
  // An application-wide monitor for left mouse-button presses. It sees each
  // press before the window's widgets do; the press is always passed on.
  virtual void add_left_mouse_down_monitor(MouseDownMonitor monitor) = 0;
  // Arms the toolkit's interactive window move for the press's window: the
  // move starts once the pointer, with the button still held, has travelled
  // past the platform's drag threshold; a release before that cancels it, so
  // a click without movement reaches the page whole. Call it from a mouse-down
  // monitor, during the press.
  virtual void begin_window_drag(const MouseDown& press) = 0;

  // The icon of every window and of the About dialog. Set before the first
  // window is created; the pixels must outlive the backend.
  virtual void set_default_window_icon(const config::Image& icon) = 0;

  // ---- Menus built by the page -------------------------------------------------------
  // Called when the user toggles a rendered check item that carries a node
  // key, with its new state, before the menu handler hears of its id.
  virtual void set_check_item_handler(std::function<void(MenuNodeKey, bool checked)> handler) {
    (void)handler;
  }
  // Shows `menu` as a pop-up menu of a window, at the pointer or at `at`.
  // Returns once it is shown; choosing an item reports like the menu bar.
  virtual support::Result<void> popup_menu(WindowId window, const Submenu& menu,
                                           const std::optional<MenuPosition>& at) {
    (void)window, (void)menu, (void)at;
    return support::make_error("pop-up menus are not supported by this backend");
  }
  // A window's own menu bar, shown in that window instead of the
  // application menu; nullopt goes back to the application menu.
  virtual support::Result<void> set_window_menu(WindowId window,
                                                const std::optional<MenuBar>& menu) {
    (void)window, (void)menu;
    return support::make_error("window menus are not supported by this backend");
  }

  // ---- Monitors and the pointer ---------------------------------------------------
  // Device pixels throughout. Failures carry "failed to get monitor" or
  // "failed to get cursor position". The defaults are for backends that
  // know no desktop (test doubles); both real backends override them.
  virtual support::Result<std::vector<Monitor>> monitors() const {
    return support::make_error("failed to get monitor");
  }
  // None when the desktop names no primary monitor.
  virtual support::Result<std::optional<Monitor>> primary_monitor() const {
    return support::make_error("failed to get monitor");
  }
  // The monitor the window is on; none when it is on none.
  virtual support::Result<std::optional<Monitor>> current_monitor(WindowId) const {
    return support::make_error("failed to get monitor");
  }
  // The mouse pointer on the desktop.
  virtual support::Result<FractionalPosition> cursor_position() const {
    return support::make_error("failed to get cursor position");
  }
};

// The backend this build was configured with (ORVEL_SHELL_BACKEND). Each
// backend folder defines it; only the chosen folder is compiled in.
std::unique_ptr<Backend> make_backend();

}  // namespace orvel::shell
