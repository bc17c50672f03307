#include "bridge/tarvik_scheme.hpp"

#include <string>
#include <utility>

#include "support/percent_decode.hpp"

namespace orvel::bridge {

namespace {

std::string_view request_path(std::string_view uri) {
  std::size_t start = 0;
  if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    start = uri.find_first_of("/?#", scheme_end + 3);
    if (start == std::string_view::npos || uri[start] != '/') return {};
  }
  const auto end = uri.find_first_of("?#", start);
  std::string_view path =
      uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

std::string_view content_type_for(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

}  // namespace

shell::SchemeResponse tarvik_response(const AssetLookup& assets,
                                      const shell::SchemeRequest& request) {
  std::string path = support::percent_decode_text(request_path(request.uri));
  if (path.empty()) path = "index.html";
  shell::SchemeResponse response;
  response.headers.push_back({"Access-Control-Allow-Origin", "*"});
  std::optional<std::string_view> asset;
  if (assets) asset = assets(path);
  if (asset) {
    response.status = 200;
    response.headers.push_back({"Content-Type", std::string(content_type_for(path))});
    response.body = std::string(*asset);
  } else {
    response.status = 500;
    response.headers.push_back({"Content-Type", "text/plain"});
    response.body = "failed to serve asset: " + path + " is not in the asset table";
  }
  return response;
}

shell::SchemeHandler make_tarvik_scheme_handler(AssetLookup assets) {
  return [assets = std::move(assets)](shell::WebViewId, shell::SchemeRequest request,
                                      shell::SchemeResponder responder) {
    responder.respond(tarvik_response(assets, request));
  };
}

}  // namespace orvel::bridge
