// A backend for event and channel tests: windows and web views are ids,
// posted tasks run at once on the posting thread (or wait in `parked`, when
// a test sets it, until the test runs them), and every evaluated script is
// recorded. `on_evaluate`, when set, runs after a script is recorded,
// outside the backend's lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace orvel::test {

class RecordingBackend final : public shell::Backend {
 public:
  // Set before use.
  std::shared_ptr<std::deque<std::function<void()>>> parked;
  std::function<void(shell::WebViewId)> on_evaluate;

  struct Script {
    shell::WebViewId webview;
    std::string text;
  };

  std::vector<Script> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<std::string> scripts_in(shell::WebViewId webview) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& s : scripts_)
      if (s.webview == webview) out.push_back(s.text);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
  }

  void register_scheme(const std::string&, shell::SchemeHandler) override {}
  void set_message_handler(shell::MessageHandler) override {}
  void set_window_event_handler(shell::WindowEventHandler) override {}
  void set_webview_event_handler(shell::WebViewEventHandler) override {}
  void set_menu_handler(std::function<void(const std::string&)>) override {}
  support::Result<void> run(std::function<void()> on_ready) override {
    on_ready();
    return support::success();
  }
  void quit() override {}
  void post(std::function<void()> task) override {
    if (parked) {
      std::lock_guard lock(mutex_);
      parked->push_back(std::move(task));
      return;
    }
    task();
  }
  bool is_main_thread() const override { return true; }
  support::Result<shell::WindowId> create_window(const config::WindowDefinition&) override {
    std::lock_guard lock(mutex_);
    return next_window_++;
  }
  support::Result<shell::WebViewId> create_webview(shell::WindowId, const config::WindowDefinition&,
                                                   const shell::WebViewOptions&) override {
    std::lock_guard lock(mutex_);
    return next_webview_++;
  }
  support::Result<void> evaluate_script(shell::WebViewId webview,
                                        const std::string& script) override {
    {
      std::lock_guard lock(mutex_);
      scripts_.push_back({webview, script});
    }
    if (on_evaluate) on_evaluate(webview);
    return support::success();
  }
  support::Result<shell::WindowState> window_state(shell::WindowId) const override {
    return shell::WindowState{};
  }
  support::Result<shell::PhysicalPosition> webview_position(shell::WebViewId) const override {
    return shell::PhysicalPosition{};
  }
  support::Result<shell::PhysicalSize> webview_size(shell::WebViewId) const override {
    return shell::PhysicalSize{};
  }
  support::Result<void> close_window(shell::WindowId) override { return support::success(); }
  support::Result<void> toggle_maximize(shell::WindowId) override { return support::success(); }
  std::string application_name() const override { return "orvel"; }
  support::Result<void> set_application_menu(const shell::MenuBar&) override {
    return support::success();
  }
  void add_left_mouse_down_monitor(shell::MouseDownMonitor) override {}
  void begin_window_drag(const shell::MouseDown&) override {}
  void set_default_window_icon(const config::Image&) override {}

 private:
  mutable std::mutex mutex_;
  std::vector<Script> scripts_;
  shell::WindowId next_window_ = 1;
  shell::WebViewId next_webview_ = 101;
};

// An App on a RecordingBackend with windows "main" and "other", each with
// its single web view of the same label.
struct RecordingApp {
  RecordingBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
  shell::WebViewInfo main, other;

  RecordingApp() {
    auto b = std::make_unique<RecordingBackend>();
    backend = b.get();
    app = std::make_unique<shell::App>(std::move(b), 2);
    config::WindowDefinition def;
    def.label = "main";
    main = app->create_window(def, {}).value();
    def.label = "other";
    other = app->create_window(def, {}).value();
  }
};

}  // namespace orvel::test
