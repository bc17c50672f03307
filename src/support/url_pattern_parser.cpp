// Pattern strings: parsing into a part list, and generating the pattern
// string and the regular expression of a part list.
#include <algorithm>

#include "support/url_pattern_internal.hpp"

namespace orvel::support::url_pattern_detail {

// The default options have no delimiter or prefix, so their segment wildcard "[^]+?" matches any
// character.
PatternOptions default_options() { return PatternOptions{}; }
PatternOptions hostname_options() { return PatternOptions{U".", U"", false}; }
// In a pathname, "/" ends a segment and is also the prefix that ":name" and "*" may carry.
PatternOptions pathname_options() { return PatternOptions{U"/", U"/", false}; }

namespace {

// Compared against a part's regexp text so that "(.*)" and "*" give the same kFullWildcard part.
constexpr std::u32string_view kFullWildcardRegexp = U".*";

// Backslash-escapes ECMAScript syntax characters, so "a.b" becomes "a\.b".
std::u32string escape_regexp_string(std::u32string_view input) {
  std::u32string result;
  for (char32_t c : input) {
    if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos) {
      result.push_back(U'\\');
    }
    result.push_back(c);
  }
  return result;
}

// Escapes the characters the tokenizer would read as pattern syntax, so that generated text parses
// back to the same fixed text; for example, ":" becomes "\:".
std::u32string escape_pattern_string(std::u32string_view input) {
  std::u32string result;
  for (char32_t c : input) {
    if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos) {
      result.push_back(U'\\');
    }
    result.push_back(c);
  }
  return result;
}

std::u32string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::kZeroOrMore:
      return U"*";
    case PartModifier::kOptional:
      return U"?";
    case PartModifier::kOneOrMore:
      return U"+";
    case PartModifier::kNone:
      break;
  }
  return U"";
}

Error pattern_error(std::string_view what) {
  return make_error("invalid URL pattern: " + std::string(what));
}

// Consumes tokens left to right. Adjacent fixed text accumulates in pending_fixed_value_ and
// becomes a single kFixedText part, encoded once, only when a group part or the end forces it.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  Result<std::vector<Part>> run();

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::kOtherModifier);
    return token ? token : try_consume(TokenType::kAsterisk);
  }
  // A "*" counts as a full wildcard only without a name, so in ":name*" it is left for
  // try_consume_modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    if (!token && !name_token) token = try_consume(TokenType::kAsterisk);
    return token;
  }
  // Reads the plain and escaped characters that form a group's prefix or suffix inside "{...}".
  std::u32string consume_text() {
    std::u32string result;
    while (true) {
      const Token* token = try_consume(TokenType::kChar);
      if (!token) token = try_consume(TokenType::kEscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }
  // The callback works on UTF-8, so the value is converted out and back.
  Result<std::u32string> encode(std::u32string_view value) {
    auto encoded = encode_(to_utf8(value));
    if (!encoded) return std::move(encoded).error();
    return to_code_points(*encoded);
  }
  Result<void> maybe_add_part_from_pending_fixed_value();
  Result<void> add_part(std::u32string prefix, const Token* name_token,
                        const Token* regexp_or_wildcard_token, std::u32string_view suffix,
                        const Token* modifier_token);
  bool is_duplicate_name(std::u32string_view name) const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [&](const Part& part) { return part.name == name; });
  }

  std::vector<Token> tokens_;
  // These reference the caller's objects; parse_pattern_string uses the parser only within its own
  // call.
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::u32string segment_wildcard_regexp_;
  std::vector<Part> parts_;
  std::u32string pending_fixed_value_;
  std::size_t index_ = 0;
  // Unnamed regexp and wildcard parts are named "0", "1", ... in the order they appear.
  int next_numeric_name_ = 0;
};

// An empty pending value adds nothing; an encode failure rejects the pattern and leaves the
// pending text in place.
Result<void> PatternParser::maybe_add_part_from_pending_fixed_value() {
  if (pending_fixed_value_.empty()) return success();
  auto encoded = encode(pending_fixed_value_);
  if (!encoded) return std::move(encoded).error();
  pending_fixed_value_.clear();
  Part part;
  part.type = PartType::kFixedText;
  part.value = std::move(*encoded);
  parts_.push_back(std::move(part));
  return success();
}

// There are three outcomes: text without a modifier, as in "{abc}", joins the pending text; text
// with a modifier becomes its own fixed part; anything with a name or regexp becomes a group part.
Result<void> PatternParser::add_part(std::u32string prefix, const Token* name_token,
                                     const Token* regexp_or_wildcard_token,
                                     std::u32string_view suffix, const Token* modifier_token) {
  PartModifier modifier = PartModifier::kNone;
  if (modifier_token) {
    if (modifier_token->value == U"?") {
      modifier = PartModifier::kOptional;
    } else if (modifier_token->value == U"*") {
      modifier = PartModifier::kZeroOrMore;
    } else if (modifier_token->value == U"+") {
      modifier = PartModifier::kOneOrMore;
    }
  }
  if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::kNone) {
    pending_fixed_value_ += prefix;
    return success();
  }
  if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
  if (!name_token && !regexp_or_wildcard_token) {
    // A group of fixed text with a modifier, such as "{abc}?".
    if (prefix.empty()) return success();
    auto encoded = encode(prefix);
    if (!encoded) return std::move(encoded).error();
    Part part;
    part.type = PartType::kFixedText;
    part.value = std::move(*encoded);
    part.modifier = modifier;
    parts_.push_back(std::move(part));
    return success();
  }

  // A lone ":name" gets the segment wildcard and "*" gets ".*". The value is then normalised, so
  // that "(.*)", and under pathname options "([^\/]+?)", compile to the same wildcard types as "*"
  // and ":name".
  std::u32string regexp_value;
  if (!regexp_or_wildcard_token) {
    regexp_value = segment_wildcard_regexp_;
  } else if (regexp_or_wildcard_token->type == TokenType::kAsterisk) {
    regexp_value = kFullWildcardRegexp;
  } else {
    regexp_value = regexp_or_wildcard_token->value;
  }
  PartType type = PartType::kRegexp;
  if (regexp_value == segment_wildcard_regexp_) {
    type = PartType::kSegmentWildcard;
    regexp_value.clear();
  } else if (regexp_value == kFullWildcardRegexp) {
    type = PartType::kFullWildcard;
    regexp_value.clear();
  }

  std::u32string name;
  if (name_token) {
    name = name_token->value;
  } else if (regexp_or_wildcard_token) {
    std::string number = std::to_string(next_numeric_name_++);
    name.assign(number.begin(), number.end());
  }
  // Names checked here are never empty, so fixed-text parts, whose name is empty, never collide.
  if (is_duplicate_name(name)) return pattern_error("duplicate group name");

  auto encoded_prefix = encode(prefix);
  if (!encoded_prefix) return std::move(encoded_prefix).error();
  auto encoded_suffix = encode(suffix);
  if (!encoded_suffix) return std::move(encoded_suffix).error();
  Part part;
  part.type = type;
  part.value = std::move(regexp_value);
  part.modifier = modifier;
  part.name = std::move(name);
  part.prefix = std::move(*encoded_prefix);
  part.suffix = std::move(*encoded_suffix);
  parts_.push_back(std::move(part));
  return success();
}

// Each step tries a character, then a name, then a regexp or wildcard. The character becomes the
// part's prefix only when it equals options.prefix: in a pathname, "/:id" gives prefix "/", while
// "a:id" sends "a" into the pending fixed text.
Result<std::vector<Part>> PatternParser::run() {
  while (index_ < tokens_.size()) {
    const Token* char_token = try_consume(TokenType::kChar);
    const Token* name_token = try_consume(TokenType::kName);
    const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
    if (name_token || regexp_or_wildcard_token) {
      std::u32string prefix;
      if (char_token) prefix = char_token->value;
      if (!prefix.empty() && prefix != options_.prefix) {
        pending_fixed_value_ += prefix;
        prefix.clear();
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) {
        return std::move(added).error();
      }
      const Token* modifier_token = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, U"",
                                modifier_token);
          !added) {
        return std::move(added).error();
      }
      continue;
    }
    const Token* fixed_token = char_token;
    if (!fixed_token) fixed_token = try_consume(TokenType::kEscapedChar);
    if (fixed_token) {
      pending_fixed_value_ += fixed_token->value;
      continue;
    }
    // A group has the form "{text :name (re) text}modifier"; an unclosed group is an error.
    if (try_consume(TokenType::kOpen)) {
      std::u32string prefix = consume_text();
      name_token = try_consume(TokenType::kName);
      regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      std::u32string suffix = consume_text();
      if (!try_consume(TokenType::kClose)) return pattern_error("expected \"}\"");
      const Token* modifier_token = try_consume_modifier();
      if (auto added = add_part(std::move(prefix), name_token, regexp_or_wildcard_token, suffix,
                                modifier_token);
          !added) {
        return std::move(added).error();
      }
      continue;
    }
    // Anything else must be the end token; a stray "}" or a "?" with nothing to modify gives
    // "unexpected token".
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) {
      return std::move(added).error();
    }
    if (!try_consume(TokenType::kEnd)) return pattern_error("unexpected token");
  }
  return std::move(parts_);
}

}  // namespace

std::u32string segment_wildcard_regexp(const PatternOptions& options) {
  // Under pathname options this gives "[^\/]+?".
  return U"[^" + escape_regexp_string(options.delimiter) + U"]+?";
}

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::kStrict);
  if (!tokens) return std::move(tokens).error();
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Turns a part list back into a pattern string, adding braces and escapes wherever bare text would
// parse differently.
std::u32string generate_pattern_string(const std::vector<Part>& parts,
                                       const PatternOptions& options) {
  std::u32string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += U"{" + escape_pattern_string(part.value) + U"}";
      result += modifier_string(part.modifier);
      continue;
    }
    // Names that begin with a digit are the generated ones, so those parts print as unnamed
    // groups.
    bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A named segment wildcard followed by text that could continue the name would merge with it:
    // ":foo" followed by "bar" would reparse as ":foobar", so braces are added. A following
    // unnamed group, as in ":foo(x)", would likewise be taken as :foo's own regexp.
    if (!needs_grouping && custom_name && part.type == PartType::kSegmentWildcard &&
        part.modifier == PartModifier::kNone && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::kFixedText) {
        needs_grouping = !next->value.empty() && is_valid_name_code_point(next->value[0], false);
      } else {
        needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
      }
    }
    // If the preceding text ends in the prefix character, as in "/" followed by ":id", the "/"
    // would reparse as this part's prefix, so the part is written as "{:id}".
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::kFixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += U"{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += U":" + part.name;
    if (part.type == PartType::kRegexp) {
      result += U"(" + part.value + U")";
    } else if (part.type == PartType::kSegmentWildcard && !custom_name) {
      result += U"(" + segment_wildcard_regexp(options) + U")";
    } else if (part.type == PartType::kFullWildcard) {
      // A bare "*" right after an unmodified group part would be read as that part's modifier, so
      // ":a" followed by an unnamed full wildcard prints as ":a(.*)".
      if (!custom_name &&
          (!previous || previous->type == PartType::kFixedText ||
           previous->modifier != PartModifier::kNone || needs_grouping || !part.prefix.empty())) {
        result += U"*";
      } else {
        result += U"(" + std::u32string(kFullWildcardRegexp) + U")";
      }
    }
    // A suffix starting with a name character is escaped so that it is not read into the name;
    // ":foo" with suffix "bar" becomes ":foo\bar".
    if (part.type == PartType::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(part.suffix[0], false)) {
      result += U"\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += U"}";
    result += modifier_string(part.modifier);
  }
  return result;
}

namespace {

// PCRE2 text for a literal: the characters that ECMAScript escapes are
// escaped the same way, everything else stands for itself.
std::string pcre_literal(std::u32string_view value) { return to_utf8(escape_regexp_string(value)); }

std::string pcre_segment_wildcard(const PatternOptions& options) {
  // "[^]" is the class of every character (PCRE2_ALLOW_EMPTY_CLASS).
  return "[^" + pcre_literal(options.delimiter) + "]+?";
}

// ECMAScript "." without the "s" flag: anything but a line terminator.
constexpr std::string_view kPcreFullWildcard = "[^\\n\\r\\x{2028}\\x{2029}]*";

}  // namespace

// The expression is anchored with "^" and "$". Each group part opens one capture group, and
// next_group also counts the groups opened inside custom regexps. With ":a" then "(x(y))", a is
// group 1, "0" is group 2 and the inner group is 3.
Result<GeneratedRegexp> generate_regexp(const std::vector<Part>& parts,
                                        const PatternOptions& options) {
  GeneratedRegexp generated;
  std::string& result = generated.pcre;
  result = "^";
  int next_group = 1;
  for (const Part& part : parts) {
    std::string modifier = to_utf8(modifier_string(part.modifier));
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        // A modified text is wrapped in a non-capturing group so the modifier covers all of it:
        // "{abc}?" becomes "(?:abc)?".
        result += pcre_literal(part.value);
      } else {
        result += "(?:" + pcre_literal(part.value) + ")" + modifier;
      }
      continue;
    }
    generated.names.push_back(to_utf8(part.name));
    generated.group_numbers.push_back(next_group++);
    // Only a bare "(re)?", with no prefix or suffix, is marked, since that is the form in which
    // the empty-match difference shows.
    generated.optional_groups.push_back(part.modifier == PartModifier::kOptional &&
                                        part.prefix.empty() && part.suffix.empty());
    std::string regexp_value;
    int inner_groups = 0;  // capture groups inside a custom regexp
    if (part.type == PartType::kSegmentWildcard) {
      regexp_value = pcre_segment_wildcard(options);
    } else if (part.type == PartType::kFullWildcard) {
      regexp_value = kPcreFullWildcard;
    } else {
      auto translated = translate_js_regexp(part.value);
      if (!translated) return std::move(translated).error();
      regexp_value = std::move(translated->pcre);
      inner_groups = translated->capture_groups;
    }
    std::string prefix = pcre_literal(part.prefix);
    std::string suffix = pcre_literal(part.suffix);
    if (prefix.empty() && suffix.empty()) {
      // With a repeat modifier, a second group wraps the repetition so the whole run is captured
      // once: "((?:re)*)".
      if (part.modifier == PartModifier::kNone || part.modifier == PartModifier::kOptional) {
        result += "(" + regexp_value + ")" + modifier;
      } else {
        result += "((?:" + regexp_value + ")" + modifier + ")";
      }
      next_group += inner_groups;
      continue;
    }
    if (part.modifier == PartModifier::kNone || part.modifier == PartModifier::kOptional) {
      // "/:id?" in a pathname gives "(?:\/([^\/]+?))?".
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier;
      next_group += inner_groups;
      continue;
    }
    // A repeated group with a prefix or suffix: the first occurrence is
    // captured together with every following one, separators included.
    // A custom regexp appears twice, so its own groups are counted twice.
    result += "(?:" + prefix;
    // "/:id*" gives "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))?", so "/a/b/c" captures "a/b/c".
    result += "((?:" + regexp_value + ")(?:";
    result += suffix + prefix + "(?:" + regexp_value + "))*)" + suffix + ")";
    // Only zero-or-more makes the whole construct optional; one-or-more requires the first
    // occurrence.
    if (part.modifier == PartModifier::kZeroOrMore) result += "?";
    next_group += 2 * inner_groups;
  }
  result += "$";
  return generated;
}

}  // namespace orvel::support::url_pattern_detail
