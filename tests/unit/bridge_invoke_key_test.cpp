/*
 * Tests InvokeKey, which turns 16 bytes into 20 characters of Z85 text and can also generate a
 * random key. from_bytes is checked against a known vector and against byte-order cases. generate
 * returns a result that can fail. Two generated keys must differ and must stay within the Z85
 * alphabet, with no quote or backslash.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "bridge/invoke_key.hpp"

namespace {

using orvel::bridge::InvokeKey;

// Repeats one 4-byte group four times, so each 5-character output group should repeat four times
// too.
std::array<std::uint8_t, 16> repeat4(std::array<std::uint8_t, 4> group) {
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = group[i % 4];
  return out;
}

TEST(BridgeInvokeKey, EncodesKnownZ85Vectors) {
  // ZeroMQ RFC 32's test vector: 86 4F D2 6F B5 59 F7 5B is "HelloWorld".
  const std::array<std::uint8_t, 16> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                              0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(InvokeKey::from_bytes(hello).text(), "HelloWorldHelloWorld");
  // All-zero bytes map to the first alphabet character, and all-0xFF bytes give the same five
  // characters in each group.
  EXPECT_EQ(InvokeKey::from_bytes(repeat4({0, 0, 0, 0})).text(), "00000000000000000000");
  EXPECT_EQ(InvokeKey::from_bytes(repeat4({0xFF, 0xFF, 0xFF, 0xFF})).text(),
            "%nSc0%nSc0%nSc0%nSc0");
  // Groups are big-endian: only the last byte of each group set gives "00001".
  EXPECT_EQ(InvokeKey::from_bytes(repeat4({0, 0, 0, 1})).text(), "00001000010000100001");
}

TEST(BridgeInvokeKey, GeneratedKeysAreTwentySafeCharactersAndDiffer) {
  auto a = InvokeKey::generate();
  auto b = InvokeKey::generate();
  ASSERT_TRUE(a.ok()) << a.message();
  ASSERT_TRUE(b.ok()) << b.message();
  EXPECT_NE(a->text(), b->text());
  constexpr std::string_view alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  // 16 bytes, in 4-byte groups of 5 characters each, make 20 characters.
  ASSERT_EQ(a->text().size(), 20u);
  for (char c : a->text()) {
    EXPECT_NE(alphabet.find(c), std::string_view::npos) << c;
    EXPECT_NE(c, '\'');
    EXPECT_NE(c, '"');
    EXPECT_NE(c, '\\');
  }
}

}  // namespace
