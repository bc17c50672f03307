/*
 * Tests the access layer that converts JSON values into typed C++ values, and the exact wording of
 * its error messages ("invalid type", "invalid value", "expected u32"). The test enums and records
 * are described to the converter by specialising EnumNames for string variants, EnumNumbers for
 * integer variants with a repr type, and RecordFields for named fields. RecordFields fields can be
 * given defaults, and a deny_unknown_fields switch rejects extra keys. from_json returns a result
 * that is truthy on success and carries message() on failure. Args and the
 * read_required/read_optional helpers wrap that result with the argument key and the command name.
 */
#include "access/args.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace orvel::access {
namespace {

// Kind is read from JSON strings through EnumNames. Directory is read from JSON integers through
// EnumNumbers, and its entries start at 1, so 0 is rejected.
enum class Kind { Any, AnyLabel, Window };
enum class Directory { Audio = 1, Cache, Config };

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// label is optional, so null reads as nullopt. focus is declared with defaulted, so it may be
// missing and then keeps its initializer true.
struct Target {
  Kind kind = Kind::Any;
  std::optional<std::string> label;
  bool focus = true;
};

// Checks deny_unknown_fields: unlike Size, an extra key here is an error.
struct Strict {
  std::int32_t x = 0;
};

}  // namespace

// The specialisations sit in orvel::access outside the anonymous namespace, because they
// specialise that namespace's templates.
template <>
struct EnumNames<Kind> {
  // type_name appears in messages such as "expected enum Kind" when the JSON is not a string.
  static constexpr std::string_view type_name = "Kind";
  static constexpr std::array entries = {std::pair{std::string_view("Any"), Kind::Any},
                                         std::pair{std::string_view("AnyLabel"), Kind::AnyLabel},
                                         std::pair{std::string_view("Window"), Kind::Window}};
};

template <>
struct EnumNumbers<Directory> {
  using repr = std::uint16_t;
  static constexpr std::array entries = {std::pair{std::uint16_t{1}, Directory::Audio},
                                         std::pair{std::uint16_t{2}, Directory::Cache},
                                         std::pair{std::uint16_t{3}, Directory::Config}};
};

template <>
struct RecordFields<Size> {
  static constexpr std::string_view type_name = "Size";
  // Both fields use field, so both keys are required: missing height gives "missing field
  // `height`".
  static constexpr auto fields =
      std::tuple{field("width", &Size::width), field("height", &Size::height)};
};

template <>
struct RecordFields<Target> {
  static constexpr std::string_view type_name = "Target";
  static constexpr auto fields =
      std::tuple{field("kind", &Target::kind), field("label", &Target::label),
                 defaulted("focus", &Target::focus)};
};

template <>
struct RecordFields<Strict> {
  static constexpr std::string_view type_name = "Strict";
  static constexpr bool deny_unknown_fields = true;
  static constexpr auto fields = std::tuple{field("x", &Strict::x)};
};

namespace {

// boost::json::parse throws on bad text, so every input here must be valid JSON.
boost::json::value json(std::string_view text) { return boost::json::parse(text); }

// Turns a conversion into a string so message tables can be compared directly. A success becomes
// "<ok>", which then shows up as a mismatch against the expected message.
template <typename T>
std::string convert_error(std::string_view text) {
  auto result = from_json<T>(json(text));
  return result ? std::string("<ok>") : result.message();
}

TEST(ArgsConvert, ScalarMessages) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {convert_error<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32"},
      {convert_error<std::uint32_t>("4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {convert_error<std::uint8_t>("256"), "invalid value: integer `256`, expected u8"},
      {convert_error<std::uint16_t>("65536"), "invalid value: integer `65536`, expected u16"},
      {convert_error<std::int32_t>("2147483648"),
       "invalid value: integer `2147483648`, expected i32"},
      {convert_error<std::int32_t>("-2147483649"),
       "invalid value: integer `-2147483649`, expected i32"},
      {convert_error<std::int64_t>("18446744073709551615"),
       "invalid value: integer `18446744073709551615`, expected i64"},
      {convert_error<std::uint64_t>("-5"), "invalid value: integer `-5`, expected u64"},
      {convert_error<std::uint32_t>("1.5"), "invalid type: floating point `1.5`, expected u32"},
      {convert_error<std::uint32_t>("2.0"), "invalid type: floating point `2.0`, expected u32"},
      {convert_error<std::uint32_t>("1e21"),
       "invalid type: floating point `1000000000000000000000.0`, expected u32"},
      {convert_error<std::uint32_t>("\"5\""), "invalid type: string \"5\", expected u32"},
      {convert_error<std::uint32_t>("true"), "invalid type: boolean `true`, expected u32"},
      {convert_error<std::uint32_t>("null"), "invalid type: null, expected u32"},
      {convert_error<std::uint32_t>("[]"), "invalid type: sequence, expected u32"},
      {convert_error<std::uint32_t>("{}"), "invalid type: map, expected u32"},
      {convert_error<std::string>("12"), "invalid type: integer `12`, expected a string"},
      {convert_error<std::string>("false"), "invalid type: boolean `false`, expected a string"},
      {convert_error<bool>("\"a\\\"b\\n\\u001b\""),
       "invalid type: string \"a\\\"b\\n\\u{1b}\", expected a boolean"},
      {convert_error<double>("\"x\""), "invalid type: string \"x\", expected f64"},
      {convert_error<std::vector<std::uint8_t>>("{}"), "invalid type: map, expected a sequence"},
      {convert_error<std::vector<std::uint8_t>>("[1, 300]"),
       "invalid value: integer `300`, expected u8"},
      {convert_error<std::array<std::uint8_t, 3>>("[1, 2]"),
       "invalid length 2, expected an array of length 3"},
      {convert_error<Kind>("\"Nope\""),
       "unknown variant `Nope`, expected one of `Any`, `AnyLabel`, `Window`"},
      {convert_error<Kind>("1"), "invalid type: integer `1`, expected enum Kind"},
      {convert_error<Directory>("4"), "invalid value: 4, expected one of: 1, 2, 3"},
      {convert_error<Directory>("0"), "invalid value: 0, expected one of: 1, 2, 3"},
      {convert_error<Directory>("65536"), "invalid value: integer `65536`, expected u16"},
      {convert_error<Directory>("\"1\""), "invalid type: string \"1\", expected u16"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ArgsConvert, ScalarValues) {
  EXPECT_EQ(*from_json<std::uint32_t>(json("4294967295")), 4294967295u);
  EXPECT_EQ(*from_json<std::int32_t>(json("-2147483648")), -2147483648LL);
  EXPECT_EQ(*from_json<std::uint64_t>(json("18446744073709551615")), 18446744073709551615ull);
  EXPECT_EQ(*from_json<double>(json("3")), 3.0);
  EXPECT_EQ(*from_json<double>(json("-0.25")), -0.25);
  // The JSON escape is decoded into its two-byte UTF-8 form.
  EXPECT_EQ(*from_json<std::string>(json("\"h\\u00e9\"")), "h\xc3\xa9");
  EXPECT_EQ(*from_json<Kind>(json("\"AnyLabel\"")), Kind::AnyLabel);
  EXPECT_EQ(*from_json<Directory>(json("2")), Directory::Cache);
  EXPECT_EQ(*from_json<std::vector<std::uint8_t>>(json("[0, 255]")),
            (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(*from_json<std::optional<std::string>>(json("null")), std::nullopt);
  // A boost::json::value target passes the input through unchanged.
  EXPECT_EQ(*from_json<boost::json::value>(json("{\"a\":[1]}")), json("{\"a\":[1]}"));
}

TEST(ArgsConvert, OneOfNamesReadsLikeAList) {
  const std::array<std::string_view, 3> names = {"a", "b", "c"};
  // one_of prints one name alone, joins two with "or", and prefixes three or more with "one of",
  // separated by commas. unknown_field with no names says there are no fields.
  EXPECT_EQ(one_of(std::span(names).first(1)), "`a`");
  EXPECT_EQ(one_of(std::span(names).first(2)), "`a` or `b`");
  EXPECT_EQ(one_of(names), "one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_field("z", {}).message, "unknown field `z`, there are no fields");
}

TEST(ArgsConvert, Records) {
  // Size does not set deny_unknown_fields, so "extra" is ignored.
  auto size = from_json<Size>(json(R"({"width": 3, "height": 4, "extra": true})"));
  ASSERT_TRUE(size) << size.message();
  EXPECT_EQ(size->width, 3u);
  EXPECT_EQ(size->height, 4u);

  auto target = from_json<Target>(json(R"({"kind": "Window", "label": null})"));
  ASSERT_TRUE(target) << target.message();
  EXPECT_EQ(target->kind, Kind::Window);
  EXPECT_EQ(target->label, std::nullopt);
  // focus was absent, so the defaulted field keeps true.
  EXPECT_TRUE(target->focus);
  target = from_json<Target>(json(R"({"kind": "AnyLabel", "label": "main", "focus": false})"));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->label, "main");
  EXPECT_FALSE(target->focus);

  EXPECT_EQ(convert_error<Size>(R"({"width": 3})"), "missing field `height`");
  EXPECT_EQ(convert_error<Size>(R"({"width": -3, "height": 1})"),
            "invalid value: integer `-3`, expected u32");
  // A record only accepts a JSON object. An array is refused with the record's type_name, even
  // though its length matches the field count.
  EXPECT_EQ(convert_error<Size>("[3, 4]"), "invalid type: sequence, expected struct Size");
  EXPECT_EQ(convert_error<Target>(R"({"label": "x"})"), "missing field `kind`");
  EXPECT_EQ(convert_error<Target>(R"({"kind": "Any", "label": 5})"),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(convert_error<Strict>(R"({"x": 1, "y": 2})"), "unknown field `y`, expected `x`");
  EXPECT_EQ(*&from_json<Strict>(json(R"({"x": -7})"))->x, -7);
}

TEST(ArgsConvert, DuplicateKeysKeepTheLastValue) {
  // The parser keeps only the last of duplicate keys; a record then reads it
  // like any other member.
  auto parsed = from_json<Size>(json(R"({"width": 1, "height": 2, "width": 5})"));
  ASSERT_TRUE(parsed) << parsed.message();
  EXPECT_EQ(parsed->width, 5u);
}

// Wraps parsed JSON in a Body, the value Args reads; RawBytes is the other kind of Body used
// below.
Body body(std::string_view text) { return Body(json(text)); }

TEST(ArgsRead, RequiredAndOptionalByBodyShape) {
  const Body object = body(R"({"label": "main", "size": {"width": 1, "height": 2}, "n": null})");
  // The second argument is the command name placed into every message.
  const Args args(object, "title");
  EXPECT_EQ(*args.required<std::string>("label"), "main");
  EXPECT_EQ(args.required<Size>("size")->height, 2u);
  EXPECT_EQ(*args.optional<std::string>("label"), "main");
  // optional treats an absent key and an explicit null alike as nullopt. required refuses null
  // with a type error, and a present key of the wrong type fails under both.
  EXPECT_EQ(*args.optional<std::string>("absent"), std::nullopt);
  EXPECT_EQ(*args.optional<std::string>("n"), std::nullopt);
  EXPECT_EQ(args.required<std::string>("absent").message(),
            "invalid args `absent` for command `title`: command title missing required key absent");
  EXPECT_EQ(
      args.required<std::uint32_t>("label").message(),
      "invalid args `label` for command `title`: invalid type: string \"main\", expected u32");
  EXPECT_EQ(
      args.optional<std::uint32_t>("label").message(),
      "invalid args `label` for command `title`: invalid type: string \"main\", expected u32");
  EXPECT_EQ(args.required<std::string>("n").message(),
            "invalid args `n` for command `title`: invalid type: null, expected a string");
  // An empty key gets its own message rather than a missing-key message.
  EXPECT_EQ(args.required<std::string>("").message(),
            "invalid args `` for command `title`: command title has an argument with no name "
            "with a non-optional value");

  // When the body is not an object, required reports the key as missing, while optional succeeds
  // with nullopt, whatever kind of JSON it is.
  for (const char* text : {"[1, 2]", "\"label\"", "7", "null"}) {
    const Body other = body(text);
    const Args not_object(other, "title");
    EXPECT_EQ(not_object.required<std::string>("label").message(),
              "invalid args `label` for command `title`: command title missing required key label")
        << text;
    auto absent = not_object.optional<std::string>("label");
    ASSERT_TRUE(absent) << text;
    EXPECT_EQ(*absent, std::nullopt);
  }

  // A bytes body has no keys, so required and optional fail with the same message. This differs
  // from a non-object JSON body, where optional succeeds.
  const Body raw = RawBytes{"\x01\x02"};
  const Args bytes(raw, "title");
  const std::string detail =
      "invalid args `label` for command `title`: command title expected a value for key label "
      "but the IPC call used a bytes payload";
  EXPECT_EQ(bytes.required<std::string>("label").message(), detail);
  EXPECT_EQ(bytes.optional<std::string>("label").message(), detail);
}

TEST(ArgsRead, FromARequestUsesTheBareOperationName) {
  // Messages use request.operation, not the full command string with its prefix.
  PageRequest request;
  request.command = "plugin:event|unlisten";
  request.operation = "unlisten";
  request.body = json(R"({"event": "x", "eventId": -1})");
  EXPECT_EQ(*read_required<std::string>(request, "event"), "x");
  EXPECT_EQ(read_required<std::uint32_t>(request, "eventId").message(),
            "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, "
            "expected u32");
  EXPECT_EQ(*read_optional<boost::json::value>(request, "payload"), std::nullopt);
}

}  // namespace
}  // namespace orvel::access
