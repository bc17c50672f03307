// A minimal backend for the bridge's unit tests: records the registered
// handlers and the evaluated scripts, runs posted tasks at once.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/backend.hpp"

namespace orvel::bridge::testing {

// Every window and webview query answers with default values and every action succeeds without
// effect. Only the registered schemes, the message handler and the evaluated scripts can be
// checked.
class RecordingBackend final : public shell::Backend {
 public:
  struct Evaluated {
    shell::WebViewId webview = 0;
    std::string script;
  };

  // Keyed by scheme name; registering the same name again replaces the earlier handler.
  std::map<std::string, shell::SchemeHandler> schemes;
  shell::MessageHandler message_handler;
  // One entry per evaluate_script call, in call order, with the target webview.
  std::vector<Evaluated> evaluated;

  void register_scheme(const std::string& scheme, shell::SchemeHandler handler) override {
    schemes[scheme] = std::move(handler);
  }
  void set_message_handler(shell::MessageHandler handler) override {
    message_handler = std::move(handler);
  }
  void set_window_event_handler(shell::WindowEventHandler) override {}
  void set_webview_event_handler(shell::WebViewEventHandler) override {}
  void set_menu_handler(std::function<void(const std::string&)>) override {}
  // Calls on_ready before returning, so setup that waits for the loop runs inside run itself.
  support::Result<void> run(std::function<void()> on_ready) override {
    on_ready();
    return support::success();
  }
  void quit() override {}
  // Runs the task at once on the caller's thread, which matches is_main_thread always answering
  // true.
  void post(std::function<void()> task) override { task(); }
  bool is_main_thread() const override { return true; }
  support::Result<shell::WindowId> create_window(const config::WindowDefinition&) override {
    // Window ids start at 1 and rise by one for each window.
    return ++next_window_;
  }
  support::Result<shell::WebViewId> create_webview(shell::WindowId, const config::WindowDefinition&,
                                                   const shell::WebViewOptions&) override {
    // Webview ids start at 101, so they differ from the window ids handed out for the first
    // hundred windows.
    return ++next_webview_ + 100;
  }
  support::Result<void> evaluate_script(shell::WebViewId webview,
                                        const std::string& script) override {
    evaluated.push_back({webview, script});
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

 private:
  shell::WindowId next_window_ = 0;
  shell::WebViewId next_webview_ = 0;
};

}  // namespace orvel::bridge::testing
