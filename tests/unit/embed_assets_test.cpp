// The build tool that embeds a folder frontend: every file under its path,
// and the content-security-policy hashes of exactly the inline scripts and
// styles of its HTML pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(EmbedAssets, HashesInlineScriptsAndStylesOfPagesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("orvel-embed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Inline script and style are hashed; the external script, a tag that
  // only starts like one, and a script text in a non-HTML file are not.
  write(dir / "index.html",
        "<!doctype html><SCRIPT>alert(1)</SCRIPT><script src=\"app.js\"></script>"
        "<scripts></scripts><script>" +
            std::string(200, 'x') +  // more than one block
            "</script><style media=\"all\">body{color:red}</style>");
  write(dir / "notes.txt", "<script>alert(1)</script>");
  const fs::path out = dir / "table.cpp";
  const std::string command = std::string(ORVEL_BINARY_DIR) + "/orvel_embed_assets_tool '" +
                              out.string() +
                              "' my_table 'index.html=" + (dir / "index.html").string() +
                              "' 'notes.txt=" + (dir / "notes.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string source = read(out);
  fs::remove_all(dir);

  EXPECT_NE(source.find("AssetTable my_table()"), std::string::npos);
  EXPECT_NE(source.find("table.files.emplace(\"index.html\""), std::string::npos);
  EXPECT_NE(source.find("table.files.emplace(\"notes.txt\""), std::string::npos);
  // SHA-256 of "alert(1)", of 200 "x" and of "body{color:red}", base64.
  EXPECT_NE(source.find("table.page_hashes[\"index.html\"] = {"
                        "\"'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='\", "
                        "\"'sha256-qiDCPjIBg0BQZ54diJQbmm/tBVfJpwXLLDFeLmP9SG0='\", "
                        "\"'sha256-FcQqt3aNlV7AZnGV4zkQRVeCeJOxbMPnQSx258L803E='\", };"),
            std::string::npos)
      << source.substr(source.find("table.page_hashes"));
  EXPECT_EQ(source.find("page_hashes[\"notes.txt\"]"), std::string::npos);
}

}  // namespace
