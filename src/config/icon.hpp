// The default window icon: raw pixels baked into the program at build time
// from resources/icons/32x32.png (cmake/Icon.cmake, tools/bake_icon.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvel::config {

// 8-bit RGBA pixels, rows from the top down, left to right within a row,
// no header and no padding: rgba.size() == width * height * 4. The bytes
// are the program's constant data and are never copied or freed.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The 32 x 32 window icon (a blue check mark on white). Any thread.
Image default_window_icon();

}  // namespace orvel::config
