// The operation families through the whole program: one representative
// call of each family from the page, over the real transports, the
// authority and the real engine.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operations/resource_table.hpp"
#include "program.hpp"

namespace orvel::e2e {
namespace {

namespace json = boost::json;

// Describes one call from the page: the command, its arguments as a JavaScript expression (object
// literals such as {label: 'main'}, not JSON), and the exact page text expected back.
struct Case {
  const char* cmd;
  const char* args;
  const char* expected;
};

// The call's outcome as the page's own JSON text ({"ok": value} or
// {"err": value}), so key order is the page's (values carried back to the
// test process lose it).
std::optional<std::string> page_text(Program& p, const std::string& cmd,
                                     const std::string& args = "{}") {
  // The invoke promise is awaited inside try, so a rejection lands in err instead of failing the
  // evaluation. JSON.stringify runs in the page, which keeps the page's key order. The evaluation
  // carries that text back as a JSON string value, so it is parsed once and unwrapped with
  // as_string to give text such as {"ok":"Orvel"}.
  auto text = p.harness.eval_json(
      p.view, "let r; try { r = {ok: await window.__TARVIK_INTERNALS__.invoke('" + cmd + "', " +
                  args + ")}; } catch (e) { r = {err: e}; } return JSON.stringify(r);");
  if (!text) return std::nullopt;
  return std::string(json::parse(*text).as_string());
}

// Runs the cases in order against one program, so a case can depend on what an earlier one did, as
// the two closes in the image test do. An ASSERT failure returns from this helper, not from the
// calling test.
void expect_answers(Program& p, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    auto answer = page_text(p, c.cmd, c.args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST(Operations, WindowAndWebViewCalls) {
  Program p;
  ASSERT_TRUE(p.start());
  expect_answers(
      p,
      {
          {"plugin:window|title", "{}", R"({"ok":"Orvel"})"},
          {"plugin:window|title", "{label: 'main'}", R"({"ok":"Orvel"})"},
          {"plugin:window|title", "{label: 'elsewhere'}", R"({"err":"window not found"})"},
          {"plugin:window|get_all_windows", "{}", R"({"ok":["main"]})"},
          {"plugin:webview|get_all_webviews", "{}",
           R"({"ok":[{"windowLabel":"main","label":"main"}]})"},
          {"plugin:window|monitor_from_point", "{y: 0}",
           R"({"err":"invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x"})"},
          {"plugin:webview|webview_size", "{label: 'elsewhere'}", R"({"err":"webview not found"})"},
          {"plugin:window|activity_name", "{}", R"({"err":"Command activity_name not found"})"},
          {"plugin:webview|internal_toggle_devtools", "{}",
           R"({"err":"Command internal_toggle_devtools not found"})"},
      });

  // Sizes in device pixels: the window's client area holds the web view.
  auto sizes = page_text(p, "plugin:window|inner_size");
  // Only widths are compared between the two: the web view's width must equal the client area's,
  // while the window's height is checked only against a minimum.
  auto view = page_text(p, "plugin:webview|webview_size");
  ASSERT_TRUE(sizes && view);
  // at throws when the answer is an err object instead of ok, and gtest reports that exception as
  // a failure.
  const auto inner = json::parse(*sizes).at("ok");
  const auto page = json::parse(*view).at("ok");
  EXPECT_GE(inner.at("width").to_number<double>(), 360) << *sizes;
  EXPECT_GE(inner.at("height").to_number<double>(), 320) << *sizes;
  EXPECT_EQ(inner.at("width"), page.at("width")) << *sizes << " " << *view;

  // Xvfb's one screen is the primary monitor and holds the origin.
  auto monitors = page_text(p, "plugin:window|available_monitors");
  auto at_origin = page_text(p, "plugin:window|monitor_from_point", "{x: 0, y: 0}");
  ASSERT_TRUE(monitors && at_origin);
  const auto all = json::parse(*monitors).at("ok").as_array();
  ASSERT_EQ(all.size(), 1u) << *monitors;
  // The monitor found at (0, 0) must be the same JSON value as the only listed monitor.
  EXPECT_EQ(json::parse(*at_origin).at("ok"), all[0]);
  // The monitor's keys in their fixed order.
  const std::string prefix = R"({"ok":[{"name":)";
  // An rfind from position 0 is a starts-with test. It runs on the page text, where key order
  // survives; parsed values would not show that order.
  EXPECT_EQ(monitors->rfind(prefix, 0), 0u) << *monitors;
  EXPECT_NE(monitors->find(R"(,"size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
                           R"("workArea":{"position":)"),
            std::string::npos)
      << *monitors;
  EXPECT_NE(monitors->find(R"(,"scaleFactor":1}]})"), std::string::npos) << *monitors;
}

TEST(Operations, ImagesLiveInTheCallingWebViewsTable) {
  Program p;
  ASSERT_TRUE(p.start());
  auto created =
      p.call("plugin:image|new", "{rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1}");
  ASSERT_TRUE(created);
  const auto rid = json::parse(*created).at("ok");
  ASSERT_TRUE(rid.is_number()) << *created;
  const std::string id = json::serialize(rid);
  const std::string invalid = R"({"err":"The resource id )" + id + R"( is invalid."})";

  // An object of another kind in the same table.
  struct Foreign : operations::Resource {};
  const auto webview = p.builder->app()->webview_by_label("main");
  ASSERT_TRUE(webview);
  const auto foreign = operations::ResourceTables::global()
                           .webview(webview->id)
                           ->add(std::make_shared<Foreign>())
                           .value();
  const std::string foreign_id = std::to_string(foreign);

  // Order matters here: the first close succeeds, then the second close and a size call after it
  // both find the id gone and get the invalid-id error.
  expect_answers(
      p,
      {
          {"plugin:image|size", ("{rid: " + id + "}").c_str(), R"({"ok":{"width":2,"height":1}})"},
          {"plugin:image|rgba", ("{rid: " + id + "}").c_str(), R"({"ok":[1,2,3,4,5,6,7,8]})"},
          {"plugin:image|rgba", ("{rid: " + foreign_id + "}").c_str(),
           (R"({"err":"The resource id )" + foreign_id + R"( is invalid."})").c_str()},
          {"plugin:resources|close", ("{rid: " + id + "}").c_str(), R"({"ok":null})"},
          {"plugin:resources|close", ("{rid: " + id + "}").c_str(), invalid.c_str()},
          {"plugin:image|size", ("{rid: " + id + "}").c_str(), invalid.c_str()},
          {"plugin:image|from_path", "{path: '/icon.png'}",
           R"({"err":"building an image from a file is not supported in this build"})"},
      });
}

TEST(Operations, ApplicationPathAndAbsentTrayCalls) {
  Program p;
  ASSERT_TRUE(p.start());
  // join resolves 'a/' and then '../b' to 'b'. The directory argument accepts 1 to 23, as the
  // refusal lists, so 24 is refused.
  expect_answers(
      p,
      {
          {"plugin:app|name", "{}", R"({"ok":"Orvel"})"},
          {"plugin:app|version", "{}", R"({"ok":"1.0.0"})"},
          {"plugin:app|identifier", "{}", R"({"ok":"example.orvel.app.desktop"})"},
          {"plugin:app|tarvik_version", "{}", R"({"ok":"2.11.2"})"},
          {"plugin:app|register_listener", "{}",
           R"({"err":"Command register_listener not found"})"},
          {"plugin:tray|new", "{}", R"({"err":"plugin tray not found"})"},
          {"plugin:tray|set_tooltip", "{}", R"({"err":"plugin tray not found"})"},
          {"plugin:path|join", "{paths: ['a/', '../b']}", R"({"ok":"b"})"},
          {"plugin:path|resolve_directory", "{directory: 24}",
           R"({"err":"invalid args `directory` for command `resolve_directory`: invalid value: 24, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23"})"},
      });
}

}  // namespace
}  // namespace orvel::e2e
