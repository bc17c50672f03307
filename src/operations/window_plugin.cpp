/*
 * Serves the page's window, monitor and pointer queries, and the maximize toggle. dispatch accepts
 * get_all_windows and every name that serves() lists, and queues the work with run_on_ui_thread.
 * On the main thread, window_operation first resolves the target window from the optional label
 * and then branches on the operation name. State getters come from the state_field table, monitor
 * queries go through monitor_json and optional_monitor, and the last remaining name falls through
 * to the maximize toggle. Numbers that JSON may not carry pass through json_number first.
 */
#include "operations/window_plugin.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <utility>

#include "access/args.hpp"
#include "operations/ui_call.hpp"

namespace orvel::operations {
namespace {

namespace json = boost::json;
using support::Result;

json::value position_json(const shell::PhysicalPosition& p) {
  return json::object{{"x", p.x}, {"y", p.y}};
}

json::value size_json(const shell::PhysicalSize& s) {
  return json::object{{"width", s.width}, {"height", s.height}};
}

// Fails only when the scale factor cannot be carried as a JSON number. That check comes first, so
// no partial object is built. A missing name becomes JSON null.
Result<json::value> monitor_json(const shell::Monitor& m) {
  auto scale = json_number(m.scale_factor);
  if (!scale) return scale;
  json::object out;
  out["name"] = m.name ? json::value(*m.name) : json::value(nullptr);
  out["size"] = size_json(m.size);
  out["position"] = position_json(m.position);
  out["workArea"] = json::object{{"position", position_json(m.work_area_position)},
                                 {"size", size_json(m.work_area_size)}};
  out["scaleFactor"] = std::move(*scale);
  return json::value(std::move(out));
}

// There are three outcomes: a backend failure becomes a runtime error, no monitor becomes null,
// and an encoding failure answers with the json_number message.
access::Response optional_monitor(const Result<std::optional<shell::Monitor>>& monitor) {
  if (!monitor) return runtime_error(monitor.error());
  if (!*monitor) return access::ok_json(nullptr);
  auto encoded = monitor_json(**monitor);
  if (!encoded) return access::error_message(encoded.message());
  return access::ok_json(*encoded);
}

// The bounds are half-open: the left and top edges belong to the monitor, and the right and bottom
// edges do not. Example: a monitor at x 0 with width 1920 contains x 1919.5 but not 1920, so a
// point on a shared edge falls to the monitor on its right. The right and bottom edges are
// computed in double, matching the point's type.
bool contains(const shell::Monitor& m, double x, double y) {
  return x >= m.position.x && x < static_cast<double>(m.position.x) + m.size.width &&
         y >= m.position.y && y < static_cast<double>(m.position.y) + m.size.height;
}

// The state getters: each reads one field of the window's state.
using StateField = json::value (*)(const shell::WindowState&);

// Scans the static table in order and returns nullopt for any name it lacks; window_operation and
// serves rely on this to tell getters from other operations. The lambdas capture nothing, so each
// converts to the plain function pointer StateField.
std::optional<StateField> state_field(std::string_view op) {
  struct Entry {
    std::string_view op;
    StateField field;
  };
  static constexpr Entry entries[] = {
      {"inner_position",
       [](const shell::WindowState& s) { return position_json(s.inner_position); }},
      {"outer_position",
       [](const shell::WindowState& s) { return position_json(s.outer_position); }},
      {"inner_size", [](const shell::WindowState& s) { return size_json(s.inner_size); }},
      {"outer_size", [](const shell::WindowState& s) { return size_json(s.outer_size); }},
      {"is_fullscreen", [](const shell::WindowState& s) { return json::value(s.fullscreen); }},
      {"is_minimized", [](const shell::WindowState& s) { return json::value(s.minimized); }},
      {"is_maximized", [](const shell::WindowState& s) { return json::value(s.maximized); }},
      {"is_focused", [](const shell::WindowState& s) { return json::value(s.focused); }},
      {"is_decorated", [](const shell::WindowState& s) { return json::value(s.decorated); }},
      {"is_resizable", [](const shell::WindowState& s) { return json::value(s.resizable); }},
      {"is_maximizable", [](const shell::WindowState& s) { return json::value(s.maximizable); }},
      {"is_minimizable", [](const shell::WindowState& s) { return json::value(s.minimizable); }},
      {"is_closable", [](const shell::WindowState& s) { return json::value(s.closable); }},
      {"is_visible", [](const shell::WindowState& s) { return json::value(s.visible); }},
      {"is_enabled", [](const shell::WindowState& s) { return json::value(s.enabled); }},
      {"is_always_on_top",
       [](const shell::WindowState& s) { return json::value(s.always_on_top); }},
      {"title", [](const shell::WindowState& s) { return json::value(s.title); }},
      {"theme",
       [](const shell::WindowState& s) {
         // Any theme other than Dark is reported as "light".
         return json::value(s.theme == shell::ThemeKind::Dark ? "dark" : "light");
       }},
  };
  for (const auto& entry : entries) {
    if (entry.op == op) return entry.field;
  }
  return std::nullopt;
}

// ---- Operations (main thread) ------------------------------------------------------------

access::Response all_windows(shell::App& app) {
  json::array labels;
  for (const auto& window : app.windows()) labels.emplace_back(window.label);
  return access::ok_json(labels);
}

// Reads `label` and selects the window; the first failure is the answer.
Result<shell::WindowInfo> target(shell::App& app, const access::Args& args,
                                 const access::PageRequest& request) {
  // A label that cannot be read is returned as its error. An absent label passes on empty and
  // selects the caller's window.
  auto label = args.optional<std::string>("label");
  if (!label) return std::move(label).error();
  return select_window(app, request, *label);
}

access::Response window_operation(shell::App& app, const access::PageRequest& request,
                                  std::string_view op) {
  const access::Args args(request);
  // Every operation resolves the window first, including primary_monitor and cursor_position,
  // which never use it. So these also fail when the label names no window.
  auto window = target(app, args, request);
  if (!window) return access::error_message(window.message());
  shell::Backend& backend = app.backend();

  if (auto field = state_field(op)) {
    auto state = backend.window_state(window->id);
    if (!state) return runtime_error(state.error());
    return access::ok_json((*field)(*state));
  }
  if (op == "scale_factor") {
    auto state = backend.window_state(window->id);
    if (!state) return runtime_error(state.error());
    auto scale = json_number(state->scale_factor);
    if (!scale) return access::error_message(scale.message());
    return access::ok_json(*scale);
  }
  if (op == "current_monitor") return optional_monitor(backend.current_monitor(window->id));
  if (op == "primary_monitor") return optional_monitor(backend.primary_monitor());
  if (op == "monitor_from_point") {
    // x and y are both required; a missing or unreadable one ends the operation before any backend
    // call.
    auto x = args.required<double>("x");
    if (!x) return access::error_message(x.message());
    auto y = args.required<double>("y");
    if (!y) return access::error_message(y.message());
    auto monitors = backend.monitors();
    if (!monitors) return runtime_error(monitors.error());
    // Monitors are checked in the backend's order, and the first one that contains the point wins.
    // A point on no monitor answers null, not an error.
    for (const auto& monitor : *monitors) {
      if (contains(monitor, *x, *y))
        return optional_monitor(std::optional<shell::Monitor>(monitor));
    }
    return access::ok_json(nullptr);
  }
  if (op == "available_monitors") {
    auto monitors = backend.monitors();
    if (!monitors) return runtime_error(monitors.error());
    json::array out;
    // A single monitor whose scale factor cannot be encoded fails the whole list.
    for (const auto& monitor : *monitors) {
      auto encoded = monitor_json(monitor);
      if (!encoded) return access::error_message(encoded.message());
      out.push_back(std::move(*encoded));
    }
    return access::ok_json(out);
  }
  if (op == "cursor_position") {
    auto cursor = backend.cursor_position();
    if (!cursor) return runtime_error(cursor.error());
    // The pointer position is fractional, so each coordinate goes through json_number.
    auto x = json_number(cursor->x);
    if (!x) return access::error_message(x.message());
    auto y = json_number(cursor->y);
    if (!y) return access::error_message(y.message());
    return access::ok_json(json::object{{"x", *x}, {"y", *y}});
  }
  // internal_toggle_maximize: a window that is not resizable is left alone.
  auto state = backend.window_state(window->id);
  // Only internal_toggle_maximize gets here, since serves() admits no other name that the branches
  // above leave unmatched. Both success paths answer null.
  if (!state) return runtime_error(state.error());
  if (state->resizable) {
    auto toggled = backend.toggle_maximize(window->id);
    if (!toggled) return runtime_error(toggled.error());
  }
  return access::ok_json(nullptr);
}

// Must stay in step with window_operation's branches. A name listed here but not handled there
// would fall through to the maximize toggle.
bool serves(std::string_view op) {
  return state_field(op) || op == "scale_factor" || op == "current_monitor" ||
         op == "primary_monitor" || op == "monitor_from_point" || op == "available_monitors" ||
         op == "cursor_position" || op == "internal_toggle_maximize";
}

}  // namespace

access::Dispatch WindowPlugin::dispatch(access::Invocation& invocation) {
  const std::string op = invocation.request.operation;
  // get_all_windows needs no target window, so it is handled apart from serves().
  if (op == "get_all_windows") {
    run_on_ui_thread(invocation,
                     [](shell::App& app, const access::PageRequest&) { return all_windows(app); });
    return access::Dispatch::Handled;
  }
  if (!serves(op)) return access::Dispatch::NotHandled;
  // The lambda captures its own copy of the name, because it runs after dispatch has returned.
  run_on_ui_thread(invocation, [op](shell::App& app, const access::PageRequest& request) {
    return window_operation(app, request, op);
  });
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
