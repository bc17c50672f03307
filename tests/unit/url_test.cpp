#include "support/url.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/host.hpp"
#include "support/percent_encode.hpp"

namespace {

using orvel::support::Url;

boost::json::value load_json(const std::string& name) {
  std::ifstream file(std::string(ORVEL_TEST_DATA_DIR "/wpt/") + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text.str(), ec);
  if (ec) return nullptr;
  return value;
}

std::string str(const boost::json::value& v) {
  return v.is_string() ? std::string(v.get_string()) : std::string();
}

// Every component of `url` against the expectation object; returns a
// description of the first differences ("" when all match).
std::string compare_components(const Url& url, const boost::json::object& expected) {
  std::string diff;
  auto check = [&](const char* key, std::string_view actual) {
    const auto* want = expected.if_contains(key);
    if (want == nullptr) return;
    if (actual != str(*want)) {
      diff +=
          std::string(" ") + key + "=\"" + std::string(actual) + "\" (want \"" + str(*want) + "\")";
    }
  };
  check("href", url.href());
  check("protocol", url.protocol());
  check("username", url.username());
  check("password", url.password());
  check("host", url.host());
  check("hostname", url.hostname());
  check("port", url.port());
  check("pathname", url.pathname());
  check("search", url.search());
  check("hash", url.hash());
  check("origin", url.origin());
  return diff;
}

TEST(UrlWpt, EveryUrlTestDataCase) {
  const boost::json::value data = load_json("urltestdata.json");
  ASSERT_TRUE(data.is_array()) << "urltestdata.json missing or malformed";
  int passed = 0, failed = 0;
  std::string report;
  for (const auto& entry : data.get_array()) {
    if (!entry.is_object()) continue;  // comments
    const auto& test = entry.get_object();
    const std::string input = str(test.at("input"));
    std::optional<Url> base;
    std::string base_text;
    if (test.at("base").is_string()) {
      base_text = str(test.at("base"));
      base = Url::parse(base_text);
    }
    const bool expect_failure = test.contains("failure");
    std::string diff;
    if (test.at("base").is_string() && !base) {
      diff = " base failed to parse";
    } else {
      auto url = Url::parse(input, base ? &*base : nullptr);
      if (expect_failure) {
        if (url) diff = " parsed as \"" + std::string(url->href()) + "\" (want failure)";
      } else if (!url) {
        diff = " failed (want \"" + str(test.at("href")) + "\")";
      } else {
        diff = compare_components(*url, test);
        // The serialization must be a fixed point of the parser.
        auto again = Url::parse(url->href());
        if (!again || again->href() != url->href()) diff += " href does not reparse to itself";
      }
    }
    if (diff.empty()) {
      ++passed;
    } else {
      ++failed;
      report += "  input=\"" + input + "\" base=\"" + base_text + "\":" + diff + "\n";
    }
  }
  std::cout << "[ urltestdata ] " << passed << " of " << (passed + failed) << " cases match\n";
  EXPECT_EQ(failed, 0) << report;
  EXPECT_GT(passed, 800);
}

TEST(UrlWpt, EveryToAsciiCase) {
  const boost::json::value data = load_json("toascii.json");
  ASSERT_TRUE(data.is_array()) << "toascii.json missing or malformed";
  int passed = 0, failed = 0;
  std::string report;
  for (const auto& entry : data.get_array()) {
    if (!entry.is_object()) continue;
    const auto& test = entry.get_object();
    const std::string input = str(test.at("input"));
    const bool expect_failure = test.at("output").is_null();
    const std::string output = str(test.at("output"));
    std::string diff;
    auto url = Url::parse("https://" + input + "/x");
    if (expect_failure) {
      if (url) diff = " host \"" + std::string(url->hostname()) + "\" (want failure)";
    } else if (!url) {
      diff = " failed (want \"" + output + "\")";
    } else {
      if (url->hostname() != output || url->host() != output || url->pathname() != "/x") {
        diff = " host \"" + std::string(url->host()) + "\" (want \"" + output + "\")";
      }
    }
    // The hostname setter goes through the same host parser.
    auto target = Url::parse("https://x/x");
    bool set = target->set_hostname(input);
    if (expect_failure && (set || target->hostname() != "x")) {
      diff += " setter accepted it";
    } else if (!expect_failure && target->hostname() != output) {
      diff += " setter gave \"" + std::string(target->hostname()) + "\"";
    }
    if (diff.empty()) {
      ++passed;
    } else {
      ++failed;
      report += "  input=\"" + input + "\":" + diff + "\n";
    }
  }
  std::cout << "[ toascii ] " << passed << " of " << (passed + failed) << " cases match\n";
  EXPECT_EQ(failed, 0) << report;
  EXPECT_GT(passed, 80);
}

// Setters, as URL pattern canonicalisation uses them.
struct SetterCase {
  const char* href;
  const char* setter;
  const char* value;
  bool accepted;
  const char* expected_href;
};

bool apply(Url& url, std::string_view setter, std::string_view value) {
  if (setter == "protocol") return url.set_protocol(value);
  if (setter == "username") return url.set_username(value);
  if (setter == "password") return url.set_password(value);
  if (setter == "host") return url.set_host(value);
  if (setter == "hostname") return url.set_hostname(value);
  if (setter == "port") return url.set_port(value);
  if (setter == "pathname") return url.set_pathname(value);
  if (setter == "search") {
    url.set_search(value);
    return true;
  }
  if (setter == "hash") {
    url.set_hash(value);
    return true;
  }
  ADD_FAILURE() << "unknown setter " << setter;
  return false;
}

TEST(UrlSetters, ApplyStateOverrides) {
  const SetterCase cases[] = {
      // protocol: special and non-special do not swap; default port drops.
      {"http://example.com:443/a", "protocol", "https", true, "https://example.com/a"},
      {"https://example.com/a", "protocol", "WSS:trailing", true, "wss://example.com/a"},
      {"http://example.com/a", "protocol", "foo", false, "http://example.com/a"},
      {"foo://example.com/a", "protocol", "http", false, "foo://example.com/a"},
      {"foo://example.com/a", "protocol", "bar", true, "bar://example.com/a"},
      {"http://u@example.com/", "protocol", "file", false, "http://u@example.com/"},
      {"file:///tmp", "protocol", "http", false, "file:///tmp"},
      {"http://example.com/", "protocol", "1http", false, "http://example.com/"},
      // host: port travels with it; a non-number port is rejected.
      {"http://example.com/p", "host", "other.test:8080", true, "http://other.test:8080/p"},
      {"http://example.com:81/p", "host", "other.test", true, "http://other.test:81/p"},
      {"http://example.com/p", "host", "", false, "http://example.com/p"},
      {"foo://example.com/p", "host", "", true, "foo:///p"},
      {"http://example.com/p", "host", "ex ample", false, "http://example.com/p"},
      {"http://example.com/p", "host", "[::1]:3000", true, "http://[::1]:3000/p"},
      {"sc:opaque", "host", "example.com", false, "sc:opaque"},
      {"file://host/p", "host", "localhost", true, "file:///p"},
      // hostname: a port is not allowed, IDNA and IPv4 forms apply.
      {"http://example.com:8080/p", "hostname", "other.test:99", false,
       "http://example.com:8080/p"},
      {"http://example.com/p", "hostname",
       "B\xC3\xBC"
       "cher.de",
       true, "http://xn--bcher-kva.de/p"},
      {"http://example.com/p", "hostname", "0x7f.1", true, "http://127.0.0.1/p"},
      {"foo://example.com/p", "hostname", "EX%41mple", true, "foo://EX%41mple/p"},
      {"foo://u@example.com/p", "hostname", "", false, "foo://u@example.com/p"},
      // port
      {"http://example.com/", "port", "8080", true, "http://example.com:8080/"},
      {"http://example.com:8080/", "port", "80", true, "http://example.com/"},
      {"http://example.com:8080/", "port", "", true, "http://example.com/"},
      {"http://example.com/", "port", "8080stuff", true, "http://example.com:8080/"},
      {"http://example.com/", "port", "65536", false, "http://example.com/"},
      {"http://example.com/", "port", "stuff", false, "http://example.com/"},
      {"file:///tmp", "port", "8080", false, "file:///tmp"},
      {"foo://example.com/", "port", "80", true, "foo://example.com:80/"},
      // pathname: dot segments, encoding, '?' and '#' are data here.
      {"http://example.com/a/b", "pathname", "c/../d/./e", true, "http://example.com/d/e"},
      {"http://example.com/", "pathname", "a b?c#d", true, "http://example.com/a%20b%3Fc%23d"},
      {"http://example.com/x", "pathname", "", true, "http://example.com/"},
      {"foo://example.com/x", "pathname", "", true, "foo://example.com"},
      {"foo://example.com/x", "pathname", "y\\z", true, "foo://example.com/y\\z"},
      {"http://example.com/x", "pathname", "y\\z", true, "http://example.com/y/z"},
      {"foo:/x", "pathname", "//y", true, "foo:/.//y"},
      {"sc:opaque", "pathname", "/x", false, "sc:opaque"},
      {"file:///C:/a", "pathname", "../../b", true, "file:///b"},
      {"file:///x", "pathname", "C|/../../b", true, "file:///C:/b"},
      // search and hash: leading marker dropped, empty clears.
      {"http://example.com/?a", "search", "?b c'", true, "http://example.com/?b%20c%27"},
      {"foo://example.com/?a", "search", "b c'#", true, "foo://example.com/?b%20c'%23"},
      {"http://example.com/?a#f", "search", "", true, "http://example.com/#f"},
      {"http://example.com/#a", "hash", "#b `c", true, "http://example.com/#b%20%60c"},
      {"http://example.com/#a", "hash", "", true, "http://example.com/"},
      {"sc:opaque#a", "hash", "x", true, "sc:opaque#x"},
      // username / password
      {"http://example.com/", "username", "us er@", true, "http://us%20er%40@example.com/"},
      {"http://u@example.com/", "password", "p:w", true, "http://u:p%3Aw@example.com/"},
      {"http://u:p@example.com/", "username", "", true, "http://:p@example.com/"},
      {"file:///x", "username", "u", false, "file:///x"},
  };
  for (const auto& tc : cases) {
    auto url = Url::parse(tc.href);
    ASSERT_TRUE(url) << tc.href;
    const bool accepted = apply(*url, tc.setter, tc.value);
    EXPECT_EQ(accepted, tc.accepted) << tc.href << " ." << tc.setter << " = " << tc.value;
    EXPECT_EQ(url->href(), tc.expected_href) << tc.href << " ." << tc.setter << " = " << tc.value;
    // The stored offsets must agree with a fresh parse of the new href.
    auto reparsed = Url::parse(url->href());
    ASSERT_TRUE(reparsed) << url->href();
    EXPECT_EQ(url->pathname(), reparsed->pathname()) << url->href();
    EXPECT_EQ(url->host(), reparsed->host()) << url->href();
    EXPECT_EQ(url->search(), reparsed->search()) << url->href();
    EXPECT_EQ(url->hash(), reparsed->hash()) << url->href();
  }
}

TEST(UrlParse, InvalidUtf8BecomesReplacementCharacter) {
  auto url = Url::parse("http://example.com/a\xFF\xC3?q\xE2\x82#f\xED\xA0\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/a%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(url->search(), "?q%EF%BF%BD");
  EXPECT_EQ(url->hash(), "#f%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(Url::parse("http://exa\xFFmple.com/"));  // U+FFFD is not a valid domain code point
  auto opaque = Url::parse("sc://h\xC0st/");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->hostname(), "h%EF%BF%BDst");
}

TEST(UrlParse, ArbitraryBytesNeverBreakTheParser) {
  std::mt19937 rng(1234);
  std::string alphabet = "/\\:@?#[].%25xX0019aAfF\t\n \x80\xC3\xFF\xE2";
  alphabet += '\0';
  auto base = Url::parse("http://user:pw@example.com:81/a/b?q#f");
  ASSERT_TRUE(base);
  for (int i = 0; i < 3000; ++i) {
    std::string input;
    const int len = static_cast<int>(rng() % 24);
    if (i % 3 == 0) input = (i % 2) ? "http://" : "file:";
    for (int k = 0; k < len; ++k) input += alphabet[rng() % alphabet.size()];
    auto url = Url::parse(input, &*base);
    if (!url) continue;
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << input << " -> " << url->href();
    EXPECT_EQ(again->href(), url->href()) << input;
    Url copy = *url;
    copy.set_host(input);
    copy.set_pathname(input);
    copy.set_search(input);
    copy.set_hash(input);
    copy.set_port(input);
    copy.set_protocol(input);
    auto after = Url::parse(copy.href());
    ASSERT_TRUE(after) << copy.href();
    EXPECT_EQ(after->href(), copy.href()) << input;
  }
}

TEST(UrlHost, Ipv4AndIpv6Forms) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: failure
  };
  const Case cases[] = {
      {"0x7f.0.0.1", "127.0.0.1"},
      {"0177.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"127.1.", "127.0.0.1"},
      {"0x", "0.0.0.0"},
      {"1.2.3.4.5", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.09", nullptr},
      {"4294967296", nullptr},
      {"foo.09", nullptr},
      {"foo.0x", nullptr},
      {"foo.1e", "foo.1e"},
      {"[::]", "[::]"},
      {"[0:0:1:0:0:0:0:0]", "[0:0:1::]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[1:2:3:4:5:6:7:8:9]", nullptr},
      {"[::1.2.3]", nullptr},
      {"[1::2::3]", nullptr},
      {"[::01.2.3.4]", nullptr},
  };
  for (const auto& tc : cases) {
    auto host = orvel::support::parse_host(tc.input, false);
    if (tc.expected == nullptr) {
      EXPECT_FALSE(host) << tc.input << " -> " << host.value_or("");
    } else {
      EXPECT_EQ(host.value_or("<failure>"), tc.expected) << tc.input;
    }
  }
  EXPECT_EQ(orvel::support::parse_host("a%20b", true).value_or(""), "a%20b");
  EXPECT_FALSE(orvel::support::parse_host("a b", true));
}

TEST(UrlPercentEncode, SetsDifferWhereTheyShould) {
  using orvel::support::EncodeSet;
  using orvel::support::percent_encode;
  const std::string probe = " \"#'<>?`{}/:;=@[\\]^|$%&+,~\x7f\xC3\xA9";
  EXPECT_EQ(percent_encode(probe, EncodeSet::kC0Control), " \"#'<>?`{}/:;=@[\\]^|$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kFragment),
            "%20%22#'%3C%3E?%60{}/:;=@[\\]^|$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kQuery),
            "%20%22%23'%3C%3E?`{}/:;=@[\\]^|$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kSpecialQuery),
            "%20%22%23%27%3C%3E?`{}/:;=@[\\]^|$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kPath),
            "%20%22%23'%3C%3E%3F%60%7B%7D/:;=@[\\]%5E|$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kUserinfo),
            "%20%22%23'%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%5E%7C$%&+,~%7F%C3%A9");
  EXPECT_EQ(percent_encode(probe, EncodeSet::kComponent),
            "%20%22%23'%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%5E%7C%24%25%26%2B%2C~%7F%C3%A9");
  EXPECT_EQ(orvel::support::percent_decode("%41%zz%4%c3%A9%"), "A%zz%4\xC3\xA9%");
}

}  // namespace
