#include "main/drag_monitor.hpp"

namespace orvel::main {

bool in_title_strip(double distance_from_top, double x) {
  // Written so that a NaN in either value makes the comparison false.
  return distance_from_top <= kTitleStripHeight && x > kTitleStripLeftInset;
}

void register_drag_monitor(shell::App& app) {
  // The backend outlives every monitor it holds, so the reference is safe.
  shell::Backend& backend = app.backend();
  backend.add_left_mouse_down_monitor([&backend](const shell::MouseDown& press) {
    if (press.window == 0) return;  // a press outside any window
    // The backend measures y from the top of the page area, downwards, so it
    // already is the distance from the top edge.
    if (in_title_strip(press.y, press.x)) backend.begin_window_drag(press);
  });
}

}  // namespace orvel::main
