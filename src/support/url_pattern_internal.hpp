// Building blocks of the URL pattern compiler, shared by the
// url_pattern*.cpp files. Not part of the public interface.
//
// Pattern text is handled as code points (std::u32string) wherever the
// algorithms index or compare code points; the URL parser and the public
// interface speak UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/url_pattern.hpp"

namespace orvel::support::url_pattern_detail {

// --- Text ---------------------------------------------------------------
// Invalid UTF-8 decodes to U+FFFD.
std::u32string to_code_points(std::string_view utf8);
std::string to_utf8(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t c);

bool is_ascii_digit(char32_t c);
bool is_ascii_hex_digit(char32_t c);
// A code point that may appear in a group name (ECMAScript identifier rules).
bool is_valid_name_code_point(char32_t c, bool first);

// --- Tokenizer ----------------------------------------------------------
enum class TokenType {
  kOpen,    // "{"
  kClose,   // "}"
  kRegexp,  // "(...)", value without the parentheses
  kName,    // ":name", value without the colon
  kChar,
  kEscapedChar,    // value without the backslash
  kOtherModifier,  // "?" or "+"
  kAsterisk,
  kEnd,
  kInvalidChar,  // only under the lenient policy
};

struct Token {
  TokenType type = TokenType::kInvalidChar;
  std::size_t index = 0;  // code point offset into the input
  std::u32string value;
};

enum class TokenizePolicy { kStrict, kLenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// --- Pattern parser -----------------------------------------------------
enum class PartType { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class PartModifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type = PartType::kFixedText;
  std::u32string value;
  PartModifier modifier = PartModifier::kNone;
  std::u32string name;
  std::u32string prefix;
  std::u32string suffix;
};

struct PatternOptions {
  std::u32string delimiter;  // empty or one code point
  std::u32string prefix;     // empty or one code point
  bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Canonicalizes fixed text of one component; an error rejects the pattern.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode);

std::u32string generate_pattern_string(const std::vector<Part>& parts,
                                       const PatternOptions& options);

// The standard's regular expression (ECMAScript syntax), as the pattern
// string generator compares against it.
std::u32string segment_wildcard_regexp(const PatternOptions& options);

// --- Regular expressions ------------------------------------------------
// An ECMAScript regular expression in the "v" dialect rewritten for PCRE2,
// with the number of capture groups it opens.
struct TranslatedRegexp {
  std::string pcre;
  int capture_groups = 0;
};
Result<TranslatedRegexp> translate_js_regexp(std::u32string_view source);

// The PCRE2 expression for a part list and, for every named group, its
// capture group number in that expression.
struct GeneratedRegexp {
  std::string pcre;
  std::vector<std::string> names;
  std::vector<int> group_numbers;
  std::vector<bool> optional_groups;  // see UrlPatternComponent
};
Result<GeneratedRegexp> generate_regexp(const std::vector<Part>& parts,
                                        const PatternOptions& options);

// --- Canonicalization ---------------------------------------------------
Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// --- Constructor string -------------------------------------------------
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace orvel::support::url_pattern_detail

namespace orvel::support::url_pattern_detail {

// --- Components ---------------------------------------------------------
Result<UrlPatternComponent> compile_component(std::string_view input,
                                              const EncodingCallback& encode,
                                              const PatternOptions& options);
// Whether the protocol component accepts any of the special schemes.
bool matches_special_scheme(const UrlPatternComponent& protocol);

}  // namespace orvel::support::url_pattern_detail
