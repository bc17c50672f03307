// Nothing unwinds through the toolkit: a main-loop task and a signal
// handler that throw are reported on standard error, and the run goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "harness.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::e2e {
namespace {

TEST(GuardedEntryPoints, ThrowingLoopTasksAndSignalHandlersAreReportedAndTheRunGoesOn) {
  Harness h;
  h.serve("/", "<!doctype html><html><body>guard</body></html>");
  h.backend().set_window_event_handler([](const shell::WindowEvent& e) -> bool {
    if (std::holds_alternative<shell::event::CloseRequested>(e.kind)) {
      throw std::runtime_error("the close handler broke");
    }
    return true;
  });
  OpenedWindow w = h.open(main_like_definition(), "/", {});
  ASSERT_TRUE(w);
  ASSERT_TRUE(h.wait_for_load(w));

  testing::internal::CaptureStderr();
  bool later_task_ran = false;
  h.app().post([] { throw std::runtime_error("the task broke"); });
  h.app().post([&] { later_task_ran = true; });
  const bool ran = spin_until([&] { return later_task_ran; });
  // The delete-event handler threw: the signal goes on as unhandled, so
  // the window closes.
  gtk_window_close(w.gtk_window);
  const bool closed =
      spin_until([&] { return shell::gtk::native_window(h.backend(), w.window) == nullptr; });
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(closed);
  EXPECT_NE(reported.find("the task broke"), std::string::npos) << reported;
  EXPECT_NE(reported.find("the close handler broke"), std::string::npos) << reported;
}

}  // namespace
}  // namespace orvel::e2e
