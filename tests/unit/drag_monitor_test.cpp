// The title strip: a left press near the top edge, right of the window
// controls, starts a window drag; every press still reaches the page.
#include "main/drag_monitor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "main/setup.hpp"
#include "menu_test_support.hpp"

namespace orvel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DragMonitorStrip, Bounds) {
  struct Case {
    double below_top, x;
    bool drags;
  };
  const Case cases[] = {
      {36.0, 81.0, true},  // the height bound counts
      {36.5, 81.0, false},
      {36.000001, 500, false},
      {0.0, 80.0, false},  // the left inset does
                           // not
      {0.0, 80.000001, true},
      {10.0, 10.0, false},  // over the window controls
      {0.0, 1000.0, true},
      {-3.0, 200.0, true},  // above the page area, still the top band
      {kNaN, 200.0, false},
      {10.0, kNaN, false},
      {kNaN, kNaN, false},
      {-kInf, kInf, true},
      {kInf, 200.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.below_top << ", " << c.x);
    EXPECT_EQ(main::in_title_strip(c.below_top, c.x), c.drags);
  }
}

TEST(DragMonitor, DragsThePressedWindowAndPassesEveryPressOn) {
  testing::HeadlessApp h;
  const auto first = h.window("main");
  const auto second = h.window("second");
  main::register_drag_monitor(*h.app);

  const shell::MouseDown presses[] = {
      {first.window, 81.0, 36.0, nullptr},                             // drags the main window
      {first.window, 81.0, 36.5, nullptr},                             // too low
      {first.window, 80.0, 5.0, nullptr},                              // over the controls
      {second.window, 300.0, 2.0, nullptr},                            // drags the second window
      {first.window, kNaN, 5.0, nullptr},   {0, 300.0, 2.0, nullptr},  // no window
  };
  for (const auto& press : presses) h.backend->press_left_mouse(press);

  const auto drags = h.backend->window_drags();
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[0].window, first.window);
  EXPECT_EQ(drags[0].y, 36.0);
  EXPECT_EQ(drags[1].window, second.window);
  EXPECT_EQ(h.backend->presses_passed_on(), std::size(presses));
}

TEST(DragMonitor, TheSetupHookRegistersItFirstEvenWhenTheMenuFails) {
  testing::HeadlessApp h;
  const auto view = h.window("main");
  auto items = main::custom_items();
  items.settings.shortcut = "Cmd+NoSuchKey";
  ASSERT_FALSE(main::setup_app(*h.app, items).ok());

  h.backend->press_left_mouse({view.window, 400.0, 10.0, nullptr});
  EXPECT_EQ(h.backend->window_drags().size(), 1u);
}

}  // namespace
}  // namespace orvel
