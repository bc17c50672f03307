#include "shell/task_pool.hpp"

#include <utility>

#include "shell/guard.hpp"

namespace orvel::shell {

TaskPool::TaskPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

TaskPool::~TaskPool() { stop(); }

bool TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (joined_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void TaskPool::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    joined_ = true;
    left.swap(queue_);  // only when the pool has no threads at all
  }
}

// Runs on each pool thread until the pool stops and its queue is empty.
void TaskPool::worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded("a pool task failed", task);
  }
}

}  // namespace orvel::shell
