/*
 * Parses a media type with a small cursor: a token, '/', a token, then any number of ";
 * name=value" parameters whose value is a token or a quoted string. Spaces and tabs are skipped
 * only at the start, before and after each ';' and at the end, so "text /html" or "a = b" fails.
 * Type, subtype and parameter names go through ascii_lower; values are kept as written.
 */
#include "support/media_type.hpp"

#include <cstddef>

#include "support/ascii.hpp"

namespace orvel::support {

namespace {

bool is_tchar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool is_ows(char c) { return c == ' ' || c == '\t'; }

// qdtext and the characters allowed after a backslash in quoted-pair.
bool is_qdtext(unsigned char c) {
  // Excludes '"' (0x22), '\' (0x5C), DEL and every control but tab; bytes from 0x80 count as
  // obs-text.
  return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) ||
         (c >= 0x5D && c <= 0x7E) || c >= 0x80;
}
bool is_quoted_pair_char(unsigned char c) {
  return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E) || c >= 0x80;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  // peek is valid only when done() is false; every caller checks done() first.
  bool done() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_ows() {
    while (!done() && is_ows(peek())) ++pos_;
  }
  bool consume(char c) {
    if (done() || peek() != c) return false;
    ++pos_;
    return true;
  }
  // Returns an empty view when the next character is not a tchar, which each caller treats as a
  // syntax error.
  std::string_view token() {
    const std::size_t start = pos_;
    while (!done() && is_tchar(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  std::optional<std::string> quoted_string() {
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (!done()) {
      const auto c = static_cast<unsigned char>(peek());
      ++pos_;
      if (c == '"') return out;
      if (c == '\\') {
        // A backslash keeps the following character and drops itself, so an escaped quote does not
        // end the string.
        if (done() || !is_quoted_pair_char(static_cast<unsigned char>(peek()))) return std::nullopt;
        out += peek();
        ++pos_;
      } else if (is_qdtext(c)) {
        out += static_cast<char>(c);
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;  // unterminated
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<MediaType> parse_media_type(std::string_view text) {
  Cursor in(text);
  in.skip_ows();
  MediaType result;
  const std::string_view type = in.token();
  if (type.empty() || !in.consume('/')) return std::nullopt;
  const std::string_view subtype = in.token();
  if (subtype.empty()) return std::nullopt;
  result.type = lower(type);
  result.subtype = lower(subtype);
  for (;;) {
    in.skip_ows();
    if (in.done()) return result;
    // Anything other than ';' after the subtype or a value rejects the whole text.
    if (!in.consume(';')) return std::nullopt;
    in.skip_ows();
    const std::string_view name = in.token();
    // A trailing ';' fails here, because the name after it is empty.
    if (name.empty() || !in.consume('=')) return std::nullopt;
    std::string value;
    if (!in.done() && in.peek() == '"') {
      auto quoted = in.quoted_string();
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
    } else {
      const std::string_view token = in.token();
      if (token.empty()) return std::nullopt;
      value = std::string(token);
    }
    // Duplicate names are all kept, in order. Example: Text/HTML; Charset="utf-8" gives "text",
    // "html" and the pair ("charset", "utf-8").
    result.parameters.emplace_back(lower(name), std::move(value));
  }
}

}  // namespace orvel::support
