// The application builder: draws the run's invoke key, holds the setup hook
// and the integration hooks, and runs the application over a shell backend.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bridge/invoke_key.hpp"
#include "config/config.hpp"
#include "config/context.hpp"
#include "main/setup.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "support/result.hpp"

namespace orvel::main {

// The generated context: built once, on the context-creation thread, and
// only read afterwards.
using GeneratedContext = config::GeneratedContext;

// Fills `bytes` from the operating system's entropy source. Returns 0, or
// the errno value of the failure.
using EntropySource = std::function<int(std::span<std::uint8_t> bytes)>;
int system_entropy(std::span<std::uint8_t> bytes);  // getentropy

using BackendFactory = std::function<std::unique_ptr<shell::Backend>()>;

// The shell's default application menu: installed while the application is
// built, replaced by the setup hook.
shell::MenuBar default_menu_bar(std::string_view app_name);

// How a run ended.
struct RunOutcome {
  enum class Kind {
    Ok,           // the event loop ended normally
    SetupFailed,  // a configured window or the setup hook failed
    RunFailed,    // the application could not be built or the loop not run
  };
  Kind kind = Kind::Ok;
  std::string description;  // the error's description, for the two failures
};

class Builder {
 public:
  using InvokeKeyBytes = std::array<std::uint8_t, 16>;

  // Draws the 16 bytes of this run's invoke key. Fails with the entropy
  // source's error text.
  static support::Result<Builder> create(const EntropySource& entropy = system_entropy);

  // This run's invoke key, and the 16 bytes it was drawn from.
  const bridge::InvokeKey& invoke_key() const { return invoke_key_; }
  const InvokeKeyBytes& invoke_key_bytes() const { return invoke_key_bytes_; }

  // Replaces the setup hook (the default one does nothing). It runs once,
  // on the main thread, after the configured windows have been created.
  void set_setup(SetupHook hook) { setup_ = std::move(hook); }
  // The backend the application is built over.
  void set_backend_factory(BackendFactory factory) { backend_factory_ = std::move(factory); }

  // Integration hooks. on_app_created runs on the main thread right after the
  // application object exists, before the loop starts (the place to register
  // schemes, the message handler and event handlers). webview_options gives
  // the options (address, scripts) of a configured window's web view; without
  // it the web view gets the window's page address and no scripts.
  std::function<void(shell::App&)> on_app_created;
  std::function<support::Result<shell::WebViewOptions>(const config::WindowDefinition&)>
      webview_options;

  // Builds the application, installs the default menu, and runs the event
  // loop on the calling thread (the main thread). When the loop is ready it
  // creates every configured window whose `create` is set, then calls the
  // setup hook once. A failure of either ends the loop at once.
  RunOutcome run(GeneratedContext context);

  // After run(): the application and the context it ran with. Both live as
  // long as the builder.
  shell::App* app() { return app_.get(); }
  const std::optional<GeneratedContext>& context() const { return context_; }

 private:
  explicit Builder(const InvokeKeyBytes& bytes)
      : invoke_key_bytes_(bytes), invoke_key_(bridge::InvokeKey::from_bytes(bytes)) {}

  InvokeKeyBytes invoke_key_bytes_{};
  bridge::InvokeKey invoke_key_;
  SetupHook setup_ = [](shell::App&) { return support::success(); };
  BackendFactory backend_factory_;
  std::optional<GeneratedContext> context_;
  std::unique_ptr<shell::App> app_;
};

}  // namespace orvel::main
