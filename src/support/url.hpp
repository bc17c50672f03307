// WHATWG URL Standard parser and serializer.
//
// A parsed URL keeps its serialization (href) in one string plus the
// offsets of its components, so reading a component allocates nothing.
// Parsing never throws and accepts any byte sequence as input (invalid
// UTF-8 is treated as U+FFFD, as the standard's decoding step does).
// Parsing and the setters may run on any thread at once (scratch buffers
// are per thread); one Url object is not synchronized.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::support {

class Url {
 public:
  // The basic URL parser: input resolved against an optional base.
  // nullopt means failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // Serializations, as the URL Standard's API getters return them.
  std::string_view href() const { return href_; }
  std::string origin() const;         // ASCII serialization; "null" for opaque
  std::string_view protocol() const;  // "https:"
  std::string_view scheme() const;    // "https"
  std::string_view username() const;
  std::string_view password() const;
  std::string_view host() const;      // hostname plus ":port" when a port is set
  std::string_view hostname() const;  // "" when the host is null
  std::string_view port() const;      // "" when the port is null
  std::string_view pathname() const;
  std::string_view search() const;  // "" or "?..."
  std::string_view hash() const;    // "" or "#..."

  bool has_host() const;  // host is not null
  std::optional<std::uint16_t> port_number() const;
  bool is_special() const;
  bool has_opaque_path() const;  // "cannot be a base URL"

  // The URL Standard's API setters (href setter excepted). Each applies the
  // basic URL parser with the matching state override; where the standard
  // ignores the new value, the URL is left unchanged and false is returned.
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

  // Implementation state: the serialization and component boundaries.
  // Public only so that the parser's free functions can fill it.
  struct Components {
    std::uint32_t protocol_end = 0;  // index just past ':'
    std::uint32_t username_end = 0;
    std::uint32_t host_start = 0;
    std::uint32_t host_end = 0;
    std::uint32_t port_end = 0;  // end of ":port" (== host_end when none)
    std::uint32_t pathname_start = 0;
    std::uint32_t search_start = 0;  // == hash_start when no query
    std::uint32_t hash_start = 0;    // == href size when no fragment
    bool has_host = false;
    bool has_search = false;
    bool has_hash = false;
    bool opaque_path = false;
    std::optional<std::uint16_t> port;
  };

  std::string href_;
  Components c_;
};

// Host parsing on its own (used by URL Pattern's hostname canonicalization).
// Returns the serialized host, or nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace orvel::support
