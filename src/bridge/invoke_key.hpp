// The per-run invoke key: 16 bytes of operating-system entropy, Z85-encoded
// into 20 visible ASCII characters. Every page request must carry it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.hpp"

namespace orvel::bridge {

class InvokeKey {
 public:
  // Draws 16 bytes with getentropy; fails when the entropy source does.
  static support::Result<InvokeKey> generate();
  // The key for these bytes: four big-endian 32-bit groups, each written as
  // five Z85 digits (ZeroMQ RFC 32), most significant first.
  static InvokeKey from_bytes(const std::array<std::uint8_t, 16>& bytes);

  std::string_view text() const { return text_; }

  friend bool operator==(const InvokeKey&, const InvokeKey&) = default;

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace orvel::bridge
