// The application-wide left mouse-down monitor and the window move that it
// may arm. Main thread.
#include <cmath>
#include <utility>

#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {

namespace {

// Sees every event before GTK dispatches it to widgets; the event itself
// always goes on unchanged.
void on_gdk_event(GdkEvent* event, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    backend->notify_mouse_down(event);
  } else if (event->type == GDK_MOTION_NOTIFY || event->type == GDK_BUTTON_RELEASE) {
    backend->track_armed_move(event);
  }
  gtk_main_do_event(event);
}

// GTK's drag threshold, in logical pixels.
int drag_threshold() {
  gint threshold = 8;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-dnd-drag-threshold", &threshold, nullptr);
  }
  return threshold;
}

}  // namespace

void GtkBackend::add_left_mouse_down_monitor(MouseDownMonitor monitor) {
  mouse_monitors_.push_back(std::move(monitor));
  if (event_hook_installed_ || !ensure_gtk()) return;
  event_hook_installed_ = true;
  gdk_event_handler_set(guarded<on_gdk_event>, this, nullptr);
}

void GtkBackend::notify_mouse_down(GdkEvent* event) {
  if (mouse_monitors_.empty() || event->button.window == nullptr) return;
  GdkWindow* toplevel = gdk_window_get_toplevel(event->button.window);
  gpointer user_data = nullptr;
  gdk_window_get_user_data(toplevel, &user_data);
  if (user_data == nullptr || !GTK_IS_WINDOW(user_data)) return;
  WindowRecord* record = window_record_of(GTK_WINDOW(user_data));
  if (record == nullptr) return;  // not one of our windows (a dialog, a menu)
  // The application menu bar stands in for a menu bar that is not part of
  // the window on other platforms: presses on it are not window presses.
  if (record->menu_bar != nullptr) {
    GtkWidget* target = gtk_get_event_widget(event);
    if (target != nullptr &&
        (target == record->menu_bar || gtk_widget_is_ancestor(target, record->menu_bar))) {
      return;
    }
  }

  // Logical coordinates relative to the web view's top-left corner (or to
  // the window's content when it holds no web view), from root coordinates
  // so that nested GDK windows do not matter.
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(toplevel, &origin_x, &origin_y);
  int offset_x = 0, offset_y = 0;
  if (WebViewRecord* view = webview_record(record->webview)) {
    gtk_widget_translate_coordinates(GTK_WIDGET(view->view), GTK_WIDGET(record->window), 0, 0,
                                     &offset_x, &offset_y);
  }
  MouseDown press;
  press.window = record->id;
  press.x = event->button.x_root - origin_x - offset_x;
  press.y = event->button.y_root - origin_y - offset_y;
  press.native = event;
  // Copy: a monitor may add monitors.
  std::vector<MouseDownMonitor> monitors = mouse_monitors_;
  for (const auto& monitor : monitors) monitor(press);
}

// Only arms the move: starting it at once would take the pointer from the
// page, which then never sees the release or the click of a press that
// does not move.
void GtkBackend::begin_window_drag(const MouseDown& press) {
  const auto* event = static_cast<const GdkEvent*>(press.native);
  if (event == nullptr || event->type != GDK_BUTTON_PRESS || !window_record(press.window)) return;
  armed_move_ =
      ArmedMove{press.window, event->button.button, event->button.x_root, event->button.y_root};
}

void GtkBackend::track_armed_move(GdkEvent* event) {
  if (!armed_move_) return;
  const ArmedMove armed = *armed_move_;
  if (event->type == GDK_BUTTON_RELEASE) {
    if (event->button.button == armed.button) armed_move_.reset();
    return;
  }
  const auto held = static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (armed.button - 1));
  if ((event->motion.state & held) == 0) {  // released where we did not see it
    armed_move_.reset();
    return;
  }
  const int threshold = drag_threshold();
  if (std::abs(event->motion.x_root - armed.root_x) <= threshold &&
      std::abs(event->motion.y_root - armed.root_y) <= threshold) {
    return;
  }
  armed_move_.reset();
  WindowRecord* record = window_record(armed.window);
  if (record == nullptr) return;
  // From the press's position: the window follows the pointer's whole way.
  gtk_window_begin_move_drag(record->window, static_cast<gint>(armed.button),
                             static_cast<gint>(armed.root_x), static_cast<gint>(armed.root_y),
                             event->motion.time);
}

}  // namespace orvel::shell::gtk
