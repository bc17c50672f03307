/*
 * Compiles a shell-style pattern into elements (literal, any, star, code-point set) and tests
 * whole labels against them. Pattern and label go through the same UTF-8 decoder, so literals and
 * ranges compare code points, not bytes. matches_element() tests one code point against a non-star
 * element, while matches() handles stars itself by backtracking.
 */
#include "support/glob.hpp"

namespace orvel::support {
namespace {

// Decodes UTF-8; a byte that does not start a valid sequence stands for
// itself, so any label can be matched.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 1 for ASCII, 2 to 4 for the 110, 1110 and 11110 prefixes, and
    // 0 for any other byte.
    int length = b0 < 0x80           ? 1
                 : (b0 >> 5) == 0x6  ? 2
                 : (b0 >> 4) == 0xE  ? 3
                 : (b0 >> 3) == 0x1E ? 4
                                     : 0;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six bits, so 0xC3
    // 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 0x07);
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= s.size();
    for (int k = 1; valid && k < length; ++k) {
      auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      valid = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Only the lead byte is consumed, so the bytes after it are decoded again on their own.
    if (!valid) {
      out.push_back(b0);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  std::u32string p = decode(pattern);
  auto invalid = [&](std::string_view why) {
    return make_error("invalid glob pattern \"" + std::string(pattern) + "\": " + std::string(why));
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    char32_t c = p[i];
    if (c == U'*') {
      // Consecutive stars match the same as one.
      if (glob.elements_.empty() || glob.elements_.back().kind != Element::kStar) {
        glob.elements_.push_back(Element{Element::kStar});
      }
    } else if (c == U'?') {
      glob.elements_.push_back(Element{Element::kAny});
    } else if (c == U'\\') {
      if (i + 1 == p.size()) return invalid("trailing \"\\\"");
      Element element{Element::kLiteral};
      // The escaped code point is always a literal, so "\*" matches only a star.
      element.literal = p[++i];
      glob.elements_.push_back(std::move(element));
    } else if (c == U'[') {
      Element element{Element::kSet};
      std::size_t j = i + 1;
      if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
        element.negated = true;
        ++j;
      }
      bool first = true;
      bool closed = false;
      while (j < p.size()) {
        char32_t low = p[j];
        // A ']' right after '[' or after the negation mark is a member, not the end, so "[]a]"
        // holds ']' and 'a'.
        if (low == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (low == U'\\') {
          if (++j == p.size()) break;
          low = p[j];
        }
        ++j;
        char32_t high = low;
        // A '-' forms a range only when a bound other than ']' follows it, so "[a-]" holds 'a' and
        // '-'.
        if (j + 1 < p.size() && p[j] == U'-' && p[j + 1] != U']') {
          j += 1;
          high = p[j];
          if (high == U'\\') {
            if (++j == p.size()) break;
            high = p[j];
          }
          ++j;
          if (high < low) return invalid("range out of order");
        }
        element.ranges.push_back(Range{low, high});
      }
      // Also reached when an escape inside the set has nothing after it.
      if (!closed) return invalid("unterminated \"[\"");
      glob.elements_.push_back(std::move(element));
      i = j;
    } else {
      Element element{Element::kLiteral};
      element.literal = c;
      glob.elements_.push_back(std::move(element));
    }
  }
  return glob;
}

bool Glob::matches_element(const Element& element, char32_t c) const {
  switch (element.kind) {
    case Element::kLiteral:
      return c == element.literal;
    case Element::kAny:
      return true;
    case Element::kSet: {
      bool in_set = false;
      for (const Range& range : element.ranges) {
        if (c >= range.low && c <= range.high) {
          in_set = true;
          break;
        }
      }
      return in_set != element.negated;
    }
    case Element::kStar:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view label) const {
  std::u32string text = decode(label);
  // Greedy matching that backtracks only to the most recent star, which
  // is enough for globs (each star can absorb what a later one would).
  std::size_t e = 0;
  std::size_t t = 0;
  std::size_t star_element = std::u32string::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    // A star first matches an empty run, and star_text remembers where that run starts.
    if (e < elements_.size() && elements_[e].kind == Element::kStar) {
      star_element = e++;
      star_text = t;
    } else if (e < elements_.size() && matches_element(elements_[e], text[t])) {
      ++e;
      ++t;
    } else if (star_element != std::u32string::npos) {
      e = star_element + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (e < elements_.size() && elements_[e].kind == Element::kStar) ++e;
  // Only trailing stars may remain once the text is used up, so "ab" fails against "ab?" but
  // matches "ab*".
  return e == elements_.size();
}

}  // namespace orvel::support
