// URL patterns (WHATWG URL Pattern Standard): compilation from a
// constructor string or a dictionary of components, the pattern string of
// each component, and `test` / `exec` against URLs.
//
// Regular expressions written in a pattern use ECMAScript syntax (the "v"
// flag dialect); they are rewritten for PCRE2 at compile time. A compiled
// UrlPattern is immutable and safe to use from several threads at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/regex.hpp"
#include "support/result.hpp"
#include "support/url.hpp"

namespace orvel::support {

// The dictionary form of a pattern (or of an input to match). Components
// are given without their separators ("https", not "https:").
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// An input to match: a URL string or a dictionary of components.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternComponentResult {
  std::string input;
  // Group name ("0", "1", ... for unnamed groups) and the matched text;
  // nullopt for an optional group that did not take part.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// One compiled component: its pattern string and its regular expression.
struct UrlPatternComponent {
  std::string pattern_string;
  Regex regex;
  std::vector<std::string> group_names;
  std::vector<int> group_numbers;  // capture group of each name in `regex`
  // Per name: the group is a bare optional one ("(x)?"). ECMAScript never
  // lets an optional group match the empty string (it reports the group as
  // not taking part), which PCRE2 does; results are corrected afterwards.
  std::vector<bool> optional_groups;
  bool has_regexp_groups = false;
};

class UrlPattern {
 public:
  // From a constructor string such as "https://*.example.com/:path*".
  // Without a base URL the string must give a protocol.
  static Result<UrlPattern> create(std::string_view constructor_string,
                                   std::optional<std::string_view> base_url = std::nullopt,
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  // Pattern strings of the components.
  const std::string& protocol() const { return protocol_.pattern_string; }
  const std::string& username() const { return username_.pattern_string; }
  const std::string& password() const { return password_.pattern_string; }
  const std::string& hostname() const { return hostname_.pattern_string; }
  const std::string& port() const { return port_.pattern_string; }
  const std::string& pathname() const { return pathname_.pattern_string; }
  const std::string& search() const { return search_.pattern_string; }
  const std::string& hash() const { return hash_.pattern_string; }

  // Whether any component uses a custom regular expression group.
  bool has_regexp_groups() const;

  // A dictionary input together with a base URL is an error; an input that
  // does not parse is no match. Errors also report a match that could not
  // run to the end (regular expression limits).
  Result<bool> test(const UrlPatternInput& input,
                    std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(
      const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<bool> test(const Url& url) const;

 private:
  UrlPattern() = default;
  // Component values of one input, in the order protocol, username,
  // password, hostname, port, pathname, search, hash.
  using Values = std::array<std::string_view, 8>;
  std::array<const UrlPatternComponent*, 8> components() const;
  Result<bool> matches(const Values& values) const;
  Result<std::optional<UrlPatternResult>> match(const Values& values,
                                                std::vector<UrlPatternInput> inputs) const;

  UrlPatternComponent protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
};

// A URL pattern of the capability grants: compiled from a constructor
// string without a base URL, where an absent or empty search or hash, and
// an absent, empty or "/" pathname, stand for "*". So "https://host" and
// "https://host/*" accept every path, query and fragment on that host.
class CapabilityPattern {
 public:
  const std::string& source() const { return source_; }
  const UrlPattern& pattern() const { return pattern_; }
  // A pattern test that cannot run counts as no match.
  bool matches(const Url& url) const;

 private:
  friend Result<CapabilityPattern> compile_capability_pattern(std::string_view source);
  CapabilityPattern(std::string source, UrlPattern pattern)
      : source_(std::move(source)), pattern_(std::move(pattern)) {}
  std::string source_;
  UrlPattern pattern_;
};

Result<CapabilityPattern> compile_capability_pattern(std::string_view source);

}  // namespace orvel::support
