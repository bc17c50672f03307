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
  for (auto& task : batch) run_guarded("a main-loop task failed", task);
}

}  // namespace orvel::shell::gtk
