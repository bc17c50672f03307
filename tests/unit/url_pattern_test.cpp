// URL patterns: the web-platform-tests conformance data run case by case,
// the ECMAScript regexp dialect of custom groups, and the capability
// patterns built on top.
#include "support/url_pattern.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "support/regex.hpp"
#include "support/url.hpp"
#include "support/url_pattern_internal.hpp"

namespace {

namespace json = boost::json;
using orvel::support::CapabilityPattern;
using orvel::support::compile_capability_pattern;
using orvel::support::Result;
using orvel::support::Url;
using orvel::support::UrlPattern;
using orvel::support::UrlPatternComponentResult;
using orvel::support::UrlPatternInit;
using orvel::support::UrlPatternInput;
using orvel::support::UrlPatternOptions;
using orvel::support::UrlPatternResult;

// The eight URL components, in the order both the expected-pattern check and the match-result
// check walk them.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// The data has lone UTF-16 surrogate escapes, which the pattern API never
// sees (its strings are converted to scalar values first, a lone surrogate
// becoming U+FFFD) and which this Boost.JSON rejects: rewrite them so.
std::string replace_lone_surrogates(const std::string& text) {
  auto escape_at = [&](std::size_t i) -> std::optional<unsigned> {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return std::nullopt;
    return static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    auto unit = escape_at(i);
    if (!unit) {  // some other escape: copy it whole
      out += text.substr(i, 2);
      i += 2;
      continue;
    }
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      auto trail = escape_at(i + 6);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        out += text.substr(i, 12);
        i += 12;
        continue;
      }
    }
    out += (*unit >= 0xD800 && *unit <= 0xDFFF) ? std::string("\\uFFFD") : text.substr(i, 6);
    i += 6;
  }
  return out;
}

std::vector<json::object> load_cases() {
  // The test-data macro must be a string literal, because it is joined with the file path at
  // compile time.
  std::ifstream file(ORVEL_TEST_DATA_DIR "/wpt/urlpatterntestdata.json", std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  boost::system::error_code ec;
  json::value data = json::parse(replace_lone_surrogates(buffer.str()), ec);
  std::vector<json::object> cases;
  // An unreadable file, a parse error or a root that is not an array all give an empty list. The
  // conformance test turns that into a failure through its size check.
  if (ec || !data.is_array()) return cases;
  for (const json::value& entry : data.as_array()) {
    // Entries that are not objects are skipped.
    if (entry.is_object()) cases.push_back(entry.as_object());
  }
  return cases;
}

// Assumes a JSON string; Boost.JSON's as_string throws for any other kind.
std::string text(const json::value& value) { return std::string(value.as_string()); }

UrlPatternInit to_init(const json::object& object) {
  UrlPatternInit init;
  // Only string values are taken. A missing key or another type leaves the field unset.
  auto take = [&](const char* key, std::optional<std::string>& target) {
    if (const json::value* value = object.if_contains(key); value && value->is_string()) {
      target = text(*value);
    }
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

// Any name not matched above falls through to hash, so callers must pass one of kComponents.
const std::string& component_of(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const UrlPatternComponentResult& component_of(const UrlPatternResult& result,
                                              std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// Strips the leading ? of search and the # of hash to match the pattern's component form; an empty
// value stays empty. username and password would also fall through to hash, but
// default_expected_component never asks for them.
std::string url_component(const Url& url, std::string_view name) {
  auto strip = [](std::string_view value) {
    return std::string(value.empty() ? value : value.substr(1));
  };
  if (name == "protocol") return std::string(url.scheme());
  if (name == "hostname") return std::string(url.hostname());
  if (name == "port") return std::string(url.port());
  if (name == "pathname") return std::string(url.pathname());
  if (name == "search") return strip(url.search());
  return strip(url.hash());
}

// True when key names an array that holds value as a string. False when the key is missing or is
// not an array.
bool contains(const json::object& object, const char* key, std::string_view value) {
  const json::value* list = object.if_contains(key);
  if (!list || !list->is_array()) return false;
  for (const json::value& item : list->as_array()) {
    if (item.is_string() && item.as_string() == value) return true;
  }
  return false;
}

// The expected pattern string of a component that the case does not list:
// the given pattern text, "*" after an earlier given component, the base
// URL's component, or "*".
std::string default_expected_component(const json::object& entry, const json::array& args,
                                       std::string_view component) {
  // Maps each component to the components before it. If the case's dictionary gives any of these,
  // an absent component expects * rather than the base URL's value. For example, pathname with a
  // dictionary of only protocol returns *.
  static const std::map<std::string_view, std::vector<std::string_view>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Components listed as exactly empty take priority over every other rule and expect the empty
  // string.
  if (contains(entry, "exactly_empty_components", component)) return "";
  const json::object* first = !args.empty() && args[0].is_object() ? &args[0].as_object() : nullptr;
  if (first) {
    if (const json::value* given = first->if_contains(component);
        given && given->is_string() && !given->as_string().empty()) {
      return text(*given);
    }
    for (std::string_view earlier : kEarlier.at(component)) {
      // contains counts the key whatever its value, unlike the check on the given text above.
      if (first->contains(earlier)) return "*";
    }
  }
  std::optional<std::string> base;
  // The base comes from the dictionary's baseURL or from a second string argument. username and
  // password never take a value from it.
  if (first && first->contains("baseURL")) {
    base = text(first->at("baseURL"));
  } else if (args.size() > 1 && args[1].is_string()) {
    base = text(args[1]);
  }
  if (base && component != "username" && component != "password") {
    auto url = Url::parse(*base);
    // A base that does not parse leaves the result at *.
    if (url) return url_component(*url, component);
  }
  return "*";
}

// Checks one case of the data; failures are reported through the test.
void check_case(const json::object& entry) {
  // Each case has its pattern arguments, an optional expected_obj (either "error" or per-component
  // pattern text), and optional inputs with expected_match.
  const json::array& args = entry.at("pattern").as_array();
  const json::value* expected_obj = entry.if_contains("expected_obj");
  bool expect_error =
      expected_obj && expected_obj->is_string() && expected_obj->as_string() == "error";

  // Constructor arguments: (input), (input, baseURL), (input, options) or
  // (input, baseURL, options). Other shapes, and a dictionary with a base
  // URL, are rejected by the constructor's argument checks.
  std::optional<Result<UrlPattern>> created;
  {
    std::optional<std::string> base;
    UrlPatternOptions options;
    bool bad_arguments = false;
    std::size_t next = 1;
    if (args.size() > next && args[next].is_string()) base = text(args[next++]);
    if (args.size() > next && args[next].is_object()) {
      if (const json::value* ignore = args[next].as_object().if_contains("ignoreCase")) {
        // Boost.JSON's as_bool throws if ignoreCase is not a boolean.
        options.ignore_case = ignore->as_bool();
      }
      ++next;
    }
    if (args.size() > next) bad_arguments = true;
    // An empty argument list is treated as an empty dictionary.
    if (args.empty() || args[0].is_object()) {
      // A dictionary combined with a separate base string is invalid, so no pattern is created.
      if (base) bad_arguments = true;
      if (!bad_arguments) {
        created.emplace(UrlPattern::create(
            args.empty() ? UrlPatternInit{} : to_init(args[0].as_object()), options));
      }
    } else if (!bad_arguments) {
      created.emplace(UrlPattern::create(
          text(args[0]), base ? std::optional<std::string_view>(*base) : std::nullopt, options));
    }
  }
  if (expect_error) {
    // Invalid arguments leave created empty, and that counts as the expected error just as a
    // failed create does.
    EXPECT_TRUE(!created || !created->ok()) << "pattern compiled but should fail";
    return;
  }
  // When no error is expected, invalid arguments or a failed create end the case here.
  ASSERT_TRUE(created && created->ok()) << (created ? created->message() : "bad arguments");
  const UrlPattern& pattern = **created;

  for (const char* component : kComponents) {
    std::string expected;
    const json::value* listed = expected_obj && expected_obj->is_object()
                                    ? expected_obj->as_object().if_contains(component)
                                    : nullptr;
    // Components absent from expected_obj are derived, so the data only needs to list the ones
    // that differ from the defaults.
    expected = listed ? text(*listed) : default_expected_component(entry, args, component);
    EXPECT_EQ(component_of(pattern, component), expected) << "component " << component;
  }

  const json::value* expected_match = entry.if_contains("expected_match");
  if (!expected_match) return;
  const json::array empty_inputs;
  const json::array& inputs =
      entry.contains("inputs") ? entry.at("inputs").as_array() : empty_inputs;
  // With no inputs, the pattern is matched against an empty dictionary.
  UrlPatternInput input = UrlPatternInit{};
  std::optional<std::string> base;
  if (!inputs.empty()) {
    if (inputs[0].is_string()) {
      input = text(inputs[0]);
    } else {
      input = to_init(inputs[0].as_object());
    }
  }
  // A second input is taken as the base URL string; text throws if it is not a string.
  if (inputs.size() > 1) base = text(inputs[1]);
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;

  // test and exec run on the same input and must agree. Both fail when an error is expected.
  // Otherwise test is true exactly when the expected match is not null, and exec then holds a
  // result.
  auto tested = pattern.test(input, base_view);
  auto executed = pattern.exec(input, base_view);
  if (expected_match->is_string() && expected_match->as_string() == "error") {
    EXPECT_FALSE(tested.ok());
    EXPECT_FALSE(executed.ok());
    return;
  }
  ASSERT_TRUE(tested.ok()) << tested.message();
  ASSERT_TRUE(executed.ok()) << executed.message();
  EXPECT_EQ(*tested, !expected_match->is_null());
  if (expected_match->is_null()) {
    EXPECT_FALSE(executed->has_value());
    return;
  }
  ASSERT_TRUE(executed->has_value());
  const UrlPatternResult& result = **executed;
  const json::object& match = expected_match->as_object();

  const json::array& expected_inputs =
      match.contains("inputs") ? match.at("inputs").as_array() : inputs;
  // An empty inputs list still yields one recorded input: the default empty dictionary.
  std::size_t expected_input_count = expected_inputs.empty() ? 1 : expected_inputs.size();
  EXPECT_EQ(result.inputs.size(), expected_input_count);
  // Only indices present in both lists are compared; the count check above already reports a
  // length mismatch.
  for (std::size_t k = 0; k < result.inputs.size() && k < expected_inputs.size(); ++k) {
    const json::value& want = expected_inputs[k];
    if (want.is_string()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result.inputs[k]));
      EXPECT_EQ(std::get<std::string>(result.inputs[k]), text(want));
    } else {
      ASSERT_TRUE(std::holds_alternative<UrlPatternInit>(result.inputs[k]));
      // The expected side goes through the same to_init conversion as the input, so both are built
      // the same way.
      EXPECT_EQ(std::get<UrlPatternInit>(result.inputs[k]), to_init(want.as_object()));
    }
  }

  for (const char* component : kComponents) {
    std::string want_input;
    std::map<std::string, std::optional<std::string>> want_groups;
    if (const json::value* listed = match.if_contains(component)) {
      want_input = text(listed->at("input"));
      for (const auto& [name, value] : listed->at("groups").as_object()) {
        want_groups[std::string(name)] =
            value.is_null() ? std::nullopt : std::optional<std::string>(text(value));
      }
    } else if (!contains(entry, "exactly_empty_components", component)) {
      // An unlisted component is expected to have matched the empty string in one group named 0.
      // Exactly-empty components expect no groups at all.
      want_groups["0"] = "";
    }
    const UrlPatternComponentResult& got = component_of(result, component);
    EXPECT_EQ(got.input, want_input) << "input of " << component;
    // Copying into a map makes the comparison ignore the order of the groups.
    std::map<std::string, std::optional<std::string>> got_groups(got.groups.begin(),
                                                                 got.groups.end());
    EXPECT_EQ(got_groups, want_groups) << "groups of " << component;
  }
}

// Counts the failed parts recorded so far in the running test. Comparing the count before and
// after a case shows whether that case added a failure.
int failed_parts() {
  const testing::TestResult* result =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int k = 0; k < result->total_part_count(); ++k) {
    if (result->GetTestPartResult(k).failed()) ++failed;
  }
  return failed;
}

// Every case of the data in one test (one process), with a pass count.
TEST(UrlPatternWpt, ConformanceData) {
  std::vector<json::object> cases = load_cases();
  // More than 300 cases are required, so missing or unreadable data cannot pass as an empty loop.
  ASSERT_GT(cases.size(), 300u) << "conformance data missing or unreadable";
  std::size_t passed = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Every failure message carries the case index and the case's JSON.
    SCOPED_TRACE("case " + std::to_string(k) + ": " + json::serialize(cases[k]));
    int before = failed_parts();
    check_case(cases[k]);
    if (failed_parts() == before) ++passed;
  }
  std::cout << "[ URL pattern conformance ] " << passed << " of " << cases.size()
            << " cases pass\n";
  // Also records the pass count as a test property in Google Test's report output.
  RecordProperty("cases_passed", static_cast<int>(passed));
  EXPECT_EQ(passed, cases.size());
}

}  // namespace

// --- Capability patterns -------------------------------------------------

Url url(std::string_view text) {
  // A URL that does not parse records a failure and yields about:blank, so the caller's check can
  // still run.
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : *Url::parse("about:blank");
}

TEST(CapabilityPattern, SchemeAndHostAcceptEveryPageOnThatHostOnly) {
  for (const char* source : {"https://app.orvel.example", "https://app.orvel.example/*"}) {
    SCOPED_TRACE(source);
    auto pattern = compile_capability_pattern(source);
    ASSERT_TRUE(pattern.ok()) << pattern.message();
    EXPECT_EQ(pattern->source(), source);
    for (const char* accepted :
         {"https://app.orvel.example/", "https://app.orvel.example/a/b?x=1#top",
          "https://app.orvel.example/?q", "https://app.orvel.example/#",
          "https://APP.orvel.example/x"}) {
      EXPECT_TRUE(pattern->matches(url(accepted))) << accepted;
    }
    for (const char* refused : {"http://app.orvel.example/", "https://other.example/",
                                "https://orvel.example/", "https://app.orvel.example.evil.example/",
                                "https://app.orvel.example:8443/", "wss://app.orvel.example/"}) {
      EXPECT_FALSE(pattern->matches(url(refused))) << refused;
    }
  }
}

TEST(CapabilityPattern, WildcardLabelAcceptsSubdomainsOfTheRest) {
  // The wildcard needs at least one whole label in front of the rest. The bare rest of the host,
  // and a host that merely ends in the same letters, are refused.
  auto pattern = compile_capability_pattern("https://*.orvel.example");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  for (const char* accepted : {"https://www.orvel.example/x?y#z", "https://a.b.orvel.example/",
                               "https://app.orvel.example"}) {
    EXPECT_TRUE(pattern->matches(url(accepted))) << accepted;
  }
  for (const char* refused : {"https://orvel.example/", "https://evilorvel.example/",
                              "http://www.orvel.example/", "https://www.orvel.example.com/"}) {
    EXPECT_FALSE(pattern->matches(url(refused))) << refused;
  }
}

TEST(CapabilityPattern, GivenPathSearchAndHashAreKept) {
  // :m and :h are named groups, so a URL that lacks the search or the hash is refused. A different
  // path is refused too.
  auto pattern = compile_capability_pattern("https://app.orvel.example/app/x?mode=:m#:h");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_TRUE(pattern->matches(url("https://app.orvel.example/app/x?mode=a#b")));
  EXPECT_FALSE(pattern->matches(url("https://app.orvel.example/app/y?mode=a#b")));
  EXPECT_FALSE(pattern->matches(url("https://app.orvel.example/app/x#b")));
  EXPECT_FALSE(pattern->matches(url("https://app.orvel.example/app/x?mode=a")));

  // Only the pathname is defaulted for "/": search and hash stay "*".
  auto root = compile_capability_pattern("https://app.orvel.example/");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root->pattern().pathname(), "*");
  EXPECT_EQ(root->pattern().search(), "*");
  EXPECT_EQ(root->pattern().hash(), "*");
  // The port is empty rather than *, which is why the :8443 URL was refused above.
  EXPECT_EQ(root->pattern().port(), "");
}

TEST(CapabilityPattern, RejectsSourcesThatDoNotCompile) {
  // Each source fails for its own reason: a relative path, a forbidden host character, a port out
  // of range, an unclosed group, or a repeated group name. The error message must quote the
  // source.
  for (const char* source : {"/relative/path", "https://bad^host.example", "https://host:99999",
                             "https://host/(unclosed", "https://host/:name/:name"}) {
    auto pattern = compile_capability_pattern(source);
    EXPECT_FALSE(pattern.ok()) << source;
    if (!pattern.ok()) {
      EXPECT_NE(pattern.message().find(source), std::string::npos);
    }
  }
}

TEST(CapabilityPattern, MatchThatCannotRunCountsAsNoMatch) {
  // Exponential backtracking: the match limit stops it, which is an error
  // for test() and no match for the grant.
  auto pattern = compile_capability_pattern("https://host/:x((?:a|a)+)");
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  // Forty a's followed by a character outside the group let each a be taken by either branch,
  // about 2^40 paths, before the match can fail.
  Url slow = url("https://host/" + std::string(40, 'a') + "!");
  auto tested = pattern->pattern().test(slow);
  EXPECT_FALSE(tested.ok());
  EXPECT_FALSE(pattern->matches(slow));
  // A short subject still matches, so the limit only cuts off runaway input.
  EXPECT_TRUE(pattern->matches(url("https://host/aaa")));
}

// --- Regular expressions in patterns -------------------------------------
// Custom groups are written in ECMAScript syntax ("v" flag) and rewritten
// for PCRE2; these cases are where the two dialects part.

std::optional<bool> js_regexp_matches(std::u32string_view source, std::string_view subject) {
  // Returns nothing when translation or compilation fails. Otherwise the whole subject must match,
  // because the translation is wrapped in ^(?:...)$.
  auto translated = orvel::support::url_pattern_detail::translate_js_regexp(source);
  if (!translated) return std::nullopt;
  auto regex = orvel::support::Regex::compile("^(?:" + translated->pcre + ")$", {});
  if (!regex) return std::nullopt;
  auto matched = regex->test(subject);
  // A match that errors counts as false rather than nothing.
  return matched.ok() && *matched;
}

TEST(UrlPatternRegexp, FollowsEcmaScriptSemantics) {
  // The rows cover where the two dialects differ. Dot excludes line terminators, and \s includes
  // Unicode spaces, while \d and \w stay ASCII. \v means only the vertical tab. The v-flag class
  // operations --, && and nested classes must translate as well.
  struct Case {
    std::u32string_view source;
    std::string_view subject;
    bool matches;
  } cases[] = {
      {U".", "\n", false},
      {U".", "\u2028", false},
      {U".", "\u00e9", true},
      {U"\\s", "\u00a0", true},
      {U"\\s", "\u3000", true},
      {U"\\s", "\ufeff", true},
      {U"\\S", "\u3000", false},
      {U"\\d", "\u0663", false},  // ARABIC-INDIC DIGIT THREE: \d is ASCII
      {U"\\w", "\u00e9", false},
      {U"\\v", "\v", true},
      {U"\\v", "\n", false},  // PCRE2's \v would take any vertical space
      {U"\\u{1F600}", "\U0001F600", true},
      {U"\\uD83D\\uDE00", "\U0001F600", true},
      {U"\\x41\\cJ", "A\n", true},
      {U"[\\w--\\d]+", "ab_", true},
      {U"[\\w--\\d]+", "a1", false},
      {U"[\\d&&[0-4]]", "3", true},
      {U"[\\d&&[0-4]]", "7", false},
      {U"[^[a-c]]", "d", true},
      {U"[^[a-c]]", "b", false},
      {U"[[a-c][x-z]]", "y", true},
      {U"[^\\S]", " ", true},
      {U"\\p{Script=Greek}+", "\u03b1\u03b2", true},
      {U"\\p{Lu}", "\u00c1", true},
      {U"(?<x>a)\\k<x>", "aa", true},
      {U"a{2,3}?", "aaa", true},
      {U"(?=a)\\w", "a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(js_regexp_matches(c.source, c.subject), std::optional<bool>(c.matches))
        << orvel::support::url_pattern_detail::to_utf8(c.source) << " on " << c.subject;
  }
}

TEST(UrlPatternRegexp, RejectsWhatEcmaScriptRejects) {
  // Syntax errors under the "v" flag; PCRE2 alone accepts many of them
  // with another meaning ("(?R)" recursion, "\H" non-horizontal-space).
  for (std::u32string_view source : {U"(?R)",        U"\\H",       U"\\m",
                                     U"\\-",         U"\\x4",      U"\\u12",
                                     U"\\c1",        U"a**",       U"a{2,1}",
                                     U"a{",          U"]",         U"}",
                                     U"{1}",         U"*a",        U"(?i)a",
                                     U"(?=a)*",      U"(?<1x>a)",  U"(?<x>a)(?<x>b)",
                                     U"[a-]",        U"[z-a]",     U"[(]",
                                     U"[a&&b--c]",   U"[a-c&&b]",  U"[a&&]",
                                     U"[abc",        U"[\\q{ab}]", U"\\p{NoSuchProperty}",
                                     U"\\p{Foo=Bar}"}) {
    // nullopt means translation or compilation refused the source; the subject plays no part.
    EXPECT_EQ(js_regexp_matches(source, "a"), std::nullopt)
        << orvel::support::url_pattern_detail::to_utf8(source);
  }
}

TEST(UrlPatternRegexp, BoundsNesting) {
  std::u32string deep;
  for (int k = 0; k < 10000; ++k) deep += U"(?:";
  deep += U"a";
  for (int k = 0; k < 10000; ++k) deep += U")";
  // Ten thousand nested groups, or ten thousand unclosed classes, must be refused, while a few
  // levels of nesting still translate and match.
  EXPECT_EQ(js_regexp_matches(deep, "a"), std::nullopt);
  std::u32string classes(10000, U'[');
  EXPECT_EQ(js_regexp_matches(classes, "a"), std::nullopt);
  EXPECT_EQ(js_regexp_matches(U"(?:(?:(?:[[a]])))", "a"), std::optional<bool>(true));
}

TEST(UrlPatternRegexp, NamedGroupsInsideCustomGroupsKeepResultsAligned) {
  // The named group x inside custom group a adds a capture of its own. The results must still pair
  // a with "a" and b with "b" rather than shifting b onto x's capture.
  auto pattern = UrlPattern::create(UrlPatternInit{.pathname = "/:a((?<x>a))/:b(b)"});
  ASSERT_TRUE(pattern.ok()) << pattern.message();
  EXPECT_TRUE(pattern->has_regexp_groups());
  auto result = pattern->exec(UrlPatternInit{.pathname = "/a/b"});
  ASSERT_TRUE(result.ok() && result->has_value());
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ((*result)->pathname.groups, (Groups{{"a", "a"}, {"b", "b"}}));

  auto plain = UrlPattern::create("https://example.com/:id");
  ASSERT_TRUE(plain.ok());
  // Named parameters without custom regexps produce no regexp groups.
  EXPECT_FALSE(plain->has_regexp_groups());
}
