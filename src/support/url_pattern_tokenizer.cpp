// Code point helpers and the pattern tokenizer.
#include <unicode/uchar.h>

#include "support/url_pattern_internal.hpp"

namespace orvel::support::url_pattern_detail {

// Decodes UTF-8 into code points, one output element per sequence, so reserving s.size() is
// enough. Example: "é" is C3 A9, so length is 2 and c starts as 0x03, then becomes (0x03 << 6) |
// 0x29 = 0xE9. Each invalid or truncated sequence becomes exactly one U+FFFD.
std::u32string to_code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int length = 0;
    char32_t c = 0;
    char32_t min = 0;
    // Lead bytes C0, C1 and F5 to FF match no branch and leave length at 0. A lone continuation
    // byte also leaves length at 0. In every such case the sequence is marked invalid below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, c = b0 & 0x07, min = 0x10000;
    }
    // A sequence cut off by the end of the input is invalid before any continuation byte is read.
    // This keeps the loop below inside s.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= s.size();
    for (int k = 1; valid && k < length; ++k) {
      auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
      } else {
        c = (c << 6) | (b & 0x3F);
      }
    }
    // Rejects overlong forms through min, values above U+10FFFF and surrogates. Example: E0 80 80
    // decodes to 0, which is below 0x800, so it yields U+FFFD instead of a NUL.
    if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      // Skips the lead byte and every following continuation byte. A broken three-byte sequence
      // therefore gives one replacement character, not three.
      out.push_back(0xFFFD);
      ++i;
      // Skip continuation bytes of the broken sequence.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Picks the byte count from the value's range and puts the high bits in the lead byte. Example:
// 0xE9 is below 0x800, so it becomes C0 | 0x03 = C3, then 80 | 0x29 = A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view code_points) {
  std::string out;
  // Reserves one byte per code point; non-ASCII code points grow the string past that.
  out.reserve(code_points.size());
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// '$' is accepted at any position. A first code point also accepts '_' or ICU's ID_Start, and
// later ones accept ZWNJ, ZWJ or ID_Continue.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == U'$') return true;
  auto cp = static_cast<UChar32>(c);
  if (first) return c == U'_' || u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

namespace {

// Scans the pattern by code point into Token values. index_ is where the current token starts,
// next_index_ is one past the last code point read, and code_point_ holds that code point. input_
// is a view, so the caller's buffer must outlive run().
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run();

 private:
  // Does no bounds check. Every caller first makes sure next_index_ is below input_.size().
  void get_next_code_point() { code_point_ = input_[next_index_++]; }
  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  // Stamps the token with the old index_ as its position, then jumps index_ to next_position. That
  // jump is what moves run()'s loop forward.
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back(
        Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // False when the policy is strict (the caller stops with an error).
  bool tokenizing_error(std::size_t next_position, std::size_t value_position) {
    // In lenient mode the bad span becomes a kInvalidChar token whose value runs from
    // value_position to next_position, and scanning resumes at next_position.
    if (policy_ == TokenizePolicy::kStrict) return false;
    add_token_with_default_length(TokenType::kInvalidChar, next_position, value_position);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

Error tokenize_error(std::size_t position) {
  return make_error("invalid URL pattern: unexpected character at position " +
                    std::to_string(position));
}

Result<std::vector<Token>> Tokenizer::run() {
  // The loop reseeks from index_ each pass, so a branch that reads ahead only needs to set index_
  // through add_token.
  while (index_ < input_.size()) {
    seek_and_get_next_code_point(index_);
    if (code_point_ == U'*') {
      add_token_with_default_position_and_length(TokenType::kAsterisk);
      continue;
    }
    if (code_point_ == U'+' || code_point_ == U'?') {
      add_token_with_default_position_and_length(TokenType::kOtherModifier);
      continue;
    }
    if (code_point_ == U'\\') {
      // A backslash as the last code point has nothing to escape.
      if (index_ == input_.size() - 1) {
        if (!tokenizing_error(next_index_, index_)) return tokenize_error(index_);
        continue;
      }
      // The token's value is the escaped code point alone. Example: for "\a" the token is
      // kEscapedChar "a" at position 0, and index_ becomes 2.
      std::size_t escaped_index = next_index_;
      get_next_code_point();
      add_token_with_default_length(TokenType::kEscapedChar, next_index_, escaped_index);
      continue;
    }
    if (code_point_ == U'{') {
      add_token_with_default_position_and_length(TokenType::kOpen);
      continue;
    }
    if (code_point_ == U'}') {
      add_token_with_default_position_and_length(TokenType::kClose);
      continue;
    }
    if (code_point_ == U':') {
      std::size_t name_position = next_index_;
      std::size_t name_start = name_position;
      // Reads one code point per step and stops at the first that cannot be part of a name.
      // name_position then ends just before that code point.
      while (name_position < input_.size()) {
        seek_and_get_next_code_point(name_position);
        bool first = name_position == name_start;
        if (!is_valid_name_code_point(code_point_, first)) break;
        name_position = next_index_;
      }
      // A ':' with no valid name after it is an error. In lenient mode the invalid token is just
      // the ':', since name_start is index_ + 1.
      if (name_position <= name_start) {
        if (!tokenizing_error(name_start, index_)) return tokenize_error(index_);
        continue;
      }
      add_token_with_default_length(TokenType::kName, name_position, name_start);
      continue;
    }
    if (code_point_ == U'(') {
      // depth counts open parentheses, starting with this one. The scan ends when depth returns to
      // 0 or the input runs out.
      int depth = 1;
      std::size_t regexp_position = next_index_;
      std::size_t regexp_start = regexp_position;
      bool error = false;
      while (regexp_position < input_.size()) {
        seek_and_get_next_code_point(regexp_position);
        if (code_point_ > 0x7F) {
          error = true;
          break;
        }
        // A group may not begin with '?'.
        if (regexp_position == regexp_start && code_point_ == U'?') {
          error = true;
          break;
        }
        // An escape takes the next code point verbatim, but both must be ASCII and the backslash
        // may not be the last code point.
        if (code_point_ == U'\\') {
          if (regexp_position == input_.size() - 1) {
            error = true;
            break;
          }
          get_next_code_point();
          if (code_point_ > 0x7F) {
            error = true;
            break;
          }
          regexp_position = next_index_;
          continue;
        }
        if (code_point_ == U')') {
          --depth;
          if (depth == 0) {
            // regexp_position moves past the closing ')' so the next token starts after it.
            regexp_position = next_index_;
            break;
          }
        } else if (code_point_ == U'(') {
          ++depth;
          // A nested '(' must be followed by '?'. The peek then rewinds next_index_ so the '?' is
          // scanned normally on the next pass.
          if (regexp_position == input_.size() - 1) {
            error = true;
            break;
          }
          std::size_t temporary_position = next_index_;
          get_next_code_point();
          if (code_point_ != U'?') {
            error = true;
            break;
          }
          next_index_ = temporary_position;
        }
        regexp_position = next_index_;
      }
      // The input ended while a group was still open.
      if (!error && depth != 0) error = true;
      // Rejects an empty group. Example: for "()" at 0, regexp_start is 1 and regexp_position ends
      // at 2, so 2 - 1 - 1 = 0.
      if (!error && regexp_position - regexp_start - 1 == 0) error = true;
      if (error) {
        // A lenient error covers only the '(' because regexp_start is index_ + 1. Scanning then
        // continues inside the group.
        if (!tokenizing_error(regexp_start, index_)) return tokenize_error(index_);
        continue;
      }
      // The value leaves out the closing ')'. Example: for "(a)" regexp_start is 1 and
      // regexp_position is 3, so the value is "a" with length 1.
      add_token(TokenType::kRegexp, regexp_position, regexp_start,
                regexp_position - regexp_start - 1);
      continue;
    }
    // Any other code point, including ')' and '}' outside the cases above, is a one-code-point
    // kChar.
    add_token_with_default_position_and_length(TokenType::kChar);
  }
  // Ends every successful result with an empty kEnd token at input_.size(), even for empty input.
  add_token_with_default_length(TokenType::kEnd, index_, index_);
  return std::move(tokens_);
}

}  // namespace

// Builds a fresh Tokenizer for each call, so no state carries over between patterns.
Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace orvel::support::url_pattern_detail
