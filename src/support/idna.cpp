#include "support/idna.hpp"

#include <unicode/uidna.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/percent_encode.hpp"

namespace orvel::support {
namespace {

// ICU's UTS #46 instance, created once. A UIDNA object is immutable after
// creation and may be used from any thread.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Errors that the URL Standard's options switch off: hyphen placement
// (CheckHyphens=false) and DNS lengths, empty labels included
// (VerifyDnsLength=false).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Mapping-table entries that changed in Unicode 15.1 (the table ICU 72 ships
// is 15.0). Applied before ICU sees the text. Returns the replacement, or 0
// to drop the code point, or the code point itself when unchanged.
char32_t newer_mapping(char32_t cp) {
  switch (cp) {
    case 0x1E9E:  // LATIN CAPITAL LETTER SHARP S maps to sharp s, not "ss"
      return 0x00DF;
    case 0x04C0:  // CYRILLIC LETTER PALOCHKA
      return 0x04CF;
    case 0x2183:  // ROMAN NUMERAL REVERSED ONE HUNDRED
      return 0x2184;
    case 0x2F868:  // CJK COMPATIBILITY IDEOGRAPH-2F868
      return 0x36FC;
    case 0x180E:  // MONGOLIAN VOWEL SEPARATOR: ignored
      return 0;
    default:
      break;
  }
  if (cp >= 0x206A && cp <= 0x206F) return 0;  // deprecated format controls: ignored
  return cp;
}

void append_utf16(std::vector<UChar>& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<UChar>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<UChar>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<UChar>(0xDC00 + (cp & 0x3ff)));
  }
}

// Appends `s` lower-cased when it is all ASCII; returns false (appending
// nothing) otherwise. Works on eight bytes at a time.
bool append_ascii_lowercase(std::string_view s, std::string& out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::size_t start = out.size();
  const std::size_t n = s.size();
  out.resize(start + n);
  char* dst = out.data() + start;
  const char* src = s.data();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, src + i, 8);
    if ((x & kHigh) != 0) {
      out.resize(start);
      return false;
    }
    // High bit of each byte set where the byte is in 'A'..'Z'.
    const std::uint64_t ge_a = x + kOnes * (0x80 - 'A');
    const std::uint64_t gt_z = x + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t upper = (ge_a & ~gt_z) & kHigh;
    x |= upper >> 2;
    std::memcpy(dst + i, &x, 8);
  }
  for (; i < n; ++i) {
    const char c = src[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      return false;
    }
    dst[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  }
  return true;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  if (domain.empty()) return false;
  if (append_ascii_lowercase(domain, out)) return true;

  const UIDNA* idna = uts46();
  if (idna == nullptr) return false;

  std::vector<UChar> source;
  source.reserve(domain.size());
  for_each_code_point(domain, [&source](char32_t cp) {
    char32_t mapped = newer_mapping(cp);
    if (mapped != 0) append_utf16(source, mapped);
  });
  if (source.empty()) return false;
  if (source.size() > static_cast<std::size_t>(INT32_MAX / 4)) return false;

  std::vector<UChar> dest(source.size() * 2 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = uidna_nameToASCII(idna, source.data(), static_cast<int32_t>(source.size()),
                                  dest.data(), static_cast<int32_t>(dest.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    dest.assign(static_cast<std::size_t>(len) + 1, 0);
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    len = uidna_nameToASCII(idna, source.data(), static_cast<int32_t>(source.size()), dest.data(),
                            static_cast<int32_t>(dest.size()), &info, &status);
  }
  if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0 || len <= 0) return false;
  for (int32_t i = 0; i < len; ++i) {
    UChar ch = dest[static_cast<std::size_t>(i)];
    if (ch >= 0x80) return false;  // ToASCII never leaves non-ASCII behind
    out += static_cast<char>(ch);
  }
  return true;
}

}  // namespace orvel::support
