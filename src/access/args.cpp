/*
 * Builds the error texts that argument conversion shows to the page, and reads keyed members out
 * of a request body for Args. describe_found names the offending value, one_of and names_or render
 * lists of accepted names, and the invalid, unknown, missing and duplicate helpers assemble the
 * detail text. Args::wrap then adds the key and the operation in front of it. find_required and
 * find_optional are the only code here that looks inside the body, and both refuse a raw-bytes
 * body before reading any JSON.
 */
#include "access/args.hpp"

#include <charconv>
#include <cstdio>

namespace orvel::access {
namespace {

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        // The unsigned cast keeps bytes of 0x80 and above out of the control-character test, so
        // multi-byte UTF-8 text is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", u);
          out += buffer;
        } else {
          out += c;
        }
      }
    }
  }
}

std::string format_float(double d) {
  // Shortest digits that read back as the same double, in plain notation.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  std::string text(buffer, end);
  // No decimal point and no 'n' or 'i' (as in nan or inf) means an integral value. 2.0 prints as
  // "2" and becomes "2.0", while 1.5 stays "1.5".
  if (text.find('.') == std::string::npos && text.find_first_of("ni") == std::string::npos) {
    text += ".0";
  }
  return text;
}

// An empty list returns the fallback text instead of calling one_of, which for zero names would
// give only "one of ". For example, unknown_variant("dark", {"light"}) reads "unknown variant
// `dark`, expected `light`".
std::string names_or(std::span<const std::string_view> names, std::string_view none) {
  if (names.empty()) return std::string(none);
  return "expected " + one_of(names);
}

}  // namespace

std::string describe_found(const boost::json::value& found) {
  switch (found.kind()) {
    case boost::json::kind::string: {
      const auto& s = found.get_string();
      std::string out = "string \"";
      append_escaped(out, std::string_view(s.data(), s.size()));
      out += '"';
      return out;
    }
    case boost::json::kind::int64:
      return "integer `" + std::to_string(found.get_int64()) + "`";
    case boost::json::kind::uint64:
      return "integer `" + std::to_string(found.get_uint64()) + "`";
    case boost::json::kind::double_:
      return "floating point `" + format_float(found.get_double()) + "`";
    case boost::json::kind::bool_:
      return found.get_bool() ? "boolean `true`" : "boolean `false`";
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  // Reached only when the kind matches none of the cases above.
  return "value";
}

std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) {
    out.append("`").append(names[0]).append("`");
  } else if (names.size() == 2) {
    out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  } else {
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out.append("`").append(names[i]).append("`");
    }
  }
  return out;
}

support::Error invalid_type(const boost::json::value& found, std::string_view expected) {
  return support::make_error("invalid type: " + describe_found(found) + ", expected " +
                             std::string(expected));
}

support::Error invalid_value(const boost::json::value& found, std::string_view expected) {
  return support::make_error("invalid value: " + describe_found(found) + ", expected " +
                             std::string(expected));
}

support::Error invalid_length(std::size_t length, std::string_view expected) {
  return support::make_error("invalid length " + std::to_string(length) + ", expected " +
                             std::string(expected));
}

support::Error unknown_variant(std::string_view variant, std::span<const std::string_view> names) {
  return support::make_error("unknown variant `" + std::string(variant) + "`, " +
                             names_or(names, "there are no variants"));
}

support::Error unknown_field(std::string_view field, std::span<const std::string_view> names) {
  return support::make_error("unknown field `" + std::string(field) + "`, " +
                             names_or(names, "there are no fields"));
}

support::Error missing_field(std::string_view field) {
  return support::make_error("missing field `" + std::string(field) + "`");
}

support::Error duplicate_field(std::string_view field) {
  return support::make_error("duplicate field `" + std::string(field) + "`");
}

// Key "size", operation "resize" and detail "invalid type: null, expected struct Size" give
// "invalid args `size` for command `resize`: invalid type: null, expected struct Size".
support::Error Args::wrap(std::string_view key, std::string_view detail) const {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(operation_).append("`: ").append(detail);
  return support::make_error(std::move(out));
}

support::Result<const boost::json::value*> Args::find_required(std::string_view key) const {
  // The empty key is refused before the body is examined, so this message is returned even for a
  // bytes payload.
  if (key.empty()) {
    return wrap(key, "command " + std::string(operation_) +
                         " has an argument with no name with a non-optional value");
  }
  if (std::holds_alternative<RawBytes>(*body_)) {
    return wrap(key, "command " + std::string(operation_) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
  }
  const auto& json = std::get<boost::json::value>(*body_);
  // A body that is not an object is handled like one that lacks the key, and gets the missing-key
  // message.
  if (const auto* object = json.if_object()) {
    if (const auto* member = object->if_contains(key)) return member;
  }
  return wrap(key,
              "command " + std::string(operation_) + " missing required key " + std::string(key));
}

// Unlike find_required, this does not refuse an empty key; it is simply looked up.
support::Result<const boost::json::value*> Args::find_optional(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(*body_)) {
    return wrap(key, "command " + std::string(operation_) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
  }
  const auto& json = std::get<boost::json::value>(*body_);
  const boost::json::value* member = nullptr;
  // An absent key and a non-object body both leave nullptr, which Args::optional treats the same
  // as a null member.
  if (const auto* object = json.if_object()) member = object->if_contains(key);
  return member;
}

}  // namespace orvel::access
