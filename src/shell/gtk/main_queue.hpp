// A FIFO of tasks for the GLib default main context. Any thread may post;
// tasks run on the thread that iterates the default context (the main
// thread), in the order they were posted, also across posting threads.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvel::shell::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  static std::shared_ptr<MainQueue> create();

  // Any thread. The task runs later on the main loop, never inside post().
  void post(std::function<void()> task);
  // Any thread. Runs the task at once when called on the main loop with no
  // task waiting (queued, or later in the batch being run), else posts it.
  // Either way it runs after every task posted before it, and saves the
  // main-loop iteration when nothing is ahead of it.
  void run_in_order(std::function<void()> task);

 private:
  MainQueue() = default;
  // Main thread: runs every task queued so far. Tasks posted while it runs
  // go to the next round, after the current batch. What a task throws is
  // reported on standard error.
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  std::size_t waiting_ = 0;  // posted and not yet started
};

}  // namespace orvel::shell::gtk
