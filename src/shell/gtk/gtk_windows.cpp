// Windows: creation from a window definition, state reads and the window
// events (geometry, close, destroy, focus, scale). Main thread.
#include <cmath>
#include <limits>

#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {

namespace {

// Turns a point value into a non-negative int for GTK sizes: NaN, infinities and negatives give 0,
// values above the short maximum are clamped to 32767, and the rest round to nearest. For example,
// 799.5 gives 800 and -3 gives 0.
int logical(double points) {
  if (!std::isfinite(points) || points < 0) return 0;
  if (points > std::numeric_limits<short>::max()) return std::numeric_limits<short>::max();
  return static_cast<int>(std::lround(points));
}

// Multiplies a logical extent by the integer scale factor, and zero or negative extents give 0.
// For example, a width of 400 at scale 2 reports 800.
std::uint32_t physical_extent(int logical_extent, int scale) {
  return logical_extent <= 0 ? 0u : static_cast<std::uint32_t>(logical_extent * scale);
}

// ---- Signal handlers ----------------------------------------------------------------

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->backend->report_geometry(record);
  // FALSE passes the event on, so GTK still handles it after the geometry report.
  return FALSE;
}

// The first geometry comes with the first allocation: a window that is
// mapped at its requested size receives no configure event.
void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  // This also fires on every later allocation; report_geometry emits only what changed, so
  // repeated calls with the same geometry emit nothing.
  auto* record = static_cast<WindowRecord*>(data);
  record->backend->report_geometry(record);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // The application's window-event handler decides: a true result lets GTK's default handling go
  // on and destroy the window, and false vetoes the close.
  bool may_close =
      record->backend->emit_window_event(WindowEvent{record->id, event::CloseRequested{}});
  return may_close ? FALSE : TRUE;  // TRUE keeps the window open
}

void on_destroy(GtkWidget*, gpointer data) {
  // on_window_destroyed frees this record, so nothing may touch the pointer after the call.
  auto* record = static_cast<WindowRecord*>(data);
  record->backend->on_window_destroyed(record);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  // Focus changes are forwarded without condition, and FALSE lets GTK's own focus handling run as
  // well.
  record->backend->emit_window_event(WindowEvent{record->id, event::Focused{true}});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->backend->emit_window_event(WindowEvent{record->id, event::Focused{false}});
  return FALSE;
}

// A new scale changes the physical size and position computed from the same logical geometry, so
// the geometry is reported again and report_geometry emits ScaleFactorChanged.
void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* record = static_cast<WindowRecord*>(data);
  record->backend->report_geometry(record);
}

}  // namespace

// ---- Creation -------------------------------------------------------------------------

support::Result<WindowId> GtkBackend::create_window(const config::WindowDefinition& definition) {
  // When ensure_gtk reports false, the call fails before any widget is made.
  if (!ensure_gtk()) return support::make_error("failed to initialize GTK: cannot open display");
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, definition.title.c_str());
  // Both sizes go through logical(), so a non-finite or negative size in the definition becomes 0
  // and a huge one is clamped.
  gtk_window_set_default_size(window, logical(definition.width), logical(definition.height));

  GdkGeometry geometry{};
  int hints = 0;
  // The minimum hint is set when either minimum is given. A missing minimum becomes 0, so it does
  // not constrain that axis.
  if (definition.min_width || definition.min_height) {
    geometry.min_width = logical(definition.min_width.value_or(0));
    geometry.min_height = logical(definition.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_width || definition.max_height) {
    // One max hint covers both axes. A missing maximum therefore becomes the short maximum, which
    // leaves that axis effectively unbounded.
    geometry.max_width =
        definition.max_width ? logical(*definition.max_width) : std::numeric_limits<short>::max();
    geometry.max_height =
        definition.max_height ? logical(*definition.max_height) : std::numeric_limits<short>::max();
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints are applied only when at least one bound was given, so a window without bounds keeps
  // GTK's defaults.
  if (hints != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }

  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  gtk_window_set_focus_on_map(window, definition.focus);
  gtk_window_set_accept_focus(window, definition.focusable);
  if (definition.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (definition.always_on_bottom) gtk_window_set_keep_below(window, TRUE);
  if (definition.visible_on_all_workspaces) gtk_window_stick(window);
  // An explicit position needs both x and y; with only one of them, it is ignored and center
  // applies if set. Coordinates are rounded but not clamped, unlike sizes.
  if (definition.x && definition.y) {
    gtk_window_move(window, static_cast<int>(std::lround(*definition.x)),
                    static_cast<int>(std::lround(*definition.y)));
  } else if (definition.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  if (definition.transparent) {
    // The window keeps an RGBA visual, so a compositor may show more through
    // it later, but GTK still paints the theme's window background (light or
    // dark, as the theme is) behind the transparent web view and the menu
    // bar: that stands in for the sidebar background effect, and without a
    // compositor the transparent parts would otherwise be black.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    // When the screen offers no RGBA visual, the transparent flag has no effect and the window
    // keeps its default visual.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
  }
  // Both are requested before the window is shown, so GTK applies them when the window is first
  // mapped.
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);

  // The vertical box is the window's only child. record->box keeps it for what is packed into the
  // window later.
  auto* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(box));
  gtk_widget_show(GTK_WIDGET(box));

  auto record = std::make_unique<WindowRecord>();
  record->backend = this;
  // Each window takes the next value of a per-backend counter.
  record->id = next_window_id_++;
  record->label = definition.label;
  record->window = window;
  record->box = box;
  record->maximizable = definition.maximizable;
  record->minimizable = definition.minimizable;
  // windows_ owns the record through the unique_ptr. raw stays valid until on_window_destroyed
  // erases it, and it is the user data of every signal handler.
  WindowRecord* raw = record.get();
  windows_.emplace(raw->id, std::move(record));
  // Signals are connected only after the record is in windows_, so any handler that looks the
  // window up by id finds it.
  connect_window_signals(raw);

  // The application menu bar lives in the main window.
  if (menu_ && menu_window() == raw) {
    // Only the window that menu_window() selects gets the menu bar. If rendering fails, destroying
    // the new window fires on_destroy, which removes the record and emits Destroyed before the
    // render error is returned.
    auto rendered = render_menu(raw);
    if (!rendered) {
      gtk_widget_destroy(GTK_WIDGET(window));
      return std::move(rendered).error();
    }
  }
  // The window is shown last, after hints and the menu, so its first map has the final setup. An
  // invisible window still gets an id.
  if (definition.visible) gtk_widget_show(GTK_WIDGET(window));
  return raw->id;
}

// Each handler is wrapped in guarded<> so exceptions stop at the C boundary, and each receives the
// raw record as user data. on_window_destroyed disconnects them all by that same pointer.
void GtkBackend::connect_window_signals(WindowRecord* record) {
  GtkWidget* widget = GTK_WIDGET(record->window);
  g_signal_connect(widget, "configure-event", G_CALLBACK(guarded<on_configure>), record);
  g_signal_connect(widget, "size-allocate", G_CALLBACK(guarded<on_size_allocate>), record);
  g_signal_connect(widget, "delete-event", G_CALLBACK(guarded<on_delete>), record);
  g_signal_connect(widget, "destroy", G_CALLBACK(guarded<on_destroy>), record);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(guarded<on_focus_in>), record);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(guarded<on_focus_out>), record);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(guarded<on_scale_factor>), record);
}

// ---- Events ---------------------------------------------------------------------------

void GtkBackend::report_geometry(WindowRecord* record) {
  // The id is copied because a handler called below may destroy the window and free the record.
  // The later checks use only the id.
  WindowId id = record->id;
  // GTK gives logical sizes; multiplying by the integer scale gives physical pixels. For example,
  // an 800x600 window at scale 2 reports 1600x1200.
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(record->window));
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(record->window, &width, &height);
  // There is no GdkWindow until the widget is realized, and until then the position stays 0,0.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(record->window))) {
    gdk_window_get_origin(gdk_window, &x, &y);
  }
  PhysicalSize size{physical_extent(width, scale), physical_extent(height, scale)};
  PhysicalPosition position{x * scale, y * scale};

  // A reported_scale of 0 means nothing was reported yet, so the first call only records the scale
  // and emits no ScaleFactorChanged.
  bool scale_changed = record->reported_scale != 0 && record->reported_scale != scale;
  record->reported_scale = scale;
  bool size_changed = record->reported_size != size;
  bool position_changed = record->reported_position != position;
  record->reported_size = size;
  // All three values are stored before any event goes out. A nested report triggered by a handler
  // therefore compares against the new baseline.
  record->reported_position = position;

  // A handler may close the window; look the record up again after each.
  if (scale_changed) {
    // ScaleFactorChanged carries the new size as well. The events go out in the order scale, size,
    // position.
    emit_window_event(WindowEvent{id, event::ScaleFactorChanged{static_cast<double>(scale), size}});
    if (window_record(id) == nullptr) return;
  }
  if (size_changed) {
    emit_window_event(WindowEvent{id, event::Resized{size}});
    if (window_record(id) == nullptr) return;
  }
  if (position_changed) emit_window_event(WindowEvent{id, event::Moved{position}});
}

void GtkBackend::on_window_destroyed(WindowRecord* record) {
  WindowId id = record->id;
  // Handlers are disconnected first so no later signal from the dying widget reaches the record
  // that is freed below.
  g_signal_handlers_disconnect_by_data(record->window, record);
  // The window's web views go with it.
  for (auto it = webviews_.begin(); it != webviews_.end();) {
    // Web views are matched by window id. Their handlers use the web view record as user data, so
    // they are disconnected before the record is erased.
    if (it->second->window == id) {
      WebViewRecord* view = it->second.get();
      if (view->view != nullptr) g_signal_handlers_disconnect_by_data(view->view, view);
      if (view->content_manager)
        g_signal_handlers_disconnect_by_data(view->content_manager.get(), view);
      it = webviews_.erase(it);
    } else {
      ++it;
    }
  }
  // The record is erased before Destroyed is emitted, so a handler finds the window already gone.
  windows_.erase(id);
  emit_window_event(WindowEvent{id, event::Destroyed{}});
  // Without a window there is nothing left to quit from: the run ends, as
  // after Quit. (Windows made and destroyed outside run() end nothing.)
  if (windows_.empty() && loop_ != nullptr) g_main_loop_quit(loop_);  // main thread: no lock
}

// ---- State ----------------------------------------------------------------------------

support::Result<WindowState> GtkBackend::window_state(WindowId id) const {
  WindowRecord* record = window_record(id);
  if (record == nullptr) return support::make_error("the window does not exist");
  GtkWindow* window = record->window;
  GtkWidget* widget = GTK_WIDGET(window);
  WindowState state;
  const char* title = gtk_window_get_title(window);
  // gtk_window_get_title returns null when no title is set, and that reads as an empty string.
  state.title = title == nullptr ? "" : title;
  int scale = gtk_widget_get_scale_factor(widget);
  state.scale_factor = scale;

  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // Outer size starts equal to the inner client size and is replaced by the frame extents once the
  // window is realized.
  state.inner_size = {physical_extent(width, scale), physical_extent(height, scale)};
  state.outer_size = state.inner_size;
  // Without a GdkWindow, the positions and the fullscreen, minimized and always_on_top flags keep
  // their defaults, and outer size equals inner size.
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    state.inner_position = {x * scale, y * scale};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    // The frame extents include the window manager's frame, so the outer values can differ from
    // the inner ones.
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {physical_extent(frame.width, scale), physical_extent(frame.height, scale)};
    GdkWindowState flags = gdk_window_get_state(gdk_window);
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  state.maximized = gtk_window_is_maximized(window);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.closable = gtk_window_get_deletable(window);
  // These two come from the definition stored at creation, not from the widget.
  state.maximizable = record->maximizable;
  state.minimizable = record->minimizable;
  state.visible = gtk_widget_get_visible(widget);
  state.enabled = gtk_widget_get_sensitive(widget);
  // The theme is the backend-wide theme_, the same for every window.
  state.theme = theme_;
  return state;
}

support::Result<void> GtkBackend::close_window(WindowId id) {
  WindowRecord* record = window_record(id);
  if (record == nullptr) return support::make_error("the window does not exist");
  // gtk_widget_destroy emits "destroy" right away, so on_window_destroyed has already run when
  // this returns: the record is freed, the web views are erased and Destroyed has been emitted.
  gtk_widget_destroy(GTK_WIDGET(record->window));
  return support::success();
}

support::Result<void> GtkBackend::toggle_maximize(WindowId id) {
  WindowRecord* record = window_record(id);
  if (record == nullptr) return support::make_error("the window does not exist");
  // The current maximized state chooses the direction.
  if (gtk_window_is_maximized(record->window)) {
    gtk_window_unmaximize(record->window);
  } else {
    gtk_window_maximize(record->window);
  }
  return support::success();
}

support::Result<PhysicalPosition> GtkBackend::webview_position(WebViewId id) const {
  WebViewRecord* record = webview_record(id);
  if (record == nullptr) return support::make_error("the web view does not exist");
  GtkWidget* view = GTK_WIDGET(record->view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  int x = 0, y = 0;
  // The view's origin is translated into its toplevel's coordinates and then scaled. For example,
  // a view 30 points below the window's top at scale 2 gives y = 60.
  gtk_widget_translate_coordinates(view, toplevel, 0, 0, &x, &y);
  int scale = gtk_widget_get_scale_factor(view);
  return PhysicalPosition{x * scale, y * scale};
}

support::Result<PhysicalSize> GtkBackend::webview_size(WebViewId id) const {
  WebViewRecord* record = webview_record(id);
  if (record == nullptr) return support::make_error("the web view does not exist");
  GtkWidget* view = GTK_WIDGET(record->view);
  int scale = gtk_widget_get_scale_factor(view);
  // The current allocation is scaled the same way as window sizes.
  return PhysicalSize{physical_extent(gtk_widget_get_allocated_width(view), scale),
                      physical_extent(gtk_widget_get_allocated_height(view), scale)};
}

}  // namespace orvel::shell::gtk
