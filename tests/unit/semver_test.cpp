/*
 * Checks the SemVer parser and comparator against tables. Valid strings must parse into major,
 * minor, patch, pre-release and build identifiers and print back unchanged, while invalid strings
 * must yield no value. A list in strictly increasing precedence is compared pairwise in both
 * directions. Build metadata must not affect comparison, and numeric pre-release identifiers too
 * large for 64 bits must still order by value.
 */
#include "support/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvel::support::SemVer;

TEST(SemVerParse, AcceptsValidVersions) {
  struct Case {
    std::string text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  // Each row pairs the text with its expected fields. An identifier such as x-y--z stays whole
  // because only dots split identifiers.
  const Case cases[] = {
      {"1.0.0", 1, 0, 0, {}, {}},
      {"0.0.0", 0, 0, 0, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
      {"1.0.0-x.7.z.92", 1, 0, 0, {"x", "7", "z", "92"}, {}},
      {"1.0.0-x-y--z", 1, 0, 0, {"x-y--z"}, {}},
      {"1.0.0-alpha+001", 1, 0, 0, {"alpha"}, {"001"}},  // leading zeros fine in build
      {"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
      {"1.0.0-0a.01b", 1, 0, 0, {"0a", "01b"}, {}},  // alphanumeric, not numeric
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
    // Printing must give back the exact input, so parse may not normalise anything it accepts,
    // including leading zeros in build identifiers.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVerParse, RejectsInvalidVersions) {
  // Covers these cases: a missing or extra core part; leading zeros in core numbers and in numeric
  // pre-release identifiers; leading or trailing text or spaces; empty identifiers after -, + or a
  // dot; characters outside the allowed set; a second +; negative numbers; and one past the
  // largest 64-bit value.
  const char* cases[] = {
      "",
      "1",
      "1.0",
      "1.0.0.0",
      "01.0.0",
      "1.01.0",
      "1.0.01",
      "v1.0.0",
      " 1.0.0",
      "1.0.0 ",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-01",
      "1.0.0-alpha..1",
      "1.0.0-alpha.",
      "1.0.0-al_pha",
      "1.0.0+a+b",
      "1.0.0+a..b",
      "-1.0.0",
      "1.-1.0",
      "1..0",
      "a.b.c",
      "1.0.0-é",
      "18446744073709551616.0.0",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(SemVer::parse(text).has_value()) << '"' << text << '"';
  }
}

// Covers several ordering rules. Numeric identifiers compare by value (beta.2 before beta.11).
// Numeric identifiers sort before alphanumeric ones (2.0.0-10 before 2.0.0-A). Uppercase sorts
// before lowercase. A longer identifier list wins when the shared ones are equal (alpha before
// alpha.1).
TEST(SemVerCompare, FollowsPrecedenceRules) {
  // Strictly increasing precedence.
  const char* ordered[] = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
      "1.0.1",        "1.1.0",         "1.10.0",           "2.0.0-0",
      "2.0.0-9",      "2.0.0-10",      "2.0.0-A",          "2.0.0-a",
      "2.0.0",
  };
  constexpr std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const auto a = SemVer::parse(ordered[i]);
      const auto b = SemVer::parse(ordered[j]);
      ASSERT_TRUE(a && b);
      // The expected sign follows the indices. Index 0 (1.0.0-alpha) against index 7 (1.0.0) gives
      // -1, the reverse gives 1, and each entry against itself gives 0, so all n*n pairs check
      // antisymmetry and reflexivity together.
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(SemVer::compare(*a, *b), expected) << ordered[i] << " vs " << ordered[j];
    }
  }
}

TEST(SemVerCompare, IgnoresBuildMetadata) {
  // In each pair the identifiers after + differ or are absent, yet compare must return 0.
  EXPECT_EQ(SemVer::compare(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), 0);
  EXPECT_EQ(SemVer::compare(*SemVer::parse("1.0.0-rc.1+x"), *SemVer::parse("1.0.0-rc.1")), 0);
}

// Both identifiers overflow 64 bits, yet they must parse and compare numerically: 20 digits sort
// below 21 digits, whereas a text comparison would put '9' after '1'.
TEST(SemVerCompare, OrdersHugeNumericPreReleaseIdentifiers) {
  EXPECT_LT(SemVer::compare(*SemVer::parse("1.0.0-99999999999999999999"),
                            *SemVer::parse("1.0.0-100000000000000000000")),
            0);
}

}  // namespace
