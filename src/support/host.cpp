/*
 * Parses host strings into their canonical text and writes IPv4 and IPv6 addresses back out.
 * parse_host() repairs invalid UTF-8, then parse_host_append() picks a form: a bracketed IPv6
 * address, an opaque host that is only checked and percent-encoded, or a domain converted by
 * domain_to_ascii() and, when its last label is a number, reread as IPv4. Results are appended to
 * a caller's string.
 */
#include "support/host.hpp"

#include <array>

#include "support/idna.hpp"
#include "support/percent_encode.hpp"
#include "support/url.hpp"

namespace orvel::support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte flags: kForbiddenHost for forbidden host code points,
// kForbiddenDomain for forbidden domain code points (a superset).
constexpr std::uint8_t kForbiddenHost = 1;
constexpr std::uint8_t kForbiddenDomain = 2;
constexpr std::array<std::uint8_t, 256> make_forbidden_table() {
  std::array<std::uint8_t, 256> t{};
  // The explicit length 17 keeps the leading NUL, which a string_view built from the bare literal
  // would stop at; each listed byte is forbidden in both hosts and domains.
  for (char ch : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    t[static_cast<unsigned char>(ch)] = kForbiddenHost | kForbiddenDomain;
  }
  for (int c = 0; c <= 0x1f; ++c) t[static_cast<std::size_t>(c)] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7f] |= kForbiddenDomain;
  return t;
}
constexpr std::array<std::uint8_t, 256> kForbidden = make_forbidden_table();

bool is_forbidden_host(unsigned char c) { return (kForbidden[c] & kForbiddenHost) != 0; }
bool is_forbidden_domain(unsigned char c) { return (kForbidden[c] & kForbiddenDomain) != 0; }

// The IPv4 number parser. Values above 2^32 are clamped (they fail later).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" selects hex and any other leading zero selects octal, so "0x7f" is 127, "010" is 8, and
  // "0" alone stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    int d = hex_digit(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
    // Clamping to 2^33 keeps the 64-bit value from overflowing on long inputs while leaving it too
    // large for any IPv4 part.
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.find('.') == std::string_view::npos && domain.empty()) return false;
  }
  std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) {
    if (!is_digit(c)) {
      all_digits = false;
      break;
    }
  }
  if (all_digits) return true;
  // Otherwise the label must parse as a hex or octal number, as "0x10" does; "com" fails because
  // its letters are not decimal digits.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4] = {0, 0, 0, 0};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = input.find('.', start);
    std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills the bytes the others leave: it must stay below 2^32 alone, 2^24 after one
  // part, 2^16 after two and 2^8 after three.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  // Earlier parts take the high bytes in order, so "192.168.1" gives (192 << 24) + (168 << 16) +
  // 1, written out as 192.168.0.1.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    unsigned byte = (address >> (8 * i)) & 0xff;
    // Digits are written without leading zeros: 105 gives '1', '0', '5' and 7 gives just '7'.
    if (byte >= 100) out += static_cast<char>('0' + byte / 100);
    if (byte >= 10) out += static_cast<char>('0' + (byte / 10) % 10);
    out += static_cast<char>('0' + byte % 10);
    if (i != 0) out += '.';
  }
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> char { return i < n ? input[i] : '\0'; };
  auto eof = [&](std::size_t i) { return i >= n; };

  // A leading "::" sets compress to 1 and leaves piece 0 zero; a lone leading ':' fails.
  if (at(p) == ':' && !eof(p)) {
    if (at(p + 1) != ':' || eof(p + 1)) return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (!eof(p)) {
    if (piece_index == 8) return std::nullopt;
    // A ':' at the start of a piece is the second colon of "::", and only one such run is allowed.
    if (input[p] == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits make one 16-bit piece.
    while (length < 4 && !eof(p) && hex_digit(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(input[p]));
      ++p;
      ++length;
    }
    // A '.' means the digits just read begin an embedded IPv4 address, so they are reread as
    // decimal; it needs two free pieces, hence the limit of index 6.
    if (!eof(p) && input[p] == '.') {
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof(p)) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof(p) || !is_digit(input[p])) return std::nullopt;
        while (!eof(p) && is_digit(input[p])) {
          int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(
            address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof(p) && input[p] == ':') {
      ++p;
      if (eof(p)) return std::nullopt;
    } else if (!eof(p)) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Pieces written after the "::" are moved to the end by swapping from the back, so "1::2" ends
    // as 1,0,0,0,0,0,0,2.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void serialize_ipv6(const Ipv6Address& address, std::string& out) {
  // The first longest run of two or more zero pieces is compressed.
  int best_start = -1, best_len = 1;
  // best_len starts at 1 so a lone zero piece is never compressed, and the strict comparison keeps
  // the first of equally long runs.
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    // The piece before the run has already written its ':', so one more is added unless the run
    // starts the address; pieces 1,0,0,0,0,0,0,2 come out as "1::2".
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    unsigned v = address[static_cast<std::size_t>(i)];
    bool started = false;
    // Hex digits are lowercase and leading zeros are dropped, while shift 0 always writes a digit
    // so a zero piece prints "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 0xf;
      if (d != 0 || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
}

bool parse_host_append(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input[0] == '[') {
    // The brackets must enclose the whole input, and what lies between them must parse as IPv6.
    if (input.size() < 2 || input.back() != ']') return false;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    out += '[';
    serialize_ipv6(*address, out);
    out += ']';
    return true;
  }
  if (is_opaque) {
    // Opaque hosts are only checked for forbidden bytes and have C0 controls percent-encoded; they
    // never reach domain_to_ascii.
    for (char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return false;
    }
    percent_encode_append(out, input, EncodeSet::kC0Control);
    return true;
  }
  if (input.empty()) return false;

  // start marks where this host's text begins in out, so the checks below see only the newly
  // appended part and an IPv4 result can replace it.
  const std::size_t start = out.size();
  bool ok;
  if (input.find('%') == std::string_view::npos) {
    ok = domain_to_ascii(input, out);
  } else {
    std::string decoded = percent_decode(input);
    if (is_valid_utf8(decoded)) {
      ok = domain_to_ascii(decoded, out);
    } else {
      std::string repaired;
      append_utf8_repaired(repaired, decoded);
      ok = domain_to_ascii(repaired, out);
    }
  }
  if (!ok || out.size() == start) return false;
  std::string_view ascii(out.data() + start, out.size() - start);
  for (char c : ascii) {
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return false;
  }
  if (ends_in_a_number(ascii)) {
    auto address = parse_ipv4(ascii);
    if (!address) return false;
    out.resize(start);
    serialize_ipv4(*address, out);
  }
  return true;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  std::string out;
  if (!is_valid_utf8(input)) {
    std::string repaired;
    append_utf8_repaired(repaired, input);
    if (!parse_host_append(repaired, is_opaque, out)) return std::nullopt;
    return out;
  }
  if (!parse_host_append(input, is_opaque, out)) return std::nullopt;
  return out;
}

}  // namespace orvel::support
