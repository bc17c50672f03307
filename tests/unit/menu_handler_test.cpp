// Custom menu items reaching the page in the "main" web view as keydown
// events.
#include "main/menu_handler.hpp"

#include <gtest/gtest.h>

#include "main/setup.hpp"
#include "menu_test_support.hpp"

namespace orvel {
namespace {

using testing::HeadlessApp;
using Evaluated = shell::headless::HeadlessBackend::EvaluatedScript;

// Before each test the fixture registers handle_menu_event as the app's menu listener, so choosing
// an item reaches it the way the program's menus do.
class MenuHandler : public ::testing::Test {
 protected:
  // Chooses a custom item the way the user would and lets the loop run the
  // queued evaluation.
  std::vector<Evaluated> choose(const std::string& id) {
    // Clearing first makes the returned list hold only this activation's scripts. run_pending is
    // needed because the handler queues its evaluation to the main loop instead of running it
    // during activation.
    h.backend->clear_evaluated_scripts();
    EXPECT_TRUE(h.backend->activate_menu_item(id));
    h.backend->run_pending();
    return h.backend->evaluated_scripts();
  }

  void SetUp() override { h.app->add_menu_listener(main::handle_menu_event); }

  HeadlessApp h;
};

// Each custom item evaluates one keydown script in the main web view. new_task is the only one
// sent with metaKey false.
TEST_F(MenuHandler, EveryCustomItemDispatchesItsKey) {
  const auto main_view = h.window("main");
  const std::pair<const char*, const char*> table[] = {
      {"settings",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:',',metaKey:true,bubbles:true}))"},
      {"new_task",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'n',metaKey:false,bubbles:true}))"},
      {"quick_find",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'k',metaKey:true,bubbles:true}))"},
      {"filter",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'f',metaKey:true,bubbles:true}))"},
      {"assistant",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'j',metaKey:true,bubbles:true}))"},
      {"go_inbox",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'1',metaKey:true,bubbles:true}))"},
      {"go_today",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'2',metaKey:true,bubbles:true}))"},
      {"go_upcoming",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'3',metaKey:true,bubbles:true}))"},
      {"go_anytime",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'4',metaKey:true,bubbles:true}))"},
      {"go_someday",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'5',metaKey:true,bubbles:true}))"},
      {"go_doing",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'6',metaKey:true,bubbles:true}))"},
      {"go_logbook",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'7',metaKey:true,bubbles:true}))"},
      {"go_trash",
       "window.dispatchEvent(new KeyboardEvent('keydown',{key:'8',metaKey:true,bubbles:true}))"},
  };
  for (const auto& [id, script] : table) {
    SCOPED_TRACE(id);
    // The comparison is against exactly one script, so an item must neither evaluate twice nor
    // reach another web view.
    EXPECT_EQ(choose(id), (std::vector<Evaluated>{{main_view.id, script}}));
  }
}

// Ids match exactly. Different case, surrounding whitespace, a prefix or a trailing newline all
// miss, as do the empty id and standard ids such as copy and about.
TEST_F(MenuHandler, IdsOutsideTheTableDoNothing) {
  h.window("main");
  for (const char* id : {"Quick_find", "QUICK_FIND", "quick_find ", " quick_find", "quick", "",
                         "go_inbox\n", "copy", "about"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(choose(id).empty());
  }
}

// Only a web view labelled "main" receives the script, and a window labelled "other" is not taken
// in its place.
TEST_F(MenuHandler, WithoutAMainWebViewNothingIsEvaluated) {
  h.window("other");
  EXPECT_TRUE(choose("quick_find").empty());
}

// The window is closed on the backend and also forgotten by the app, so the handler has no main
// web view left to find.
TEST_F(MenuHandler, AfterTheMainWindowIsDestroyedNothingIsEvaluated) {
  const auto main_view = h.window("main");
  ASSERT_TRUE(h.backend->close_window(main_view.window).ok());
  h.app->forget_window(main_view.window);
  EXPECT_TRUE(choose("quick_find").empty());
}

// Once a second web view, "inspector", is added to the main window, nothing is evaluated, even
// though the main web view is still there.
TEST_F(MenuHandler, AWindowHoldingAForeignWebViewIsLeftAlone) {
  const auto main_view = h.window("main");
  shell::WebViewOptions foreign;
  foreign.label = "inspector";
  ASSERT_TRUE(h.app->add_webview(main_view.window, config::WindowDefinition{}, foreign).ok());
  EXPECT_TRUE(choose("quick_find").empty());
}

TEST_F(MenuHandler, MainWebViewInAWindowWithAnotherLabelIsLeftAlone) {
  // The "main" web view sits in a window labelled "host": that web view does
  // not carry its window's label.
  const auto host = h.window("host");
  shell::WebViewOptions main_view;
  main_view.label = "main";
  ASSERT_TRUE(h.app->add_webview(host.window, config::WindowDefinition{}, main_view).ok());
  EXPECT_TRUE(choose("quick_find").empty());
}

// While evaluate_script fails nothing is recorded and the event is lost. Once the failure is
// switched off, the next choice evaluates again.
TEST_F(MenuHandler, AFailedEvaluationIsDroppedAndTheNextEventWorks) {
  const auto main_view = h.window("main");
  h.backend->failures().evaluate_script = true;
  EXPECT_TRUE(choose("filter").empty());
  h.backend->failures().evaluate_script = false;
  EXPECT_EQ(choose("filter").size(), 1u);
  EXPECT_EQ(choose("filter").front().webview, main_view.id);
}

// Only setup_app is called here, with no listener added by hand, so this shows that the setup hook
// itself connects new_task to the main web view.
TEST(MenuHandlerSetup, TheSetupHookRegistersTheHandler) {
  HeadlessApp h;
  const auto main_view = h.window("main");
  ASSERT_TRUE(main::setup_app(*h.app).ok());
  ASSERT_TRUE(h.backend->activate_menu_item("new_task"));
  h.backend->run_pending();
  EXPECT_EQ(h.backend->evaluated_scripts(),
            (std::vector<Evaluated>{
                {main_view.id,
                 "window.dispatchEvent(new KeyboardEvent('keydown',{key:'n',metaKey:false,"
                 "bubbles:true}))"}}));
}

}  // namespace
}  // namespace orvel
