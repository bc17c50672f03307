/*
 * Builds the invoke key from 16 entropy bytes. generate draws them with getentropy and passes them
 * to from_bytes, which reads each four bytes as one big-endian 32-bit value and writes it as five
 * base-85 digits.
 */
#include "bridge/invoke_key.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvel::bridge {

namespace {
constexpr std::string_view k_z85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}  // namespace

support::Result<InvokeKey> InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    return support::make_error(std::string("getentropy failed: ") + std::strerror(errno));
  }
  return from_bytes(bytes);
}

InvokeKey InvokeKey::from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  std::string text(20, '0');
  for (std::size_t group = 0; group < 4; ++group) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[group * 4 + i];
    // Fills the five digits from the right, so a group value of 85 gives alphabet indexes
    // 0,0,0,1,0.
    for (std::size_t digit = 5; digit-- > 0;) {
      text[group * 5 + digit] = k_z85[value % 85];
      value /= 85;
    }
  }
  return InvokeKey(std::move(text));
}

}  // namespace orvel::bridge
