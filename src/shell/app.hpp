// The running application as the portable code sees it: a backend, the
// registry of windows and web views by label, the menu listeners and the
// task pool. The setup hook and every plugin receive it.
//
// Lifetime. The App is made and destroyed on the main thread, after its
// loop has ended. Its destructor first stops the task pool (queued tasks
// still run, with the App whole), then marks the App gone, so work it had
// queued to the main loop, and holders of handle(), do nothing afterwards.
//
// Locks: the registry lock and the menu-listener lock guard only their own
// lists; neither is held while anything is called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend.hpp"
#include "shell/task_pool.hpp"

namespace orvel::shell {

struct WebViewInfo {
  WebViewId id = 0;
  std::string label;
  WindowId window = 0;
  std::string window_label;
  // Counts the documents committed in the web view's main frame; work that
  // belongs to one document compares it.
  std::uint64_t document = 0;
};

struct WindowInfo {
  WindowId id = 0;
  std::string label;
};

class App {
 public:
  using MenuListener = std::function<void(App&, const std::string& id)>;

  explicit App(std::unique_ptr<Backend> backend, std::size_t pool_threads = 2);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Backend& backend() { return *backend_; }
  const Backend& backend() const { return *backend_; }
  TaskPool& tasks() { return tasks_; }

  // A weak handle for work that may outlive the App. Lock it only on the
  // main thread or a pool thread: those are the threads the App is known to
  // outlive while they run App work.
  std::weak_ptr<App> handle() const { return self_; }

  // Any thread. Tasks run on the main loop in the order they were posted;
  // once the App is gone they do nothing.
  void post(std::function<void()> task);
  bool is_main_thread() const { return backend_->is_main_thread(); }

  // Main thread: creates a window and its single web view, and records both
  // under their labels.
  support::Result<WebViewInfo> create_window(const config::WindowDefinition& definition,
                                             WebViewOptions options);
  // Main thread: adds a further web view, labelled options.label, to an
  // existing window and records it.
  support::Result<WebViewInfo> add_webview(WindowId window,
                                           const config::WindowDefinition& definition,
                                           WebViewOptions options);

  // Any thread: registry lookups (copies).
  std::optional<WebViewInfo> webview_by_label(std::string_view label) const;
  std::optional<WebViewInfo> webview_by_id(WebViewId id) const;
  std::optional<WindowInfo> window_by_label(std::string_view label) const;
  std::optional<WindowInfo> window_by_id(WindowId id) const;
  std::vector<WebViewInfo> webviews() const;
  std::vector<WindowInfo> windows() const;
  std::vector<WebViewInfo> webviews_of_window(WindowId window) const;
  // Main thread: forgets a destroyed window and its web views, and returns
  // the web views it forgot.
  std::vector<WebViewInfo> forget_window(WindowId window);
  // Main thread: the web view's main frame committed a new document.
  // Returns the web view, or nullopt when it is not known.
  std::optional<WebViewInfo> document_committed(WebViewId webview);

  // Any thread. Queues a script evaluation in a web view; evaluations run on
  // the main loop in the order they were started. Fails at once when the web
  // view does not exist; a failure on the loop is dropped.
  support::Result<void> evaluate_script(WebViewId webview, std::string script);

  // Menu listeners. Any thread may add one; a menu event calls the listeners
  // registered when it arrives, outside the lock, so a listener may add
  // listeners itself.
  void add_menu_listener(MenuListener listener);
  void dispatch_menu_event(const std::string& id);  // main thread, from the backend

  // Main thread: installs a menu bar as the application's menu and hands back
  // the one installed before.
  support::Result<std::optional<MenuBar>> set_menu(MenuBar menu);
  const std::optional<MenuBar>& menu() const { return menu_; }

 private:
  std::unique_ptr<Backend> backend_;
  TaskPool tasks_;
  // Owns nothing (its deleter does nothing); reset first in the destructor.
  std::shared_ptr<App> self_;
  mutable std::mutex registry_mutex_;
  std::vector<WindowInfo> windows_;    // guarded by registry_mutex_
  std::vector<WebViewInfo> webviews_;  // guarded by registry_mutex_
  std::mutex menu_listeners_mutex_;
  std::vector<std::shared_ptr<const MenuListener>>
      menu_listeners_;           // guarded by menu_listeners_mutex_
  std::optional<MenuBar> menu_;  // main thread
};

}  // namespace orvel::shell
