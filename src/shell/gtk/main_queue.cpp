#include "shell/gtk/main_queue.hpp"

#include <glib.h>

#include <utility>

#include "shell/guard.hpp"

namespace orvel::shell::gtk {

std::shared_ptr<MainQueue> MainQueue::create() {
  return std::shared_ptr<MainQueue>(new MainQueue());
}

void MainQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ++waiting_;
    if (scheduled_) return;
    scheduled_ = true;
  }
  // The idle source keeps the queue alive until it has run. g_idle_add_full
  // is safe from any thread and wakes the default context.
  auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      keep, [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    scheduled_ = false;
  }
  // Tasks run under a C stack frame of GLib; nothing may unwind through it.
  // A failing task is reported and the batch goes on.
  for (auto& task : batch) {
    {
      std::lock_guard lock(mutex_);
      --waiting_;
    }
    run_guarded("a main-loop task failed", task);
  }
}

void MainQueue::run_in_order(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    bool nothing_ahead = false;
    {
      std::lock_guard lock(mutex_);
      nothing_ahead = waiting_ == 0;
    }
    // A task posted by another thread from here on was started after this
    // one, so running this one first keeps the order.
    if (nothing_ahead) {
      run_guarded("a main-loop task failed", task);
      return;
    }
  }
  post(std::move(task));
}

}  // namespace orvel::shell::gtk
