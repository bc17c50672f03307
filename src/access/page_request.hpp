// One call from the page, as both transports hand it to handle_page_request,
// and the one-shot responder that carries its answer back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "shell/types.hpp"
#include "support/one_shot.hpp"
#include "support/url.hpp"

namespace orvel::access {

struct RawBytes {
  std::string bytes;
};

// Either a JSON value or raw bytes.
using Body = std::variant<boost::json::value, RawBytes>;

struct PageRequest {
  std::string command;        // full name as sent, e.g. "plugin:window|title"
  std::string operation;      // set by dispatch: the part after the first "|"
  std::uint32_t callback = 0; // success id
  std::uint32_t error = 0;    // error id
  support::Url url;           // page URL (origin for the custom scheme)
  Body body;
  std::vector<shell::HttpHeader> headers;
  std::string invoke_key;
  shell::WebViewId webview = 0;
  std::string webview_label;
  std::string window_label;
};

// The answer to one request.
struct JsonText {
  std::string text;  // serialized JSON
};
struct ErrorValue {
  boost::json::value value;  // as a rule a message string
};
using Response = std::variant<JsonText, RawBytes, ErrorValue>;

Response ok_json(const boost::json::value& value);
Response error_message(std::string message);

// One-shot: the first call delivers, later calls are ignored. Any thread.
using Responder = support::OneShot<Response>;

}  // namespace orvel::access
