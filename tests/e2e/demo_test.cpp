// The demo build's page in the real engine: the whole program started with
// the demo's embedded page files (as a build with ORVEL_FRONTEND set to the
// demo folder starts), served from "tarvik://localhost", driven through the
// real menu bar and kept across a restart of the program.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "harness.hpp"
#include "main/builder.hpp"
#include "main/page_bridge.hpp"
#include "main/setup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::config {
AssetTable demo_assets();  // generated from resources/demo for this test binary
}

namespace orvel::e2e {
namespace {

constexpr const char* kBundleId = "example.orvel.app.desktop";

// A data folder of the test's own, set before GLib first reads it.
class TempDataHome {
 public:
  TempDataHome() {
    if (const char* given = std::getenv("ORVEL_TEST_DATA_HOME")) {
      path_ = given;  // a restart step: the parent's folder
      owned_ = false;
    } else {
      char* made = g_dir_make_tmp("orvel-demo-XXXXXX", nullptr);
      path_ = made == nullptr ? "" : made;
      g_free(made);
    }
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
    const std::string cache = path_ + "/cache";
    g_mkdir_with_parents(cache.c_str(), 0700);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  }
  ~TempDataHome() {
    if (owned_ && !path_.empty()) {
      const std::string command = "rm -rf '" + path_ + "'";
      (void)std::system(command.c_str());
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool owned_ = true;
};

// Start-up up to the end of the setup hook with the demo's context; the test
// then keeps iterating the main loop.
class DemoProgram {
 public:
  TempDataHome data_home;
  Harness harness;
  std::optional<main::Builder> builder;
  OpenedWindow main;

  bool start() {
    auto created = main::Builder::create();
    if (!created) {
      ADD_FAILURE() << created.message();
      return false;
    }
    builder.emplace(std::move(*created));
    builder->set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
    main::connect_page_bridge(*builder);
    auto hook = main::make_setup_hook();
    builder->set_setup([hook](shell::App& app) {
      auto result = hook(app);
      app.backend().quit();
      return result;
    });
    auto context = config::build_context(config::demo_assets(), "", kBundleId);
    if (!context) {
      ADD_FAILURE() << context.message();
      return false;
    }
    auto outcome = builder->run(std::move(*context));
    if (outcome.kind != main::RunOutcome::Kind::Ok) {
      ADD_FAILURE() << "start-up failed: " << outcome.description;
      return false;
    }
    auto webview = builder->app()->webview_by_label("main");
    if (!webview) {
      ADD_FAILURE() << "no main web view";
      return false;
    }
    auto& backend = builder->app()->backend();
    main.window = webview->window;
    main.webview = webview->id;
    main.view = static_cast<WebKitWebView*>(shell::gtk::native_webview(backend, webview->id));
    main.gtk_window = static_cast<GtkWindow*>(shell::gtk::native_window(backend, webview->window));
    return main && ready();
  }

  // The demo has rendered its lists.
  bool ready() {
    return spin_until([&] {
      auto rendered = eval(
          "return document.querySelectorAll('.list-button').length === 8 && "
          "typeof window.orvelDemo === 'object';");
      return rendered && *rendered == "true";
    });
  }

  std::optional<std::string> eval(const std::string& body) {
    return harness.eval_json(main.view, body);
  }

  // Waits until `body` (a script body) returns true.
  bool wait_true(const std::string& body) {
    return spin_until([&] {
      auto value = eval(body);
      return value && *value == "true";
    });
  }
};

TEST(Demo, IsServedFromTheEmbeddedFilesWithTypesAndPolicy) {
  DemoProgram p;
  ASSERT_TRUE(p.start());
  EXPECT_EQ(p.eval("return location.href;"), R"("tarvik://localhost/index.html")");
  // The stylesheet applied, the icon decoded: both came with usable types.
  EXPECT_EQ(p.eval("return getComputedStyle(document.querySelector('.titlebar')).display;"),
            R"("flex")");
  EXPECT_EQ(p.eval("const img = document.querySelector('img.logo'); await img.decode(); "
                   "return img.naturalWidth > 0;"),
            "true");
  // The page's own policy keeps foreign scripts out; the bridge still works
  // (the page API's calls are answered, here with the refusal of a family
  // that has no operations yet or with its answer).
  auto policy = p.eval(
      "return await new Promise((resolve) => {"
      "  document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective));"
      "  const s = document.createElement('script'); s.src = 'https://example.invalid/x.js';"
      "  document.head.appendChild(s); });");
  ASSERT_TRUE(policy.has_value());
  EXPECT_NE(policy->find("script-src"), std::string::npos) << *policy;
  auto answered = p.eval(
      "try { await window.__TARVIK__.window.getCurrentWindow().title(); return 'answered'; }"
      "catch (e) { return typeof e === 'string' ? 'refused' : 'broken: ' + e; }");
  ASSERT_TRUE(answered.has_value());
  EXPECT_TRUE(*answered == R"("answered")" || *answered == R"("refused")") << *answered;
  // The window's class is the one the launcher entry names (StartupWMClass).
  auto classed = p.harness.xdotool({"search", "--class", "^Orvel$"});
  ASSERT_TRUE(classed.has_value());
  EXPECT_NE(classed->find(std::to_string(Harness::xid(p.main.gtk_window))), std::string::npos);
  // Whatever the window family answers, the title strip shows a title.
  EXPECT_EQ(p.eval("return document.getElementById('win-title').textContent.length > 0 && "
                   "document.querySelector('.titlebar').hasAttribute('data-tarvik-drag-region');"),
            "true");
}

TEST(Demo, MenuShortcutsDriveThePage) {
  DemoProgram p;
  ASSERT_TRUE(p.start());
  struct Case {
    const char* keys;
    const char* opened;  // a script body that returns true once the command acted
  };
  const std::vector<Case> cases = {
      {"ctrl+k",
       "return !document.getElementById('find').hidden && "
       "document.activeElement.id === 'find-text';"},
      {"Escape", "return document.getElementById('find').hidden;"},
      {"ctrl+3", "return window.orvelDemo.list() === 'upcoming';"},
      {"ctrl+8", "return window.orvelDemo.list() === 'trash';"},
      {"ctrl+1", "return window.orvelDemo.list() === 'inbox';"},
      {"ctrl+comma", "return !document.getElementById('settings').hidden;"},
      {"Escape", "return document.getElementById('settings').hidden;"},
      {"ctrl+n", "return document.activeElement.id === 'new-text';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(p.harness.key(p.main.gtk_window, c.keys));
    EXPECT_TRUE(p.wait_true(c.opened));
  }
  // New To-Do put the caret into the field: typing and Enter add the to-do.
  ASSERT_TRUE(p.harness.xdotool({"type", "--delay", "20", "Water the plants"}));
  ASSERT_TRUE(p.harness.key(p.main.gtk_window, "Return"));
  EXPECT_TRUE(
      p.wait_true("return window.orvelDemo.todos().some((t) => "
                  "t.text === 'Water the plants' && t.list === 'inbox');"));
}

TEST(Demo, ARightClickOnAToDoOpensItsMenu) {
  DemoProgram p;
  ASSERT_TRUE(p.start());
  auto where = p.eval(
      "const r = document.querySelector('.todo .text').getBoundingClientRect();"
      "return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)];");
  ASSERT_TRUE(where.has_value());
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(where->c_str(), "[%d,%d]", &x, &y), 2) << *where;
  const auto [ox, oy] = Harness::webview_offset(p.main);
  ASSERT_TRUE(p.harness.click(p.main.gtk_window, ox + x, oy + y, 3));
  // The page API's menu when the menu family serves it, else the page's own.
  ASSERT_TRUE(
      p.wait_true("return document.body.dataset.menu === 'native' || "
                  "document.body.dataset.menu === 'page';"));
  if (p.eval("return document.body.dataset.menu;") == R"("page")") {
    EXPECT_TRUE(p.wait_true("return !document.getElementById('context-menu').hidden;"));
    // Choosing an item acts on that to-do.
    const std::string first = *p.eval("return document.querySelector('.todo').dataset.id;");
    ASSERT_TRUE(p.eval("document.querySelector('#context-menu [data-item=\"trash\"]').click();"));
    EXPECT_TRUE(p.wait_true("return window.orvelDemo.todos().find((t) => t.id === " + first +
                            ").list === 'trash';"));
  }
}

// ---- Restart -------------------------------------------------------------------------
// Two runs of the program, each in a process of its own, over one data
// folder: the first adds a to-do, the second must find it.

// One run; the parent starts it with ORVEL_DEMO_STEP and ORVEL_TEST_DATA_HOME.
TEST(DemoRestartStep, DISABLED_Run) {
  const char* step = std::getenv("ORVEL_DEMO_STEP");
  ASSERT_NE(step, nullptr);
  DemoProgram p;
  ASSERT_TRUE(p.start());
  const std::string text = "Call the plumber";
  if (std::string(step) == "add") {
    ASSERT_TRUE(p.eval("window.orvelDemo.add('" + text + "'); return true;"));
    // Read back through a fresh document of the same storage.
    ASSERT_TRUE(p.eval("location.reload(); return true;"));
    ASSERT_TRUE(p.ready());
  }
  EXPECT_TRUE(
      p.wait_true("return window.orvelDemo.todos().some((t) => t.text === '" + text + "');"));
}

int run_step(const std::string& step, const std::string& data_home) {
  std::vector<std::string> argv_text = {"/proc/self/exe",
                                        "--gtest_filter=DemoRestartStep.DISABLED_Run",
                                        "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "ORVEL_DEMO_STEP", step.c_str(), TRUE);
  env = g_environ_setenv(env, "ORVEL_TEST_DATA_HOME", data_home.c_str(), TRUE);
  gint status = -1;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_CHILD_INHERITS_STDIN,
                                    nullptr, nullptr, nullptr, nullptr, &status, &error);
  g_strfreev(env);
  if (!ran) {
    ADD_FAILURE() << (error ? error->message : "spawn failed");
    if (error) g_error_free(error);
    return -1;
  }
  return status;
}

TEST(Demo, AToDoSurvivesARestartOfTheProgram) {
  TempDataHome data_home;
  ASSERT_FALSE(data_home.path().empty());
  ASSERT_EQ(run_step("add", data_home.path()), 0);
  // The storage lives under the bundle identifier in the data folder.
  const std::string folder = data_home.path() + "/" + kBundleId;
  EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) << folder;
  EXPECT_EQ(run_step("check", data_home.path()), 0);
}

}  // namespace
}  // namespace orvel::e2e
