/*
 * Wires a builder's two integration hooks to one shared PageBridge state. on_app_created runs
 * before the loop: it registers the plugins, builds the Authority and the WebviewManager over
 * them, and connects the page events. webview_options runs once per window after that and turns
 * the manager into each window's web-view options. A failure inside on_app_created is only stored,
 * and it comes back as the error of the first webview_options call.
 */
#include "main/page_bridge.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access/authority.hpp"
#include "access/plugin.hpp"
#include "bridge/events.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "main/offline_page.hpp"
#include "operations/builtin_plugins.hpp"
#include "operations/resource_table.hpp"

namespace orvel::main {
namespace {

// Everything one run's bridge holds. Created on the main thread when the
// application object exists; read-only afterwards.
struct PageBridge {
  access::PluginRegistry plugins;
  std::optional<access::Authority> authority;
  std::optional<bridge::WebviewManager> manager;
  std::optional<std::string> error;  // a failure met while connecting
};

}  // namespace

void connect_page_bridge(Builder& builder) {
  auto state = std::make_shared<PageBridge>();
  // A raw pointer: the hooks read the builder's key and context through it, so they must not
  // outlive the builder.
  Builder* owner = &builder;

  // Main thread, before the event loop starts.
  builder.on_app_created = [state, owner](shell::App& app) {
    // run assigns the context before calling this hook, so the optional is set here.
    const GeneratedContext& context = *owner->context();
    // The desktop's name for our windows, and storage that survives restarts.
    app.backend().set_application_identity(shell::AppIdentity{
        .window_class = context.config.product_name.value_or(context.package.name),
        .data_folder = context.config.identifier,
    });
    install_offline_page(app);
    // Plugins are registered before the Authority is built, because it is given the registry.
    operations::register_builtin_plugins(state->plugins, context);
    state->authority.emplace(context.access_table, context.config.build.frontend_location,
                             std::string(owner->invoke_key().text()), state->plugins);

    // The request and asset lambdas hold raw pointers into the state and the context, not copies
    // of them.
    const access::Authority* authority = &*state->authority;
    const GeneratedContext* ctx = &context;
    auto manager = bridge::WebviewManager::create(
        owner->invoke_key(),
        [authority](shell::App& a, access::PageRequest request, access::Responder responder) {
          authority->handle_page_request(a, std::move(request), std::move(responder));
        },
        [ctx](std::string_view path) { return ctx->assets.find(path); },
        [ctx](std::string_view path) { return ctx->assets.hashes_for(path); });
    if (!manager) {
      state->error = manager.message();
      return;
    }
    state->manager.emplace(std::move(*manager));
    state->manager->install(app);

    // A destroyed window's resource tables, and its web views', go with it.
    bridge::connect_page_events(
        app, bridge::ListenerRegistry::global(), bridge::ChannelDataQueue::global(),
        [](shell::WindowId window, const std::vector<shell::WebViewInfo>& webviews) {
          auto& resources = operations::ResourceTables::global();
          for (const auto& webview : webviews) resources.drop_webview(webview.id);
          resources.drop_window(window);
        });
  };

  // Main thread, once per configured window, when the loop is ready.
  builder.webview_options =
      [state, owner](
          const config::WindowDefinition& definition) -> support::Result<shell::WebViewOptions> {
    if (state->error) return support::make_error(*state->error);
    // No manager and no stored error means on_app_created never ran for this state.
    if (!state->manager) return support::make_error("the page bridge is not connected");
    const GeneratedContext& context = *owner->context();
    const auto address = config::page_address(definition.url, context.config.build);
    // Unlike the builder's fallback, an unusable address here fails the window, so the run ends as
    // SetupFailed.
    if (!address) return support::make_error("the window's page address is not a valid URL");
    // Plugin scripts are rebuilt from the registry for each window.
    auto plugin_scripts = bridge::plugin_page_scripts(state->plugins.plugin_scripts());
    if (!plugin_scripts) return std::move(plugin_scripts).error();
    return state->manager->options_for(context.config, definition, std::string(address->href()),
                                       std::move(*plugin_scripts), context.global_api_scripts);
  };
}

}  // namespace orvel::main
