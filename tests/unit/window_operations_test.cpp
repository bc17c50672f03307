#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <limits>
#include <string>

#include "operations/webview_plugin.hpp"
#include "operations/window_plugin.hpp"
#include "operations_rig.hpp"

namespace orvel {
namespace {

namespace json = boost::json;

class WindowOperations : public testing::Test {
 protected:
  test::OperationsRig rig;
  operations::WindowPlugin windows;
  operations::WebviewPlugin webviews;

  test::Answer window(const std::string& op, json::object body = {},
                      const shell::WebViewInfo* from = nullptr) {
    return rig.call(windows, from ? *from : rig.main, op, json::value(std::move(body)));
  }

  shell::WindowState state_of(const shell::WebViewInfo& w) {
    return rig.backend->window_record(w.window)->state;
  }
};

TEST_F(WindowOperations, LabelSelection) {
  struct Case {
    json::object body;
    const shell::WebViewInfo* from;
    std::string answer;
  };
  const Case cases[] = {
      {{}, &rig.main, R"("Orvel")"},
      {{{"label", "main"}}, &rig.main, R"("Orvel")"},
      {{{"label", ""}}, &rig.main, R"("Orvel")"},
      {{{"label", nullptr}}, &rig.main, R"("Orvel")"},
      {{}, &rig.other, R"("Other")"},
      {{{"label", "main"}}, &rig.other, R"("Orvel")"},
      {{{"label", "nope"}}, &rig.main, "window not found"},
      {{{"label", "Main"}}, &rig.main, "window not found"},
      {{{"label", 5}},
       &rig.main,
       "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window("title", c.body, c.from).text, c.answer) << json::serialize(c.body);
  }
}

TEST_F(WindowOperations, StateGettersReadTheirOwnField) {
  shell::WindowState s;
  s.title = "T";
  s.inner_position = {-5, 7};
  s.outer_position = {-10, 0};
  s.inner_size = {2200, 1520};
  s.outer_size = {2210, 1580};
  s.scale_factor = 2;
  s.fullscreen = true;
  s.minimized = false;
  s.maximized = true;
  s.focused = false;
  s.decorated = true;
  s.resizable = false;
  s.maximizable = true;
  s.minimizable = false;
  s.closable = true;
  s.visible = false;
  s.enabled = true;
  s.always_on_top = true;
  s.theme = shell::ThemeKind::Dark;
  rig.backend->set_window_state(rig.main.window, s);

  struct Case {
    const char* op;
    const char* json;
  };
  const Case cases[] = {
      {"inner_position", R"({"x":-5,"y":7})"},
      {"outer_position", R"({"x":-10,"y":0})"},
      {"inner_size", R"({"width":2200,"height":1520})"},
      {"outer_size", R"({"width":2210,"height":1580})"},
      {"scale_factor", "2E0"},
      {"is_fullscreen", "true"},
      {"is_minimized", "false"},
      {"is_maximized", "true"},
      {"is_focused", "false"},
      {"is_decorated", "true"},
      {"is_resizable", "false"},
      {"is_maximizable", "true"},
      {"is_minimizable", "false"},
      {"is_closable", "true"},
      {"is_visible", "false"},
      {"is_enabled", "true"},
      {"is_always_on_top", "true"},
      {"title", R"("T")"},
      {"theme", R"("dark")"},
  };
  for (const auto& c : cases) {
    auto answer = window(c.op);
    ASSERT_TRUE(answer.ok) << c.op << ": " << answer;
    EXPECT_EQ(answer.json(), json::parse(c.json)) << c.op;
  }
  // The other window keeps its own state.
  EXPECT_EQ(window("is_fullscreen", {}, &rig.other).text, "false");
  EXPECT_EQ(window("theme", {}, &rig.other).text, R"("light")");
}

TEST_F(WindowOperations, AResultJsonCannotCarryIsAJsonError) {
  auto s = state_of(rig.main);
  s.scale_factor = std::numeric_limits<double>::quiet_NaN();
  rig.backend->set_window_state(rig.main.window, s);
  auto answer = window("scale_factor");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("JSON error: ", 0), 0u) << answer;
}

shell::Monitor monitor(const char* name, int x, int y, unsigned w, unsigned h, double scale) {
  shell::Monitor m;
  if (name) m.name = name;
  m.position = {x, y};
  m.size = {w, h};
  m.work_area_position = {x, y + 50};
  m.work_area_size = {w, h - 50};
  m.scale_factor = scale;
  return m;
}

TEST_F(WindowOperations, Monitors) {
  rig.backend->set_monitors(
      {monitor("Left", -1920, 0, 1920, 1080, 1), monitor(nullptr, 0, 0, 3840, 2160, 2)}, 1);
  const std::string left =
      R"({"name":"Left","size":{"width":1920,"height":1080},"position":{"x":-1920,"y":0},)"
      R"("workArea":{"position":{"x":-1920,"y":50},"size":{"width":1920,"height":1030}},)"
      R"("scaleFactor":1E0})";
  const std::string right =
      R"({"name":null,"size":{"width":3840,"height":2160},"position":{"x":0,"y":0},)"
      R"("workArea":{"position":{"x":0,"y":50},"size":{"width":3840,"height":2110}},)"
      R"("scaleFactor":2E0})";

  EXPECT_EQ(window("available_monitors").text, "[" + left + "," + right + "]");
  EXPECT_EQ(window("primary_monitor").text, right);
  EXPECT_EQ(window("current_monitor").text, right);  // the window is at 0, 0

  struct Point {
    json::value x, y;
    std::string answer;
  };
  const Point points[] = {
      {-1, 5, left},     {-1920, 1079, left}, {0, 0, right},     {3839.5, 2159.9, right},
      {3840, 0, "null"}, {-1921, 0, "null"},  {0, -0.5, "null"},
  };
  for (const auto& p : points) {
    EXPECT_EQ(window("monitor_from_point", {{"x", p.x}, {"y", p.y}}).text, p.answer)
        << json::serialize(p.x) << ", " << json::serialize(p.y);
  }

  // Moved off every monitor; then a desktop without a primary monitor.
  auto s = state_of(rig.main);
  s.outer_position = {5000, 5000};
  rig.backend->set_window_state(rig.main.window, s);
  EXPECT_EQ(window("current_monitor").text, "null");
  rig.backend->set_monitors({}, std::nullopt);
  EXPECT_EQ(window("primary_monitor").text, "null");
  EXPECT_EQ(window("available_monitors").text, "[]");
}

TEST_F(WindowOperations, MonitorFromPointReadsLabelThenXThenY) {
  struct Case {
    json::object body;
    std::string answer;
  };
  const Case cases[] = {
      {{{"y", 1}},
       "invalid args `x` for command `monitor_from_point`: command monitor_from_point missing "
       "required key x"},
      {{{"x", 1}},
       "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
       "required key y"},
      {{{"x", "1"}, {"y", 1}},
       "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected "
       "f64"},
      {{{"label", "nope"}}, "window not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window("monitor_from_point", c.body).text, c.answer) << json::serialize(c.body);
  }
}

TEST_F(WindowOperations, ShellFailuresAreRuntimeErrors) {
  rig.backend->set_cursor_position({12.25, -3.5});
  EXPECT_EQ(window("cursor_position").json(), json::parse(R"({"x":12.25,"y":-3.5})"));

  rig.backend->failures().monitors = true;
  rig.backend->failures().cursor_position = true;
  for (const char* op : {"available_monitors", "primary_monitor", "current_monitor"}) {
    EXPECT_EQ(window(op).text, "runtime error: failed to get monitor") << op;
  }
  EXPECT_EQ(window("monitor_from_point", {{"x", 0}, {"y", 0}}).text,
            "runtime error: failed to get monitor");
  EXPECT_EQ(window("cursor_position").text, "runtime error: failed to get cursor position");
}

TEST_F(WindowOperations, ToggleMaximizeOnlyWhenResizable) {
  ASSERT_FALSE(state_of(rig.main).maximized);
  EXPECT_EQ(window("internal_toggle_maximize").text, "null");
  EXPECT_TRUE(state_of(rig.main).maximized);
  EXPECT_EQ(window("internal_toggle_maximize").text, "null");
  EXPECT_FALSE(state_of(rig.main).maximized);

  auto s = state_of(rig.other);
  s.resizable = false;
  rig.backend->set_window_state(rig.other.window, s);
  EXPECT_EQ(window("internal_toggle_maximize", {{"label", "other"}}).text, "null");
  EXPECT_FALSE(state_of(rig.other).maximized);
}

TEST_F(WindowOperations, ListsAndUnservedNames) {
  EXPECT_EQ(window("get_all_windows").text, R"(["main","other"])");
  EXPECT_EQ(rig.call(webviews, rig.main, "get_all_webviews").text,
            R"([{"windowLabel":"main","label":"main"},{"windowLabel":"other","label":"other"}])");
  for (const char* op : {"activity_name", "scene_identifier", "set_title", "close"}) {
    EXPECT_FALSE(window(op).handled) << op;
  }
  EXPECT_FALSE(rig.call(webviews, rig.main, "internal_toggle_devtools").handled);
}

TEST_F(WindowOperations, WebViewGeometryFollowsItsLabel) {
  rig.backend->set_webview_geometry(rig.other.id, {0, 56}, {2200, 1464});
  struct Case {
    const shell::WebViewInfo* from;
    json::object body;
    std::string position, size;
  };
  const Case cases[] = {
      {&rig.other, {}, R"({"x":0,"y":56})", R"({"width":2200,"height":1464})"},
      {&rig.main, {{"label", "other"}}, R"({"x":0,"y":56})", R"({"width":2200,"height":1464})"},
      {&rig.main, {{"label", "missing"}}, "webview not found", "webview not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rig.call(webviews, *c.from, "webview_position", json::value(c.body)).text,
              c.position);
    EXPECT_EQ(rig.call(webviews, *c.from, "webview_size", json::value(c.body)).text, c.size);
  }
}

// The answer waits for the main loop: nothing is answered until the loop
// runs the queued work.
TEST_F(WindowOperations, WorkRunsOnTheMainLoop) {
  auto promise = std::make_shared<std::promise<access::Response>>();
  auto future = promise->get_future();
  access::Invocation invocation{
      *rig.app,
      test::OperationsRig::request(rig.main, "window", "title", json::object{}),
      access::Responder([promise](access::Response r) { promise->set_value(std::move(r)); }),
      {}};
  ASSERT_EQ(windows.dispatch(invocation), access::Dispatch::Handled);
  EXPECT_EQ(rig.backend->pending_tasks(), 1u);
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  rig.backend->run_pending();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(std::get<access::JsonText>(future.get()).text, R"("Orvel")");
}

}  // namespace
}  // namespace orvel
