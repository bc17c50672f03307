/*
 * Builds the page's initialization scripts by loading embedded JavaScript templates by name and
 * filling their placeholders through fill_template, mostly with JSON string literals. Each
 * single-script function goes through filled, so a missing template becomes an error result naming
 * its path. assemble_page_scripts calls them in a fixed order and stops at the first error, giving
 * the list one web view receives; plugin scripts are gathered separately by plugin_page_scripts
 * and arrive through the inputs.
 */
#include "bridge/page_scripts.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <utility>

#include "access/authority.hpp"
#include "bridge/templates.hpp"
#include "config/embedded_resources.hpp"

namespace orvel::bridge {

namespace {

// Looks up scripts/<name>.js among the embedded resources; for the name "core" that is
// scripts/core.js, and the error text carries the full path.
support::Result<std::string_view> embedded_script(std::string_view name) {
  const std::string path = "scripts/" + std::string(name) + ".js";
  auto script = config::embedded_resource(path);
  if (!script) return support::make_error("missing embedded script " + path);
  return *script;
}

// Serializes the text as a quoted, escaped JSON string, so a label holding a quote or a line break
// still lands in the template as one valid string literal.
std::string json_string(std::string_view text) {
  return boost::json::serialize(boost::json::string(text));
}

// The values every template of this host may use.
std::vector<TemplateValue> common_values() {
  return {
      json_value("os_name", json_string("macos")),
      json_value("fetch_channel_data_command", json_string(access::kChannelFetchCommand)),
      json_value("pattern", R"({"pattern":"brownfield"})"),
      json_value("isolation_origin", json_string("")),
  };
}

support::Result<std::string> filled(std::string_view name, std::vector<TemplateValue> values) {
  auto script = embedded_script(name);
  if (!script) return std::move(script).error();
  return fill_template(*script, values);
}

}  // namespace

// The process_ipc_message script goes in as raw code without being filled itself, while the invoke
// key goes in as a quoted string.
support::Result<std::string> transport_script(const InvokeKey& key) {
  auto process = embedded_script("process_ipc_message");
  if (!process) return std::move(process).error();
  auto values = common_values();
  values.push_back(json_value("invoke_key", json_string(key.text())));
  values.push_back(raw_value("process_ipc_message_fn", std::string(*process)));
  return filled("transport", std::move(values));
}

support::Result<std::string> bootstrap_script() { return filled("bootstrap", {}); }

support::Result<std::string> metadata_script(std::string_view window_label,
                                             std::string_view webview_label) {
  return filled("metadata", {json_value("current_window_label", json_string(window_label)),
                             json_value("current_webview_label", json_string(webview_label))});
}

support::Result<std::string> pattern_script() { return filled("pattern", common_values()); }

support::Result<std::string> ipc_script() { return filled("ipc", common_values()); }

support::Result<std::string> core_script(bool use_https_scheme) {
  auto values = common_values();
  values.push_back(json_value("protocol_scheme", json_string(use_https_scheme ? "https" : "http")));
  return filled("core", std::move(values));
}

// Unlike the other scripts, a missing template yields an empty string instead of an error, so
// assembly still succeeds and the core bundle just gets an empty entry.
std::string event_initialization_script() {
  auto script = embedded_script("event_init");
  if (!script) return {};
  return fill_template(*script, common_values());
}

support::Result<std::string> zoom_keys_script() { return filled("zoom_keys", common_values()); }

support::Result<std::optional<std::string>> builtin_plugin_script(std::string_view plugin) {
  // Turns a filled script into a present optional while passing an error through, so the three
  // known plugins share one return path.
  auto some =
      [](support::Result<std::string> script) -> support::Result<std::optional<std::string>> {
    if (!script) return std::move(script).error();
    return std::optional<std::string>(std::move(*script));
  };
  if (plugin == "path") {
    return some(filled("path_constants", {json_value("sep", json_string("/")),
                                          json_value("delimiter", json_string(":"))}));
  }
  if (plugin == "window") return some(filled("drag_region", common_values()));
  if (plugin == "webview") return some(filled("print", {}));
  // An unknown plugin name is a success with no script, not an error.
  return std::optional<std::string>();
}

support::Result<std::vector<std::string>> plugin_page_scripts(
    const std::vector<access::PluginScript>& plugins) {
  std::vector<std::string> out;
  // A plugin's built-in script comes before its own: plugin "path" with script S yields the path
  // constants and then S. One failing template aborts the whole list.
  for (const auto& plugin : plugins) {
    auto builtin = builtin_plugin_script(plugin.plugin);
    if (!builtin) return std::move(builtin).error();
    if (*builtin) out.push_back(std::move(**builtin));
    if (plugin.script) out.push_back(*plugin.script);
  }
  return out;
}

std::string core_bundle(bool freeze_prototype, const std::vector<std::string>& scripts) {
  std::string out = "(function () {\n";
  // The freeze runs inside the same function, before any bundled script.
  if (freeze_prototype) out += "Object.freeze(Object.prototype)\n";
  for (const auto& script : scripts) {
    // The newline after each script keeps a trailing line comment in one script from swallowing
    // the next.
    out += script;
    out += '\n';
  }
  out += "})()\n";
  return out;
}

std::string wrap_plugin_script(std::string_view script) {
  // The line break keeps a trailing line comment from swallowing the end.
  return "(function () { " + std::string(script) + "\n })();";
}

// Order: bootstrap, transport, metadata, one bundle of pattern, ipc, core and event init, then
// each plugin script wrapped, then the global API scripts unwrapped, then zoom keys; any template
// error abandons the list.
support::Result<std::vector<std::string>> assemble_page_scripts(const PageScriptInputs& inputs) {
  std::vector<std::string> out;

  auto bootstrap = bootstrap_script();
  if (!bootstrap) return std::move(bootstrap).error();
  out.push_back(std::move(*bootstrap));

  // Copied here, so the caller's text only has to outlive this call.
  out.emplace_back(inputs.transport_script);

  auto metadata = metadata_script(inputs.window_label, inputs.webview_label);
  if (!metadata) return std::move(metadata).error();
  out.push_back(std::move(*metadata));

  auto pattern = pattern_script();
  if (!pattern) return std::move(pattern).error();
  auto ipc = ipc_script();
  if (!ipc) return std::move(ipc).error();
  auto core = core_script(inputs.use_https_scheme);
  if (!core) return std::move(core).error();
  out.push_back(core_bundle(
      inputs.freeze_prototype,
      {std::move(*pattern), std::move(*ipc), std::move(*core), event_initialization_script()}));

  for (const auto& script : inputs.plugin_scripts) out.push_back(wrap_plugin_script(script));

  if (inputs.with_global_tarvik) {
    for (const auto script : inputs.global_api_scripts) out.emplace_back(script);
  }

  if (inputs.zoom_hotkeys_enabled) {
    auto zoom = zoom_keys_script();
    if (!zoom) return std::move(zoom).error();
    out.push_back(std::move(*zoom));
  }
  return out;
}

}  // namespace orvel::bridge
