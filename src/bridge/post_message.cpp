/*
 * Turns a message posted by the page into a page request for the request sink and writes the
 * answer back into the page as a callback script. parse_posted_message runs one Boost.JSON pass
 * with MessageReader, which builds the whole value and checks the members the transport reads,
 * then requires that only whitespace follows and that every required member appeared, and finally
 * moves the payload out of the built value. handle_posted_message resolves the web view and the
 * frame's address, reports parse errors to the page's console, and gives the sink a responder that
 * evaluates run_callback_script in that web view.
 */
#include "bridge/post_message.hpp"

#include <array>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_stack.hpp>
#include <limits>
#include <utility>

#include "bridge/json_input.hpp"
#include "bridge/templates.hpp"
#include "shell/app.hpp"

namespace orvel::bridge {

namespace {

using support::make_error;

// ---- Messages in the form the page sees them --------------------------------

std::string describe(const boost::json::value& v) {
  // Names a value in the words of the page-facing error texts: scalars with their value, so -3
  // gives "integer `-3`", strings in JSON quotes, arrays "sequence" and objects "map".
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

std::string console_error_script(std::string_view failure) {
  // The failure is serialized as a JSON string literal, so quotes or line breaks in it cannot
  // break out of the console.error call.
  return "console.error(" + boost::json::serialize(boost::json::string(failure)) + ")";
}

// ---- One pass over the text --------------------------------------------------
// A handler for Boost.JSON's basic_parser that builds the message's value
// (the payload with it) and, in the same pass, checks the members this
// transport reads: a known member given twice stops the parse at its key,
// a value of the wrong type stops it at that value. Boost.JSON alone would
// keep one of two equal keys without telling.

using boost::json::string_view;
using boost::system::error_code;

// The enum values index k_field_names and the seen_ flags; their order is also the order in which
// missing members are reported.
enum Field { Cmd, Callback, ErrorId, Payload, Options, InvokeKey, FieldCount };
constexpr std::array<std::string_view, FieldCount> k_field_names = {
    "cmd", "callback", "error", "payload", "options", "__TARVIK_INVOKE_KEY__"};

enum OptionField { Headers, Blocked, OptionFieldCount };
constexpr std::array<std::string_view, OptionFieldCount> k_option_names = {
    "headers", "customProtocolIpcBlocked"};

// Keeps a scope stack parallel to the nesting: the root object is Message, the object under
// options is Options, the object under headers is Headers, and everything else, the payload
// included, is Other and is only built. Each callback pushes onto stack_ before checking, so the
// built value and the checks stay in step.
class MessageReader {
 public:
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  explicit MessageReader(std::string_view text) : text_(text) {}

  bool on_document_begin(error_code&) {
    stack_.reset();
    return true;
  }
  bool on_document_end(error_code&) { return true; }

  bool on_object_begin(error_code& ec) { return open(true, ec); }
  // Builds the object from the n key-value pairs already on the value stack, then leaves the scope
  // that open pushed for it.
  bool on_object_end(std::size_t n, error_code&) {
    stack_.push_object(n);
    scopes_.pop_back();
    return true;
  }
  bool on_array_begin(error_code& ec) { return open(false, ec); }
  bool on_array_end(std::size_t n, error_code&) {
    stack_.push_array(n);
    scopes_.pop_back();
    return true;
  }

  // Only in a watched scope is the key copied into key_, since only there is it compared; parts
  // are joined before on_key delivers the last one.
  bool on_key_part(string_view s, std::size_t, error_code&) {
    stack_.push_chars(s);
    if (watched()) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code& ec) {
    stack_.push_key(s);
    mark(s, 1);
    if (!watched()) return true;
    key_.append(s.data(), s.size());
    const bool ok = take_key(ec);
    key_.clear();
    return ok;
  }

  bool on_string_part(string_view s, std::size_t, error_code&) {
    stack_.push_chars(s);
    if (watched()) string_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code& ec) {
    stack_.push_string(s);
    mark(s, 1);
    if (!watched()) return true;
    string_.append(s.data(), s.size());
    const bool ok = take(boost::json::value(boost::json::string(string_)), ec);
    string_.clear();
    return ok;
  }

  bool on_number_part(string_view, error_code&) { return true; }
  // Numbers mark without the extra 1 because no quote closes them.
  bool on_int64(std::int64_t i, string_view s, error_code& ec) {
    stack_.push_int64(i);
    mark(s, 0);
    return !watched() || take(boost::json::value(i), ec);
  }
  bool on_uint64(std::uint64_t u, string_view s, error_code& ec) {
    stack_.push_uint64(u);
    mark(s, 0);
    return !watched() || take(boost::json::value(u), ec);
  }
  bool on_double(double d, string_view s, error_code& ec) {
    stack_.push_double(d);
    mark(s, 0);
    return !watched() || take(boost::json::value(d), ec);
  }
  bool on_bool(bool b, error_code& ec) {
    stack_.push_bool(b);
    return !watched() || take(boost::json::value(b), ec);
  }
  bool on_null(error_code& ec) {
    stack_.push_null();
    return !watched() || take(boost::json::value(nullptr), ec);
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  // After a parse that stopped here: the reason and where.
  const std::string& failure() const { return failure_; }
  std::size_t failure_offset() const { return failure_offset_; }

  PostedCall& call() { return call_; }
  const std::array<bool, FieldCount>& seen() const { return seen_; }
  boost::json::value release() { return stack_.release(); }

 private:
  // Where a value's members are checked: the message itself, its options
  // and their headers. Anything else (the payload) is only built.
  enum class Scope { Message, Options, Headers, Other };

  // True while the innermost open container is the message, its options or their headers, and also
  // before any container has opened.
  bool watched() const { return scopes_.empty() || scopes_.back() != Scope::Other; }

  // Remembers the end of the last piece of text the parser handed over
  // from the input itself (`after` = 1 for a closing quote): the position
  // given with a refusal.
  void mark(string_view s, std::size_t after) {
    // Pieces that do not lie inside the input text leave the last position unchanged.
    const char* begin = text_.data();
    if (s.data() >= begin && s.data() + s.size() <= begin + text_.size()) {
      last_offset_ = static_cast<std::size_t>(s.data() + s.size() - begin) + after;
    }
  }

  // The syntax code only makes the parser stop; parse_posted_message reports failure_ in its place
  // whenever that is set.
  bool fail(std::string message, error_code& ec) {
    failure_ = std::move(message);
    failure_offset_ = last_offset_;
    ec = boost::json::error::syntax;
    return false;
  }

  bool invalid_type(const boost::json::value& v, std::string_view expected, error_code& ec) {
    return fail("invalid type: " + describe(v) + ", expected " + std::string(expected), ec);
  }

  // field_ and option_ hold the member whose value comes next; an unknown name sets them to the
  // count value, which open and take leave unchecked. Header names are only stored, so a repeated
  // header name is kept twice.
  bool take_key(error_code& ec) {
    switch (scopes_.back()) {
      case Scope::Message:
        field_ = FieldCount;
        for (std::size_t f = 0; f < FieldCount; ++f) {
          if (k_field_names[f] == key_) field_ = f;
        }
        if (field_ == FieldCount) return true;  // unknown members are ignored
        if (seen_[field_]) return fail("duplicate field `" + key_ + "`", ec);
        seen_[field_] = true;
        return true;
      case Scope::Options:
        option_ = OptionFieldCount;
        for (std::size_t f = 0; f < OptionFieldCount; ++f) {
          if (k_option_names[f] == key_) option_ = f;
        }
        if (option_ == OptionFieldCount) return true;
        if (seen_options_[option_]) return fail("duplicate field `" + key_ + "`", ec);
        seen_options_[option_] = true;
        return true;
      case Scope::Headers:
        header_name_ = key_;
        return true;
      case Scope::Other:
        return true;
    }
    return true;
  }

  // A container starts: in a checked place it must be the expected one.
  bool open(bool object, error_code& ec) {
    // The empty value of the right kind exists only so describe can name it. A container under
    // cmd, the invoke key, callback, error, customProtocolIpcBlocked or a header is refused;
    // options and headers must be objects; the payload or an unknown member opens an unchecked
    // scope.
    const boost::json::value shape = object ? boost::json::value(boost::json::object())
                                            : boost::json::value(boost::json::array());
    Scope next = Scope::Other;
    if (scopes_.empty()) {
      if (!object) return invalid_type(shape, "struct message", ec);
      next = Scope::Message;
    } else {
      switch (scopes_.back()) {
        case Scope::Message:
          switch (field_) {
            case Cmd:
            case InvokeKey:
              return invalid_type(shape, "a string", ec);
            case Callback:
            case ErrorId:
              return invalid_type(shape, "u32", ec);
            case Options:
              if (!object) return invalid_type(shape, "struct options", ec);
              next = Scope::Options;
              break;
            default:
              break;
          }
          break;
        case Scope::Options:
          if (option_ == Headers) {
            if (!object) return invalid_type(shape, "a map", ec);
            next = Scope::Headers;
          } else if (option_ == Blocked) {
            return invalid_type(shape, "a boolean", ec);
          }
          break;
        case Scope::Headers:
          return invalid_type(shape, "a string", ec);
        case Scope::Other:
          break;
      }
    }
    // Every opened container pushes one scope, matched by the pop in on_object_end or
    // on_array_end.
    scopes_.push_back(next);
    return true;
  }

  // A scalar value in a checked place.
  bool take(const boost::json::value& v, error_code& ec) {
    // A scalar at the top is refused, so together with open the root can only be an object.
    if (scopes_.empty()) return invalid_type(v, "struct message", ec);
    switch (scopes_.back()) {
      case Scope::Message:
        switch (field_) {
          case Cmd:
          case InvokeKey:
            if (!v.is_string()) return invalid_type(v, "a string", ec);
            (field_ == Cmd ? call_.cmd : call_.invoke_key) = std::string(v.get_string());
            return true;
          case Callback:
          case ErrorId: {
            auto id = read_u32(v, ec);
            if (!id) return false;
            (field_ == Callback ? call_.callback : call_.error) = *id;
            return true;
          }
          case Options:
            // options may be null, which leaves the defaults; any other scalar is refused.
            if (!v.is_null()) return invalid_type(v, "struct options", ec);
            return true;
          default:
            return true;
        }
      case Scope::Options:
        // headers accepts only null as a scalar, customProtocolIpcBlocked a boolean or null; other
        // option members take any value.
        if (option_ == Headers && !v.is_null()) return invalid_type(v, "a map", ec);
        if (option_ == Blocked) {
          if (v.is_bool()) {
            call_.custom_protocol_ipc_blocked = v.get_bool();
          } else if (!v.is_null()) {
            return invalid_type(v, "a boolean", ec);
          }
        }
        return true;
      case Scope::Headers:
        if (!v.is_string()) return invalid_type(v, "a string", ec);
        call_.headers.push_back({header_name_, std::string(v.get_string())});
        return true;
      case Scope::Other:
        return true;
    }
    return true;
  }

  // Accepts only integers from 0 to 4294967295: -1 gives "invalid value: integer `-1`, expected
  // u32", while a string or a floating point number gives an "invalid type" error.
  std::optional<std::uint32_t> read_u32(const boost::json::value& v, error_code& ec) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    if (v.is_int64()) {
      const auto n = v.get_int64();
      if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint32_t>(n);
    } else if (v.is_uint64()) {
      if (v.get_uint64() <= max) return static_cast<std::uint32_t>(v.get_uint64());
    } else {
      invalid_type(v, "u32", ec);
      return std::nullopt;
    }
    fail("invalid value: " + describe(v) + ", expected u32", ec);
    return std::nullopt;
  }

  std::string_view text_;
  boost::json::value_stack stack_;
  std::vector<Scope> scopes_;
  std::string key_;     // the key being read, in a checked place
  std::string string_;  // the string being read, in a checked place
  std::size_t field_ = FieldCount;
  std::size_t option_ = OptionFieldCount;
  std::string header_name_;
  std::array<bool, FieldCount> seen_{};
  std::array<bool, OptionFieldCount> seen_options_{};
  PostedCall call_;
  std::size_t last_offset_ = 0;
  std::string failure_;
  std::size_t failure_offset_ = 0;
};

bool is_json_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

support::Result<PostedCall> parse_posted_message(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = k_max_json_depth;
  boost::json::basic_parser<MessageReader> parser(options, text);
  error_code ec;
  // With more set to false the parser stops after one complete value; the text after it is checked
  // below.
  std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  MessageReader& reader = parser.handler();
  if (ec) {
    // The reader's own refusal text, when set, replaces the parser's generic message.
    if (!reader.failure().empty()) {
      return make_error(reader.failure() + position_suffix(text, reader.failure_offset()));
    }
    return make_error(ec.message() + position_suffix(text, consumed));
  }
  for (std::size_t i = consumed; i < text.size(); ++i) {
    if (!is_json_ws(text[i])) {
      ec = boost::json::error::extra_data;
      return make_error(ec.message() + position_suffix(text, i));
    }
  }
  // The end of the message object, for a missing member.
  while (consumed > 0 && is_json_ws(text[consumed - 1])) --consumed;

  // Every member but options is required, payload and the invoke key included.
  for (std::size_t field = 0; field < FieldCount; ++field) {
    if (field == Options || reader.seen()[field]) continue;
    return make_error("missing field `" + std::string(k_field_names[field]) + "`" +
                      position_suffix(text, consumed));
  }
  PostedCall call = std::move(reader.call());
  boost::json::value root = reader.release();
  // The root is an object by the checks above; a second payload member was already refused, so
  // this is the only one.
  if (auto* payload = root.as_object().if_contains("payload")) call.payload = std::move(*payload);
  return call;
}

std::string run_callback_script(std::uint32_t success_id, std::uint32_t error_id,
                                access::Response response) {
  // A JSON answer goes to the success callback as is, raw bytes become an array of byte values, so
  // bytes 1 and 255 give [1,255], and an error value goes to the error callback.
  std::uint32_t id = success_id;
  std::string text;
  bool check = true;  // an array of byte values needs no check
  if (auto* json = std::get_if<access::JsonText>(&response)) {
    text = std::move(json->text);
  } else if (auto* raw = std::get_if<access::RawBytes>(&response)) {
    // Each byte takes at most three digits and a comma, plus the two brackets.
    text.reserve(raw->bytes.size() * 4 + 2);
    text += '[';
    for (std::size_t i = 0; i < raw->bytes.size(); ++i) {
      if (i != 0) text += ',';
      text += std::to_string(static_cast<unsigned char>(raw->bytes[i]));
    }
    text += ']';
    check = false;
  } else {
    id = error_id;
    text = boost::json::serialize(std::get<access::ErrorValue>(response).value);
  }
  // Only a valid JSON text is ever written into the page's script, whatever
  // the answer (an error value may hold a string that is not UTF-8).
  if (auto valid = check ? validate_json(text) : support::success(); !valid) {
    // A text that fails validation switches to the error callback with the validator's message as
    // a JSON string, so the page still gets an answer.
    id = error_id;
    text = boost::json::serialize(boost::json::string(valid.message()));
  }
  return "window.__TARVIK_INTERNALS__.runCallback(" + std::to_string(id) + ", " +
         json_argument(text) + ")";
}

void handle_posted_message(shell::App& app, const RequestSink& sink,
                           const shell::PostedMessage& message) {
  // Returns with no answer to the page when there is no text, the web view is unknown or the
  // address does not parse.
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
  // The responder holds the app by reference, so the app must outlive every answer; with an empty
  // sink the request is dropped and no callback ever runs.
  if (sink) sink(app, std::move(request), std::move(responder));
}

shell::MessageHandler make_post_message_handler(shell::App& app, RequestSink sink) {
  // The sink is moved into the handler once and passed to each call by reference.
  return [&app, sink = std::move(sink)](const shell::PostedMessage& message) {
    handle_posted_message(app, sink, message);
  };
}

}  // namespace orvel::bridge
