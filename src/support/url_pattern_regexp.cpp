// Rewriting ECMAScript regular expressions ("v" flag dialect) for PCRE2.
//
// The rewrite keeps the group structure (so capture numbers are the same
// in both dialects) and rejects what ECMAScript rejects under the "v"
// flag, since PCRE2 would accept much of it with another meaning ("\H",
// "(?R)", a lone "]", ...). Set operations in classes ("&&", "--") become
// lookaheads, "." excludes the ECMAScript line terminators, and "\s" is
// ECMAScript's white space. Not supported (rejected): string literals in
// classes ("\q{...}") and properties of strings.
#include <cstdio>
#include <set>

#include "support/url_pattern_internal.hpp"

namespace orvel::support::url_pattern_detail {
namespace {

// ECMAScript's "." leaves out LF, CR, U+2028 and U+2029, while PCRE2's default "." leaves out only
// its newline, so the four terminators are spelled out in a negated class.
constexpr std::string_view kDot = "[^\\n\\r\\x{2028}\\x{2029}]";
// Matches any one character, line terminators included, through the inline "s" option. A negated
// set operation uses it after a negative lookahead to consume the character.
constexpr std::string_view kAnyChar = "(?s:.)";
// ECMAScript WhiteSpace and LineTerminator, as class items.
constexpr std::string_view kWhiteSpaceItems =
    "\\t\\n\\x{0b}\\f\\r\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
    "\\x{202f}\\x{205f}\\x{3000}\\x{feff}";

// Each literal code point is written as PCRE2 "\x{...}", so no character has a special meaning in
// the output. For example, 'a' (0x61) becomes "\x{61}". The largest value, "\x{ffffffff}", needs
// 12 characters plus the terminator, which fits the 16-byte buffer.
std::string hex_escape(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c));
  return buffer;
}

// Expects a hex digit, which callers have already checked. The tests run from high to low code
// points ('a' > 'A' > '0'), so each range is caught by the first test it passes. For example, 'F'
// gives 70 - 65 + 10 = 15.
char32_t hex_value(char32_t c) {
  if (c >= U'a') return c - U'a' + 10;
  if (c >= U'A') return c - U'A' + 10;
  return c - U'0';
}

// These are the characters that may be escaped as themselves outside a class under the "u" and "v"
// flags: the SyntaxCharacters plus "/".
bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos;
}

// One operand of a class: either items that can go inside a PCRE2 "[...]"
// (`items`, with `simple` set) or a stand-alone expression matching one
// character (`expr`).
struct ClassOperand {
  // When set, `items` holds the class body; otherwise `expr` holds a complete one-character
  // expression.
  bool simple = false;
  std::string items;
  std::string expr;
  std::optional<char32_t> single;  // set when the operand is one character
  bool range = false;              // "a-z", which set operations do not take

  // A simple operand is wrapped in brackets. For example, items "\x{61}-\x{7a}" give
  // "[\x{61}-\x{7a}]".
  std::string expression() const { return simple ? "[" + items + "]" : expr; }
};

// A recursive-descent parser that appends PCRE2 text to out_ as it reads the source. Once ok_ is
// false, every loop stops and run() reports the first recorded error.
class Translator {
 public:
  // Only a view is stored, so the source text must outlive the Translator.
  explicit Translator(std::u32string_view source) : s_(source) {}

  // disjunction() stops at a ")" it cannot match or at the end. If characters remain after it, the
  // pattern has a stray ")".
  Result<TranslatedRegexp> run() {
    disjunction();
    if (ok_ && !at_end()) fail("unmatched \")\"");
    if (!ok_) return make_error("invalid regular expression: " + error_);
    return TranslatedRegexp{std::move(out_), captures_};
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  // Past the end this returns 0xFFFFFFFF, which is not a code point, so it matches none of the
  // characters callers test for. Callers can therefore peek without checking at_end() first.
  char32_t peek(std::size_t ahead = 0) const {
    return i_ + ahead < s_.size() ? s_[i_ + ahead] : char32_t{0xFFFFFFFF};
  }
  bool looking_at(std::u32string_view text) const { return s_.substr(i_).starts_with(text); }
  // Only the first message is kept; later failures only keep ok_ false.
  void fail(std::string why) {
    if (ok_) error_ = std::move(why);
    ok_ = false;
  }

  void disjunction() {
    while (ok_) {
      alternative();
      if (!ok_ || peek() != U'|') return;
      out_ += '|';
      ++i_;
    }
  }

  // Stops at "|" or ")" and leaves them unread for disjunction() or group().
  void alternative() {
    while (ok_ && !at_end() && peek() != U'|' && peek() != U')') term();
  }

  void term();
  void group();
  bool quantifier();
  void atom_escape();
  std::optional<char32_t> character_escape(bool in_class);
  std::optional<std::string> property_escape(bool negated);
  std::string group_name();

  ClassOperand character_class();
  ClassOperand class_operand(bool allow_range);
  std::optional<ClassOperand> class_escape();

  static constexpr int kMaxDepth = 64;
  struct DepthGuard {
    // The count is raised even when the limit is exceeded, so the destructor stays balanced. The
    // caller must check ok_ right after constructing a guard.
    explicit DepthGuard(Translator& t) : translator(t) {
      if (++translator.depth_ > kMaxDepth) translator.fail("nesting too deep");
    }
    ~DepthGuard() { --translator.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Translator& translator;
  };

  std::u32string_view s_;
  std::size_t i_ = 0;
  std::string out_;
  int captures_ = 0;
  int depth_ = 0;  // nesting of groups and classes, bounded to keep recursion shallow
  // Every group name seen so far in the whole pattern. A repeated name is rejected even when the
  // two groups are in different alternatives.
  std::set<std::string> names_;
  bool ok_ = true;
  std::string error_;
};

void Translator::term() {
  char32_t c = peek();
  switch (c) {
    case U'^':
    case U'$':
      // Anchors are copied as they are but cannot be quantified; "^*" fails.
      out_ += static_cast<char>(c);
      ++i_;
      if (quantifier()) fail("nothing to repeat");
      return;
    case U'(':
      group();
      return;
    case U'[': {
      ++i_;
      // The "[" has been consumed; character_class() reads up to and including "]".
      ClassOperand operand = character_class();
      out_ += operand.expression();
      quantifier();
      return;
    }
    case U'.':
      ++i_;
      out_ += kDot;
      quantifier();
      return;
    case U'\\':
      // "\b" and "\B" are assertions, so they are copied directly and may not be followed by a
      // quantifier.
      if (peek(1) == U'b' || peek(1) == U'B') {
        out_ += '\\';
        out_ += static_cast<char>(peek(1));
        i_ += 2;
        if (quantifier()) fail("nothing to repeat");
        return;
      }
      ++i_;
      atom_escape();
      quantifier();
      return;
    case U'*':
    case U'+':
    case U'?':
    case U'{':
      fail("nothing to repeat");
      return;
    case U']':
    case U'}':
      fail("lone quantifier bracket");
      return;
    default:
      ++i_;
      // Every other character is emitted hex-escaped. For example, "-" becomes "\x{2d}" and "#"
      // becomes "\x{23}".
      out_ += hex_escape(c);
      quantifier();
  }
}

void Translator::group() {
  ++i_;  // "("
  // The guard stays alive until group() returns, so it covers the whole recursive disjunction().
  DepthGuard guard(*this);
  if (!ok_) return;
  bool lookaround = false;
  if (looking_at(U"?:")) {
    out_ += "(?:";
    i_ += 2;
  } else if (looking_at(U"?=") || looking_at(U"?!")) {
    out_ += "(?";
    // i_ still points at "?", so peek(1) is "=" or "!".
    out_ += static_cast<char>(peek(1));
    i_ += 2;
    lookaround = true;
  } else if (looking_at(U"?<=") || looking_at(U"?<!")) {
    out_ += "(?<";
    // Here peek(2) is the "=" or "!" after "?<".
    out_ += static_cast<char>(peek(2));
    i_ += 3;
    lookaround = true;
  } else if (looking_at(U"?<")) {
    i_ += 2;
    std::string name = group_name();
    if (!ok_) return;
    if (!names_.insert(name).second) return fail("duplicate group name");
    // Named and unnamed groups are counted in order of their opening parenthesis, as PCRE2 numbers
    // them.
    ++captures_;
    out_ += "(?<" + name + ">";
  } else if (peek() == U'?') {
    return fail("invalid group");
  } else {
    ++captures_;
    out_ += '(';
  }
  disjunction();
  if (!ok_) return;
  if (peek() != U')') return fail("unterminated group");
  ++i_;
  out_ += ')';
  // Lookarounds cannot be repeated under the "u" and "v" flags.
  if (quantifier() && lookaround) fail("nothing to repeat");
}

// Reads "name>" (after "(?<" or "\k<"), returns the name.
std::string Translator::group_name() {
  // The second argument tells is_valid_name_code_point whether the code point would be the first
  // one of the name.
  std::u32string name;
  while (!at_end() && peek() != U'>') {
    char32_t c = peek();
    if (!is_valid_name_code_point(c, name.empty())) {
      fail("invalid group name");
      return {};
    }
    name.push_back(c);
    ++i_;
  }
  // Reaching the end means no ">" was found. "(?<>" gives an empty name and is rejected.
  if (at_end() || name.empty()) {
    fail("invalid group name");
    return {};
  }
  ++i_;  // ">"
  return to_utf8(name);
}

// Copies a quantifier, if one follows; true if there was one.
bool Translator::quantifier() {
  if (!ok_) return false;
  char32_t c = peek();
  if (c == U'*' || c == U'+' || c == U'?') {
    out_ += static_cast<char>(c);
    ++i_;
  } else if (c == U'{') {
    // j scans ahead while i_ stays put. Unlike ECMAScript's web-compatibility grammar, a "{" that
    // does not form a complete quantifier is an error, not a literal.
    std::size_t j = i_ + 1;
    auto digits = [&] {
      std::size_t start = j;
      while (j < s_.size() && is_ascii_digit(s_[j])) ++j;
      return std::string(s_.begin() + static_cast<std::ptrdiff_t>(start),
                         s_.begin() + static_cast<std::ptrdiff_t>(j));
    };
    std::string low = digits();
    std::string high;
    bool comma = false;
    if (j < s_.size() && s_[j] == U',') {
      comma = true;
      ++j;
      high = digits();
    }
    if (low.empty() || j >= s_.size() || s_[j] != U'}') {
      fail("incomplete quantifier");
      return false;
    }
    // The bounds are compared as digit strings, by length first and then lexically, so long
    // numbers cannot overflow. For example, "{10,9}" fails because length 2 > 1.
    if (!high.empty() && (low.size() > high.size() || (low.size() == high.size() && low > high))) {
      fail("numbers out of order in quantifier");
      return false;
    }
    out_ += "{" + low + (comma ? "," : "") + high + "}";
    i_ = j + 1;
  } else {
    return false;
  }
  // A "?" after a quantifier makes it lazy, with the same meaning in PCRE2.
  if (peek() == U'?') {
    out_ += '?';
    ++i_;
  }
  c = peek();
  // A second quantifier such as "a**" or "a{2}+" is rejected here. PCRE2 would read "+" after a
  // quantifier as possessive.
  if (c == U'*' || c == U'+' || c == U'?' || c == U'{') fail("nothing to repeat");
  return true;
}

// After "\" outside a class.
void Translator::atom_escape() {
  if (at_end()) return fail("\\ at end of pattern");
  char32_t c = peek();
  if (c == U'd' || c == U'D' || c == U'w' || c == U'W') {
    out_ += '\\';
    out_ += static_cast<char>(c);
    ++i_;
    return;
  }
  if (c == U's' || c == U'S') {
    // "\s" and "\S" become explicit classes over ECMAScript white space instead of PCRE2's own
    // "\s".
    out_ += (c == U's' ? "[" : "[^") + std::string(kWhiteSpaceItems) + "]";
    ++i_;
    return;
  }
  if (c == U'p' || c == U'P') {
    ++i_;
    auto property = property_escape(c == U'P');
    if (property) out_ += *property;
    return;
  }
  if (c >= U'1' && c <= U'9') {
    std::string number;
    while (!at_end() && is_ascii_digit(peek())) number.push_back(static_cast<char>(s_[i_++]));
    out_ += "\\g{" + number + "}";  // checked against the groups by PCRE2
    return;
  }
  if (c == U'k') {
    ++i_;
    if (peek() != U'<') return fail("invalid named reference");
    ++i_;
    std::string name = group_name();
    if (ok_) out_ += "\\k<" + name + ">";
    return;
  }
  // Any other escape must be a CharacterEscape; on failure nothing is appended and ok_ is false.
  auto character = character_escape(false);
  if (character) out_ += hex_escape(*character);
}

// A CharacterEscape (or, in a class, also "\b" and "\-"); nullopt after
// a failure.
std::optional<char32_t> Translator::character_escape(bool in_class) {
  // i_ moves past the escape letter before the switch, so each case peeks at what follows it.
  char32_t c = peek();
  ++i_;
  switch (c) {
    case U'f':
      return U'\f';
    case U'n':
      return U'\n';
    case U'r':
      return U'\r';
    case U't':
      return U'\t';
    case U'v':
      return U'\v';
    case U'0':
      // "\0" followed by a digit would be an octal-like escape, which is invalid under the "u" and
      // "v" flags.
      if (is_ascii_digit(peek())) break;
      return U'\0';
    case U'c': {
      char32_t letter = peek();
      if ((letter >= U'a' && letter <= U'z') || (letter >= U'A' && letter <= U'Z')) {
        ++i_;
        // The control letter's code modulo 32 gives the control character. For example, 'J' (74)
        // and 'j' (106) both give 10, a line feed.
        return letter % 32;
      }
      break;
    }
    case U'x': {
      if (is_ascii_hex_digit(peek()) && is_ascii_hex_digit(peek(1))) {
        // For example, "\x41" gives 4 * 16 + 1 = 65.
        char32_t value = hex_value(peek()) * 16 + hex_value(peek(1));
        i_ += 2;
        return value;
      }
      break;
    }
    case U'u': {
      // Reads exactly four hex digits starting at index `at` and does not move i_.
      auto four_hex = [&](std::size_t at) -> std::optional<char32_t> {
        if (at + 4 > s_.size()) return std::nullopt;
        char32_t value = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
          if (!is_ascii_hex_digit(s_[k])) return std::nullopt;
          value = value * 16 + hex_value(s_[k]);
        }
        return value;
      };
      if (peek() == U'{') {
        std::size_t j = i_ + 1;
        char32_t value = 0;
        while (j < s_.size() && is_ascii_hex_digit(s_[j]) && value <= 0x10FFFF) {
          value = value * 16 + hex_value(s_[j]);
          ++j;
        }
        if (j == i_ + 1 || j >= s_.size() || s_[j] != U'}' || value > 0x10FFFF) break;
        i_ = j + 1;
        // A surrogate written in brace form is rejected. i_ has already moved past the "}", but
        // the failure stops parsing anyway.
        if (value >= 0xD800 && value <= 0xDFFF) break;
        return value;
      }
      auto lead = four_hex(i_);
      if (!lead) break;
      i_ += 4;
      if (*lead >= 0xD800 && *lead <= 0xDBFF && looking_at(U"\\u")) {
        auto trail = four_hex(i_ + 2);
        if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
          i_ += 6;
          return 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00);
        }
      }
      // A lone surrogate cannot occur in UTF-8 text.
      if (*lead >= 0xD800 && *lead <= 0xDFFF) break;
      return *lead;
    }
    default:
      // Only syntax characters, and inside a class a few extra punctuators, may escape themselves;
      // "\a", for example, fails.
      if (is_syntax_character(c)) return c;
      if (in_class) {
        if (c == U'b') return U'\b';
        if (std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos) {
          return c;
        }
      }
      break;
  }
  fail("invalid escape");
  return std::nullopt;
}

// After "\p" or "\P": "{Name}" or "{Name=Value}".
std::optional<std::string> Translator::property_escape(bool negated) {
  if (peek() != U'{') {
    fail("invalid property name");
    return std::nullopt;
  }
  // The body runs to the first "}" after the "{". Its characters are checked below rather than
  // while scanning.
  std::size_t end = s_.find(U'}', i_);
  if (end == std::u32string_view::npos) {
    fail("invalid property name");
    return std::nullopt;
  }
  std::string body = to_utf8(s_.substr(i_ + 1, end - i_ - 1));
  i_ = end + 1;
  // The body is UTF-8 at this point, so any non-ASCII character produces a byte outside the
  // allowed set and fails.
  for (char ch : body) {
    bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                ch == '_' || ch == '=';
    if (!word) {
      fail("invalid property name");
      return std::nullopt;
    }
  }
  std::string property;
  auto equals = body.find('=');
  if (equals == std::string::npos) {
    property = body;
  } else {
    std::string name = body.substr(0, equals);
    std::string value = body.substr(equals + 1);
    // General_Category values are passed through bare. Scripts get PCRE2's "sc:" or "scx:" prefix,
    // so "\p{Script=Greek}" becomes "\p{sc:Greek}".
    if (name == "General_Category" || name == "gc") {
      property = value;
    } else if (name == "Script" || name == "sc") {
      property = "sc:" + value;
    } else if (name == "Script_Extensions" || name == "scx") {
      property = "scx:" + value;
    } else {
      fail("invalid property name");
      return std::nullopt;
    }
  }
  // Rejects "\p{}" and a missing value such as "\p{gc=}".
  if (property.empty()) {
    fail("invalid property name");
    return std::nullopt;
  }
  return std::string(negated ? "\\P{" : "\\p{") + property + "}";  // PCRE2 checks the name
}

// After "\" in a class: a class escape as an operand, or a character.
std::optional<ClassOperand> Translator::class_escape() {
  if (at_end()) {
    fail("\\ at end of pattern");
    return std::nullopt;
  }
  char32_t c = peek();
  ClassOperand operand;
  operand.simple = true;
  if (c == U'd' || c == U'D' || c == U'w' || c == U'W') {
    ++i_;
    operand.items = std::string("\\") + static_cast<char>(c);
    return operand;
  }
  // "\s" can join an enclosing class as plain items. "\S" is a negated set, which cannot be
  // written as items inside another class, so it becomes a stand-alone expression.
  if (c == U's') {
    ++i_;
    operand.items = kWhiteSpaceItems;
    return operand;
  }
  if (c == U'S') {
    ++i_;
    operand.simple = false;
    operand.expr = "[^" + std::string(kWhiteSpaceItems) + "]";
    return operand;
  }
  if (c == U'p' || c == U'P') {
    ++i_;
    auto property = property_escape(c == U'P');
    if (!property) return std::nullopt;
    operand.items = *property;
    return operand;
  }
  if (c == U'q') {
    fail("string literals in classes are not supported");
    return std::nullopt;
  }
  auto character = character_escape(true);
  if (!character) return std::nullopt;
  operand.items = hex_escape(*character);
  // Only a single-character escape sets `single`, so only such an escape can be a range endpoint.
  operand.single = *character;
  return operand;
}

// One ClassSetOperand, or (when allowed) a range "a-z".
ClassOperand Translator::class_operand(bool allow_range) {
  ClassOperand operand;
  if (at_end()) {
    fail("unterminated character class");
    return operand;
  }
  char32_t c = peek();
  if (c == U'[') {
    ++i_;
    operand = character_class();
  } else if (c == U'\\') {
    ++i_;
    auto escaped = class_escape();
    if (!escaped) return operand;
    operand = std::move(*escaped);
  } else {
    // Under the "v" flag these characters must be escaped inside a class.
    if (std::u32string_view(U"(){}/-|]").find(c) != std::u32string_view::npos) {
      fail("invalid character in class");
      return operand;
    }
    // A doubled punctuator such as "!!" is a reserved double punctuator. "&&" and "--" are caught
    // by character_class() before this point.
    if (peek(1) == c &&
        std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos) {
      fail("invalid set operation in class");
      return operand;
    }
    ++i_;
    operand.simple = true;
    operand.items = hex_escape(c);
    operand.single = c;
  }
  // A range is read only after a single character followed by "-" that does not begin "--".
  if (!ok_ || !allow_range || !operand.single || peek() != U'-' || peek(1) == U'-') {
    return operand;
  }
  ++i_;  // "-"
  // The upper endpoint is read with ranges disallowed, so "a-b-c" does not chain.
  ClassOperand high = class_operand(false);
  if (!ok_) return operand;
  if (!high.single) {
    fail("invalid class range");
    return operand;
  }
  if (*high.single < *operand.single) {
    fail("range out of order in character class");
    return operand;
  }
  // For example, "a-z" becomes "\x{61}-\x{7a}". Clearing `single` keeps the range from being
  // another range's endpoint, and `range` lets set operations reject it.
  operand.items = hex_escape(*operand.single) + "-" + hex_escape(*high.single);
  operand.single.reset();
  operand.range = true;
  return operand;
}

// After "[": a ClassSetExpression up to and including "]".
ClassOperand Translator::character_class() {
  ClassOperand result;
  DepthGuard guard(*this);
  if (!ok_) return result;
  bool negated = false;
  if (peek() == U'^') {
    negated = true;
    ++i_;
  }
  std::vector<ClassOperand> operands;
  enum { kUnion, kIntersection, kSubtraction } kind = kUnion;
  if (peek() != U']') {
    operands.push_back(class_operand(true));
    // The operator after the first operand fixes the class kind. After that, only the same
    // operator may appear, and mixing it with another operator or with a union fails.
    if (ok_ && (looking_at(U"&&") || looking_at(U"--"))) {
      kind = looking_at(U"&&") ? kIntersection : kSubtraction;
      std::u32string_view op = kind == kIntersection ? U"&&" : U"--";
      // Under the "v" flag a range may not be an operand of "&&" or "--".
      if (operands.back().range) fail("invalid set operation in class");
      while (ok_ && looking_at(op)) {
        i_ += 2;
        operands.push_back(class_operand(false));
      }
      if (ok_ && peek() != U']') fail("invalid set operation in class");
    } else {
      while (ok_ && !at_end() && peek() != U']') {
        if (looking_at(U"&&") || looking_at(U"--")) {
          fail("invalid set operation in class");
          break;
        }
        operands.push_back(class_operand(true));
      }
    }
  }
  if (!ok_) return result;
  if (at_end()) {
    fail("unterminated character class");
    return result;
  }
  ++i_;  // "]"

  std::string inner;
  // Simple operands are merged into one bracket body; the others become alternatives.
  if (kind == kUnion) {
    std::string items;
    std::vector<std::string> alternatives;
    for (const ClassOperand& operand : operands) {
      if (operand.simple) {
        items += operand.items;
      } else {
        alternatives.push_back(operand.expr);
      }
    }
    // For example, "[a\d]" gives simple items "\x{61}\d", which an enclosing class can merge into
    // its own brackets.
    if (alternatives.empty()) {
      if (!negated) {
        result.simple = true;
        result.items = std::move(items);
        return result;
      }
      // A negated union is no longer simple, because "[^...]" cannot be merged into an outer
      // class.
      result.expr = "[^" + items + "]";
      return result;
    }
    // For example, "[a\S]" becomes "(?:[\x{61}]|[^...white space...])".
    if (!items.empty()) alternatives.insert(alternatives.begin(), "[" + items + "]");
    inner = "(?:";
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
      if (k) inner += '|';
      inner += alternatives[k];
    }
    inner += ")";
  } else {
    // Each operand after the first becomes a lookahead (positive for "&&", negative for "--"), and
    // the first operand then consumes the character. For example, "[\w--\d]" becomes
    // "(?:(?![\d])[\w])".
    inner = "(?:";
    for (std::size_t k = 1; k < operands.size(); ++k) {
      inner += (kind == kIntersection ? "(?=" : "(?!") + operands[k].expression() + ")";
    }
    inner += operands[0].expression() + ")";
  }
  // A negated set operation or mixed union is written as a negative lookahead on the inner
  // expression, followed by one consumed character of any kind.
  result.expr = negated ? "(?:(?!" + inner + ")" + std::string(kAnyChar) + ")" : inner;
  return result;
}

}  // namespace

// A new Translator is built for each call, so no state carries over between patterns.
Result<TranslatedRegexp> translate_js_regexp(std::u32string_view source) {
  return Translator(source).run();
}

}  // namespace orvel::support::url_pattern_detail
