// An App over the headless backend with the bridge installed and a main
// window, plus a request sink that keeps what it receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/webview_manager.hpp"
#include "config/config.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel::bridge::testing {

struct SinkCall {
  access::PageRequest request;
  access::Responder responder;
};

class BridgeFixture {
 public:
  BridgeFixture() {
    auto backend = std::make_unique<shell::headless::HeadlessBackend>();
    backend_ = backend.get();
    app_ = std::make_unique<shell::App>(std::move(backend), 1);
    auto manager = WebviewManager::create(
        InvokeKey::from_bytes({}),
        [this](shell::App&, access::PageRequest request, access::Responder responder) {
          calls.push_back({std::move(request), std::move(responder)});
        });
    manager_ = std::make_unique<WebviewManager>(std::move(manager).value());
    manager_->install(*app_);
    config::WindowDefinition main;  // label "main"
    auto info = app_->create_window(main, shell::WebViewOptions{});
    webview = info->id;
  }

  shell::App& app() { return *app_; }
  shell::headless::HeadlessBackend& backend() { return *backend_; }
  // Runs the queued main-loop tasks, then lists every evaluated script.
  std::vector<shell::headless::HeadlessBackend::EvaluatedScript> evaluated() {
    backend_->run_pending();
    return backend_->evaluated_scripts();
  }
  const WebviewManager& manager() { return *manager_; }

  std::vector<SinkCall> calls;
  shell::WebViewId webview = 0;

 private:
  shell::headless::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<shell::App> app_;
  std::unique_ptr<WebviewManager> manager_;
};

}  // namespace orvel::bridge::testing
