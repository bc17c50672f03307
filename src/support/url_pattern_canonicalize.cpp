// Canonicalization of pattern and input components. Most components go
// through the URL parser's setters on a dummy URL, exactly as a URL would
// store them.
#include <array>

#include "support/url_pattern_internal.hpp"

namespace orvel::support::url_pattern_detail {
namespace {

// A fresh copy of a special URL with a host and a hierarchical path, for
// the setters to work on.
Url dummy_url() {
  static const Url kDummy = *Url::parse("https://dummy.invalid/");  // always parses
  return kDummy;
}

Error canonicalization_error(std::string_view component, std::string_view value) {
  return make_error("invalid URL pattern: invalid " + std::string(component) + " \"" +
                    std::string(value) + "\"");
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                               "https", "ws",   "wss"};
  for (auto special : kSpecial) {
    if (scheme == special) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!url) return canonicalization_error("protocol", value);
  return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_username(value);
  return std::string(url.username());
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_password(value);
  return std::string(url.password());
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  if (!url.set_hostname(value)) return canonicalization_error("hostname", value);
  return std::string(url.hostname());
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':') {
      return canonicalization_error("IPv6 hostname", value);
    }
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return result;
}

// The URL parser's port state with a state override, on a dummy URL whose
// scheme is `protocol`. Written out here because the dummy URL's scheme is
// set directly, which the URL setters cannot do for every scheme.
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  std::string digits;
  for (char c : value) {
    if (is_tab_or_newline(c)) continue;
    if (c < '0' || c > '9') break;
    digits.push_back(c);
  }
  if (digits.empty()) return canonicalization_error("port", value);
  std::uint32_t port = 0;
  for (char c : digits) {
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return canonicalization_error("port", value);
  }
  if (protocol && default_port(*protocol) == port) return std::string();
  return std::to_string(port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url = dummy_url();
  url.set_pathname(modified);
  std::string result(url.pathname());
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

// The URL parser's opaque path state: up to "?" or "#", with C0 controls
// and non-ASCII percent-encoded.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (char c : value) {
    if (is_tab_or_newline(c)) continue;
    if (c == '?' || c == '#') break;
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The setter drops one leading "?", which belongs to the value here.
  url.set_search(value.front() == '?' ? "?" + std::string(value) : std::string(value));
  std::string_view search = url.search();
  return std::string(search.empty() ? search : search.substr(1));
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_hash(value.front() == '#' ? "#" + std::string(value) : std::string(value));
  std::string_view hash = url.hash();
  return std::string(hash.empty() ? hash : hash.substr(1));
}

}  // namespace orvel::support::url_pattern_detail
