/*
 * Exercises check_access, which takes an access table, a command name, a window label, a webview
 * label and the page's origin, and returns the allowed entries that grant the call, or an empty
 * result when refused. The returned grants point into the table's entry vectors, in table order,
 * so the table must stay alive and unchanged while they are used. A matching denied entry refuses
 * the call even where allowed entries match, and is judged by its origin context alone.
 */
#include "access/access_check.hpp"

#include <gtest/gtest.h>

#include "access_test_support.hpp"

namespace orvel::access {
namespace {

using testing::app_entries;
using testing::local_entry;
using testing::remote_entry;
using testing::url;

// Files the four application entries under one name: index 0 local, 1 the bare host, 2 the host
// with any path, 3 any subdomain.
AccessTable app_table() {
  AccessTable table;
  table.allowed["plugin:window|title"] = app_entries();
  return table;
}

TEST(CheckAccess, LocalPageIsGrantedThroughTheLocalEntryOnly) {
  const auto table = app_table();
  auto grants = check_access(table, "plugin:window|title", "main", "main", Origin::local());
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 1u);
  // Compared by address, which only holds because the grants point into table itself.
  EXPECT_EQ((*grants)[0], &table.allowed.at("plugin:window|title")[0]);
}

TEST(CheckAccess, OwnSiteAsRemoteMatchesBothHostPatternsInOrder) {
  const auto table = app_table();
  const auto& entries = table.allowed.at("plugin:window|title");
  auto grants = check_access(table, "plugin:window|title", "main", "main",
                             Origin::remote(url("https://app.orvel.example/a?b#c")));
  ASSERT_TRUE(grants);
  // The origin is passed as remote directly here, so the local entry cannot match; the path, query
  // and fragment do not stop any of the three remote entries, and the subdomain wildcard also
  // covers the app host.
  EXPECT_EQ(*grants, (Grants{&entries[1], &entries[2], &entries[3]}));
}

TEST(CheckAccess, ParentDomainSiblingIsGrantedThroughTheWildcardEntryOnly) {
  const auto table = app_table();
  auto grants = check_access(table, "plugin:window|title", "main", "main",
                             Origin::remote(url("https://www.orvel.example/")));
  ASSERT_TRUE(grants);
  EXPECT_EQ(*grants, (Grants{&table.allowed.at("plugin:window|title")[3]}));
}

TEST(CheckAccess, Refusals) {
  const auto table = app_table();
  const auto local = Origin::local();
  EXPECT_FALSE(check_access(table, "plugin:window|set_title", "main", "main", local));
  // Command names and labels are compared case-sensitively.
  EXPECT_FALSE(check_access(table, "plugin:window|Title", "main", "main", local));
  EXPECT_FALSE(check_access(table, "plugin:window|title", "other", "main", local));
  EXPECT_FALSE(check_access(table, "plugin:window|title", "Main", "main", local));
  EXPECT_FALSE(check_access(table, "plugin:window|title", "main", "main",
                            Origin::remote(url("https://evil.example/"))));
  // The subdomain wildcard does not cover the bare parent domain.
  EXPECT_FALSE(check_access(table, "plugin:window|title", "main", "main",
                            Origin::remote(url("https://orvel.example/"))));
}

TEST(CheckAccess, WebviewPatternsGrantAndEmptyPatternListsNever) {
  AccessTable table;
  // Entry 0 has no window or webview patterns and so never grants; entry 1 grants through its
  // webview pattern alone, since window "main" matches no window pattern.
  table.allowed["plugin:a|b"] = {local_entry({}, {}), local_entry({}, {"side*"})};
  auto grants = check_access(table, "plugin:a|b", "main", "sidebar", Origin::local());
  ASSERT_TRUE(grants);
  EXPECT_EQ(*grants, (Grants{&table.allowed.at("plugin:a|b")[1]}));
  EXPECT_FALSE(check_access(table, "plugin:a|b", "main", "main", Origin::local()));
}

TEST(CheckAccess, WindowGlobGrantsLabelsWithThatPrefixInTheSameCase) {
  AccessTable table;
  table.allowed["plugin:a|b"] = {local_entry({"ma*"})};
  // The star also matches nothing, so "ma" passes; the glob is anchored at the start, so "xmain"
  // below fails.
  for (const char* label : {"ma", "main", "mail-2"}) {
    EXPECT_TRUE(check_access(table, "plugin:a|b", label, "x", Origin::local())) << label;
  }
  for (const char* label : {"Main", "MA", "m", "xmain"}) {
    EXPECT_FALSE(check_access(table, "plugin:a|b", label, "x", Origin::local())) << label;
  }
}

TEST(CheckAccess, DeniedEntryRefusesOnlyTheOriginItsContextMatches) {
  AccessTable table;
  table.allowed["plugin:window|title"] = app_entries();
  // This remote deny has no window patterns yet still refuses, since deny entries are matched on
  // origin only.
  table.denied["plugin:window|title"] = {remote_entry("https://*.orvel.example", {})};
  EXPECT_TRUE(check_access(table, "plugin:window|title", "main", "main", Origin::local()));
  EXPECT_FALSE(check_access(table, "plugin:window|title", "main", "main",
                            Origin::remote(url("https://www.orvel.example/"))));

  // A local deny refuses the local page whatever the labels.
  table.denied["plugin:window|title"] = {local_entry({"nowhere"})};
  EXPECT_FALSE(check_access(table, "plugin:window|title", "main", "main", Origin::local()));
  EXPECT_TRUE(check_access(table, "plugin:window|title", "main", "main",
                           Origin::remote(url("https://www.orvel.example/"))));
}

}  // namespace
}  // namespace orvel::access
