/*
 * Tests the lexical path helpers, which work on "/"-separated strings only. normalize() folds "."
 * and ".." and keeps a trailing separator. join() concatenates and then normalizes. resolve()
 * starts from a working directory passed in as an argument. The component queries return either a
 * value or an error with a fixed message.
 */
#include "support/lexical_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvel {
namespace {

namespace path = support::path;

// A leading ".." in a relative path is dropped when more follows ("../x" gives "x"), but a lone
// ".." is kept. ".." never climbs above the root ("/.." gives "/"), and a trailing separator is
// kept ("a/./b/../c/" gives "a/c/").
TEST(LexicalPath, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a/./b/../c/", "a/c/"},
      {"..", ".."},
      {".", "."},
      {"", ""},
      {"../x", "x"},
      {"../../a/..", ""},
      {"./", ""},
      {"/", "/"},  // the root keeps a single separator
      {"/..", "/"},
      {"/../a//b/", "/a/b/"},
      {"a\\", "a\\/"},  // "\" is no separator here, but a trailing one marks a folder
      {"a/b/..", "a"},
      {"./a", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(path::normalize(c.in), c.out) << c.in;
}

// An empty result becomes ".". For example, {"a", ".."} gives "a/..", which folds to nothing and
// then ".".
TEST(LexicalPath, Join) {
  struct Case {
    std::vector<std::string> in;
    const char* out;
  };
  const Case cases[] = {
      {{"a", "b"}, "a/b"},    {{"a/", "../b"}, "b"},  {{}, "."},
      {{"a", ".."}, "."},     {{"/a", "/b"}, "/a/b"},  // concatenated: a later absolute element
                                                       // does not replace
      {{"a\\", "b"}, "a\\b"}, {{"", "a"}, "a"},  // an empty element adds nothing (never a root)
      {{"", ""}, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::join(c.in), c.out) << testing::PrintToString(c.in);
  }
}

// ".." above the root stays at "/", and the result has no trailing separator: "./y/" gives
// "/home/u/x/y".
TEST(LexicalPath, ResolveStartsFromTheWorkingDirectory) {
  struct Case {
    std::vector<std::string> in;
    const char* out;
  };
  const Case cases[] = {
      {{}, "/home/u/work"},
      {{"a", "b"}, "/home/u/work/a/b"},
      {{"../x", "./y/"}, "/home/u/x/y"},
      {{"a", "/etc", "b"}, "/etc/b"},  // an absolute element replaces what came before
      {{"../../../../.."}, "/"},
      {{""}, "/home/u/work"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::resolve("/home/u/work", c.in), c.out) << testing::PrintToString(c.in);
  }
}

// A null expected value means the call must fail with the fixed message checked below. A trailing
// separator is ignored ("a/b/" has basename "b"), a leading dot starts no extension (".bashrc"),
// and "file." has an empty one.
TEST(LexicalPath, ComponentQueries) {
  struct Case {
    const char* in;
    const char* dirname;  // nullptr: fails
    const char* extname;
    const char* basename;
  };
  const Case cases[] = {
      {"dir/file.txt", "dir", "txt", "file.txt"},
      {"/a/b.tar.gz", "/a", "gz", "b.tar.gz"},
      {"archive", "", nullptr, "archive"},
      {".bashrc", "", nullptr, ".bashrc"},
      {"file.", "", "", "file."},
      {"a/b/", "a", nullptr, "b"},
      {"a/.", "", nullptr, "a"},
      {"a/..", "a", nullptr, nullptr},
      {"/", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"/a", "/", nullptr, "a"},
  };
  for (const auto& c : cases) {
    const auto dir = path::dirname(c.in);
    const auto ext = path::extname(c.in);
    // std::nullopt strips no ending.
    const auto base = path::basename(c.in, std::nullopt);
    if (c.dirname) {
      EXPECT_EQ(dir ? *dir : dir.message(), c.dirname) << c.in;
    } else {
      EXPECT_EQ(dir ? *dir : dir.message(), "path does not have a parent") << c.in;
    }
    if (c.extname) {
      EXPECT_EQ(ext ? *ext : ext.message(), c.extname) << c.in;
    } else {
      EXPECT_EQ(ext ? *ext : ext.message(), "path does not have an extension") << c.in;
    }
    if (c.basename) {
      EXPECT_EQ(base ? *base : base.message(), c.basename) << c.in;
    } else {
      EXPECT_EQ(base ? *base : base.message(), "path does not have a basename") << c.in;
    }
  }
}

// The ending is removed only when the basename ends with it. Matching the whole basename leaves
// "".
TEST(LexicalPath, BasenameRemovesAMatchingEnding) {
  EXPECT_EQ(*path::basename("dir/file.txt", ".txt"), "file");
  EXPECT_EQ(*path::basename("dir/file.txt", ".md"), "file.txt");
  EXPECT_EQ(*path::basename("dir/file.txt", "file.txt"), "");
  EXPECT_EQ(*path::basename("dir/file.txt", ""), "file.txt");
}

TEST(LexicalPath, AppendAndIsAbsolute) {
  EXPECT_EQ(path::append("/a", "b"), "/a/b");
  EXPECT_EQ(path::append("/a/", "b"), "/a/b");
  // Unlike join(), append() lets an absolute second path replace the first.
  EXPECT_EQ(path::append("/a", "/b"), "/b");
  EXPECT_TRUE(path::is_absolute("/x"));
  EXPECT_FALSE(path::is_absolute("x/"));
  EXPECT_FALSE(path::is_absolute(""));
}

}  // namespace
}  // namespace orvel
