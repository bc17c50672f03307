// In-memory backend for unit tests: no windows, no engine, fully
// deterministic. It records what the portable code asks of it and lets
// tests raise input and events as the toolkit would.
//
// Event loop. run() makes the calling thread the main thread, calls
// on_ready, then runs posted tasks in FIFO order until quit() is called
// (quit() sticks: one made before run() ends run() right after on_ready) or
// the last window is destroyed during the run.
// When the queue is empty it waits for more tasks (post() is thread-safe, so
// task-pool threads can post), unless quit_when_idle is set, in which case
// run() returns as soon as the queue is empty. Without run(), a test on the
// constructing thread (the main thread until run() is called) drives the
// queue with run_pending().
//
// Test-facing API, in short:
//   configuration   set_application_name, set_quit_when_idle, failures()
//   the loop        run_pending, pending_tasks, quit_requested
//   windows         window_ids, window_record, set_window_state,
//                   set_webview_geometry, webview_record, request_close
//   scripts         evaluated_scripts, clear_evaluated_scripts
//   menus           application_menu, menu_installs, activate_menu_item,
//                   popups, window_menu, toggle_check_item
//   mouse           press_left_mouse, presses_passed_on, window_drags
//   page traffic    has_scheme, send_scheme_request, post_message
//   events          raise_window_event, raise_webview_event, commit_document
//   desktop         set_monitors, set_cursor_position (one 1920 x 1080
//                   monitor "Headless" at 0, 0, primary, pointer at 0, 0
//                   until set)
//
// Every callback (handlers, monitors, tasks) runs on the thread that calls
// into the backend (the test thread); the backend holds no lock while it
// calls one, so callbacks may call back into the backend.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend.hpp"

namespace orvel::shell::headless {

class HeadlessBackend final : public Backend {
 public:
  // Switches that make the matching operation fail with an error (its text
  // names the operation). Set them before the call; they stay until reset.
  struct Failures {
    bool run = false;  // run() fails at once, on_ready never runs
    bool create_window = false;
    bool create_webview = false;
    bool set_application_menu = false;  // nothing is recorded
    bool evaluate_script = false;       // nothing is recorded
    bool monitors = false;              // every monitor query
    bool cursor_position = false;
  };

  struct WindowRecord {
    WindowId id = 0;
    config::WindowDefinition definition;
    WindowState state;  // starts from the definition; tests may replace it
    std::vector<WebViewId> webviews;
    bool destroyed = false;
  };

  struct WebViewRecord {
    WebViewId id = 0;
    WindowId window = 0;
    WebViewOptions options;  // label, first address and user scripts as given
    PhysicalPosition position;
    PhysicalSize size;  // starts as the window's inner size
  };

  struct EvaluatedScript {
    WebViewId webview = 0;
    std::string script;
    friend bool operator==(const EvaluatedScript&, const EvaluatedScript&) = default;
  };

  HeadlessBackend();
  ~HeadlessBackend() override;

  // ---- Backend ----------------------------------------------------------------
  void register_scheme(const std::string& scheme, SchemeHandler handler) override;
  void set_message_handler(MessageHandler handler) override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void set_webview_event_handler(WebViewEventHandler handler) override;
  void set_menu_handler(std::function<void(const std::string& id)> handler) override;

  support::Result<void> run(std::function<void()> on_ready) override;
  void quit() override;
  void post(std::function<void()> task) override;
  bool is_main_thread() const override;

  support::Result<WindowId> create_window(const config::WindowDefinition& definition) override;
  support::Result<WebViewId> create_webview(WindowId window,
                                            const config::WindowDefinition& definition,
                                            const WebViewOptions& options) override;
  support::Result<void> evaluate_script(WebViewId webview, const std::string& script) override;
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

  support::Result<std::vector<Monitor>> monitors() const override;
  support::Result<std::optional<Monitor>> primary_monitor() const override;
  // The monitor that holds the window's outer position; none when no
  // monitor does.
  support::Result<std::optional<Monitor>> current_monitor(WindowId window) const override;
  support::Result<FractionalPosition> cursor_position() const override;

  // ---- Configuration (before use) -----------------------------------------------
  void set_application_name(std::string name);  // default "orvel"
  // When set, run() returns once the task queue is empty (after on_ready).
  void set_quit_when_idle(bool quit_when_idle);
  Failures& failures() { return failures_; }

  // ---- The loop -------------------------------------------------------------------
  // Runs queued tasks on the calling thread until the queue is empty,
  // including tasks that those tasks post. Returns how many ran.
  std::size_t run_pending();
  std::size_t pending_tasks() const;
  bool quit_requested() const;

  // ---- Windows and web views --------------------------------------------------------
  // Ids of every window created so far, destroyed ones included, in order.
  std::vector<WindowId> window_ids() const;
  std::optional<WindowRecord> window_record(WindowId window) const;
  std::optional<WebViewRecord> webview_record(WebViewId webview) const;
  // Replaces a window's state (frame size, flags, ...) as later reads see it.
  void set_window_state(WindowId window, const WindowState& state);
  void set_webview_geometry(WebViewId webview, PhysicalPosition position, PhysicalSize size);
  // The user asks to close a window: raises CloseRequested and, if the
  // handler allows it (or there is none), closes the window. Returns whether
  // it closed.
  bool request_close(WindowId window);

  // ---- Scripts -------------------------------------------------------------------------
  // Every successful evaluate_script, in call order.
  std::vector<EvaluatedScript> evaluated_scripts() const;
  void clear_evaluated_scripts();

  // ---- Menus ---------------------------------------------------------------------------
  // The menu bar most recently installed, and how many installs succeeded.
  std::optional<MenuBar> application_menu() const;
  std::size_t menu_installs() const;
  // The user chooses a custom item: calls the menu handler with the id as
  // given (whether or not the installed menu holds it). False when no
  // handler is set.
  bool activate_menu_item(const std::string& id);
  struct Popup {
    WindowId window = 0;
    Submenu menu;
    std::optional<MenuPosition> at;
  };
  // Every pop-up shown, in order.
  std::vector<Popup> popups() const;
  // The window's own menu bar, if one is set.
  std::optional<MenuBar> window_menu(WindowId window) const;
  // The user toggles a check item that was rendered from `node`, as the
  // toolkit reports it: calls the check-item handler, then the menu handler
  // with `id`. False when no check-item handler is set.
  bool toggle_check_item(MenuNodeKey node, bool checked, const std::string& id);

  // ---- Mouse ------------------------------------------------------------------------------
  // A left mouse-down: every monitor sees it, in registration order, then it
  // is passed on to the window's widgets (always).
  void press_left_mouse(const MouseDown& press);
  std::size_t presses_passed_on() const;
  // Every begin_window_drag call, in order.
  std::vector<MouseDown> window_drags() const;
  // The icon set with set_default_window_icon (none: empty pixels).
  config::Image default_window_icon() const;

  // ---- Page traffic ------------------------------------------------------------------------
  bool has_scheme(const std::string& scheme) const;
  // The page requests a URL of `scheme`: calls its handler as the engine
  // would. False when the scheme has no handler.
  bool send_scheme_request(const std::string& scheme, WebViewId webview, SchemeRequest request,
                           SchemeResponder responder);
  // The page posts a message through window.ipc. False without a handler.
  bool post_message(const PostedMessage& message);

  // ---- Events ----------------------------------------------------------------------------------
  // Raises a window event; returns the handler's answer (true without a
  // handler). For CloseRequested the answer says whether the window may close.
  bool raise_window_event(const WindowEvent& event);
  void raise_webview_event(const WebViewEvent& event);
  // The web view's main frame commits a new document at `url` (a reload or
  // a navigation): raises Navigated. False when the web view does not exist.
  bool commit_document(WebViewId webview, const std::string& url);

  // ---- Desktop -------------------------------------------------------------------------------
  // Replaces the monitors; `primary` indexes them (none: no primary).
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary);
  void set_cursor_position(FractionalPosition position);

 private:
  std::optional<std::function<void()>> pop_task();

  mutable std::mutex mutex_;
  std::condition_variable tasks_changed_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  bool running_ = false;  // inside run()
  config::Image default_icon_;
  bool quit_when_idle_ = false;
  std::thread::id main_thread_;

  Failures failures_;
  std::string application_name_ = "orvel";

  std::map<std::string, SchemeHandler> schemes_;
  MessageHandler message_handler_;
  WindowEventHandler window_event_handler_;
  WebViewEventHandler webview_event_handler_;
  std::function<void(const std::string&)> menu_handler_;
  std::function<void(MenuNodeKey, bool)> check_item_handler_;
  std::vector<Popup> popups_;
  std::map<WindowId, MenuBar> window_menus_;
  std::vector<MouseDownMonitor> mouse_monitors_;

  WindowId next_window_ = 1;
  WebViewId next_webview_ = 101;  // apart from window ids, so a mix-up shows
  std::map<WindowId, WindowRecord> windows_;
  std::map<WebViewId, WebViewRecord> webviews_;
  std::vector<EvaluatedScript> scripts_;
  std::optional<MenuBar> menu_;
  std::size_t menu_installs_ = 0;
  std::size_t presses_passed_on_ = 0;
  std::vector<MouseDown> drags_;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> primary_monitor_ = 0;
  FractionalPosition cursor_;
};

}  // namespace orvel::shell::headless
