/*
 * Builds and runs one application instance. create draws the 16 key bytes before a Builder exists,
 * so every builder carries a key. run stores the context, makes the App from the backend factory,
 * calls on_app_created and installs default_menu_bar. It then runs the event loop, whose ready
 * callback creates the configured windows and then calls the setup hook. A failure in that
 * callback quits the loop and is reported after the loop returns.
 */
#include "main/builder.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orvel::main {

int system_entropy(std::span<std::uint8_t> bytes) {
  // getentropy serves at most 256 bytes a call; the key needs 16.
  if (::getentropy(bytes.data(), bytes.size()) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

shell::MenuBar default_menu_bar(std::string_view app_name) {
  using Kind = shell::StandardItemKind;
  auto submenu = [&](std::string title, std::initializer_list<Kind> kinds) {
    shell::Submenu s;
    s.title = std::move(title);
    for (Kind kind : kinds) s.entries.push_back({shell::make_standard_item(kind, app_name)});
    return s;
  };
  shell::MenuBar bar;
  bar.submenus.push_back(
      submenu(std::string(app_name),
              {Kind::About, Kind::Separator, Kind::Services, Kind::Separator, Kind::Hide,
               Kind::HideOthers, Kind::ShowAll, Kind::Separator, Kind::Quit}));
  bar.submenus.push_back(submenu("File", {Kind::CloseWindow}));
  bar.submenus.push_back(submenu("Edit", {Kind::Undo, Kind::Redo, Kind::Separator, Kind::Cut,
                                          Kind::Copy, Kind::Paste, Kind::SelectAll}));
  bar.submenus.push_back(submenu("View", {Kind::Fullscreen}));
  bar.submenus.push_back(
      submenu("Window", {Kind::Minimize, Kind::Maximize, Kind::Separator, Kind::CloseWindow}));
  return bar;
}

support::Result<Builder> Builder::create(const EntropySource& entropy) {
  InvokeKeyBytes key{};
  // An empty EntropySource counts as failing with ENOSYS, so create then fails with that code's
  // strerror text.
  const int error = entropy ? entropy(key) : ENOSYS;
  if (error != 0)
    return support::make_error(
        std::string("failed to draw the invoke key from the entropy source: ") +
        std::strerror(error));
  return Builder(key);
}

RunOutcome Builder::run(GeneratedContext context) {
  using Kind = RunOutcome::Kind;
  // Stored before any hook runs, so hooks that read context() see this run's context.
  context_ = std::move(context);

  // With no factory, or a factory that returns null, the run ends as RunFailed before any App
  // exists.
  std::unique_ptr<shell::Backend> backend = backend_factory_ ? backend_factory_() : nullptr;
  if (!backend) return {Kind::RunFailed, "no shell backend is available"};
  app_ = std::make_unique<shell::App>(std::move(backend));
  shell::App& app = *app_;
  app.backend().set_default_window_icon(context_->default_window_icon);
  if (on_app_created) on_app_created(app);

  auto installed = app.set_menu(default_menu_bar(app.backend().application_name()));
  if (!installed) return {Kind::RunFailed, installed.message()};

  // Set on the loop, read after it ends: both on this thread.
  std::optional<std::string> setup_error;
  auto ran = app.backend().run([&] {
    for (const auto& definition : context_->config.app.windows) {
      if (!definition.create) continue;
      shell::WebViewOptions options;
      if (webview_options) {
        auto made = webview_options(definition);
        if (!made) {
          setup_error = made.message();
          // Quitting and returning stops at the first bad window, so later windows are not created
          // and the setup hook is not called.
          app.backend().quit();
          return;
        }
        options = std::move(*made);
      } else {
        // Without the hook, an address that config::page_address rejects falls back to the
        // definition's raw URL text.
        const auto address = config::page_address(definition.url, context_->config.build);
        options.url = address ? std::string(address->href()) : definition.url.text;
      }
      auto window = app.create_window(definition, std::move(options));
      if (!window) {
        setup_error = window.message();
        app.backend().quit();
        return;
      }
    }
    auto hooked = setup_(app);
    if (!hooked) {
      setup_error = hooked.message();
      app.backend().quit();
    }
  });

  // A setup failure is reported first, even when the loop's own result is also an error.
  if (setup_error) return {Kind::SetupFailed, *setup_error};
  if (!ran) return {Kind::RunFailed, ran.message()};
  return {Kind::Ok, {}};
}

}  // namespace orvel::main
