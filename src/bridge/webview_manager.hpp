// Owns the bridge's per-process state (the invoke key and the filled
// transport script), installs both transports with the backend and builds
// the options every web view is created with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke_key.hpp"
#include "bridge/request_sink.hpp"
#include "bridge/tarvik_scheme.hpp"
#include "config/config.hpp"
#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::shell {
class App;
}

namespace orvel::bridge {

class WebviewManager {
 public:
  // Fills the transport script with the key; fails when an embedded script
  // is missing.
  static support::Result<WebviewManager> create(InvokeKey key, RequestSink sink,
                                                AssetLookup assets = {}, HashLookup hashes = {});

  const InvokeKey& invoke_key() const { return key_; }
  const std::string& transport_script() const { return transport_; }

  // Main thread, before run(): registers the "ipc" and "tarvik" schemes and
  // the post-message handler. `app` must outlive every handler.
  void install(shell::App& app) const;

  // The options of the web view of `definition`: label, first address and
  // the initialization scripts in their order.
  support::Result<shell::WebViewOptions> options_for(
      const config::ConfigurationRecord& record, const config::WindowDefinition& definition,
      std::string page_url, std::vector<std::string> plugin_scripts,
      std::vector<std::string_view> global_api_scripts) const;

 private:
  WebviewManager(InvokeKey key, std::string transport, RequestSink sink, AssetLookup assets,
                 HashLookup hashes);

  InvokeKey key_;
  std::string transport_;
  RequestSink sink_;
  AssetLookup assets_;
  HashLookup hashes_;
};

}  // namespace orvel::bridge
