// The GTK backend's main-loop queue: FIFO across posts, and run_in_order
// runs a task at once only when nothing posted before it is still to run.
#include "shell/gtk/main_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

namespace orvel::e2e {
namespace {

using shell::gtk::MainQueue;

TEST(MainQueue, RunInOrderNeverOvertakesATaskPostedBeforeIt) {
  auto queue = MainQueue::create();
  std::vector<std::string> log;
  const auto note = [&log](std::string entry) { return [&log, entry] { log.push_back(entry); }; };

  // Off the main loop: queued like post().
  queue->run_in_order(note("off-loop"));
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(spin_until([&] { return log.size() == 1; }));

  // Two tasks in one batch. The first posts a task and then asks to run one
  // in order: it must wait behind both. The second still has the first's
  // tasks ahead of it, so its task waits as well.
  log.clear();
  queue->post([&] {
    log.push_back("a1");
    queue->post(note("a-posted"));
    queue->run_in_order(note("a-in-order"));
    log.push_back("a2");
  });
  queue->post([&] {
    log.push_back("b1");
    queue->run_in_order(note("b-in-order"));
    log.push_back("b2");
  });
  ASSERT_TRUE(spin_until([&] { return log.size() == 7; }));
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b1", "b2", "a-posted", "a-in-order",
                                           "b-in-order"}));

  // Nothing ahead: it runs at once, inside the caller.
  log.clear();
  queue->post([&] {
    log.push_back("c1");
    queue->run_in_order(note("c-in-order"));
    log.push_back("c2");
  });
  ASSERT_TRUE(spin_until([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"c1", "c-in-order", "c2"}));
}

}  // namespace
}  // namespace orvel::e2e
