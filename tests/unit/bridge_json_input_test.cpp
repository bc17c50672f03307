#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <thread>

#include "bridge/json_input.hpp"

namespace {

using orvel::bridge::k_max_json_depth;
using orvel::bridge::parse_json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each thread parses with a parser it keeps between texts: whatever one
// text leaves behind (an error half way, a refused depth, a large stack)
// must not change what the next one gives.
TEST(ParseJson, EachTextIsParsedAfreshOnAKeptParser) {
  struct Case {
    std::string text;
    std::string expected;  // the serialized value, or the start of the error
    bool ok;
  };
  std::string big = "[";
  for (int i = 0; i < 300000; ++i) big += (i ? ",1234567" : "1234567");
  big += "]";  // above the size kept parsers take
  const Case cases[] = {
      {R"({"a":[1,2,{"b":)", "incomplete JSON", false},
      {R"({"a":1})", R"({"a":1})", true},
      {nested(k_max_json_depth + 1), "too deep", false},
      {nested(k_max_json_depth), nested(k_max_json_depth), true},
      {"[1,2] x", "extra data", false},
      {" \"s\" ", R"("s")", true},
      {big, big, true},
      {"[[1],[2,3]]", "[[1],[2,3]]", true},
      {"{\"k\":", "incomplete JSON", false},
      {"null", "null", true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      auto parsed = parse_json(c.text);
      ASSERT_EQ(static_cast<bool>(parsed), c.ok) << c.text.substr(0, 40);
      if (c.ok) {
        EXPECT_EQ(boost::json::serialize(*parsed), c.expected);
      } else {
        EXPECT_EQ(parsed.error().message.rfind(c.expected, 0), 0u) << parsed.error().message;
      }
    }
  }
}

TEST(ParseJson, ThreadsParseAtTheSameTimeWithTheirOwnParsers) {
  std::string a = "[";
  std::string b = "{";
  for (int i = 0; i < 2000; ++i) {
    a += (i ? ",1" : "1");
    b += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":true";
  }
  a += "]";
  b += "}";
  bool a_ok = true;
  bool b_ok = true;
  auto run = [](const std::string& text, bool& ok) {
    for (int i = 0; i < 200 && ok; ++i) {
      auto parsed = parse_json(text);
      ok = parsed && boost::json::serialize(*parsed) == text;
    }
  };
  std::thread other([&] { run(b, b_ok); });
  run(a, a_ok);
  other.join();
  EXPECT_TRUE(a_ok);
  EXPECT_TRUE(b_ok);
}

}  // namespace
