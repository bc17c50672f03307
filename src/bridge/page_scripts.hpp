// The initialization scripts every page of a web view receives, filled from
// the templates in resources/scripts and put in their fixed order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/plugin.hpp"
#include "bridge/invoke_key.hpp"
#include "support/result.hpp"

namespace orvel::bridge {

// What decides the scripts of one web view.
struct PageScriptInputs {
  std::string_view transport_script;  // filled once per process
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;
  bool use_https_scheme = false;
  bool with_global_tarvik = false;
  bool zoom_hotkeys_enabled = false;
  std::vector<std::string> plugin_scripts;           // in plugin registration order
  std::vector<std::string_view> global_api_scripts;  // used when with_global_tarvik
};

// Each script filled on its own. An embedded script that is missing fails.
support::Result<std::string> transport_script(const InvokeKey& key);
support::Result<std::string> bootstrap_script();
support::Result<std::string> metadata_script(std::string_view window_label,
                                             std::string_view webview_label);
support::Result<std::string> pattern_script();
support::Result<std::string> ipc_script();
support::Result<std::string> core_script(bool use_https_scheme);
// The event initialization script, or "" when none is embedded.
std::string event_initialization_script();
support::Result<std::string> zoom_keys_script();

// The page scripts of the built-in plugins that have one: path constants
// ("path"), drag regions ("window") and print ("webview"). Other names:
// nullopt.
support::Result<std::optional<std::string>> builtin_plugin_script(std::string_view plugin);
// The plugin scripts in registration order: per plugin, its built-in script
// (above) and then its own, unwrapped.
support::Result<std::vector<std::string>> plugin_page_scripts(
    const std::vector<access::PluginScript>& plugins);

// One immediately invoked function around the given scripts, preceded by
// the prototype freeze when asked for.
std::string core_bundle(bool freeze_prototype, const std::vector<std::string>& scripts);
// "(function () { <script> })();"
std::string wrap_plugin_script(std::string_view script);

// The whole list, in injection order. The web view's own post-message
// object script (window.ipc) comes before all of these and is not part of it.
support::Result<std::vector<std::string>> assemble_page_scripts(const PageScriptInputs& inputs);

}  // namespace orvel::bridge
