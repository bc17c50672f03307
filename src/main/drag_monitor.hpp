// The title-strip drag monitor: a left mouse-down in the band along the top
// of a window (right of the window controls) starts the window's move.
#pragma once

#include "shell/app.hpp"

namespace orvel::main {

// Height of the band, in points, counted from the top of the page area.
inline constexpr double kTitleStripHeight = 36.0;
// Width, in points from the left edge, that the strip leaves out.
inline constexpr double kTitleStripLeftInset = 80.0;

// Whether a press at `distance_from_top` points below the top edge and `x`
// points right of the left edge lies in the title strip. The height bound is
// included, the left inset excluded; a not-a-number value never matches.
bool in_title_strip(double distance_from_top, double x);

// Registers the monitor with the application's backend. It stays for the
// life of the process. The monitor runs on the main thread, for every left
// press in any window of the application, and always lets the press go on
// to the page.
void register_drag_monitor(shell::App& app);

}  // namespace orvel::main
