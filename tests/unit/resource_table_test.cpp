/*
 * Exercises ResourceTable, which stores shared resources under ids drawn from an IdSource, and
 * ResourceTables, which holds one table per web view, one per window and one for the application.
 * Within one table, an id that is already in use is drawn again; a failing source adds nothing.
 * Lookups by id also check the stored kind. A close searches the web view's table, then the
 * window's, then the application's. Dropping an owner discards its table, and resources are
 * destroyed outside the tables' locks.
 */
#include "operations/resource_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace orvel {
namespace {

using operations::IdSource;
using operations::Resource;
using operations::ResourceId;
using operations::ResourceTable;
using operations::ResourceTables;

struct Probe : Resource {};
struct OtherKind : Resource {};

// Hands out the scripted ids in order, then fails.
IdSource scripted(std::vector<ResourceId> ids) {
  // The ids are copied into a shared deque, so every copy of the returned function draws from one
  // queue. The mutex makes concurrent draws take each id exactly once.
  auto queue = std::make_shared<std::deque<ResourceId>>(ids.begin(), ids.end());
  auto mutex = std::make_shared<std::mutex>();
  return [queue, mutex]() -> support::Result<ResourceId> {
    std::lock_guard lock(*mutex);
    if (queue->empty()) return support::make_error("entropy source exhausted");
    const ResourceId id = queue->front();
    queue->pop_front();
    return id;
  };
}

// Trace for {7, 7, 7, 9}: the first add takes 7. The second add draws 7 (taken), 7 (taken) and
// then 9, using up the script.
TEST(ResourceTable, RedrawsAnIdOnlyWhileTheReceivingTableHoldsIt) {
  ResourceTable first(scripted({7, 7, 7, 9}));
  ASSERT_EQ(*first.add(std::make_shared<Probe>()), 7u);
  // 7 is taken here: the source is asked again (7, then 9).
  ASSERT_EQ(*first.add(std::make_shared<Probe>()), 9u);

  // Another table may hold the same id.
  ResourceTable second(scripted({7}));
  EXPECT_EQ(*second.add(std::make_shared<Probe>()), 7u);
}

TEST(ResourceTable, AnEntropyFailureAddsNothing) {
  ResourceTable table(scripted({}));
  auto resource = std::make_shared<Probe>();
  auto id = table.add(resource);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.message(), "entropy source exhausted");
  EXPECT_EQ(table.size(), 0u);
  // A use count of 1 shows the table kept no reference after the failed add.
  EXPECT_EQ(resource.use_count(), 1);
}

TEST(ResourceTable, TheDefaultSourceGivesDistinctIdsFromEntropy) {
  ResourceTable table;
  std::set<ResourceId> ids;
  // The set would shrink if any of the 64 ids repeated.
  for (int i = 0; i < 64; ++i) ids.insert(*table.add(std::make_shared<Probe>()));
  EXPECT_EQ(ids.size(), 64u);
  EXPECT_EQ(table.size(), 64u);
}

TEST(ResourceTable, TypedLookupRefusesMissingIdsAndOtherKinds) {
  ResourceTable table(scripted({5}));
  const ResourceId id = *table.add(std::make_shared<Probe>());

  EXPECT_TRUE(table.get<Probe>(id));
  // Looking up the base type also succeeds, so a lookup accepts any type that the stored object
  // derives from.
  EXPECT_TRUE(table.get<Resource>(id));

  struct Case {
    ResourceId id;
    bool other_kind;
  };
  // The cases are the right id asked for as the wrong kind, an id never issued, and the largest
  // 32-bit unsigned value. All three give the same message.
  for (const Case c : {Case{id, true}, Case{6, false}, Case{4294967295u, false}}) {
    auto found = c.other_kind ? table.get<OtherKind>(c.id).error() : table.get<Probe>(c.id).error();
    EXPECT_EQ(found.message, "The resource id " + std::to_string(c.id) + " is invalid.");
  }
}

TEST(ResourceTables, CloseSearchesWebViewThenWindowThenApplication) {
  // Each of the three tables can take id 1, because ids only need to be unique within one table.
  // The application's second add then draws 2.
  ResourceTables tables(scripted({1, 1, 1, 2}));
  const shell::WebViewId webview = 101;
  const shell::WindowId window = 1;
  auto in_webview = std::make_shared<Probe>();
  auto in_window = std::make_shared<Probe>();
  auto in_app = std::make_shared<Probe>();
  ASSERT_EQ(*tables.webview(webview)->add(in_webview), 1u);
  ASSERT_EQ(*tables.window(window)->add(in_window), 1u);
  ASSERT_EQ(*tables.application().add(in_app), 1u);
  ASSERT_EQ(*tables.application().add(std::make_shared<Probe>()), 2u);

  // The same id in all three: each close takes the nearest holder.
  ASSERT_TRUE(tables.close(webview, window, 1));
  // A count of 1 means the web view table released its reference, while the window's copy is still
  // held.
  EXPECT_EQ(in_webview.use_count(), 1);
  EXPECT_EQ(in_window.use_count(), 2);
  ASSERT_TRUE(tables.close(webview, window, 1));
  EXPECT_EQ(in_window.use_count(), 1);
  EXPECT_EQ(in_app.use_count(), 2);
  ASSERT_TRUE(tables.close(webview, window, 1));
  EXPECT_EQ(in_app.use_count(), 1);

  auto again = tables.close(webview, window, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.message(), "The resource id 1 is invalid.");

  // Another web view and window do not see this one's resources, but they
  // do reach the application's table.
  EXPECT_FALSE(tables.close(999, 998, 1));
  EXPECT_TRUE(tables.close(999, 998, 2));
}

TEST(ResourceTables, AnOwnersTableGoesWithItAndReleasesWhatOnlyItHeld) {
  ResourceTables tables(scripted({1, 2, 3}));
  auto shared = std::make_shared<Probe>();
  std::weak_ptr<Probe> only_in_table;
  {
    // The handle is released at the end of the block, so afterwards only the tables keep this
    // table alive.
    auto table = tables.webview(101);
    auto owned = std::make_shared<Probe>();
    only_in_table = owned;
    ASSERT_TRUE(table->add(owned));
    ASSERT_TRUE(table->add(shared));
  }
  ASSERT_TRUE(tables.window(1)->add(std::make_shared<Probe>()));

  tables.drop_webview(101);
  EXPECT_TRUE(only_in_table.expired());
  // The count drops back to the test's own local once the table lets go of it.
  EXPECT_EQ(shared.use_count(), 1);  // still alive: someone else holds it
  EXPECT_EQ(tables.find_webview(101), nullptr);
  EXPECT_FALSE(tables.close(101, 0, 2));

  tables.drop_window(1);
  EXPECT_EQ(tables.find_window(1), nullptr);
  EXPECT_FALSE(tables.close(0, 1, 3));
}

// A resource whose destruction calls back into the table it was in: this
// deadlocks if the table destroys it under its own lock.
TEST(ResourceTables, ResourcesAreReleasedOutsideTheTableLocks) {
  ResourceTables tables(scripted({1, 2, 3}));
  struct Reentrant : Resource {
    ResourceTables* tables = nullptr;
    // The destructor calls back into find_webview and application(). If a table destroyed the
    // resource while still holding its lock, these calls would block forever.
    ~Reentrant() override {
      (void)tables->find_webview(101);
      (void)tables->application().size();
      if (auto table = tables->find_webview(101)) (void)table->size();
    }
  };
  auto make = [&] {
    auto r = std::make_shared<Reentrant>();
    r->tables = &tables;
    return r;
  };
  ASSERT_TRUE(tables.webview(101)->add(make()));
  ASSERT_TRUE(tables.application().add(make()));
  ASSERT_TRUE(tables.close(101, 0, 1));
  // Id 2 is not in web view 101's table, so the close falls through to the application's table.
  ASSERT_TRUE(tables.close(101, 0, 2));
  ASSERT_TRUE(tables.webview(101)->add(make()));
  // The third resource is destroyed while table 101 is being removed, and its find_webview call
  // must not block.
  tables.drop_webview(101);
}

TEST(ResourceTable, ConcurrentInsertsNeverShareAnId) {
  // A source with only 256 values makes collisions common.
  auto source = [] {
    // Each thread gets its own generator, so the threads never share mt19937 state.
    thread_local std::mt19937 random(std::random_device{}());
    return support::Result<ResourceId>(static_cast<ResourceId>(random() % 256));
  };
  ResourceTable table(source);
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::set<ResourceId> ids;
  for (int t = 0; t < 4; ++t) {
    // Four threads each make 32 adds, 128 in all, drawn from only 256 possible ids. A set of 128
    // shows that no two concurrent adds received the same id.
    threads.emplace_back([&] {
      for (int i = 0; i < 32; ++i) {
        const ResourceId id = *table.add(std::make_shared<Probe>());
        std::lock_guard lock(mutex);
        ids.insert(id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ids.size(), 128u);
  EXPECT_EQ(table.size(), 128u);
}

}  // namespace
}  // namespace orvel
