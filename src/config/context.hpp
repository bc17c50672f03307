// The generated context: everything the application is configured with,
// built once at start-up (on the context-creation thread), moved to the main
// thread and only read from then on.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/capability.hpp"
#include "config/config.hpp"
#include "config/embedded_resources.hpp"
#include "config/icon.hpp"
#include "support/result.hpp"

namespace orvel::config {

struct GeneratedContext {
  ConfigurationRecord config;
  PackageInfo package;
  Manifests manifests;
  AccessTable access_table;
  Image default_window_icon;
  AssetTable assets;
  // Scripts every page receives (the global page API object), in order.
  std::vector<std::string_view> global_api_scripts;
};

// The global page API script's path among the embedded resources.
inline constexpr std::string_view kGlobalApiScript = "scripts/global_api.js";

// Builds the context from the compiled-in constants and the build-time
// settings ORVEL_APP_URL and ORVEL_BUNDLE_ID. An error here is fatal for the
// caller (a value failed to parse or a pattern failed to compile).
support::Result<GeneratedContext> build_context(AssetTable assets);
// The same with the two settings given explicitly.
support::Result<GeneratedContext> build_context(AssetTable assets, std::string_view app_url,
                                                std::string_view bundle_id);

}  // namespace orvel::config
