/*
 * Turns requests on the IPC custom scheme into access::PageRequest values, and turns their answers
 * back into HTTP responses. make_ipc_scheme_handler wraps handle_ipc_request. That function
 * answers OPTIONS and non-POST requests itself, looks up the calling web view, parses the URI and
 * headers with parse_ipc_request, and hands the request and a responder to the sink. ipc_response
 * maps the access::Response variant onto status 200 with a Tarvik-Response header of ok or error.
 * Every response passes through with_cors.
 */
#include "bridge/ipc_scheme.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstdint>
#include <string>
#include <utility>

#include "bridge/json_input.hpp"
#include "shell/app.hpp"
#include "support/ascii.hpp"
#include "support/decimal.hpp"
#include "support/media_type.hpp"
#include "support/percent_decode.hpp"

namespace orvel::bridge {

namespace {

using shell::HttpHeader;
using shell::SchemeResponse;

constexpr std::string_view k_octet_stream = "application/octet-stream";
constexpr std::string_view k_json = "application/json";

using support::is_header_text;

// The path component of the request URI ("/plugin%3Awindow%7Ctitle").
std::string_view uri_path(std::string_view uri) {
  std::size_t start = 0;
  if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    start = uri.find_first_of("/?#", scheme_end + 3);
    if (start == std::string_view::npos || uri[start] != '/') return {};
  } else if (!uri.empty() && uri.front() != '/') {
    const auto colon = uri.find(':');
    start = colon == std::string_view::npos ? 0 : colon + 1;
  }
  // The path ends before the query or fragment, or at the end of the text.
  const auto end = uri.find_first_of("?#", start);
  return uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The header name and the three messages read_id reports for that header.
struct IdHeader {
  std::string_view name;
  std::string_view missing;
  std::string_view not_text;
  std::string_view not_numeric;
};

constexpr IdHeader k_callback_header{"Tarvik-Callback", "missing Tarvik-Callback header",
                                     "Tarvik callback header value must be a string",
                                     "Tarvik callback header value must be a numeric string"};
constexpr IdHeader k_error_header{"Tarvik-Error", "missing Tarvik-Error header",
                                  "Tarvik error header value must be a string",
                                  "Tarvik error header value must be a numeric string"};

// Checks run in a fixed order: missing, then empty (reported as not numeric), then not header
// text, then values parse_u32_decimal rejects. The first failure is returned.
support::Result<std::uint32_t> read_id(const std::vector<HttpHeader>& headers,
                                       const IdHeader& texts) {
  const HttpHeader* header = find_header(headers, texts.name);
  if (header == nullptr) return support::make_error(std::string(texts.missing));
  if (header->value.empty()) return support::make_error(std::string(texts.not_numeric));
  if (!is_header_text(header->value)) return support::make_error(std::string(texts.not_text));
  const auto id = support::parse_u32_decimal(header->value);
  if (!id) return support::make_error(std::string(texts.not_numeric));
  return *id;
}

// Plain-text body used for the 405 and 500 answers of handle_ipc_request.
SchemeResponse text_response(int status, std::string body) {
  SchemeResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "text/plain"});
  response.body = std::move(body);
  return response;
}

// Every answer of this scheme lets pages of any origin read it and its
// Tarvik-Response header.
SchemeResponse with_cors(SchemeResponse response) {
  response.headers.push_back({"access-control-allow-origin", "*"});
  response.headers.push_back({"access-control-expose-headers", "Tarvik-Response"});
  return response;
}

}  // namespace

// Returns the first header whose name matches without ASCII case, or nullptr. The pointer refers
// into `headers`, so it is only usable while that vector is unchanged.
const HttpHeader* find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (support::ascii_iequals(header.name, name)) return &header;
  }
  return nullptr;
}

support::Result<access::PageRequest> parse_ipc_request(const shell::SchemeRequest& request) {
  access::PageRequest out;

  // Command name.
  std::string_view path = uri_path(request.uri);
  // Drops the leading '/'. The rest is percent-decoded into the command name.
  if (!path.empty()) path.remove_prefix(1);
  out.command = support::percent_decode_text(path);

  // Body type: absent or non-text counts as application/octet-stream.
  std::string content_type(k_octet_stream);
  support::MediaType media_type{"application", "octet-stream", {}};
  // A Content-Type that is missing or fails is_header_text keeps the octet-stream default. One
  // that is text but fails parse_media_type rejects the whole request.
  if (const HttpHeader* header = find_header(request.headers, "Content-Type");
      header != nullptr && is_header_text(header->value)) {
    auto parsed = support::parse_media_type(header->value);
    if (!parsed) return support::make_error("unknown content type");
    media_type = std::move(*parsed);
    // Keeps the raw header text for the "not implemented" message below.
    content_type = header->value;
  }

  // Invoke key.
  const HttpHeader* key = find_header(request.headers, "Tarvik-Invoke-Key");
  // The key is only checked for presence and text form here and is copied unchanged.
  if (key == nullptr) return support::make_error("missing Tarvik-Invoke-Key header");
  if (!is_header_text(key->value)) {
    return support::make_error("Tarvik invoke key header value must be a string");
  }
  out.invoke_key = key->value;

  // Page URL: the page's origin.
  const HttpHeader* origin = find_header(request.headers, "Origin");
  if (origin == nullptr) return support::make_error("missing Origin header");
  if (!is_header_text(origin->value))
    return support::make_error("Origin header value must be a string");
  // The Origin value must parse as a URL and becomes the request's page URL.
  auto url = support::Url::parse(origin->value);
  if (!url) return support::make_error("Origin header is not a valid URL");
  out.url = std::move(*url);

  // Callback ids.
  auto callback = read_id(request.headers, k_callback_header);
  if (!callback) return std::move(callback).error();
  out.callback = *callback;
  auto error = read_id(request.headers, k_error_header);
  if (!error) return std::move(error).error();
  out.error = *error;

  // Body. The type must equal one of the two exactly (parameters make it
  // another type); type and subtype are compared without ASCII case.
  const std::string essence = media_type.parameters.empty() ? media_type.essence() : "";
  if (essence == k_octet_stream) {
    out.body = access::RawBytes{request.body};
  } else if (essence == k_json) {
    // An empty JSON body becomes an empty object instead of a parse error.
    if (request.body.empty()) {
      out.body = boost::json::value(boost::json::object());
    } else {
      auto parsed = parse_json(request.body);
      if (!parsed) return std::move(parsed).error();
      out.body = std::move(*parsed);
    }
  } else {
    // Only reached with a Content-Type header present, since the default is octet-stream.
    return support::make_error("content type " + content_type + " is not implemented");
  }

  // Headers, unchanged.
  out.headers = request.headers;
  return out;
}

// The status is always 200. Success or failure is told only by Tarvik-Response, which with_cors
// exposes to pages. An error body is the error value serialized as JSON.
shell::SchemeResponse ipc_response(access::Response response) {
  SchemeResponse out;
  out.status = 200;
  if (auto* json = std::get_if<access::JsonText>(&response)) {
    out.headers.push_back({"Tarvik-Response", "ok"});
    out.headers.push_back({"Content-Type", std::string(k_json)});
    out.body = std::move(json->text);
  } else if (auto* raw = std::get_if<access::RawBytes>(&response)) {
    out.headers.push_back({"Tarvik-Response", "ok"});
    out.headers.push_back({"Content-Type", std::string(k_octet_stream)});
    out.body = std::move(raw->bytes);
  } else {
    out.headers.push_back({"Tarvik-Response", "error"});
    out.headers.push_back({"Content-Type", std::string(k_json)});
    out.body = boost::json::serialize(std::get<access::ErrorValue>(response).value);
  }
  return with_cors(std::move(out));
}

void handle_ipc_request(shell::App& app, const RequestSink& sink, shell::WebViewId webview,
                        shell::SchemeRequest request, shell::SchemeResponder responder) {
  // A preflight is answered before any key, origin or web-view check.
  if (request.method == "OPTIONS") {
    SchemeResponse preflight;
    preflight.status = 200;
    preflight.headers.push_back({"access-control-allow-headers", "*"});
    responder.respond(with_cors(std::move(preflight)));
    return;
  }
  if (request.method != "POST") {
    responder.respond(with_cors(text_response(405, "only POST and OPTIONS are allowed")));
    return;
  }
  // The web view is looked up before parsing, so a request from a web view the App no longer knows
  // gets 500 even when the request is malformed.
  const auto info = app.webview_by_id(webview);
  if (!info) {
    responder.respond(with_cors(text_response(500, "failed to acquire webview reference")));
    return;
  }
  auto parsed = parse_ipc_request(request);
  if (!parsed) {
    // Parse failures go back as status 500 with the error text as plain body.
    responder.respond(with_cors(text_response(500, parsed.message())));
    return;
  }
  access::PageRequest page_request = std::move(parsed).value();
  // Web view id and labels come from the App's record, not from the request.
  page_request.webview = info->id;
  page_request.webview_label = info->label;
  page_request.window_label = info->window_label;
  // The answer may come from any thread; the scheme responder hands it to
  // the engine on the main thread.
  access::Responder answer([responder](access::Response response) {
    responder.respond(ipc_response(std::move(response)));
  });
  // From here the sink is responsible for answering through `answer`. With an empty sink nothing
  // further happens in this function.
  if (sink) sink(app, std::move(page_request), std::move(answer));
}

// The handler keeps a reference to `app`, so the App must outlive every use of the returned
// handler.
shell::SchemeHandler make_ipc_scheme_handler(shell::App& app, RequestSink sink) {
  return [&app, sink = std::move(sink)](shell::WebViewId webview, shell::SchemeRequest request,
                                        shell::SchemeResponder responder) {
    handle_ipc_request(app, sink, webview, std::move(request), std::move(responder));
  };
}

}  // namespace orvel::bridge
