// Build-time tool: decodes a PNG into raw RGBA pixels and writes a C++
// source that defines orvel::config::default_window_icon() over them, so the
// program never decodes an image at run time.
//
// Usage: bake_icon INPUT.png OUTPUT.cpp
//
// Reads 8-bit, non-interlaced PNGs of colour type 6 (RGBA) or 2 (RGB; alpha
// becomes 255); anything else is refused.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bake_icon: %s\n", message.c_str());
  std::exit(1);
}

std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) fail("truncated PNG");
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

Decoded decode_png(const std::string& file) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (file.compare(0, 8, kSignature, 8) != 0) fail("not a PNG file");

  Decoded out;
  int color_type = -1;
  std::string compressed;
  std::size_t at = 8;
  bool ended = false;
  while (!ended) {
    const std::uint32_t length = read_u32(file, at);
    if (at + 12 + std::size_t{length} > file.size()) fail("truncated chunk");
    const std::string type = file.substr(at + 4, 4);
    const std::string data = file.substr(at + 8, length);
    const std::uint32_t crc = read_u32(file, at + 8 + length);
    const auto* crc_start = reinterpret_cast<const Bytef*>(file.data() + at + 4);
    if (crc32(0L, crc_start, length + 4) != crc) fail("bad CRC in chunk " + type);
    if (type == "IHDR") {
      if (length != 13) fail("bad IHDR");
      out.width = read_u32(data, 0);
      out.height = read_u32(data, 4);
      const int depth = static_cast<unsigned char>(data[8]);
      color_type = static_cast<unsigned char>(data[9]);
      const int interlace = static_cast<unsigned char>(data[12]);
      if (depth != 8 || (color_type != 6 && color_type != 2) || interlace != 0) {
        fail("only 8-bit non-interlaced RGB or RGBA images are supported");
      }
      if (out.width == 0 || out.height == 0 || out.width > 4096 || out.height > 4096) {
        fail("unreasonable image size");
      }
    } else if (type == "IDAT") {
      compressed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + std::size_t{length};
  }
  if (color_type < 0) fail("missing IHDR");

  const std::size_t channels = color_type == 6 ? 4 : 3;
  const std::size_t stride = out.width * channels;
  std::vector<std::uint8_t> raw((stride + 1) * out.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      raw_size != raw.size()) {
    fail("corrupt image data");
  }

  // Undo the per-row filters in place.
  std::vector<std::uint8_t> pixels(stride * out.height);
  for (std::size_t y = 0; y < out.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &pixels[y * stride];
    const std::uint8_t* prev = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= channels ? row[i - channels] : 0;
      const int b = prev ? prev[i] : 0;
      const int c = (prev && i >= channels) ? prev[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          predictor = 0;
          break;
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4:
          predictor = paeth(a, b, c);
          break;
        default:
          fail("unknown row filter");
      }
      row[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
  }

  out.rgba.reserve(std::size_t{out.width} * out.height * 4);
  for (std::size_t p = 0; p < std::size_t{out.width} * out.height; ++p) {
    for (std::size_t k = 0; k < 3; ++k) out.rgba.push_back(pixels[p * channels + k]);
    out.rgba.push_back(channels == 4 ? pixels[p * channels + 3] : 255);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bake_icon INPUT.png OUTPUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::ostringstream contents;
  contents << in.rdbuf();
  const std::string file = contents.str();
  const Decoded image = decode_png(file);

  std::ostringstream out;
  out << "// Generated by tools/bake_icon.cpp. Do not edit.\n"
         "#include <cstdint>\n\n#include \"config/icon.hpp\"\n\n"
         "namespace orvel::config {\nnamespace {\n"
         "constexpr std::uint8_t kIconPixels["
      << image.rgba.size() << "] = {";
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(image.rgba[i]) << ',';
  }
  out << "\n};\n}  // namespace\n\n"
         "Image default_window_icon() {\n"
         "  return Image{std::span<const std::uint8_t>(kIconPixels), "
      << image.width << "u, " << image.height << "u};\n}\n\n}  // namespace orvel::config\n";

  std::ofstream file_out(argv[2], std::ios::binary);
  file_out << out.str();
  return file_out ? 0 : 1;
}
