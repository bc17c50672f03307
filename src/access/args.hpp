// Reading an operation's arguments from a page request, and the typed
// conversion from JSON values to C++ values that every operation uses.
//
//   access::Args args(invocation.request);
//   auto label = args.optional<std::string>("label");
//   if (!label) return fail(label.message());
//   auto size = args.required<Size>("size");
//
// Every failure is a support::Error whose message is the full text for the
// page: "invalid args `{key}` for command `{operation}`: {detail}".
//
// Converter messages (the detail) name what was found in one consistent
// style:
//   string "x"            (quotes and control characters escaped: \" \\ \n \u{1b})
//   integer `5`           (signed or unsigned)
//   floating point `1.5`  (shortest round-trip digits, never an exponent,
//                          always with a decimal point: `2.0`)
//   boolean `true`, null, sequence (array), map (object)
// and the wanted type by a short name: u8 … u64, i8 … i64, f64, a boolean,
// a string, a sequence, a map, an array of length N, struct Name, enum Name.
// Lists of accepted names read "`a`", "`a` or `b`" or "one of `a`, `b`, `c`".
//
// Extending: give a type FromJson<T> with `static std::string expecting()`
// and `static support::Result<T> convert(const boost::json::value&)`, or
// describe it declaratively:
//   enums:   template <> struct EnumNames<Theme> {
//              static constexpr std::string_view type_name = "Theme";
//              static constexpr std::array entries = {
//                  std::pair{std::string_view("light"), Theme::Light}, ...};
//            };
//   numbered enums (read as an integer of type `repr`, then looked up; an
//   unlisted number gives "invalid value: 24, expected one of: 1, 2, 3"):
//            template <> struct EnumNumbers<Directory> {
//              using repr = std::uint16_t;
//              static constexpr std::array entries = {
//                  std::pair{std::uint16_t{1}, Directory::Audio}, ...};
//            };
//   records: template <> struct RecordFields<Size> {
//              static constexpr std::string_view type_name = "Size";
//              static constexpr bool deny_unknown_fields = false;  // optional
//              static constexpr auto fields = std::tuple{
//                  field("width", &Size::width), field("height", &Size::height)};
//            };
// A record field whose member is std::optional may be missing or null; a
// `defaulted(...)` field keeps the member's default when missing; any other
// field is required ("missing field `x`"). Unknown keys are ignored unless
// deny_unknown_fields is set ("unknown field `x`, expected ...").
//
// Duplicate keys: the JSON parser already keeps only the last of duplicate
// keys in an object, so a parsed body never holds two members with one key.
// The record reader still tracks which fields it has filled and reports
// "duplicate field `x`" for an object that does carry a key twice (objects
// built by hand, or by a parser that keeps duplicates).
#pragma once

#include <array>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "access/page_request.hpp"
#include "support/result.hpp"

namespace orvel::access {

// ---- Converter messages ------------------------------------------------------

// "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "sequence", "map".
std::string describe_found(const boost::json::value& found);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

support::Error invalid_type(const boost::json::value& found, std::string_view expected);
support::Error invalid_value(const boost::json::value& found, std::string_view expected);
support::Error invalid_length(std::size_t length, std::string_view expected);
support::Error unknown_variant(std::string_view variant, std::span<const std::string_view> names);
support::Error unknown_field(std::string_view field, std::span<const std::string_view> names);
support::Error missing_field(std::string_view field);
support::Error duplicate_field(std::string_view field);

// ---- Conversion ----------------------------------------------------------------

template <typename T, typename = void>
struct FromJson;  // specialize, or use EnumNames / RecordFields below

template <typename T>
support::Result<T> from_json(const boost::json::value& value) {
  return FromJson<T>::convert(value);
}

template <typename T>
struct EnumNames;  // specialize: type_name, entries

template <typename T>
struct EnumNumbers;  // specialize: repr, entries

template <typename T>
struct RecordFields;  // specialize: type_name, fields[, deny_unknown_fields]

enum class FieldKind { Required, Optional, Defaulted };

template <typename T, typename M>
struct Field {
  std::string_view name;
  M T::*member;
  FieldKind kind;
};

template <typename M>
inline constexpr bool is_std_optional = false;
template <typename M>
inline constexpr bool is_std_optional<std::optional<M>> = true;

// Required, or Optional when the member is a std::optional.
template <typename T, typename M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
  return {name, member, is_std_optional<M> ? FieldKind::Optional : FieldKind::Required};
}
// Keeps the member's default value when the key is missing.
template <typename T, typename M>
constexpr Field<T, M> defaulted(std::string_view name, M T::*member) {
  return {name, member, FieldKind::Defaulted};
}

namespace detail {

template <typename I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>)
    return "u64";
  else if constexpr (std::is_same_v<I, std::int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>)
    return "i32";
  else
    return "i64";
}

template <typename I>
constexpr bool is_supported_integer =
    std::is_same_v<I, std::uint8_t> || std::is_same_v<I, std::uint16_t> ||
    std::is_same_v<I, std::uint32_t> || std::is_same_v<I, std::uint64_t> ||
    std::is_same_v<I, std::int8_t> || std::is_same_v<I, std::int16_t> ||
    std::is_same_v<I, std::int32_t> || std::is_same_v<I, std::int64_t>;

}  // namespace detail

template <typename I>
struct FromJson<I, std::enable_if_t<detail::is_supported_integer<I>>> {
  static std::string expecting() { return std::string(detail::integer_name<I>()); }
  static support::Result<I> convert(const boost::json::value& value) {
    if (const auto* s = value.if_int64()) {
      if constexpr (std::is_signed_v<I>) {
        if (*s >= std::numeric_limits<I>::min() && *s <= std::numeric_limits<I>::max()) {
          return static_cast<I>(*s);
        }
      } else {
        if (*s >= 0 && static_cast<std::uint64_t>(*s) <= std::numeric_limits<I>::max()) {
          return static_cast<I>(*s);
        }
      }
      return invalid_value(value, expecting());
    }
    if (const auto* u = value.if_uint64()) {
      if (*u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        return static_cast<I>(*u);
      }
      return invalid_value(value, expecting());
    }
    return invalid_type(value, expecting());
  }
};

template <>
struct FromJson<double> {
  static std::string expecting() { return "f64"; }
  static support::Result<double> convert(const boost::json::value& value) {
    if (const auto* d = value.if_double()) return *d;
    if (const auto* s = value.if_int64()) return static_cast<double>(*s);
    if (const auto* u = value.if_uint64()) return static_cast<double>(*u);
    return invalid_type(value, expecting());
  }
};

template <>
struct FromJson<bool> {
  static std::string expecting() { return "a boolean"; }
  static support::Result<bool> convert(const boost::json::value& value) {
    if (const auto* b = value.if_bool()) return *b;
    return invalid_type(value, expecting());
  }
};

template <>
struct FromJson<std::string> {
  static std::string expecting() { return "a string"; }
  static support::Result<std::string> convert(const boost::json::value& value) {
    if (const auto* s = value.if_string()) return std::string(s->data(), s->size());
    return invalid_type(value, expecting());
  }
};

// Any JSON value, unchanged.
template <>
struct FromJson<boost::json::value> {
  static std::string expecting() { return "any value"; }
  static support::Result<boost::json::value> convert(const boost::json::value& value) {
    return boost::json::value(value);
  }
};

// Null is absent; anything else converts as T.
template <typename T>
struct FromJson<std::optional<T>> {
  static std::string expecting() { return "option"; }
  static support::Result<std::optional<T>> convert(const boost::json::value& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = FromJson<T>::convert(value);
    if (!inner) return std::move(inner).error();
    return std::optional<T>(std::move(inner).value());
  }
};

template <typename T>
struct FromJson<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static support::Result<std::vector<T>> convert(const boost::json::value& value) {
    const auto* array = value.if_array();
    if (array == nullptr) return invalid_type(value, expecting());
    std::vector<T> out;
    out.reserve(array->size());
    for (const auto& element : *array) {
      auto item = FromJson<T>::convert(element);
      if (!item) return std::move(item).error();
      out.push_back(std::move(item).value());
    }
    return out;
  }
};

template <typename T, std::size_t N>
struct FromJson<std::array<T, N>> {
  static std::string expecting() { return "an array of length " + std::to_string(N); }
  static support::Result<std::array<T, N>> convert(const boost::json::value& value) {
    const auto* array = value.if_array();
    if (array == nullptr) return invalid_type(value, expecting());
    if (array->size() != N) return invalid_length(array->size(), expecting());
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      auto item = FromJson<T>::convert((*array)[i]);
      if (!item) return std::move(item).error();
      out[i] = std::move(item).value();
    }
    return out;
  }
};

// An object with arbitrary keys.
template <typename T>
struct FromJson<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static support::Result<std::map<std::string, T>> convert(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (object == nullptr) return invalid_type(value, expecting());
    std::map<std::string, T> out;
    for (const auto& member : *object) {
      auto item = FromJson<T>::convert(member.value());
      if (!item) return std::move(item).error();
      out.insert_or_assign(std::string(member.key()), std::move(item).value());
    }
    return out;
  }
};

// Enums named by strings.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::type_name;
  EnumNames<E>::entries;
};

template <typename E>
struct FromJson<E, std::enable_if_t<NamedEnum<E>>> {
  static std::string expecting() { return "enum " + std::string(EnumNames<E>::type_name); }
  static support::Result<E> convert(const boost::json::value& value) {
    const auto* s = value.if_string();
    if (s == nullptr) return invalid_type(value, expecting());
    const std::string_view text(s->data(), s->size());
    for (const auto& [name, enumerator] : EnumNames<E>::entries) {
      if (name == text) return enumerator;
    }
    constexpr auto names = std::apply(
        [](const auto&... entry) {
          return std::array<std::string_view, sizeof...(entry)>{entry.first...};
        },
        EnumNames<E>::entries);
    return unknown_variant(text, names);
  }
};

// Enums named by numbers.
template <typename E>
concept NumberedEnum = std::is_enum_v<E> && requires {
  typename EnumNumbers<E>::repr;
  EnumNumbers<E>::entries;
};

template <typename E>
struct FromJson<E, std::enable_if_t<NumberedEnum<E>>> {
  using Repr = typename EnumNumbers<E>::repr;

  // "one of: 1, 2, 3"
  static std::string expecting() {
    std::string out = "one of: ";
    bool first = true;
    for (const auto& [number, enumerator] : EnumNumbers<E>::entries) {
      if (!first) out += ", ";
      first = false;
      out += std::to_string(number);
    }
    return out;
  }

  static support::Result<E> convert(const boost::json::value& value) {
    auto number = FromJson<Repr>::convert(value);
    if (!number) return std::move(number).error();
    for (const auto& [candidate, enumerator] : EnumNumbers<E>::entries) {
      if (candidate == *number) return enumerator;
    }
    return support::make_error("invalid value: " + std::to_string(*number) + ", expected " +
                               expecting());
  }
};

// Records described by a field list.
template <typename T>
concept DescribedRecord = requires {
  RecordFields<T>::type_name;
  RecordFields<T>::fields;
};

template <typename T>
struct FromJson<T, std::enable_if_t<DescribedRecord<T>>> {
  static std::string expecting() { return "struct " + std::string(RecordFields<T>::type_name); }

  static support::Result<T> convert(const boost::json::value& value) {
    const auto* object = value.if_object();
    if (object == nullptr) return invalid_type(value, expecting());
    constexpr const auto& fields = RecordFields<T>::fields;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;

    T out{};
    std::array<bool, count> seen{};
    for (const auto& member : *object) {
      const std::string_view key = member.key();
      bool known = false;
      std::optional<support::Error> failure;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::get<I>(fields).name == key
                    ? (known = true,
                       failure = read_field(std::get<I>(fields), member.value(), out, seen[I]),
                       true)
                    : false) ||
               ...);
      }
      (std::make_index_sequence<count>{});
      if (failure) return std::move(*failure);
      if (!known && deny_unknown_fields()) return unknown_field(key, names());
    }

    std::optional<support::Error> missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((!seen[I] && std::get<I>(fields).kind == FieldKind::Required
                  ? (missing = missing_field(std::get<I>(fields).name), true)
                  : false) ||
             ...);
    }
    (std::make_index_sequence<count>{});
    if (missing) return std::move(*missing);
    return out;
  }

 private:
  static constexpr bool deny_unknown_fields() {
    if constexpr (requires { RecordFields<T>::deny_unknown_fields; }) {
      return RecordFields<T>::deny_unknown_fields;
    } else {
      return false;
    }
  }

  static constexpr auto names() {
    return std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
        RecordFields<T>::fields);
  }

  template <typename M>
  static std::optional<support::Error> read_field(const Field<T, M>& f,
                                                  const boost::json::value& value, T& out,
                                                  bool& seen) {
    if (seen) return duplicate_field(f.name);
    seen = true;
    auto converted = FromJson<M>::convert(value);
    if (!converted) return std::move(converted).error();
    out.*(f.member) = std::move(converted).value();
    return std::nullopt;
  }
};

// ---- Argument reading ------------------------------------------------------------

// Reads keyed arguments of one operation from a request body. Holds
// references: it must not outlive the body and operation name it was made
// from. Any thread.
class Args {
 public:
  Args(const Body& body, std::string_view operation) : body_(&body), operation_(operation) {}
  // Uses the request's operation name (set by dispatch).
  explicit Args(const PageRequest& request) : Args(request.body, request.operation) {}

  // Raw bytes: the bytes-payload error. An object with the key: the member,
  // converted. Otherwise (key absent, body not an object): missing key. An
  // empty key is refused first.
  template <typename T>
  support::Result<T> required(std::string_view key) const {
    auto found = find_required(key);
    if (!found) return std::move(found).error();
    return convert<T>(key, **found);
  }

  // Raw bytes: the bytes-payload error. Key absent, member null, or a body
  // that is not an object: absent. Otherwise the member, converted.
  template <typename T>
  support::Result<std::optional<T>> optional(std::string_view key) const {
    auto found = find_optional(key);
    if (!found) return std::move(found).error();
    const boost::json::value* member = *found;
    if (member == nullptr || member->is_null()) return std::optional<T>{};
    auto converted = convert<T>(key, *member);
    if (!converted) return std::move(converted).error();
    return std::optional<T>(std::move(converted).value());
  }

  std::string_view operation() const { return operation_; }

  // "invalid args `{key}` for command `{operation}`: {detail}".
  support::Error wrap(std::string_view key, std::string_view detail) const;

 private:
  template <typename T>
  support::Result<T> convert(std::string_view key, const boost::json::value& member) const {
    auto converted = FromJson<T>::convert(member);
    if (!converted) return wrap(key, converted.message());
    return converted;
  }

  support::Result<const boost::json::value*> find_required(std::string_view key) const;
  // nullptr when absent.
  support::Result<const boost::json::value*> find_optional(std::string_view key) const;

  const Body* body_;
  std::string_view operation_;
};

template <typename T>
support::Result<T> read_required(const PageRequest& request, std::string_view key) {
  return Args(request).required<T>(key);
}

template <typename T>
support::Result<std::optional<T>> read_optional(const PageRequest& request, std::string_view key) {
  return Args(request).optional<T>(key);
}

}  // namespace orvel::access
