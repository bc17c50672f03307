/*
 * Requires a TaskPool built with 2 to run all 100 spawned increments before its destructor
 * returns.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "shell/task_pool.hpp"

TEST(TaskPool, RunsEveryTaskBeforeDestruction) {
  std::atomic<int> count{0};
  {
    orvel::shell::TaskPool pool(2);
    for (int i = 0; i < 100; ++i) pool.spawn([&] { ++count; });
  }
  EXPECT_EQ(count.load(), 100);
}
