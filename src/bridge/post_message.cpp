#include "bridge/post_message.hpp"

#include <array>
#include <boost/json/serialize.hpp>
#include <limits>
#include <utility>

#include "bridge/json_input.hpp"
#include "bridge/templates.hpp"
#include "shell/app.hpp"

namespace orvel::bridge {

namespace {

using support::make_error;

// ---- A scan over a JSON text that is already known to be valid ------------
// Boost.JSON keeps one of two equal keys without telling; the members of an
// object are therefore read from the text itself, in order, with their spans.

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_ws(std::string_view t, std::size_t i) {
  while (i < t.size() && is_ws(t[i])) ++i;
  return i;
}

std::size_t skip_string(std::string_view t, std::size_t i) {  // t[i] == '"'
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return t.size();
}

std::size_t skip_value(std::string_view t, std::size_t i) {
  if (i >= t.size()) return i;
  if (t[i] == '"') return skip_string(t, i);
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = skip_string(t, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < t.size() && !is_ws(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
  return i;
}

struct Member {
  std::string key;
  std::size_t key_end = 0;
  std::string_view value;  // the member's JSON text
  std::size_t value_end = 0;
};

std::string decode_key(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) {
    return std::string(quoted.substr(1, quoted.size() - 2));
  }
  auto parsed = parse_json(quoted);
  if (parsed && parsed->is_string()) return std::string(parsed->as_string());
  return std::string(quoted);
}

// Members of the object that starts at t[i] == '{'; `end` is set just past
// its closing brace.
std::vector<Member> object_members(std::string_view t, std::size_t i, std::size_t& end) {
  std::vector<Member> out;
  i = skip_ws(t, i + 1);
  if (i < t.size() && t[i] == '}') {
    end = i + 1;
    return out;
  }
  while (i < t.size()) {
    Member m;
    const std::size_t key_begin = i;
    i = skip_string(t, i);
    m.key = decode_key(t.substr(key_begin, i - key_begin));
    m.key_end = i;
    i = skip_ws(t, i);
    i = skip_ws(t, i + 1);  // ':'
    const std::size_t value_begin = i;
    i = skip_value(t, i);
    m.value = t.substr(value_begin, i - value_begin);
    m.value_end = i;
    out.push_back(std::move(m));
    i = skip_ws(t, i);
    if (i < t.size() && t[i] == ',') {
      i = skip_ws(t, i + 1);
      continue;
    }
    break;
  }
  end = i + 1;
  return out;
}

// ---- Messages in the form the page sees them --------------------------------

std::string describe(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return std::string("boolean `") + (v.get_bool() ? "true" : "false") + "`";
    case boost::json::kind::int64:
      return "integer `" + std::to_string(v.get_int64()) + "`";
    case boost::json::kind::uint64:
      return "integer `" + std::to_string(v.get_uint64()) + "`";
    case boost::json::kind::double_:
      return "floating point `" + boost::json::serialize(v) + "`";
    case boost::json::kind::string:
      return "string " + boost::json::serialize(v);
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  return "value";
}

support::Error invalid_type(const boost::json::value& v, std::string_view expected,
                            std::string_view text, std::size_t at) {
  return make_error("invalid type: " + describe(v) + ", expected " + std::string(expected) +
                    position_suffix(text, at));
}

support::Result<boost::json::value> member_value(const Member& m) {
  return parse_json(m.value);  // cannot fail: the whole text parsed
}

support::Result<std::string> read_string(const Member& m, std::string_view text) {
  auto v = member_value(m);
  if (!v) return std::move(v).error();
  if (!v->is_string()) return invalid_type(*v, "a string", text, m.value_end);
  return std::string(v->get_string());
}

support::Result<std::uint32_t> read_u32(const Member& m, std::string_view text) {
  auto v = member_value(m);
  if (!v) return std::move(v).error();
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  if (v->is_int64()) {
    const auto n = v->get_int64();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint32_t>(n);
  } else if (v->is_uint64()) {
    if (v->get_uint64() <= max) return static_cast<std::uint32_t>(v->get_uint64());
  } else {
    return invalid_type(*v, "u32", text, m.value_end);
  }
  return make_error("invalid value: " + describe(*v) + ", expected u32" +
                    position_suffix(text, m.value_end));
}

// options: { headers?: { name: text }, customProtocolIpcBlocked?: bool }.
support::Result<void> read_options(const Member& m, std::string_view text, PostedCall& call) {
  if (m.value == "null") return support::success();
  if (m.value.empty() || m.value.front() != '{') {
    auto v = member_value(m);
    if (!v) return std::move(v).error();
    return invalid_type(*v, "struct options", text, m.value_end);
  }
  const std::size_t base = static_cast<std::size_t>(m.value.data() - text.data());
  std::size_t end = 0;
  bool seen_headers = false, seen_blocked = false;
  for (const Member& inner : object_members(text, base, end)) {
    if (inner.key == "headers") {
      if (seen_headers)
        return make_error("duplicate field `headers`" + position_suffix(text, inner.key_end));
      seen_headers = true;
      auto v = member_value(inner);
      if (!v) return std::move(v).error();
      if (v->is_null()) continue;
      if (!v->is_object()) return invalid_type(*v, "a map", text, inner.value_end);
      for (const auto& [name, value] : v->get_object()) {
        if (!value.is_string()) return invalid_type(value, "a string", text, inner.value_end);
        call.headers.push_back({std::string(name), std::string(value.get_string())});
      }
    } else if (inner.key == "customProtocolIpcBlocked") {
      if (seen_blocked) {
        return make_error("duplicate field `customProtocolIpcBlocked`" +
                          position_suffix(text, inner.key_end));
      }
      seen_blocked = true;
      auto v = member_value(inner);
      if (!v) return std::move(v).error();
      if (v->is_null()) continue;
      if (!v->is_bool()) return invalid_type(*v, "a boolean", text, inner.value_end);
      call.custom_protocol_ipc_blocked = v->get_bool();
    }
  }
  return support::success();
}

enum Field { Cmd, Callback, ErrorId, Payload, Options, InvokeKey, FieldCount };
constexpr std::array<std::string_view, FieldCount> k_field_names = {
    "cmd", "callback", "error", "payload", "options", "__TARVIK_INVOKE_KEY__"};

std::string console_error_script(std::string_view failure) {
  return "console.error(" + boost::json::serialize(boost::json::string(failure)) + ")";
}

}  // namespace

support::Result<PostedCall> parse_posted_message(std::string_view text) {
  auto root = parse_json(text);
  if (!root) return std::move(root).error();
  const std::size_t begin = skip_ws(text, 0);
  if (!root->is_object()) {
    return invalid_type(*root, "struct message", text, skip_value(text, begin));
  }

  PostedCall call;
  std::array<bool, FieldCount> seen{};
  std::size_t end = 0;
  for (const Member& m : object_members(text, begin, end)) {
    std::size_t field = 0;
    while (field < FieldCount && k_field_names[field] != m.key) ++field;
    if (field == FieldCount) continue;  // unknown members are ignored
    if (seen[field]) {
      return make_error("duplicate field `" + m.key + "`" + position_suffix(text, m.key_end));
    }
    seen[field] = true;
    switch (field) {
      case Cmd: {
        auto v = read_string(m, text);
        if (!v) return std::move(v).error();
        call.cmd = std::move(*v);
        break;
      }
      case Callback:
      case ErrorId: {
        auto v = read_u32(m, text);
        if (!v) return std::move(v).error();
        (field == Callback ? call.callback : call.error) = *v;
        break;
      }
      case Payload: {
        // Taken from the parsed document: a payload may be large.
        if (auto* payload = root->as_object().if_contains("payload")) {
          call.payload = std::move(*payload);
        }
        break;
      }
      case Options: {
        auto r = read_options(m, text, call);
        if (!r) return std::move(r).error();
        break;
      }
      case InvokeKey: {
        auto v = read_string(m, text);
        if (!v) return std::move(v).error();
        call.invoke_key = std::move(*v);
        break;
      }
      default:
        break;
    }
  }
  for (std::size_t field = 0; field < FieldCount; ++field) {
    if (field == Options || seen[field]) continue;
    return make_error("missing field `" + std::string(k_field_names[field]) + "`" +
                      position_suffix(text, end));
  }
  return call;
}

std::string run_callback_script(std::uint32_t success_id, std::uint32_t error_id,
                                access::Response response) {
  std::uint32_t id = success_id;
  std::string text;
  if (auto* json = std::get_if<access::JsonText>(&response)) {
    // Only a valid JSON text is ever written into the page's script.
    if (auto valid = validate_json(json->text); valid) {
      text = std::move(json->text);
    } else {
      id = error_id;
      text = boost::json::serialize(boost::json::string(valid.message()));
    }
  } else if (auto* raw = std::get_if<access::RawBytes>(&response)) {
    text.reserve(raw->bytes.size() * 4 + 2);
    text += '[';
    for (std::size_t i = 0; i < raw->bytes.size(); ++i) {
      if (i != 0) text += ',';
      text += std::to_string(static_cast<unsigned char>(raw->bytes[i]));
    }
    text += ']';
  } else {
    id = error_id;
    text = boost::json::serialize(std::get<access::ErrorValue>(response).value);
  }
  return "window.__TARVIK_INTERNALS__.runCallback(" + std::to_string(id) + ", " +
         json_argument(text) + ")";
}

void handle_posted_message(shell::App& app, const RequestSink& sink,
                           const shell::PostedMessage& message) {
  if (!message.text) return;
  const auto info = app.webview_by_id(message.webview);
  if (!info) return;
  // The address of the posting frame; the engine always gives an absolute one.
  auto url = support::Url::parse(message.page_url);
  if (!url) return;
  auto parsed = parse_posted_message(*message.text);
  if (!parsed) {
    (void)app.evaluate_script(info->id, console_error_script(parsed.message()));
    return;
  }
  PostedCall call = std::move(parsed).value();
  access::PageRequest request;
  request.command = std::move(call.cmd);
  request.callback = call.callback;
  request.error = call.error;
  request.url = std::move(*url);
  request.body = std::move(call.payload);
  request.headers = std::move(call.headers);
  request.invoke_key = std::move(call.invoke_key);
  request.webview = info->id;
  request.webview_label = info->label;
  request.window_label = info->window_label;
  // Any thread: evaluations are queued to the main loop in the order started.
  access::Responder responder([&app, webview = info->id, success = request.callback,
                               failure = request.error](access::Response response) {
    (void)app.evaluate_script(webview, run_callback_script(success, failure, std::move(response)));
  });
  if (sink) sink(app, std::move(request), std::move(responder));
}

shell::MessageHandler make_post_message_handler(shell::App& app, RequestSink sink) {
  return [&app, sink = std::move(sink)](const shell::PostedMessage& message) {
    handle_posted_message(app, sink, message);
  };
}

}  // namespace orvel::bridge
