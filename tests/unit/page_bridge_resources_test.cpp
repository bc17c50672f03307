// The connected page bridge drops a window's resource tables, and those of
// its web views, when the window is destroyed.
#include <gtest/gtest.h>

#include <memory>

#include "config/context.hpp"
#include "main/builder.hpp"
#include "main/page_bridge.hpp"
#include "operations/resource_table.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel {
namespace {

// An empty resource whose lifetime the test follows through weak pointers.
struct Held : operations::Resource {};

TEST(PageBridgeResources, ADestroyedWindowTakesItsTablesAlong) {
  auto builder = main::Builder::create().value();
  shell::headless::HeadlessBackend* backend = nullptr;
  builder.set_backend_factory([&backend] {
    auto owned = std::make_unique<shell::headless::HeadlessBackend>();
    backend = owned.get();
    // Quitting when idle lets builder.run return once setup has finished, without any window being
    // closed by hand.
    backend->set_quit_when_idle(true);
    return std::unique_ptr<shell::Backend>(std::move(owned));
  });
  // The bridge is connected before run, so window destruction reaches the resource tables.
  main::connect_page_bridge(builder);

  auto& tables = operations::ResourceTables::global();
  std::weak_ptr<Held> in_webview, in_window;
  auto in_app = std::make_shared<Held>();
  bool closed = false;
  operations::ResourceId app_id = 0;
  builder.set_setup([&](shell::App& app) {
    const auto view = app.webview_by_label("main").value();
    auto a = std::make_shared<Held>();
    auto b = std::make_shared<Held>();
    in_webview = a;
    in_window = b;
    EXPECT_TRUE(tables.webview(view.id)->add(std::move(a)));
    EXPECT_TRUE(tables.window(view.window)->add(std::move(b)));
    app_id = tables.application().add(in_app).value();
    EXPECT_FALSE(in_webview.expired());
    // The tables are checked right after close_window returns, which requires the drop to happen
    // during the close call itself.
    closed = app.backend().close_window(view.window).ok();
    EXPECT_EQ(tables.find_webview(view.id), nullptr);
    EXPECT_EQ(tables.find_window(view.window), nullptr);
    return support::success();
  });
  auto context = config::build_context(config::AssetTable{}, "https://app.example/",
                                       "example.orvel.app.desktop");
  ASSERT_TRUE(context) << context.message();
  const auto outcome = builder.run(std::move(*context));
  ASSERT_EQ(outcome.kind, main::RunOutcome::Kind::Ok) << outcome.description;
  EXPECT_TRUE(closed);
  // Both expire because the dropped tables held the only references to a and b.
  EXPECT_TRUE(in_webview.expired());
  EXPECT_TRUE(in_window.expired());
  // Two owners remain: the local in_app and the application's table.
  EXPECT_EQ(in_app.use_count(), 2);  // the application's table stays
  // Removes the entry from the process-wide table, so later tests do not find it there.
  tables.application().take(app_id);
}

}  // namespace
}  // namespace orvel
