/*
 * Emulates a windowing backend in memory. Windows, web views, menus, monitors, scripts and popups
 * are records in maps and vectors behind one mutex, and each call reads or edits them. Extra
 * methods inspect that state (window_record, evaluated_scripts, popups) and drive it as a toolkit
 * would (request_close, press_left_mouse, commit_document, send_scheme_request). Methods that
 * invoke a registered handler copy it under the lock and call it after unlocking, so the handler
 * may call back in. run() is a condition-variable loop over a task deque that post() fills from
 * any thread; run_pending() drains the same deque without it, and failures_ flags make chosen
 * operations return errors.
 */
#include "shell/headless/headless_backend.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvel::shell::headless {

namespace {

// Builds the error returned when a failures_ flag is set, e.g. "run failed (headless backend)".
support::Error failed(const char* operation) {
  return support::make_error(std::string(operation) + " failed (headless backend)");
}

// Any value not above 0, NaN included, gives 0; the rest round to nearest, so 799.6 gives 800.
std::uint32_t points(double value) {
  if (!(value > 0)) return 0;
  return static_cast<std::uint32_t>(std::lround(value));
}

// A missing or non-finite coordinate gives 0, which puts an unplaced window at the origin.
std::int32_t coordinate(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return 0;
  return static_cast<std::int32_t>(std::lround(*value));
}

// Takes the definition literally: inner and outer position and size are the same, and the scale
// factor is not set here. The theme is set only when the definition names one, and any theme other
// than Dark maps to Light.
WindowState state_from(const config::WindowDefinition& d) {
  WindowState s;
  s.title = d.title;
  s.inner_position = s.outer_position = PhysicalPosition{coordinate(d.x), coordinate(d.y)};
  s.inner_size = s.outer_size = PhysicalSize{points(d.width), points(d.height)};
  s.fullscreen = d.fullscreen;
  s.maximized = d.maximized;
  s.focused = d.focus;
  s.decorated = d.decorations;
  s.resizable = d.resizable;
  s.maximizable = d.maximizable;
  s.minimizable = d.minimizable;
  s.closable = d.closable;
  s.visible = d.visible;
  s.always_on_top = d.always_on_top;
  if (d.theme) s.theme = *d.theme == config::Theme::Dark ? ThemeKind::Dark : ThemeKind::Light;
  return s;
}

}  // namespace

// main_thread_ starts as the constructing thread and is replaced by whichever thread calls run().
// The default desktop is one 1920x1080 monitor.
HeadlessBackend::HeadlessBackend() : main_thread_(std::this_thread::get_id()) {
  Monitor monitor;
  monitor.name = "Headless";
  monitor.size = monitor.work_area_size = PhysicalSize{1920, 1080};
  monitors_.push_back(monitor);
}

HeadlessBackend::~HeadlessBackend() = default;

// ---- Registrations ----------------------------------------------------------------

void HeadlessBackend::register_scheme(const std::string& scheme, SchemeHandler handler) {
  std::lock_guard lock(mutex_);
  // Registering the same scheme again replaces the earlier handler.
  schemes_[scheme] = std::move(handler);
}

void HeadlessBackend::set_message_handler(MessageHandler handler) {
  std::lock_guard lock(mutex_);
  message_handler_ = std::move(handler);
}

void HeadlessBackend::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_event_handler_ = std::move(handler);
}

void HeadlessBackend::set_webview_event_handler(WebViewEventHandler handler) {
  std::lock_guard lock(mutex_);
  webview_event_handler_ = std::move(handler);
}

void HeadlessBackend::set_menu_handler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  menu_handler_ = std::move(handler);
}

// ---- Event loop ----------------------------------------------------------------------

support::Result<void> HeadlessBackend::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    // With failures_.run set, run fails before main_thread_ or running_ change.
    if (failures_.run) return failed("run");
    main_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  // on_ready runs on the loop thread before any queued task and outside the lock, so it may post
  // or quit.
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // The loop wakes on quit, on quit-when-idle or on a new task. With quit_when_idle, the loop
      // still runs tasks until the deque is empty; quit_ stops it at once, even with tasks left.
      tasks_changed_.wait(lock, [&] { return quit_ || quit_when_idle_ || !tasks_.empty(); });
      if (quit_ || tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs unlocked, so it may post more tasks or call quit.
    task();
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  return support::success();
}

void HeadlessBackend::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  // The notify comes after unlocking, so the woken loop can take the mutex at once.
  tasks_changed_.notify_all();
}

void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  tasks_changed_.notify_all();
}

bool HeadlessBackend::is_main_thread() const {
  // main_thread_ is read under the lock because run() may rewrite it from another thread.
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

std::optional<std::function<void()>> HeadlessBackend::pop_task() {
  std::lock_guard lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

// Runs tasks on the calling thread until the deque is empty, including tasks those tasks post, and
// returns how many ran. pop_task holds the lock only while taking one task.
std::size_t HeadlessBackend::run_pending() {
  std::size_t count = 0;
  while (auto task = pop_task()) {
    (*task)();
    ++count;
  }
  return count;
}

std::size_t HeadlessBackend::pending_tasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool HeadlessBackend::quit_requested() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

// The notify lets a run() already waiting on an empty deque see the flag and return.
void HeadlessBackend::set_quit_when_idle(bool quit_when_idle) {
  {
    std::lock_guard lock(mutex_);
    quit_when_idle_ = quit_when_idle;
  }
  tasks_changed_.notify_all();
}

// ---- Windows and web views -------------------------------------------------------------

support::Result<WindowId> HeadlessBackend::create_window(
    const config::WindowDefinition& definition) {
  std::lock_guard lock(mutex_);
  if (failures_.create_window) return failed("create_window");
  WindowRecord record;
  // The counter only grows, so a closed window's id is not handed out again. The returned value is
  // the id just assigned.
  record.id = next_window_++;
  record.definition = definition;
  record.state = state_from(definition);
  windows_.emplace(record.id, std::move(record));
  return next_window_ - 1;
}

support::Result<WebViewId> HeadlessBackend::create_webview(WindowId window,
                                                           const config::WindowDefinition&,
                                                           const WebViewOptions& options) {
  std::lock_guard lock(mutex_);
  if (failures_.create_webview) return failed("create_webview");
  auto it = windows_.find(window);
  // Destroyed windows stay in windows_ with the destroyed flag, so lookups here report them as not
  // found.
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  WebViewRecord record;
  record.id = next_webview_++;
  record.window = window;
  record.options = options;
  // A new web view starts at the window's inner size; its position keeps its default until
  // set_webview_geometry.
  record.size = it->second.state.inner_size;
  // The window keeps its list of web views so close_window can erase them.
  it->second.webviews.push_back(record.id);
  webviews_.emplace(record.id, std::move(record));
  return next_webview_ - 1;
}

support::Result<void> HeadlessBackend::evaluate_script(WebViewId webview,
                                                       const std::string& script) {
  std::lock_guard lock(mutex_);
  if (failures_.evaluate_script) return failed("evaluate_script");
  if (!webviews_.contains(webview)) return support::make_error("webview not found");
  // Scripts are only recorded, in call order, for evaluated_scripts to return.
  scripts_.push_back(EvaluatedScript{webview, script});
  return support::success();
}

support::Result<WindowState> HeadlessBackend::window_state(WindowId window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  return it->second.state;
}

support::Result<PhysicalPosition> HeadlessBackend::webview_position(WebViewId webview) const {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return support::make_error("webview not found");
  // Position and size return what set_webview_geometry stored; no layout is computed.
  return it->second.position;
}

support::Result<PhysicalSize> HeadlessBackend::webview_size(WebViewId webview) const {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return support::make_error("webview not found");
  return it->second.size;
}

// Destroys the window and its web views, then raises Destroyed (as the
// toolkit does, synchronously).
support::Result<void> HeadlessBackend::close_window(WindowId window) {
  WindowEventHandler handler;
  bool last_window = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.destroyed)
      return support::make_error("window not found");
    // The window record is kept and marked destroyed, while its web views are erased outright.
    it->second.destroyed = true;
    for (WebViewId webview : it->second.webviews) webviews_.erase(webview);
    handler = window_event_handler_;
    // Whether this was the last window is decided under the same lock, and only while run() is
    // active, so closing windows outside run() ends nothing.
    last_window = running_ && std::none_of(windows_.begin(), windows_.end(),
                                           [](const auto& w) { return !w.second.destroyed; });
  }
  // The handler's result is ignored, so Destroyed cannot be vetoed.
  if (handler) (void)handler(WindowEvent{window, event::Destroyed{}});
  // The run ends with its last window, as after quit().
  if (last_window) quit();
  return support::success();
}

support::Result<void> HeadlessBackend::toggle_maximize(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  // Only the flag flips; size and position stay as they are.
  it->second.state.maximized = !it->second.state.maximized;
  return support::success();
}

std::vector<WindowId> HeadlessBackend::window_ids() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowId> ids;
  // Destroyed windows are listed too.
  for (const auto& [id, record] : windows_) ids.push_back(id);
  return ids;
}

std::optional<HeadlessBackend::WindowRecord> HeadlessBackend::window_record(WindowId window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  // Returns a copy, destroyed windows included, so callers can read the destroyed flag.
  return it->second;
}

std::optional<HeadlessBackend::WebViewRecord> HeadlessBackend::webview_record(
    WebViewId webview) const {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return std::nullopt;
  return it->second;
}

void HeadlessBackend::set_window_state(WindowId window, const WindowState& state) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  // Replaces the whole state, destroyed windows included; an unknown id is ignored.
  if (it != windows_.end()) it->second.state = state;
}

void HeadlessBackend::set_webview_geometry(WebViewId webview, PhysicalPosition position,
                                           PhysicalSize size) {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return;
  it->second.position = position;
  it->second.size = size;
}

bool HeadlessBackend::request_close(WindowId window) {
  // The handler can veto the close by returning false. With no handler, the close goes ahead. The
  // result is also false when the window is unknown or already destroyed.
  if (!raise_window_event(WindowEvent{window, event::CloseRequested{}})) return false;
  return close_window(window).ok();
}

// ---- Scripts -------------------------------------------------------------------------------

std::vector<HeadlessBackend::EvaluatedScript> HeadlessBackend::evaluated_scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

void HeadlessBackend::clear_evaluated_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

// ---- Menus -----------------------------------------------------------------------------------

std::string HeadlessBackend::application_name() const {
  std::lock_guard lock(mutex_);
  return application_name_;
}

void HeadlessBackend::set_application_name(std::string name) {
  std::lock_guard lock(mutex_);
  application_name_ = std::move(name);
}

support::Result<void> HeadlessBackend::set_application_menu(const MenuBar& menu) {
  std::lock_guard lock(mutex_);
  if (failures_.set_application_menu) return failed("set_application_menu");
  menu_ = menu;
  // Counts every successful install, repeats of the same menu included.
  ++menu_installs_;
  return support::success();
}

std::optional<MenuBar> HeadlessBackend::application_menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

std::size_t HeadlessBackend::menu_installs() const {
  std::lock_guard lock(mutex_);
  return menu_installs_;
}

bool HeadlessBackend::activate_menu_item(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = menu_handler_;
  }
  if (!handler) return false;
  // The handler is called outside the lock, so it may call back into the backend.
  handler(id);
  return true;
}

void HeadlessBackend::set_check_item_handler(std::function<void(MenuNodeKey, bool)> handler) {
  std::lock_guard lock(mutex_);
  check_item_handler_ = std::move(handler);
}

support::Result<void> HeadlessBackend::popup_menu(WindowId window, const Submenu& menu,
                                                  const std::optional<MenuPosition>& at) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  popups_.push_back(Popup{window, menu, at});
  return support::success();
}

support::Result<void> HeadlessBackend::set_window_menu(WindowId window,
                                                       const std::optional<MenuBar>& menu) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  if (menu) {
    window_menus_[window] = *menu;
  } else {
    window_menus_.erase(window);
  }
  return support::success();
}

std::vector<HeadlessBackend::Popup> HeadlessBackend::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

std::optional<MenuBar> HeadlessBackend::window_menu(WindowId window) const {
  std::lock_guard lock(mutex_);
  const auto it = window_menus_.find(window);
  if (it == window_menus_.end()) return std::nullopt;
  return it->second;
}

bool HeadlessBackend::toggle_check_item(MenuNodeKey node, bool checked, const std::string& id) {
  std::function<void(MenuNodeKey, bool)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = check_item_handler_;
  }
  if (!handler) return false;
  // The new check state is reported first, and then the menu handler gets the id. The result
  // reflects only whether a check handler exists.
  handler(node, checked);
  activate_menu_item(id);
  return true;
}

// ---- Mouse
// ---------------------------------------------------------------------------------------

void HeadlessBackend::add_left_mouse_down_monitor(MouseDownMonitor monitor) {
  std::lock_guard lock(mutex_);
  mouse_monitors_.push_back(std::move(monitor));
}

void HeadlessBackend::begin_window_drag(const MouseDown& press) {
  std::lock_guard lock(mutex_);
  drags_.push_back(press);
}

void HeadlessBackend::set_default_window_icon(const config::Image& icon) {
  std::lock_guard lock(mutex_);
  default_icon_ = icon;
}

config::Image HeadlessBackend::default_window_icon() const {
  std::lock_guard lock(mutex_);
  return default_icon_;
}

void HeadlessBackend::press_left_mouse(const MouseDown& press) {
  std::vector<MouseDownMonitor> monitors;
  {
    std::lock_guard lock(mutex_);
    monitors = mouse_monitors_;
  }
  // The monitors are a copy taken under the lock, so a monitor that adds another does not change
  // the list for this press.
  for (auto& monitor : monitors) monitor(press);
  std::lock_guard lock(mutex_);
  // The counter grows after every monitor has run, whatever the monitors did with the press.
  ++presses_passed_on_;
}

std::size_t HeadlessBackend::presses_passed_on() const {
  std::lock_guard lock(mutex_);
  return presses_passed_on_;
}

std::vector<MouseDown> HeadlessBackend::window_drags() const {
  std::lock_guard lock(mutex_);
  return drags_;
}

// ---- Page traffic
// ------------------------------------------------------------------------------------

bool HeadlessBackend::has_scheme(const std::string& scheme) const {
  std::lock_guard lock(mutex_);
  return schemes_.contains(scheme);
}

bool HeadlessBackend::send_scheme_request(const std::string& scheme, WebViewId webview,
                                          SchemeRequest request, SchemeResponder responder) {
  SchemeHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = schemes_.find(scheme);
    // With no handler for the scheme, nothing is called, and the request and responder are dropped
    // unused.
    if (it == schemes_.end()) return false;
    handler = it->second;
  }
  handler(webview, std::move(request), std::move(responder));
  return true;
}

bool HeadlessBackend::post_message(const PostedMessage& message) {
  MessageHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = message_handler_;
  }
  if (!handler) return false;
  handler(message);
  return true;
}

// ---- Events
// ---------------------------------------------------------------------------------------------

bool HeadlessBackend::raise_window_event(const WindowEvent& event) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = window_event_handler_;
  }
  // With no handler registered, every window event counts as accepted.
  return handler ? handler(event) : true;
}

void HeadlessBackend::raise_webview_event(const WebViewEvent& event) {
  WebViewEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = webview_event_handler_;
  }
  if (handler) handler(event);
}

bool HeadlessBackend::commit_document(WebViewId webview, const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    // Only the existence check holds the lock; Navigated is raised without it.
    if (!webviews_.contains(webview)) return false;
  }
  raise_webview_event(WebViewEvent{webview, event::Navigated{url}});
  return true;
}

// ---- Desktop ------------------------------------------------------------------------------------

support::Result<std::vector<Monitor>> HeadlessBackend::monitors() const {
  std::lock_guard lock(mutex_);
  if (failures_.monitors) return support::make_error("failed to get monitor");
  return monitors_;
}

support::Result<std::optional<Monitor>> HeadlessBackend::primary_monitor() const {
  std::lock_guard lock(mutex_);
  if (failures_.monitors) return support::make_error("failed to get monitor");
  // A primary index that is unset or past the end of monitors_ gives an empty optional, not an
  // error.
  if (!primary_monitor_ || *primary_monitor_ >= monitors_.size()) return std::optional<Monitor>{};
  return std::optional<Monitor>(monitors_[*primary_monitor_]);
}

support::Result<std::optional<Monitor>> HeadlessBackend::current_monitor(WindowId window) const {
  std::lock_guard lock(mutex_);
  if (failures_.monitors) return support::make_error("failed to get monitor");
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.destroyed) return support::make_error("window not found");
  const PhysicalPosition at = it->second.state.outer_position;
  for (const auto& m : monitors_) {
    // The window's outer top-left corner is tested against half-open monitor rectangles, widened
    // to 64 bits so position plus size cannot overflow. For example, x = 1920 lies outside a
    // monitor at 0 with width 1920. When no monitor contains the corner, the result is empty.
    const std::int64_t x = at.x, y = at.y;
    if (x >= m.position.x && x < std::int64_t{m.position.x} + m.size.width && y >= m.position.y &&
        y < std::int64_t{m.position.y} + m.size.height) {
      return std::optional<Monitor>(m);
    }
  }
  return std::optional<Monitor>{};
}

support::Result<FractionalPosition> HeadlessBackend::cursor_position() const {
  std::lock_guard lock(mutex_);
  if (failures_.cursor_position) return support::make_error("failed to get cursor position");
  return cursor_;
}

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors,
                                   std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  // The primary index is not checked here; primary_monitor() checks it on each read.
  primary_monitor_ = primary;
}

void HeadlessBackend::set_cursor_position(FractionalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

}  // namespace orvel::shell::headless
