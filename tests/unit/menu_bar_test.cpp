// The menu bar the setup hook installs, the accelerator notation, and the
// standard items' texts.
#include "main/menu_bar.hpp"

#include <gtest/gtest.h>

#include "main/builder.hpp"
#include "main/setup.hpp"
#include "menu_test_support.hpp"
#include "shell/menu.hpp"

namespace orvel {
namespace {

using testing::describe;
using testing::HeadlessApp;

// Written from the menu bar's description, not from the code: the
// application's name here is "Tasks Host", so About, Hide and Quit must show
// it (and not the first submenu's title "Orvel").
const std::vector<std::string> kExpectedMenuBar = {
    "Orvel | About | About Tasks Host | -",
    "Orvel | Separator",
    "Orvel | custom settings | Settings\xE2\x80\xA6 | Cmd+,",
    "Orvel | Separator",
    "Orvel | Hide | Hide Tasks Host | Cmd+H",
    "Orvel | HideOthers | Hide Others | Alt+Cmd+H",
    "Orvel | Separator",
    "Orvel | Quit | Quit Tasks Host | Cmd+Q",
    "File | custom new_task | New To-Do | Cmd+N",
    "File | Separator",
    "File | CloseWindow | Close Window | Cmd+W",
    "Edit | Undo | Undo | Cmd+Z",
    "Edit | Redo | Redo | Shift+Cmd+Z",
    "Edit | Separator",
    "Edit | Cut | Cut | Cmd+X",
    "Edit | Copy | Copy | Cmd+C",
    "Edit | Paste | Paste | Cmd+V",
    "Edit | SelectAll | Select All | Cmd+A",
    "View | custom quick_find | Quick Find | Cmd+K",
    "View | custom filter | Filter List | Cmd+F",
    "View | custom assistant | Toggle Assistant | Cmd+J",
    "Go | custom go_inbox | Inbox | Cmd+1",
    "Go | custom go_today | Today | Cmd+2",
    "Go | custom go_upcoming | Upcoming | Cmd+3",
    "Go | custom go_anytime | Anytime | Cmd+4",
    "Go | custom go_someday | Someday | Cmd+5",
    "Go | custom go_doing | Doing | Cmd+6",
    "Go | custom go_logbook | Logbook | Cmd+7",
    "Go | custom go_trash | Trash | Cmd+8",
    "Window | Minimize | Minimize | Cmd+M",
    "Window | Maximize | Zoom | -",
    "Window | Separator",
    "Window | Fullscreen | Toggle Full Screen | Ctrl+Cmd+F",
};

// The bar is installed twice, first straight from default_menu_bar and then by setup_app, so the
// check proves that setup replaces a menu already in place. Each expected line is describe's
// "submenu | kind | text | shortcut", with "-" where an item has no shortcut.
TEST(MenuBar, SetupInstallsTheWholeBarInOrder) {
  HeadlessApp h("Tasks Host");
  ASSERT_TRUE(h.app->set_menu(main::default_menu_bar("Tasks Host")).ok());

  ASSERT_TRUE(main::setup_app(*h.app).ok());

  // application_menu reads back what the headless backend last installed, so this checks the
  // platform side rather than the builder's result.
  const auto installed = h.backend->application_menu();
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(describe(*installed), kExpectedMenuBar);
  EXPECT_EQ(h.backend->menu_installs(), 2u);  // the default one, then this

  std::vector<std::string> titles;
  // Titles and enabled flags are checked per submenu, apart from the item lines compared above.
  for (const auto& submenu : installed->submenus) {
    titles.push_back(submenu.title);
    EXPECT_TRUE(submenu.enabled);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Orvel", "File", "Edit", "View", "Go", "Window"}));
  // The Window submenu's four entries are Minimize, Zoom, the separator and Toggle Full Screen, so
  // a separator counts as an entry.
  EXPECT_EQ(installed->submenus.back().entries.size(), 4u);
}

// The name passed is "x", yet the about data names "Orvel"; of the optional about fields, only
// name and comments may be set.
TEST(MenuBar, AboutCarriesOnlyNameAndComments) {
  auto bar = main::build_menu_bar("x");
  ASSERT_TRUE(bar.ok());
  // std::get throws if the first entry is not a standard item, and the thrown exception fails the
  // test.
  const auto& about = std::get<shell::StandardItem>(bar->submenus[0].entries[0].item);
  ASSERT_EQ(about.kind, shell::StandardItemKind::About);
  ASSERT_TRUE(about.about.has_value());
  EXPECT_EQ(about.about->name, "Orvel");
  EXPECT_EQ(about.about->comments, "The to-do list that works on itself.");
  EXPECT_FALSE(about.about->version || about.about->short_version || about.about->authors ||
               about.about->copyright || about.about->license || about.about->website ||
               about.about->website_label || about.about->credits);
}

TEST(MenuBar, EmptyApplicationNameLeavesTheBareWords) {
  auto bar = main::build_menu_bar("");
  ASSERT_TRUE(bar.ok());
  const auto lines = describe(*bar);
  EXPECT_EQ(lines[0], "Orvel | About | About  | -");
  EXPECT_EQ(lines[7], "Orvel | Quit | Quit  | Cmd+Q");
}

// A single bad shortcut among the custom items fails build_menu_bar as a whole. The message quotes
// the offending text.
TEST(MenuBar, UnparsableShortcutFailsTheWholeBar) {
  auto items = main::custom_items();
  items.go[3].shortcut = "Cmd+Trash";
  auto bar = main::build_menu_bar("orvel", items);
  ASSERT_FALSE(bar.ok());
  EXPECT_NE(bar.message().find("\"Cmd+Trash\""), std::string::npos) << bar.message();
}

// Pairs an input with describe()'s rendering of the accelerator it parses to.
struct AcceleratorCase {
  const char* text;
  const char* parsed;  // describe() of the result, or nullptr for an error
};

// Parsing normalises its input: letters are upper-cased, Option becomes Alt, Meta becomes Super,
// CmdOrCtrl in any case becomes Cmd, and aliases such as Return, ArrowUp and esc take a single
// spelling. Modifiers come out in a fixed order, so Cmd+Shift+Z gives Shift+Cmd+Z. Refused inputs
// include a missing or two-letter key, an unknown name, F keys outside 1 to 24 or with a leading
// zero, "+" as a key, empty parts, a repeated or unknown modifier, spaces and bytes outside ASCII.
TEST(MenuAccelerator, ParsesTheNotationAndRejectsEverythingElse) {
  const AcceleratorCase cases[] = {
      {"Cmd+K", "Cmd+K"},
      {"Cmd+k", "Cmd+K"},
      {"Cmd+,", "Cmd+,"},
      {"Cmd+1", "Cmd+1"},
      {"Cmd+0", "Cmd+0"},
      {"Shift+Cmd+Z", "Shift+Cmd+Z"},
      {"Cmd+Shift+Z", "Shift+Cmd+Z"},
      {"Option+Cmd+H", "Alt+Cmd+H"},
      {"Alt+Cmd+H", "Alt+Cmd+H"},
      {"Ctrl+Cmd+F", "Ctrl+Cmd+F"},
      {"Ctrl+Alt+Shift+Cmd+A", "Ctrl+Alt+Shift+Cmd+A"},
      {"CmdOrCtrl+Shift+T", "Shift+Cmd+T"},
      {"commandorcontrol+k", "Cmd+K"},
      {"Meta+Space", "Super+Space"},
      {"Super+Alt+F12", "Super+Alt+F12"},
      {"K", "K"},
      {"F5", "F5"},
      {"Cmd+Tab", "Cmd+Tab"},
      {"Cmd+.", "Cmd+."},
      {"Cmd+/", "Cmd+/"},
      {"Ctrl+Return", "Ctrl+Enter"},
      {"Shift+ArrowUp", "Shift+Up"},
      {"Cmd+esc", "Cmd+Escape"},
      {"Cmd+Plus", "Cmd+Plus"},
      {"", nullptr},
      {"Cmd+", nullptr},
      {"Cmd+KK", nullptr},
      {"Cmd+Trash", nullptr},
      {"Cmd+F0", nullptr},
      {"Cmd+F25", nullptr},
      {"Cmd+F05", nullptr},
      {"Cmd++", nullptr},
      {"+K", nullptr},
      {"Cmd+K+", nullptr},
      {"Cmd+Cmd+K", nullptr},
      {"Hyper+K", nullptr},
      {"Cmd +K", nullptr},
      {"Cmd+\xC3\xA9", nullptr},
      {"Cmd+\xFF", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = shell::parse_accelerator(c.text);
    if (c.parsed) {
      ASSERT_TRUE(parsed.ok()) << parsed.message();
      EXPECT_EQ(describe(std::optional(*parsed)), c.parsed);
    } else {
      // Each refusal's message must quote the whole input in double quotes.
      ASSERT_FALSE(parsed.ok());
      EXPECT_NE(parsed.message().find(std::string("\"") + c.text + "\""), std::string::npos)
          << parsed.message();
    }
  }
}

// The explicit length of 5 keeps the trailing NUL, which a C string would cut off, so the parser
// sees five bytes and not "Cmd+".
TEST(MenuAccelerator, EmbeddedNulIsRejected) {
  auto parsed = shell::parse_accelerator(std::string_view("Cmd+\0", 5));
  EXPECT_FALSE(parsed.ok());
}

// Some texts carry & mnemonics. About, Hide and Quit append the name passed in, and the other
// kinds ignore it.
TEST(MenuStandardItems, TextsAndMnemonics) {
  using K = shell::StandardItemKind;
  EXPECT_EQ(shell::standard_item_default_text(K::CloseWindow, "x"), "C&lose Window");
  EXPECT_EQ(shell::standard_item_default_text(K::Cut, "x"), "Cu&t");
  EXPECT_EQ(shell::standard_item_default_text(K::Hide, "My App"), "Hide My App");
  EXPECT_EQ(shell::standard_item_default_text(K::About, "My App"), "About My App");
  EXPECT_EQ(shell::standard_item_default_text(K::Quit, "My App"), "Quit My App");
  EXPECT_EQ(shell::standard_item_default_text(K::BringAllToFront, "x"), "Bring All to Front");
  EXPECT_EQ(shell::standard_item_default_text(K::ShowAll, "x"), "Show All");
  EXPECT_EQ(shell::standard_item_default_text(K::Services, "x"), "Services");
  EXPECT_FALSE(shell::standard_item_accelerator(K::Maximize).has_value());
  EXPECT_FALSE(shell::standard_item_accelerator(K::About).has_value());

  // strip_mnemonics drops a single & and turns && into a literal &. In "&&&x" the && yields & and
  // the last & marks x, leaving "&x". A trailing & is simply dropped.
  const std::pair<const char*, const char*> mnemonics[] = {
      {"C&lose Window", "Close Window"},
      {"Tom && Jerry", "Tom & Jerry"},
      {"&&&x", "&x"},
      {"trailing&", "trailing"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [text, shown] : mnemonics) EXPECT_EQ(shell::strip_mnemonics(text), shown);
}

}  // namespace
}  // namespace orvel
