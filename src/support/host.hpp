// Host parsing and serialization for URLs: domains (through domain to
// ASCII), IPv4 addresses in all their number forms, bracketed IPv6
// addresses and opaque hosts of non-special URLs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::support {

// Appends the serialized host parsed from `input` to `out`. `input` must be
// valid UTF-8. Returns false on failure; `out` may then hold a partial
// result, which the caller discards. Thread-safe.
bool parse_host_append(std::string_view input, bool is_opaque, std::string& out);

// IPv4 parser: "ends in a number" hosts, with decimal, octal ("0"-prefixed)
// and hex ("0x"-prefixed) parts; fewer than four parts fill the low bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
// True when the last label of `domain` (ignoring one trailing dot) is a
// number, so the host parser treats the whole host as IPv4.
bool ends_in_a_number(std::string_view domain);
void serialize_ipv4(std::uint32_t address, std::string& out);

using Ipv6Address = std::array<std::uint16_t, 8>;
// Parses the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Appends the compressed form, without brackets.
void serialize_ipv6(const Ipv6Address& address, std::string& out);

}  // namespace orvel::support
