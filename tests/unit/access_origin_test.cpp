/*
 * Checks classify_origin, which labels a page local or remote relative to the application's base
 * URL and, for remote pages, keeps the page URL for later pattern matching. Local means the same
 * scheme, host and effective port as the base, or one of the shell's own schemes.
 */
#include <gtest/gtest.h>

#include "access/origin.hpp"
#include "access_test_support.hpp"

namespace orvel::access {
namespace {

using testing::url;

struct OriginCase {
  const char* page;
  bool local;
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, ClassifiesAgainstTheApplicationAddress) {
  const auto& c = GetParam();
  const Origin origin = classify_origin(url(c.page), url("https://app.orvel.example/"));
  EXPECT_EQ(origin.is_local(), c.local) << c.page;
  if (!c.local) {
    ASSERT_NE(origin.remote_url(), nullptr);
    EXPECT_EQ(origin.remote_url()->href(), url(c.page).href());
  } else {
    EXPECT_EQ(origin.remote_url(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OriginTest,
    ::testing::Values(OriginCase{"https://app.orvel.example/", true},
                      OriginCase{"https://app.orvel.example/lists/3?view=all#top", true},
                      OriginCase{"https://APP.orvel.example/", true},
                      OriginCase{"https://app.orvel.example:443/", true},
                      OriginCase{"https://app.orvel.example:8443/", false},
                      OriginCase{"http://app.orvel.example/", false},
                      OriginCase{"https://www.orvel.example/", false},
                      OriginCase{"https://orvel.example/", false},
                      OriginCase{"https://evil.example/", false},
                      OriginCase{"tarvik://localhost", true},
                      OriginCase{"tarvik://localhost/index.html", true},
                      OriginCase{"tarvik://other", true}, OriginCase{"ipc://localhost", true},
                      OriginCase{"mailto:someone@app.orvel.example", false}));

// With the default base, the hosted site itself becomes remote.
TEST(OriginDefaultBase, OnlyTheShellsOwnPagesAreLocal) {
  const auto base = url(kDefaultBase);
  EXPECT_TRUE(classify_origin(url("tarvik://localhost/"), base).is_local());
  EXPECT_TRUE(classify_origin(url("ipc://localhost"), base).is_local());
  EXPECT_TRUE(classify_origin(url("https://app.orvel.example/"), base).is_remote());
}

}  // namespace
}  // namespace orvel::access
