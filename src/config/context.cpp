/*
 * Assembles the generated context in a fixed order (configuration, package info, manifests, access
 * table, global scripts) and returns the first error met, so a caller never receives a partly
 * built context. The caller's asset table is moved in unchanged. The build stops at compile time
 * unless ORVEL_APP_URL and ORVEL_BUNDLE_ID are defined; the one-argument overload passes them to
 * the three-argument one.
 */
#include "config/context.hpp"

#include <utility>

#include "config/embedded_resources.hpp"

#ifndef ORVEL_APP_URL
#error "ORVEL_APP_URL must be defined by the build"
#endif
#ifndef ORVEL_BUNDLE_ID
#error "ORVEL_BUNDLE_ID must be defined by the build"
#endif

namespace orvel::config {

std::optional<std::string_view> AssetTable::find(std::string_view path) const {
  const auto it = files.find(std::string(path));
  // An absent path gives nullopt rather than an empty view, so an empty file stays distinguishable
  // from a missing one.
  if (it == files.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::vector<std::string> AssetTable::hashes_for(std::string_view path) const {
  // Global hashes come first and the page's own hashes are appended after them; a path with no
  // entry gets only the global list.
  std::vector<std::string> hashes = global_hashes;
  if (const auto it = page_hashes.find(std::string(path)); it != page_hashes.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

support::Result<GeneratedContext> build_context(AssetTable assets) {
  return build_context(std::move(assets), ORVEL_APP_URL, ORVEL_BUNDLE_ID);
}

support::Result<GeneratedContext> build_context(AssetTable assets, std::string_view app_url,
                                                std::string_view bundle_id) {
  // A compiled-in value that does not parse gets its fixed fatal line.
  auto config = build_configuration(app_url, bundle_id);
  // The result reads kParseFailureLine, then ": ", then the parser's message.
  if (!config) return support::make_error(std::string(kParseFailureLine) + ": " + config.message());
  auto package = build_package_info();
  if (!package)
    return support::make_error(std::string(kParseFailureLine) + ": " + package.message());

  Manifests manifests = build_manifests();
  // An embedded frontend trusts no remote site: its pages are all local.
  auto access_table = config->build.frontend_kind == FrontendKind::Embedded
                          ? build_access_table(manifests, std::vector<std::string>{})
                          : build_access_table(manifests, config->build.frontend_location);
  // The access-table error is returned as it is, without the parse-failure prefix.
  if (!access_table) return std::move(access_table).error();

  std::vector<std::string_view> scripts;
  // build_configuration always sets with_global_tarvik, so a missing script resource fails the
  // whole context.
  if (config->app.with_global_tarvik) {
    const auto script = embedded_resource(kGlobalApiScript);
    if (!script) {
      return support::make_error("the embedded resource \"" + std::string(kGlobalApiScript) +
                                 "\" is missing");
    }
    scripts.push_back(*script);
  }

  // scripts holds views into embedded resource bytes, which live as long as the program, so moving
  // them keeps them valid.
  return GeneratedContext{
      .config = std::move(*config),
      .package = std::move(*package),
      .manifests = std::move(manifests),
      .access_table = std::move(*access_table),
      .default_window_icon = default_window_icon(),
      .assets = std::move(assets),
      .global_api_scripts = std::move(scripts),
  };
}

}  // namespace orvel::config
