/*
 * Holds the state shared by every web view: the invoke key and the transport script filled once
 * from it. It also holds the request sink and the asset and hash lookups. install hands these to
 * the backend as the two schemes and the post-message handler. options_for turns a window
 * definition into web view options with its assembled initialization scripts.
 */
#include "bridge/webview_manager.hpp"

#include <utility>

#include "bridge/ipc_scheme.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/post_message.hpp"
#include "shell/app.hpp"

namespace orvel::bridge {

WebviewManager::WebviewManager(InvokeKey key, std::string transport, RequestSink sink,
                               AssetLookup assets, HashLookup hashes)
    : key_(std::move(key)),
      transport_(std::move(transport)),
      sink_(std::move(sink)),
      assets_(std::move(assets)),
      hashes_(std::move(hashes)) {}

support::Result<WebviewManager> WebviewManager::create(InvokeKey key, RequestSink sink,
                                                       AssetLookup assets, HashLookup hashes) {
  // If filling fails, no manager is built, so transport_ always holds a filled script.
  auto transport = bridge::transport_script(key);
  if (!transport) return std::move(transport).error();
  return WebviewManager(std::move(key), std::move(*transport), std::move(sink), std::move(assets),
                        std::move(hashes));
}

void WebviewManager::install(shell::App& app) const {
  auto& backend = app.backend();
  // The ipc scheme and the post-message fallback get copies of the same sink, so requests from
  // either transport reach one authority.
  backend.register_scheme("ipc", make_ipc_scheme_handler(app, sink_));
  backend.register_scheme("tarvik", make_tarvik_scheme_handler(assets_, hashes_));
  backend.set_message_handler(make_post_message_handler(app, sink_));
}

support::Result<shell::WebViewOptions> WebviewManager::options_for(
    const config::ConfigurationRecord& record, const config::WindowDefinition& definition,
    std::string page_url, std::vector<std::string> plugin_scripts,
    std::vector<std::string_view> global_api_scripts) const {
  PageScriptInputs inputs;
  inputs.transport_script = transport_;
  // Each window holds one web view under the window's own label.
  inputs.window_label = definition.label;
  inputs.webview_label = definition.label;
  inputs.freeze_prototype = record.app.security.freeze_prototype;
  inputs.use_https_scheme = definition.use_https_scheme;
  inputs.with_global_tarvik = record.app.with_global_tarvik;
  inputs.zoom_hotkeys_enabled = definition.zoom_hotkeys_enabled;
  inputs.plugin_scripts = std::move(plugin_scripts);
  inputs.global_api_scripts = std::move(global_api_scripts);

  // An assembly failure is passed on and no options are produced.
  auto scripts = assemble_page_scripts(inputs);
  if (!scripts) return std::move(scripts).error();
  shell::WebViewOptions options;
  options.label = definition.label;
  options.url = std::move(page_url);
  // Scripts are moved in the order assemble_page_scripts returned them.
  for (auto& script : *scripts) options.scripts.push_back({std::move(script), true});
  return options;
}

}  // namespace orvel::bridge
