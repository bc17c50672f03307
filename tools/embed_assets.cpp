// Build-time tool: writes a C++ source that defines one asset table, the
// page files of a folder frontend with the content-security-policy hashes of
// the inline scripts and styles of its HTML pages.
// Usage: embed_assets OUTPUT.cpp FUNCTION [path=file ...]
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------------

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::array<std::uint8_t, 32> sha256(const std::string& text) {
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string data = text;
  const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
  data.push_back(static_cast<char>(0x80));
  while (data.size() % 64 != 56) data.push_back('\0');
  for (int i = 7; i >= 0; --i) data.push_back(static_cast<char>((bits >> (i * 8)) & 0xff));
  for (std::size_t block = 0; block < data.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 4; ++j)
        w[i] = (w[i] << 8) | static_cast<std::uint8_t>(data[block + i * 4 + j]);
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto v = h;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + ch + kRound[i] + w[i];
      const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const std::uint32_t t2 = s0 + maj;
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(h[i] >> (24 - j * 8));
  }
  return out;
}

std::string base64(const std::array<std::uint8_t, 32>& bytes) {
  static const char* const kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// ---- Inline scripts and styles of an HTML page ------------------------------------

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The contents of every <script> without a src attribute and every <style>.
std::vector<std::string> inline_blocks(const std::string& html) {
  const std::string folded = lower(html);
  std::vector<std::string> blocks;
  for (const std::string tag : {"script", "style"}) {
    std::size_t at = 0;
    while ((at = folded.find("<" + tag, at)) != std::string::npos) {
      const std::size_t after_name = at + 1 + tag.size();
      if (after_name >= folded.size() ||
          !(std::isspace(static_cast<unsigned char>(folded[after_name])) ||
            folded[after_name] == '>')) {
        at = after_name;
        continue;
      }
      const std::size_t open_end = folded.find('>', after_name);
      if (open_end == std::string::npos) break;
      const std::size_t close = folded.find("</" + tag, open_end);
      if (close == std::string::npos) break;
      const std::string attributes = folded.substr(after_name, open_end - after_name);
      const bool external = tag == "script" && attributes.find("src=") != std::string::npos;
      if (!external) blocks.push_back(html.substr(open_end + 1, close - open_end - 1));
      at = close;
    }
  }
  return blocks;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_assets OUTPUT.cpp FUNCTION [path=file ...]\n");
    return 2;
  }
  const std::string function = argv[2];
  std::ostringstream data;
  std::ostringstream fill;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "embed_assets: bad argument %s\n", arg.c_str());
      return 2;
    }
    const std::string path = arg.substr(0, eq);
    std::ifstream in(arg.substr(eq + 1), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "embed_assets: cannot read %s\n", arg.substr(eq + 1).c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int n = i - 3;
    data << "constexpr unsigned char k_data_" << n << "[] = {";
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      if (j % 24 == 0) data << "\n";
      data << static_cast<unsigned>(static_cast<unsigned char>(bytes[j])) << ",";
    }
    data << "0};\n";
    fill << "  table.files.emplace(" << cpp_string(path)
         << ", std::string(reinterpret_cast<const char*>(k_data_" << n << "), " << bytes.size()
         << "));\n";
    const std::string ext =
        lower(path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')));
    if (ext == ".html" || ext == ".htm") {
      fill << "  table.page_hashes[" << cpp_string(path) << "] = {";
      for (const std::string& block : inline_blocks(bytes))
        fill << cpp_string("'sha256-" + base64(sha256(block)) + "'") << ", ";
      fill << "};\n";
    }
  }
  std::ostringstream out;
  out << "// Generated by tools/embed_assets.cpp. Do not edit.\n"
         "#include <string>\n\n#include \"config/embedded_resources.hpp\"\n\n"
         "namespace orvel::config {\nnamespace {\n"
      << data.str() << "}  // namespace\n\nAssetTable " << function << "() {\n  AssetTable table;\n"
      << fill.str() << "  return table;\n}\n\n}  // namespace orvel::config\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  return file ? 0 : 1;
}
