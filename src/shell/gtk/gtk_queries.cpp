// Desktop queries: monitors (GdkDisplay / GdkMonitor) and the pointer
// (GdkSeat / GdkDevice). GDK reports application pixels; every value here
// is multiplied by the monitor's scale factor to give device pixels.
// Main thread.
#include <algorithm>
#include <cmath>

#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {
namespace {

support::Error no_monitor() { return support::make_error("failed to get monitor"); }

// Non-positive sizes become 0 before the cast to unsigned, so they cannot wrap to huge values; for
// example, a width of 1920 at scale 2 gives 3840, and -5 gives 0.
std::uint32_t device_extent(int logical, int scale) {
  return logical > 0 ? static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale) : 0;
}

Monitor describe(GdkMonitor* monitor) {
  // A scale factor of zero or less is clamped to 1, so such a monitor's values stay unscaled
  // instead of collapsing to zero.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  Monitor out;
  // The name stays empty when GDK reports no model.
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  out.size = {device_extent(geometry.width, scale), device_extent(geometry.height, scale)};
  // Positions stay signed and are only multiplied: a monitor left of the origin at x = -1280 and
  // scale 2 reports -2560.
  out.position = {geometry.x * scale, geometry.y * scale};
  out.work_area_size = {device_extent(work.width, scale), device_extent(work.height, scale)};
  out.work_area_position = {work.x * scale, work.y * scale};
  out.scale_factor = scale;
  return out;
}

}  // namespace

support::Result<std::vector<Monitor>> GtkBackend::monitors() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return no_monitor();
  std::vector<Monitor> out;
  // A display with no monitors gives an empty vector, not an error; only a missing display fails.
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // An index GDK returns no monitor for is skipped, so the result may hold fewer than count
    // entries.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(describe(monitor));
  }
  return out;
}

support::Result<std::optional<Monitor>> GtkBackend::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return no_monitor();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Having no primary monitor is a success with an empty optional, unlike a missing display, which
  // is an error.
  if (monitor == nullptr) return std::optional<Monitor>{};
  return std::optional<Monitor>(describe(monitor));
}

support::Result<std::optional<Monitor>> GtkBackend::current_monitor(WindowId window) const {
  WindowRecord* record = window_record(window);
  if (record == nullptr) return support::make_error("the window does not exist");
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return no_monitor();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(record->window));
  if (gdk_window == nullptr) return std::optional<Monitor>{};  // not realized: on no monitor
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (monitor == nullptr) return std::optional<Monitor>{};
  return std::optional<Monitor>(describe(monitor));
}

support::Result<FractionalPosition> GtkBackend::cursor_position() const {
  const auto failed = [] { return support::make_error("failed to get cursor position"); };
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return failed();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) return failed();
  double x = 0, y = 0;
  // The screen out-parameter is not wanted, so nullptr is passed; x and y come back in application
  // pixels.
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  int scale = 1;
  // The point is floored rather than truncated, so x = -0.5 looks up -1, the monitor left of the
  // origin, rather than 0. With no monitor under the point the scale stays 1.
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(
          display, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)))) {
    scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  }
  // For example, (100.5, 20) on a scale-2 monitor becomes (201, 40).
  return FractionalPosition{x * scale, y * scale};
}

}  // namespace orvel::shell::gtk
