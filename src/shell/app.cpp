/*
 * Implements App. It keeps a registry of windows and web views in two vectors under one mutex, and
 * a list of menu listeners under another. Work posted to the main loop is guarded by a weak
 * self-handle. self_ is a shared_ptr with a deleter that does nothing, so handle() lets queued
 * work check that the App still exists without owning it. Lookups scan linearly and return copies,
 * so callers never hold the lock. Creating a window records the window and its first web view
 * under the same label.
 */
#include "shell/app.hpp"

#include <algorithm>
#include <utility>

namespace orvel::shell {

App::App(std::unique_ptr<Backend> backend, std::size_t pool_threads)
    : backend_(std::move(backend)), tasks_(pool_threads), self_(this, [](App*) {}) {
  // The handler captures this; the destructor clears it again.
  backend_->set_menu_handler([this](const std::string& id) { dispatch_menu_event(id); });
}

App::~App() {
  // Pool tasks read the registry and post to the loop: let them finish
  // while everything is still here. Then late work sees the App gone.
  tasks_.stop();
  self_.reset();
  // Clears the backend's menu handler, which captured this, before the App's members are
  // destroyed.
  backend_->set_menu_handler({});
}

void App::post(std::function<void()> task) {
  backend_->post([alive = handle(), task = std::move(task)] {
    // The locked pointer is a temporary that is released before task() runs. After self_.reset()
    // the lock yields null and the task is skipped.
    if (alive.lock()) task();
  });
}

support::Result<WebViewInfo> App::create_window(const config::WindowDefinition& definition,
                                                WebViewOptions options) {
  auto window = backend_->create_window(definition);
  if (!window) return std::move(window).error();
  // The first web view takes the window's label, replacing whatever options.label held.
  options.label = definition.label;
  auto webview = backend_->create_webview(*window, definition, options);
  if (!webview) return std::move(webview).error();
  WebViewInfo info{*webview, definition.label, *window, definition.label};
  {
    // The backend objects exist before the registry records them; other threads see neither of
    // them until this block runs.
    std::lock_guard lock(registry_mutex_);
    windows_.push_back(WindowInfo{*window, definition.label});
    webviews_.push_back(info);
  }
  return info;
}

support::Result<WebViewInfo> App::add_webview(WindowId window,
                                              const config::WindowDefinition& definition,
                                              WebViewOptions options) {
  // The owner is looked up first so that the entry can record window_label, and an unknown window
  // fails before the backend is asked. Labels are not checked for duplicates; webview_by_label
  // returns the first match.
  auto owner = window_by_id(window);
  if (!owner) return support::make_error("window not found");
  auto webview = backend_->create_webview(window, definition, options);
  if (!webview) return std::move(webview).error();
  WebViewInfo info{*webview, options.label, window, owner->label};
  {
    std::lock_guard lock(registry_mutex_);
    webviews_.push_back(info);
  }
  return info;
}

std::optional<WebViewInfo> App::webview_by_label(std::string_view label) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& w : webviews_)
    if (w.label == label) return w;
  return std::nullopt;
}

std::optional<WebViewInfo> App::webview_by_id(WebViewId id) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& w : webviews_)
    if (w.id == id) return w;
  return std::nullopt;
}

std::optional<WindowInfo> App::window_by_label(std::string_view label) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& w : windows_)
    if (w.label == label) return w;
  return std::nullopt;
}

std::optional<WindowInfo> App::window_by_id(WindowId id) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& w : windows_)
    if (w.id == id) return w;
  return std::nullopt;
}

std::vector<WebViewInfo> App::webviews() const {
  std::lock_guard lock(registry_mutex_);
  return webviews_;
}

std::vector<WindowInfo> App::windows() const {
  std::lock_guard lock(registry_mutex_);
  return windows_;
}

std::vector<WebViewInfo> App::webviews_of_window(WindowId window) const {
  std::lock_guard lock(registry_mutex_);
  std::vector<WebViewInfo> out;
  for (const auto& w : webviews_)
    if (w.window == window) out.push_back(w);
  return out;
}

std::vector<WebViewInfo> App::forget_window(WindowId window) {
  std::vector<WebViewInfo> gone;
  std::lock_guard lock(registry_mutex_);
  // Both lists are erased under one hold of the lock, so no reader sees the window gone while its
  // web views are still listed.
  std::erase_if(windows_, [&](const WindowInfo& w) { return w.id == window; });
  std::erase_if(webviews_, [&](const WebViewInfo& w) {
    if (w.window != window) return false;
    gone.push_back(w);
    return true;
  });
  return gone;
}

std::optional<WebViewInfo> App::document_committed(WebViewId webview) {
  std::lock_guard lock(registry_mutex_);
  for (auto& w : webviews_) {
    if (w.id != webview) continue;
    // The count is incremented in place on the registry entry, and the returned copy carries the
    // new value; for example, the first load turns 0 into 1.
    ++w.document;
    return w;
  }
  return std::nullopt;
}

support::Result<void> App::evaluate_script(WebViewId webview, std::string script) {
  // The web view is checked when the task is queued and again when it runs, since it may be
  // forgotten in between.
  if (!webview_by_id(webview)) return support::make_error("webview not found");
  // In start order, but at once when nothing is queued ahead: an answer of
  // the post-message transport then reaches the page without waiting a
  // main-loop iteration.
  backend_->run_in_order([this, alive = handle(), webview, script = std::move(script)] {
    // The App, or the web view, may have gone between queueing and running;
    // nothing to do then.
    if (alive.lock() && webview_by_id(webview)) (void)backend_->evaluate_script(webview, script);
  });
  return support::success();
}

void App::add_menu_listener(MenuListener listener) {
  // Each listener is shared, so dispatch_menu_event can copy the list cheaply and call the
  // listeners after releasing the lock.
  auto shared = std::make_shared<const MenuListener>(std::move(listener));
  std::lock_guard lock(menu_listeners_mutex_);
  menu_listeners_.push_back(std::move(shared));
}

void App::dispatch_menu_event(const std::string& id) {
  std::vector<std::shared_ptr<const MenuListener>> listeners;
  {
    std::lock_guard lock(menu_listeners_mutex_);
    listeners = menu_listeners_;
  }
  // A listener added during this loop is not called for the current event.
  for (const auto& listener : listeners) (*listener)(*this, id);
}

support::Result<std::optional<MenuBar>> App::set_menu(MenuBar menu) {
  // The backend installs the menu first; when that fails, menu_ keeps the previous bar.
  auto installed = backend_->set_application_menu(menu);
  if (!installed) return std::move(installed).error();
  // The first call returns nullopt, because no bar was installed before it.
  std::optional<MenuBar> previous = std::move(menu_);
  menu_ = std::move(menu);
  return previous;
}

}  // namespace orvel::shell
