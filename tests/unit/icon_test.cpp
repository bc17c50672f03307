#include "config/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using orvel::config::default_window_icon;
using orvel::config::Image;

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

bool is_white(Rgba p) { return p.r == 255 && p.g == 255 && p.b == 255; }
bool is_check_blue(Rgba p) {  // about rgb(39, 111, 245)
  return std::abs(p.r - 39) <= 8 && std::abs(p.g - 111) <= 8 && std::abs(p.b - 245) <= 8;
}

TEST(Icon, IsA32By32OpaqueImage) {
  const Image icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4 << " is not opaque";
  }
}

TEST(Icon, ShowsABlueCheckMarkOnWhite) {
  const Image icon = default_window_icon();
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(is_white(pixel(icon, 0, 0)));
  EXPECT_TRUE(is_white(pixel(icon, 31, 0)));
  EXPECT_TRUE(is_white(pixel(icon, 0, 31)));
  EXPECT_TRUE(is_white(pixel(icon, 31, 31)));

  int blue = 0, white = 0, blended = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const Rgba p = pixel(icon, x, y);
      if (is_check_blue(p)) {
        ++blue;
      } else if (is_white(p)) {
        ++white;
      } else {
        ++blended;
        // Edge pixels lie between white and the blue: blue stays highest.
        EXPECT_GE(p.b, p.g);
        EXPECT_GE(p.g, p.r);
      }
    }
  }
  // A thick stroke, but mostly background; anti-aliased edges exist.
  EXPECT_GT(blue, 60);
  EXPECT_GT(white, 512);
  EXPECT_GT(blended, 20);

  // The check's shape: its lowest point lies left of centre and below it,
  // its long arm reaches up to the right, its short arm to the left.
  auto column_has_blue = [&](std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y <= y1; ++y) {
      if (is_check_blue(pixel(icon, x, y))) return true;
    }
    return false;
  };
  EXPECT_TRUE(column_has_blue(13, 18, 26));  // the vertex, low and left of centre
  EXPECT_TRUE(column_has_blue(23, 6, 16));   // long arm, upper right
  EXPECT_TRUE(column_has_blue(8, 14, 20));   // short arm, left
  EXPECT_FALSE(column_has_blue(8, 0, 10));   // nothing in the upper left
}

}  // namespace
