// Label globs: whole-label, case-sensitive shell-style matching.
#include "support/glob.hpp"

#include <gtest/gtest.h>

namespace {

using orvel::support::Glob;

// Each case compiles its pattern and matches it against the whole label, case-sensitively, so
// "main" fails on "main2" and "xmain". "*" also matches across "/" and a leading "." (as in
// ".hidden"), and "?" takes the two-byte "\xc3\xa9" as one character.
TEST(Glob, MatchesWholeLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"ma*", "main", true},
      {"ma*", "ma", true},
      {"ma*", "Main", false},
      {"ma*", "ma/in", true},  // "*" also crosses "/"
      {"*", "", true},
      {"*", ".hidden", true},  // and takes a leading "."
      {"*in", "main", true},
      {"*a*n*", "main", true},
      {"m*n", "mn", true},
      {"m*n", "mainx", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "\xc3\xa9", true},  // one character, two bytes
      {"ma??", "main", true},
      {"[!a]*", "main", true},
      {"[!a]*", "another", false},
      {"[!a]*", "", false},
      {"[^a]*", "bee", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases) {
    auto glob = Glob::compile(c.pattern);
    // ASSERT ends the test at the first pattern that fails to compile, because the two checks
    // below dereference the result.
    ASSERT_TRUE(glob.ok()) << c.pattern << ": " << glob.message();
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " on \"" << c.label << "\"";
    // pattern() gives back the source text as written, so "\\*" still has its backslash.
    EXPECT_EQ(glob->pattern(), c.pattern);
  }
}

// Each of these must fail to compile: an unclosed set, a trailing backslash, and the reversed
// range "[z-a]". "[]" counts as unclosed because a "]" right after "[" is a member of the set, as
// "[]]" above shows.
TEST(Glob, RejectsMalformedPatterns) {
  for (const char* pattern : {"[abc", "[", "[!", "[]", "ma\\", "[z-a]"}) {
    auto glob = Glob::compile(pattern);
    EXPECT_FALSE(glob.ok()) << pattern;
  }
}

}  // namespace
