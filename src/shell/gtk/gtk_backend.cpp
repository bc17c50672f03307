// The GTK backend: event loop, task queue, registrations and theme watching.
// Windows, web views, schemes, menus and input live in the other files of
// this folder.
#include "shell/gtk/gtk_backend.hpp"

#include <cctype>
#include <string_view>
#include <utility>

#include "shell/gtk/gtk_backend_impl.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvel::shell::gtk {

void release_schemes(GtkBackend* owner);  // gtk_schemes.cpp

namespace {

bool ends_with_dark(std::string_view name) {
  constexpr std::string_view kDark = "dark";
  if (name.size() < kDark.size() + 1) return false;
  char separator = name[name.size() - kDark.size() - 1];
  if (separator != '-' && separator != ':' && separator != '_') return false;
  for (std::size_t i = 0; i < kDark.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[name.size() - kDark.size() + i]);
    if (std::tolower(c) != kDark[i]) return false;
  }
  return true;
}

void on_theme_setting_changed(GtkSettings*, GParamSpec*, gpointer data) {
  static_cast<GtkBackend*>(data)->emit_theme_changed();
}

void on_network_changed_signal(GNetworkMonitor*, gboolean available, gpointer data) {
  static_cast<GtkBackend*>(data)->on_network_changed(available != FALSE);
}

}  // namespace

GtkBackend::GtkBackend() : queue_(MainQueue::create()), main_thread_(std::this_thread::get_id()) {}

GtkBackend::~GtkBackend() {
  if (event_hook_installed_) {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  if (settings_ != nullptr) g_signal_handlers_disconnect_by_data(settings_, this);
  if (network_monitor_ != nullptr) g_signal_handlers_disconnect_by_data(network_monitor_, this);
  release_schemes(this);
  // Destroy our windows without reporting anything: the handlers belong to
  // objects that are going away with us.
  for (auto& [id, record] : webviews_) {
    if (record->view != nullptr) g_signal_handlers_disconnect_by_data(record->view, record.get());
    if (record->content_manager)
      g_signal_handlers_disconnect_by_data(record->content_manager.get(), record.get());
  }
  std::vector<GtkWindow*> windows;
  for (auto& [id, record] : windows_) {
    g_signal_handlers_disconnect_by_data(record->window, record.get());
    windows.push_back(record->window);
  }
  webviews_.clear();
  windows_.clear();
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
  if (about_dialog_ != nullptr) gtk_widget_destroy(about_dialog_);  // clears about_dialog_
}

// ---- Registrations -------------------------------------------------------------

void GtkBackend::set_message_handler(MessageHandler handler) {
  message_handler_ = std::move(handler);
}
void GtkBackend::set_window_event_handler(WindowEventHandler handler) {
  window_event_handler_ = std::move(handler);
}
void GtkBackend::set_webview_event_handler(WebViewEventHandler handler) {
  webview_event_handler_ = std::move(handler);
}
void GtkBackend::set_menu_handler(std::function<void(const std::string&)> handler) {
  menu_handler_ = std::move(handler);
}

// ---- Event loop ------------------------------------------------------------------

bool GtkBackend::ensure_gtk() {
  if (gtk_ready_) return true;
  if (!gtk_init_check(nullptr, nullptr)) return false;
  gtk_ready_ = true;
  settings_ = gtk_settings_get_default();
  if (settings_ != nullptr) {
    g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(guarded<on_theme_setting_changed>), this);
    g_signal_connect(settings_, "notify::gtk-theme-name",
                     G_CALLBACK(guarded<on_theme_setting_changed>), this);
  }
  theme_ = current_theme();
  if (default_icon_) gtk_window_set_default_icon(default_icon_.get());
  return true;
}

// ---- Default window icon ------------------------------------------------------------

void GtkBackend::set_default_window_icon(const config::Image& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // The pixels are constant data of the program: wrapped, not copied.
  default_icon_ = adopt_ref(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
  // Every window made from now on gets it (_NET_WM_ICON on X11).
  if (gtk_ready_) gtk_window_set_default_icon(default_icon_.get());
}

support::Result<void> GtkBackend::run(std::function<void()> on_ready) {
  if (!ensure_gtk()) return support::make_error("failed to initialize GTK: cannot open display");
  main_thread_ = std::this_thread::get_id();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  if (loop_ != nullptr) {
    g_main_loop_unref(loop);
    return support::make_error("the event loop is already running");
  }
  loop_ = loop;
  // on_ready goes through the task queue, so it runs once the loop iterates.
  queue_->post([ready = std::move(on_ready)] {
    if (ready) ready();
  });
  g_main_loop_run(loop);
  loop_ = nullptr;
  g_main_loop_unref(loop);
  return support::success();
}

void GtkBackend::quit() {
  // Through the queue: a quit that races with run() starting is not lost.
  post_to_self([this] {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  });
}

void GtkBackend::post(std::function<void()> task) { queue_->post(std::move(task)); }

void GtkBackend::run_in_order(std::function<void()> task) { queue_->run_in_order(std::move(task)); }

void GtkBackend::post_to_self(std::function<void()> task) {
  queue_->post([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
    if (alive.lock()) task();
  });
}

bool GtkBackend::is_main_thread() const {
  return std::this_thread::get_id() == main_thread_.load();
}

// ---- Theme -----------------------------------------------------------------------

ThemeKind GtkBackend::current_theme() const {
  if (settings_ == nullptr) return ThemeKind::Light;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &name, nullptr);
  GCharPtr owned(name);
  if (prefer_dark) return ThemeKind::Dark;
  return (name != nullptr && ends_with_dark(name)) ? ThemeKind::Dark : ThemeKind::Light;
}

void GtkBackend::emit_theme_changed() {
  ThemeKind theme = current_theme();
  if (theme == theme_) return;
  theme_ = theme;
  std::vector<WindowId> ids;
  for (const auto& [id, record] : windows_) ids.push_back(id);
  for (WindowId id : ids) {
    if (window_record(id) == nullptr) continue;  // a handler closed it
    emit_window_event(WindowEvent{id, event::ThemeChanged{theme}});
  }
}

bool GtkBackend::emit_window_event(const WindowEvent& event) {
  if (!window_event_handler_) return true;
  return window_event_handler_(event);
}

void GtkBackend::emit_webview_event(const WebViewEvent& event) {
  if (webview_event_handler_) webview_event_handler_(event);
}

// ---- Identity and the network ---------------------------------------------------------

void GtkBackend::set_application_identity(const AppIdentity& identity) {
  // WM_CLASS is written when a window is realized, so this must come first.
  const char* current = gdk_get_program_class();
  if (!identity.window_class.empty() && (current == nullptr || identity.window_class != current)) {
    gdk_set_program_class(identity.window_class.c_str());
#if defined(__SANITIZE_ADDRESS__)
    // GDK keeps its copy for the whole run but holds no reference to it that
    // the leak checker can see.
    __lsan_ignore_object(gdk_get_program_class());
#endif
  }
  data_folder_ = identity.data_folder;
}

void GtkBackend::set_network_handler(NetworkHandler handler) {
  network_handler_ = std::move(handler);
  if (network_handler_ && network_monitor_ == nullptr) {
    network_monitor_ = g_network_monitor_get_default();
    g_signal_connect(network_monitor_, "network-changed", G_CALLBACK(on_network_changed_signal),
                     this);
  }
}

void GtkBackend::on_network_changed(bool available) {
  try {
    if (network_handler_) network_handler_(available);
  } catch (...) {
    // A handler's failure must not unwind through GLib.
  }
}

// ---- Lookups -----------------------------------------------------------------------

WindowRecord* GtkBackend::window_record(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebViewRecord* GtkBackend::webview_record(WebViewId id) const {
  auto it = webviews_.find(id);
  return it == webviews_.end() ? nullptr : it->second.get();
}

WindowRecord* GtkBackend::window_record_of(GtkWindow* window) const {
  for (const auto& [id, record] : windows_)
    if (record->window == window) return record.get();
  return nullptr;
}

WebViewRecord* GtkBackend::webview_record_of(WebKitWebView* view) const {
  for (const auto& [id, record] : webviews_)
    if (record->view == view) return record.get();
  return nullptr;
}

std::string GtkBackend::application_name() const {
  const char* name = g_get_application_name();
  if (name == nullptr) name = g_get_prgname();
  return name == nullptr ? std::string() : std::string(name);
}

// ---- Factory and test accessors -------------------------------------------------------

namespace {

// The C allocator gives threads that allocate at the same time arenas of
// their own, up to eight per core, and an arena keeps what is freed into it.
// With that default a long run of bridge calls and events (the task pool's
// threads and the engine's allocating beside the main thread) grew the host
// by about 9 MB, in 4 MB steps, before it settled. Two arenas (the main
// thread's and one shared by every other thread) keep it to one step; this
// process does not allocate hard enough from several threads at once for
// the shared lock to matter. Set once, before the backend starts a thread.
void limit_allocator_arenas() {
#if defined(__GLIBC__)
  static const bool done = [] {
    mallopt(M_ARENA_MAX, 2);
    return true;
  }();
  (void)done;
#endif
}

}  // namespace

std::unique_ptr<Backend> make_gtk_backend() {
  limit_allocator_arenas();
  return std::make_unique<GtkBackend>();
}

void* native_window(const Backend& backend, WindowId window) {
  const auto* gtk = dynamic_cast<const GtkBackend*>(&backend);
  if (gtk == nullptr) return nullptr;
  WindowRecord* record = gtk->window_record(window);
  return record == nullptr ? nullptr : record->window;
}

void* native_webview(const Backend& backend, WebViewId webview) {
  const auto* gtk = dynamic_cast<const GtkBackend*>(&backend);
  if (gtk == nullptr) return nullptr;
  WebViewRecord* record = gtk->webview_record(webview);
  return record == nullptr ? nullptr : record->view;
}

}  // namespace orvel::shell::gtk

namespace orvel::shell {

// This folder is compiled in only when the build chose the GTK backend.
std::unique_ptr<Backend> make_backend() { return gtk::make_gtk_backend(); }

}  // namespace orvel::shell
