// Percent-decoding, UTF-8 repair and media types used by the ipc scheme.
#include <gtest/gtest.h>

#include <string>

#include "support/media_type.hpp"
#include "support/percent_decode.hpp"

namespace {

using orvel::support::parse_media_type;
using orvel::support::percent_decode_bytes;
using orvel::support::percent_decode_text;
using orvel::support::utf8_lossy;

// The UTF-8 encoding of U+FFFD, which utf8_lossy inserts for each ill-formed part.
const std::string k_fffd = "\xEF\xBF\xBD";

TEST(BridgePercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
  struct Case {
    std::string in, out;
  };
  // Only a percent followed by two hex digits is decoded, in either letter case. A lone or
  // truncated escape, or one with non-hex digits, stays literal. "%%41" keeps the first percent
  // and decodes the escape after it. Decoding works on bytes, so %00 and %FF yield raw bytes with
  // no UTF-8 check.
  const Case cases[] = {
      {"plugin%3Awindow%7Ctitle", "plugin:window|title"},
      {"%41%4a%4A", "AJJ"},
      {"%", "%"},
      {"a%2", "a%2"},
      {"%zz%4", "%zz%4"},
      {"%%41", "%A"},
      {"%00", std::string(1, '\0')},
      {"%FF", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_bytes(c.in), c.out) << c.in;
}

TEST(BridgeUtf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
  };
  // A truncated sequence that is a valid prefix collapses to one replacement. Bytes that can never
  // begin a valid sequence each get their own replacement: an overlong lead, a surrogate, or a
  // value above the Unicode range.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + k_fffd + "b"},
      {"\xE2\x82", k_fffd},  // truncated sequence: one replacement
      {"\xE2\x82"
       "A",
       k_fffd + "A"},
      {"\xC0\xAF", k_fffd + k_fffd},                            // overlong lead byte
      {"\xED\xA0\x80", k_fffd + k_fffd + k_fffd},               // surrogate
      {"\xF4\x90\x80\x80", k_fffd + k_fffd + k_fffd + k_fffd},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  // Decoding runs before the repair, so the valid two-byte escape survives while the lone %FF
  // becomes one replacement.
  EXPECT_EQ(percent_decode_text("a%FF%C3%A9"), "a" + k_fffd + "\xC3\xA9");
}

TEST(BridgeMediaType, ParsesTokensAndParameters) {
  auto json = parse_media_type("Application/JSON");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->essence(), "application/json");
  EXPECT_TRUE(json->parameters.empty());

  // Type, subtype and parameter names are lower-cased, and surrounding whitespace is trimmed.
  // Values lose their quotes but keep their case.
  auto text = parse_media_type(" text/plain ; Charset=\"utf-8\";q=x\t");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->essence(), "text/plain");
  ASSERT_EQ(text->parameters.size(), 2u);
  EXPECT_EQ(text->parameters[0].first, "charset");
  EXPECT_EQ(text->parameters[0].second, "utf-8");
  EXPECT_EQ(text->parameters[1].second, "x");

  // Inside quotes, a backslash escapes the next character and a semicolon does not end the value.
  auto quoted = parse_media_type(R"(a/b; x="q\"uo;ted")");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->parameters[0].second, "q\"uo;ted");
}

TEST(BridgeMediaType, RefusesWhatIsNotAMediaType) {
  // Refused inputs include a missing type or subtype, inner whitespace, a trailing semicolon, a
  // parameter without "=" or without a value, an unterminated quote, a list of types, and
  // parentheses outside the token set.
  for (const char* bad : {"", "application", "application/", "/json", "app lication/json",
                          "text/plain;", "text/plain; charset", "text/plain; charset=",
                          "text/plain; a=\"open", "text/plain,text/html", "a/b c", "a(b)/c"}) {
    EXPECT_FALSE(parse_media_type(bad)) << bad;
  }
}

}  // namespace
