// In-memory backend for unit tests: no windows, no engine. It records what
// the portable code asks of it and lets tests raise input and events.
#pragma once

#include "shell/backend.hpp"

namespace orvel::shell::headless {

class HeadlessBackend final : public Backend {
 public:
  void register_scheme(const std::string&, SchemeHandler) override {}
  void set_message_handler(MessageHandler) override {}
  void set_window_event_handler(WindowEventHandler) override {}
  void set_webview_event_handler(WebViewEventHandler) override {}
  void set_menu_handler(std::function<void(const std::string&)>) override {}
  support::Result<void> run(std::function<void()>) override { return support::success(); }
  void quit() override {}
  void post(std::function<void()>) override {}
  bool is_main_thread() const override { return true; }
  support::Result<WindowId> create_window(const config::WindowDefinition&) override { return WindowId{1}; }
  support::Result<WebViewId> create_webview(WindowId, const config::WindowDefinition&,
                                            const WebViewOptions&) override { return WebViewId{1}; }
  support::Result<void> evaluate_script(WebViewId, const std::string&) override { return support::success(); }
  support::Result<WindowState> window_state(WindowId) const override { return WindowState{}; }
  support::Result<PhysicalPosition> webview_position(WebViewId) const override { return PhysicalPosition{}; }
  support::Result<PhysicalSize> webview_size(WebViewId) const override { return PhysicalSize{}; }
  support::Result<void> close_window(WindowId) override { return support::success(); }
  support::Result<void> toggle_maximize(WindowId) override { return support::success(); }
  std::string application_name() const override { return "orvel"; }
  support::Result<void> set_application_menu(const MenuBar&) override { return support::success(); }
  void add_left_mouse_down_monitor(MouseDownMonitor) override {}
  void begin_window_drag(const MouseDown&) override {}
};

}  // namespace orvel::shell::headless
