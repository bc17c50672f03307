/*
 * Serves the shell's own "tarvik" page scheme from an asset lookup. make_tarvik_scheme_handler
 * captures the asset and hash lookups, and each request goes through tarvik_response. That
 * function takes the path from the URI with request_path, percent-decodes it and uses "index.html"
 * when it is empty. It then looks the path up and answers with a content type from
 * content_type_for. HTML pages also get a policy from page_security_policy when hashes are given.
 * Every request is answered with the same handling, whatever its method.
 */
#include "bridge/tarvik_scheme.hpp"

#include <string>
#include <utility>
#include <vector>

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

// A dot only counts after the last slash: "v1.2/readme" gives "", and "a/b.js" gives "js". A
// trailing dot yields an empty extension.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

bool is_html(std::string_view path) {
  const auto ext = extension_of(path);
  return ext == "html" || ext == "htm";
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"wasm", "application/wasm"},
  };
  // Exact, case-sensitive match, so "PNG" falls through to application/octet-stream.
  const std::string_view ext = extension_of(path);
  for (const Type& type : kTypes) {
    if (type.extension == ext) return type.type;
  }
  return "application/octet-stream";
}

std::string page_security_policy(const std::vector<std::string>& hashes) {
  std::string inline_sources;
  // Each hash gets a leading space and is allowed for both scripts and styles. With no hashes,
  // inline code is allowed nowhere.
  for (const std::string& hash : hashes) inline_sources += " " + hash;
  return "default-src 'self' tarvik:; script-src 'self' tarvik:" + inline_sources +
         "; style-src 'self' tarvik:" + inline_sources +
         "; img-src 'self' tarvik: data:; connect-src ipc: tarvik:; object-src 'none'; "
         "base-uri 'none'; form-action 'none'";
}

shell::SchemeResponse tarvik_response(const AssetLookup& assets,
                                      const shell::SchemeRequest& request,
                                      const HashLookup& hashes) {
  std::string path = support::percent_decode_text(request_path(request.uri));
  // The scheme root and an unusable URI both serve the start page.
  if (path.empty()) path = "index.html";
  shell::SchemeResponse response;
  // Added before the lookup, so failure answers carry it too.
  response.headers.push_back({"Access-Control-Allow-Origin", "*"});
  std::optional<std::string_view> asset;
  // With no lookup given, every request takes the failure branch.
  if (assets) asset = assets(path);
  if (asset) {
    response.status = 200;
    response.headers.push_back({"Content-Type", std::string(content_type_for(path))});
    response.headers.push_back({"X-Content-Type-Options", "nosniff"});
    if (is_html(path) && hashes)
      response.headers.push_back({"Content-Security-Policy", page_security_policy(hashes(path))});
    response.body = std::string(*asset);
  } else {
    // A missing asset is answered with 500 and a text naming the decoded path.
    response.status = 500;
    response.headers.push_back({"Content-Type", "text/plain"});
    response.body = "failed to serve asset: " + path + " is not in the asset table";
  }
  return response;
}

shell::SchemeHandler make_tarvik_scheme_handler(AssetLookup assets, HashLookup hashes) {
  return [assets = std::move(assets), hashes = std::move(hashes)](
             shell::WebViewId, shell::SchemeRequest request, shell::SchemeResponder responder) {
    // Answers at once on the calling thread, and the web view id plays no part.
    responder.respond(tarvik_response(assets, request, hashes));
  };
}

}  // namespace orvel::bridge
