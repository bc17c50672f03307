// A small fixed pool of worker threads for asynchronous native operations.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvel::shell {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads = 2);
  ~TaskPool();  // stop()
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Any thread. Queues a task for a worker. False, and the task is dropped
  // unrun, once the pool has stopped. A task that throws is reported on
  // standard error; the worker goes on.
  bool spawn(std::function<void()> task);

  // Not on a pool thread. Lets the workers finish every task queued so far
  // (and the tasks those tasks spawn), then joins them. Later spawns are
  // refused. Idempotent.
  void stop();

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  bool joined_ = false;                      // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace orvel::shell
