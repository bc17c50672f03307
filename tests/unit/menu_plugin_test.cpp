// The menu family on the headless backend: what each operation answers,
// what it refuses, and what reaches the platform menu and the page.
#include "operations/menu_plugin.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "main/menu_bar.hpp"
#include "main/menu_handler.hpp"
#include "operations/image.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel {
namespace {

namespace json = boost::json;

// Flattens a Response: ok with its JSON text, or not ok with the error message. An error value
// that is not a string is serialised instead.
struct Answer {
  bool ok = false;
  std::string text;  // JSON text, or the error message
};

// One headless App with a window "main" whose web view sends every request. Resource ids live in
// tables, which the plugin reaches through make_menu_resources.
class MenuPluginTest : public testing::Test {
 protected:
  shell::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
  shell::WebViewInfo view;
  operations::ResourceTables tables;
  // Members initialise in declaration order, so tables must be declared above plugin, which is
  // built from it.
  operations::MenuPlugin plugin{operations::make_menu_resources(tables)};

  void SetUp() override {
    auto owned = std::make_unique<shell::headless::HeadlessBackend>();
    backend = owned.get();
    app = std::make_unique<shell::App>(std::move(owned));
    config::WindowDefinition definition;
    definition.label = "main";
    auto created = app->create_window(definition, {.label = "main", .url = "https://a.test/"});
    ASSERT_TRUE(created.ok()) << created.message();
    view = *created;
  }

  // Builds the request the page would send, "plugin:menu|op" from the fixture's web view, then
  // dispatches it. It then runs the loop so that operations finishing on the main loop have
  // answered before the result is read.
  Answer call(const std::string& op, json::value body) {
    access::PageRequest request;
    request.command = "plugin:menu|" + op;
    request.operation = op;
    request.body = std::move(body);
    request.webview = view.id;
    request.webview_label = view.label;
    request.window_label = view.window_label;
    // Shared ownership keeps the answer slot alive for as long as the responder holds it, even if
    // the responder outlives call.
    auto answer = std::make_shared<std::optional<access::Response>>();
    access::Invocation invocation{
        *app,
        std::move(request),
        access::Responder([answer](access::Response r) { *answer = std::move(r); }),
        {}};
    EXPECT_EQ(plugin.dispatch(invocation), access::Dispatch::Handled);
    backend->run_pending();  // the operations that wait for the main loop
    // "no answer" marks an operation that never responded, even after the loop ran.
    if (!answer->has_value()) return {false, "no answer"};
    if (auto* text = std::get_if<access::JsonText>(&**answer)) return {true, text->text};
    if (auto* error = std::get_if<access::ErrorValue>(&**answer))
      return {false, error->value.is_string() ? std::string(error->value.get_string())
                                              : json::serialize(error->value)};
    // Any other Response alternative is reported as "raw".
    return {false, "raw"};
  }

  // A failure records a test error and yields null, so the calling test can go on.
  json::value ok(const std::string& op, json::value body) {
    Answer answer = call(op, std::move(body));
    EXPECT_TRUE(answer.ok) << op << ": " << answer.text;
    return answer.ok ? json::parse(answer.text) : json::value();
  }

  // "new" with a quiet channel; answers the resource id.
  std::uint32_t make(std::string_view kind, json::object options = {},
                     std::string handler = "__CHANNEL__:1") {
    // "new" answers an array of [rid, id]. After a failure the answer is not an array, so 0 is
    // returned. The default handler names channel 1.
    auto made = ok("new", json::object{{"kind", kind}, {"options", options}, {"handler", handler}});
    if (!made.is_array()) return 0;
    return static_cast<std::uint32_t>(made.as_array()[0].to_number<std::uint64_t>());
  }

  // "items" answers an array of [rid, kind] references, or an empty array if the call failed.
  json::array listed(std::uint32_t menu, std::string_view kind = "Menu") {
    auto items = ok("items", json::object{{"rid", menu}, {"kind", kind}});
    return items.is_array() ? items.as_array() : json::array{};
  }

  // Takes a [rid, kind] pair and returns the item's text as serialised JSON, so strings keep their
  // quotes.
  std::string text_of(const json::value& reference) {
    const auto& ref = reference.as_array();
    return json::serialize(ok("text", json::object{{"rid", ref[0]}, {"kind", ref[1]}}));
  }

  // Looks for an exact match among the scripts the backend recorded for the fixture's web view
  // only.
  bool evaluated(const std::string& script) {
    for (const auto& each : backend->evaluated_scripts())
      if (each.webview == view.id && each.script == script) return true;
    return false;
  }
};

// The script that delivers the item id, as a JSON string, on the given channel with the given
// message index.
std::string message_script(std::uint32_t channel, std::string_view id, std::uint32_t index = 0) {
  return bridge::channel_inline_json_script(channel, "\"" + std::string(id) + "\"", index);
}

// Without an id option, "new" answers [rid, generated id]. The text and enabled state read back
// from the rid.
TEST_F(MenuPluginTest, NewAnswersAReferenceWhoseStateReadsBack) {
  auto made = ok("new", json::object{{"kind", "MenuItem"},
                                     {"options", json::object{{"text", "Buy milk"}}},
                                     {"handler", "__CHANNEL__:1"}});
  ASSERT_TRUE(made.is_array());
  const auto rid = made.as_array()[0];
  const std::string generated(made.as_array()[1].as_string());
  EXPECT_FALSE(generated.empty());
  EXPECT_EQ(json::serialize(ok("text", json::object{{"rid", rid}, {"kind", "MenuItem"}})),
            "\"Buy milk\"");
  EXPECT_EQ(json::serialize(ok("is_enabled", json::object{{"rid", rid}, {"kind", "MenuItem"}})),
            "true");

  // Generated ids are never handed out twice.
  auto other = ok("new", json::object{{"kind", "MenuItem"}, {"handler", "__CHANNEL__:1"}});
  EXPECT_NE(other.as_array()[1].as_string(), generated);

  // The options set the check's initial state, checked and disabled. is_checked is called without
  // a kind.
  const auto check = make("Check", {{"text", "Wrap"}, {"checked", true}, {"enabled", false}});
  EXPECT_EQ(json::serialize(ok("is_checked", json::object{{"rid", check}})), "true");
  EXPECT_EQ(json::serialize(ok("is_enabled", json::object{{"rid", check}, {"kind", "Check"}})),
            "false");
  ok("set_checked", json::object{{"rid", check}, {"checked", false}});
  EXPECT_EQ(json::serialize(ok("is_checked", json::object{{"rid", check}})), "false");

  // A predefined item takes its default label unless given one.
  const auto about = make("Predefined", {{"item", json::object{{"About", nullptr}}}});
  EXPECT_EQ(json::serialize(ok("text", json::object{{"rid", about}, {"kind", "Predefined"}})),
            "\"About orvel\"");
  const auto copy = make("Predefined", {{"item", "Copy"}, {"text", "Copy it"}});
  EXPECT_EQ(json::serialize(ok("text", json::object{{"rid", copy}, {"kind", "Predefined"}})),
            "\"Copy it\"");
}

// Each refusal answers its own message. Afterwards menu is still empty and item keeps "Plain", so
// no refused call changes anything in part, not even the append whose first payload was valid.
TEST_F(MenuPluginTest, RefusalsNameTheFaultAndChangeNothing) {
  const auto menu = make("Menu");
  const auto item = make("MenuItem", {{"text", "Plain"}});
  const auto check = make("Check", {{"text", "Wrap"}});
  // An id that holds another kind is refused with the same message as an unknown id.
  const std::string item_invalid = "The resource id " + std::to_string(item) + " is invalid.";
  struct Case {
    const char* name;
    const char* op;
    json::object body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"popup of an item",
       "popup",
       {{"rid", item}, {"kind", "MenuItem"}},
       "unexpected menu item kind"},
      {"remove from an item",
       "remove",
       {{"rid", item}, {"kind", "MenuItem"}, {"item", json::array{check, "Check"}}},
       "unexpected menu item kind"},
      {"insert into a check item",
       "insert",
       {{"rid", check}, {"kind", "Check"}, {"items", json::array{}}, {"position", 0}},
       "unexpected menu item kind"},
      {"text of a menu", "text", {{"rid", menu}, {"kind", "Menu"}}, "unexpected menu item kind"},
      {"set_checked on a plain item",
       "set_checked",
       {{"rid", item}, {"checked", true}},
       item_invalid},
      {"an item read as another kind", "text", {{"rid", item}, {"kind", "Icon"}}, item_invalid},
      {"an id nobody holds",
       "text",
       {{"rid", 7}, {"kind", "MenuItem"}},
       "The resource id 7 is invalid."},
      {"a payload with only an id",
       "append",
       {{"rid", menu}, {"kind", "Menu"}, {"items", json::array{json::object{{"id", "x"}}}}},
       "invalid args `items` for command `append`: data did not match any variant of untagged "
       "enum MenuItemPayloadKind"},
      {"a reference to nothing",
       "append",
       {{"rid", menu},
        {"kind", "Menu"},
        {"items", json::array{json::object{{"text", "ok"}}, json::array{9, "MenuItem"}}}},
       "The resource id 9 is invalid."},
      {"a menu put into itself",
       "append",
       {{"rid", menu}, {"kind", "Menu"}, {"items", json::array{json::array{menu, "Menu"}}}},
       "menu error: a menu cannot hold itself"},
      {"a position past the end",
       "insert",
       {{"rid", menu},
        {"kind", "Menu"},
        {"items", json::array{json::object{{"text", "a"}}}},
        {"position", 1}},
       "menu error: position 1 is past the end of the menu, which holds 0 items"},
      {"an unknown shortcut",
       "set_accelerator",
       {{"rid", item}, {"kind", "MenuItem"}, {"accelerator", "Cmd+Trash"}},
       "menu error: invalid shortcut \"Cmd+Trash\": unknown key \"Trash\""},
      {"a predefined item without its item",
       "new",
       {{"kind", "Predefined"},
        {"options", json::object{{"text", "x"}}},
        {"handler", "__CHANNEL__:1"}},
       "menu error: a predefined item needs its \"item\""},
      {"an icon that is neither",
       "new",
       {{"kind", "Icon"},
        {"options", json::object{{"text", "x"}, {"icon", true}}},
        {"handler", "__CHANNEL__:1"}},
       "invalid args `options` for command `new`: data did not match any variant of untagged "
       "enum Icon"},
      {"set_icon on a plain item",
       "set_icon",
       {{"rid", item}, {"kind", "Icon"}, {"icon", "a.png"}},
       item_invalid},
      {"an unknown kind",
       "text",
       {{"rid", item}, {"kind", "Bogus"}},
       "invalid args `kind` for command `text`: unknown variant `Bogus`, expected one of `Menu`, "
       "`MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`"},
      {"a handler that is no channel",
       "new",
       {{"kind", "MenuItem"}, {"handler", "7"}},
       "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
  };
  // Each case runs against the same objects, so a refused case that changed state would show up in
  // the checks after the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = call(c.op, c.body);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error);
  }
  EXPECT_TRUE(listed(menu).empty());
  EXPECT_EQ(json::serialize(ok("text", json::object{{"rid", item}, {"kind", "MenuItem"}})),
            "\"Plain\"");
}

// An icon is a native name, an rgba object whose byte count equals width × height × 4, or null to
// remove it. For example, 2 × 2 needs 16 bytes. 65536 × 65536 × 4 is 17179869184, which is past 32
// bits, so the message shows the full 64-bit size. Paths and arrays of byte values get their own
// messages, and values above 255 match no shape at all.
TEST_F(MenuPluginTest, IconsAreNativeNamesOrWholePixelBuffers) {
  const auto icon = make("Icon", {{"text", "Add"}, {"icon", "Add"}});
  struct Case {
    const char* name;
    json::value icon;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"a native name", json::value("TrashFull"), ""},
      {"whole pixels", json::object{{"rgba", json::array{1, 2, 3, 4}}, {"width", 1}, {"height", 1}},
       ""},
      {"removed", json::value(nullptr), ""},
      {"a short buffer", json::object{{"rgba", json::array{1, 2, 3}}, {"width", 2}, {"height", 2}},
       "menu error: the icon's rgba data holds 3 bytes, but 2 x 2 pixels need 16"},
      {"a buffer whose size overflows 32 bits",
       json::object{{"rgba", json::array{}}, {"width", 65536}, {"height", 65536}},
       "menu error: the icon's rgba data holds 0 bytes, but 65536 x 65536 pixels need "
       "17179869184"},
      {"no pixels at all", json::object{{"rgba", json::array{}}, {"width", 0}, {"height", 0}},
       "menu error: an icon needs a width and a height of at least one pixel"},
      {"a path", json::value("icons/add.png"), "expected RGBA image data, found a file path"},
      {"raw bytes", json::array{137, 80, 78, 71}, "expected RGBA image data, found raw bytes"},
      {"an image id nobody holds", json::value(5), "The resource id 5 is invalid."},
      {"a boolean", json::value(true),
       "invalid args `icon` for command `set_icon`: data did not match any variant of untagged "
       "enum Icon"},
      {"bytes out of range", json::array{256},
       "invalid args `icon` for command `set_icon`: data did not match any variant of untagged "
       "enum Icon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer =
        call("set_icon", json::object{{"rid", icon}, {"kind", "Icon"}, {"icon", c.icon}});
    // An empty expected error means the call must succeed; any other value must be answered word
    // for word.
    EXPECT_EQ(answer.ok, c.error.empty()) << answer.text;
    if (!c.error.empty()) {
      EXPECT_EQ(answer.text, c.error);
    }
  }
}

// Images are added to the web view's own table. An image is accepted only when its buffer fits:
// {1,2,3,4} at 1 × 1 fits, while 3 bytes at 2 × 2 fall short of 16.
TEST_F(MenuPluginTest, IconsFromImageResourcesUseOnlyWholePixelBuffers) {
  const auto icon = make("Icon", {{"text", "Add"}, {"icon", "Add"}});
  auto table = tables.webview(view.id);
  auto whole =
      table->add(std::make_shared<operations::Image>(std::vector<std::uint8_t>{1, 2, 3, 4}, 1, 1));
  auto short_buffer =
      table->add(std::make_shared<operations::Image>(std::vector<std::uint8_t>{1, 2, 3}, 2, 2));
  ASSERT_TRUE(whole.ok() && short_buffer.ok());
  // A menu object under an id is not an image.
  const auto not_an_image = make("MenuItem", {{"text", "x"}});

  Answer accepted =
      call("set_icon", json::object{{"rid", icon}, {"kind", "Icon"}, {"icon", whole.value()}});
  EXPECT_TRUE(accepted.ok) << accepted.text;
  Answer refused = call(
      "set_icon", json::object{{"rid", icon}, {"kind", "Icon"}, {"icon", short_buffer.value()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("menu error: "), std::string::npos) << refused.text;
  // A menu item's id, given where an image is expected, is answered as an invalid id.
  Answer wrong_kind =
      call("set_icon", json::object{{"rid", icon}, {"kind", "Icon"}, {"icon", not_an_image}});
  EXPECT_EQ(wrong_kind.text, "The resource id " + std::to_string(not_an_image) + " is invalid.");
}

// A payload is tried in this order: existing reference, predefined, check, icon, submenu, then
// plain item, and the first shape that fits wins. A field of the wrong type does not fail the
// payload; it falls through to a later shape, down to a plain item.
TEST_F(MenuPluginTest, PayloadsTakeTheFirstShapeThatFits) {
  const auto existing = make("MenuItem", {{"text", "Kept"}});
  struct Case {
    const char* name;
    json::value payload;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"an existing item", json::array{existing, "MenuItem"}, "MenuItem"},
      {"predefined", json::object{{"item", "Copy"}}, "Predefined"},
      {"predefined wins over check",
       json::object{{"item", "Copy"}, {"text", "x"}, {"checked", true}}, "Predefined"},
      {"check", json::object{{"text", "a"}, {"checked", true}}, "Check"},
      {"check wins over icon", json::object{{"text", "a"}, {"checked", false}, {"icon", "Add"}},
       "Check"},
      {"icon", json::object{{"text", "a"}, {"icon", "Add"}}, "Icon"},
      {"icon wins over submenu",
       json::object{{"text", "a"}, {"icon", "Add"}, {"items", json::array{}}}, "Icon"},
      {"submenu", json::object{{"text", "a"}, {"items", json::array{json::object{{"text", "b"}}}}},
       "Submenu"},
      {"a check state of the wrong type is a plain item",
       json::object{{"text", "a"}, {"checked", "yes"}}, "MenuItem"},
      {"an icon that is none is a plain item", json::object{{"text", "a"}, {"icon", true}},
       "MenuItem"},
      {"plain", json::object{{"text", "a"}, {"id", "x"}, {"enabled", false}}, "MenuItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto menu = make("Menu");
    ok("append", json::object{{"rid", menu}, {"kind", "Menu"}, {"items", json::array{c.payload}}});
    auto items = listed(menu);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].as_array()[1].as_string(), c.kind);
  }
  // The existing item is the same object, listed under a fresh id.
  const auto menu = make("Menu");
  ok("append", json::object{{"rid", menu},
                            {"kind", "Menu"},
                            {"items", json::array{json::array{existing, "MenuItem"}}}});
  auto items = listed(menu);
  EXPECT_NE(items[0].as_array()[0].to_number<std::uint32_t>(), existing);
  ok("set_text", json::object{{"rid", existing}, {"kind", "MenuItem"}, {"text", "Changed"}});
  EXPECT_EQ(text_of(items[0]), "\"Changed\"");
}

// The submenu starts as [b]. Appending d gives [b,d], prepending a gives [a,b,d], and inserting c
// at position 2 gives [a,b,c,d].
TEST_F(MenuPluginTest, ContainersInsertRemoveAndFindTheirChildren) {
  const auto menu =
      make("Submenu",
           {{"text", "Edit"}, {"items", json::array{json::object{{"text", "b"}, {"id", "b"}}}}});
  auto add = [&](const char* op, json::object extra) {
    extra["rid"] = menu;
    extra["kind"] = "Submenu";
    ok(op, std::move(extra));
  };
  add("append", {{"items", json::array{json::object{{"text", "d"}, {"id", "d"}}}}});
  add("prepend", {{"items", json::array{json::object{{"text", "a"}, {"id", "a"}}}}});
  add("insert",
      {{"items", json::array{json::object{{"text", "c"}, {"id", "c"}}}}, {"position", 2}});
  std::vector<std::string> texts;
  for (const auto& each : listed(menu, "Submenu")) texts.push_back(text_of(each));
  EXPECT_EQ(texts, (std::vector<std::string>{"\"a\"", "\"b\"", "\"c\"", "\"d\""}));

  // "get" finds a child by its id and answers null when none matches.
  auto found = ok("get", json::object{{"rid", menu}, {"kind", "Submenu"}, {"id", "c"}});
  ASSERT_TRUE(found.is_array());
  EXPECT_EQ(text_of(found), "\"c\"");
  EXPECT_TRUE(ok("get", json::object{{"rid", menu}, {"kind", "Submenu"}, {"id", "zz"}}).is_null());

  // Position 4 is past the last index, 3, and is answered with null rather than an error. Removing
  // position 0 answers the removed item, a.
  EXPECT_TRUE(
      ok("remove_at", json::object{{"rid", menu}, {"kind", "Submenu"}, {"position", 4}}).is_null());
  auto removed = ok("remove_at", json::object{{"rid", menu}, {"kind", "Submenu"}, {"position", 0}});
  ASSERT_TRUE(removed.is_array());
  EXPECT_EQ(text_of(removed), "\"a\"");
  // Removing c by its reference leaves [b,d]. A second removal of the same item is refused.
  ok("remove", json::object{{"rid", menu}, {"kind", "Submenu"}, {"item", found}});
  texts.clear();
  for (const auto& each : listed(menu, "Submenu")) texts.push_back(text_of(each));
  EXPECT_EQ(texts, (std::vector<std::string>{"\"b\"", "\"d\""}));
  Answer again = call("remove", json::object{{"rid", menu}, {"kind", "Submenu"}, {"item", found}});
  EXPECT_EQ(again.text, "menu error: the item is not in this menu");
}

// Page items deliver their own id on their channel, including the inner item whose channel 8 came
// from its payload. The host's quick_find still reaches handle_menu_event's keydown script.
TEST_F(MenuPluginTest, ActivationsReachTheChannelsOfTheirIdsAlongsideTheHostsHandler) {
  app->add_menu_listener(main::handle_menu_event);
  const auto menu = make(
      "Menu", {{"items", json::array{json::object{
                             {"text", "Inner"}, {"id", "inner"}, {"handler", "__CHANNEL__:8"}}}}});
  (void)menu;
  make("MenuItem", {{"id", "page_item"}, {"text", "Page"}}, "__CHANNEL__:7");
  backend->clear_evaluated_scripts();

  backend->activate_menu_item("page_item");
  backend->activate_menu_item("inner");
  backend->activate_menu_item("quick_find");  // the host's own item
  backend->run_pending();
  EXPECT_TRUE(evaluated(message_script(7, "page_item")));
  EXPECT_TRUE(evaluated(message_script(8, "inner")));
  EXPECT_TRUE(evaluated(main::dispatch_script(*main::menu_key("quick_find"))));

  // A later "new" with the same id takes the id over.
  make("MenuItem", {{"id", "page_item"}, {"text", "Again"}}, "__CHANNEL__:9");
  backend->clear_evaluated_scripts();
  backend->activate_menu_item("page_item");
  backend->run_pending();
  EXPECT_TRUE(evaluated(message_script(9, "page_item")));
  EXPECT_FALSE(evaluated(message_script(7, "page_item", 1)));
}

// A page that makes and closes menus by the thousand must not leave a
// channel behind for each: the channels end with their objects.
TEST_F(MenuPluginTest, AClosedObjectsChannelsEndAndHearNothingMore) {
  // Closing item ends its channel 5. Closing menu ends its own channel 4 and its child's channel
  // 6. Channel 3 belongs to kept, which is still open.
  const auto item = make("MenuItem", {{"id", "lone"}, {"text", "Lone"}}, "__CHANNEL__:5");
  const auto menu =
      make("Menu",
           {{"items", json::array{json::object{
                          {"text", "Inner"}, {"id", "held"}, {"handler", "__CHANNEL__:6"}}}}},
           "__CHANNEL__:4");
  const auto kept = make("MenuItem", {{"id", "kept"}, {"text", "Kept"}}, "__CHANNEL__:3");
  backend->clear_evaluated_scripts();
  ASSERT_TRUE(tables.close(view.id, view.window, item).ok());
  ASSERT_TRUE(tables.close(view.id, view.window, menu).ok());
  backend->run_pending();
  for (std::uint32_t channel : {4u, 5u, 6u})
    EXPECT_TRUE(evaluated(bridge::channel_end_script(channel, 0))) << channel;
  EXPECT_FALSE(evaluated(bridge::channel_end_script(3, 0)));

  backend->clear_evaluated_scripts();
  backend->activate_menu_item("lone");
  backend->activate_menu_item("held");
  backend->activate_menu_item("kept");
  backend->run_pending();
  // Exactly one script means the closed items' ids produce nothing at all, not even an end script.
  ASSERT_EQ(backend->evaluated_scripts().size(), 1u);
  EXPECT_TRUE(evaluated(message_script(3, "kept")));
  (void)kept;
}

// set_as_app_menu answers the menu it replaced under a fresh reference, here the host bar with six
// titles. The platform then shows only the page's View submenu.
TEST_F(MenuPluginTest, TheAppMenuIsReplacedAndTheReplacedOneAnswered) {
  auto host = main::build_menu_bar("orvel");
  ASSERT_TRUE(host.ok());
  ASSERT_TRUE(app->set_menu(*host).ok());
  const auto check = make("Check", {{"text", "Wrap"}, {"id", "wrap"}});
  const auto view_menu =
      make("Submenu", {{"text", "View"}, {"items", json::array{json::array{check, "Check"}}}});
  const auto menu = make("Menu", {{"items", json::array{json::array{view_menu, "Submenu"}}}});

  auto replaced = ok("set_as_app_menu", json::object{{"rid", menu}});
  ASSERT_TRUE(replaced.is_array()) << replaced;
  std::vector<std::string> titles;
  for (const auto& each : listed(replaced.as_array()[0].to_number<std::uint32_t>()))
    titles.push_back(text_of(each));
  EXPECT_EQ(titles, (std::vector<std::string>{"\"Orvel\"", "\"File\"", "\"Edit\"", "\"View\"",
                                              "\"Go\"", "\"Window\""}));
  auto shown = backend->application_menu();
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->submenus.size(), 1U);
  EXPECT_EQ(shown->submenus[0].title, "View");

  // Changes to an installed item reach the platform menu; so does a toggle
  // the user makes.
  ok("set_text", json::object{{"rid", check}, {"kind", "Check"}, {"text", "Word Wrap"}});
  shown = backend->application_menu();
  const auto& item = std::get<shell::CustomItem>(shown->submenus[0].entries[0].item);
  EXPECT_EQ(item.text, "Word Wrap");
  EXPECT_EQ(item.checked, std::optional<bool>(false));
  ASSERT_TRUE(backend->toggle_check_item(item.node, true, item.id));
  EXPECT_EQ(json::serialize(ok("is_checked", json::object{{"rid", check}})), "true");

  // Installing the host's menu again brings its items back; the page's menu
  // is answered.
  auto page_menu = ok("set_as_app_menu", json::object{{"rid", replaced.as_array()[0]}});
  ASSERT_TRUE(page_menu.is_array());
  EXPECT_EQ(backend->application_menu()->submenus.size(), 6U);
}

// A popup with no window goes to the requesting web view's window, with no position. With window
// "main" and a Logical position, the fractional coordinate is kept.
TEST_F(MenuPluginTest, PopupsAndWindowMenusGoToTheRequestingWindowOrTheNamedOne) {
  const auto menu = make("Menu", {{"items", json::array{json::object{{"text", "Cut"}}}}});
  EXPECT_TRUE(ok("popup", json::object{{"rid", menu}, {"kind", "Menu"}}).is_null());
  EXPECT_TRUE(
      ok("popup",
         json::object{{"rid", menu},
                      {"kind", "Menu"},
                      {"window", "main"},
                      {"at", json::object{{"Logical", json::object{{"x", 10}, {"y", 20.5}}}}}})
          .is_null());
  auto popups = backend->popups();
  ASSERT_EQ(popups.size(), 2U);
  EXPECT_EQ(popups[0].window, view.window);
  EXPECT_FALSE(popups[0].at.has_value());
  ASSERT_TRUE(popups[1].at.has_value());
  EXPECT_TRUE(popups[1].at->logical);
  EXPECT_EQ(popups[1].at->y, 20.5);
  ASSERT_EQ(popups[1].menu.entries.size(), 1U);

  // An unknown window label is refused.
  Answer nowhere = call("popup", json::object{{"rid", menu}, {"kind", "Menu"}, {"window", "nope"}});
  EXPECT_EQ(nowhere.text, "window not found");

  // The first window menu answers null because nothing was replaced. The second answers the
  // previous menu, whose one item is still listed.
  EXPECT_TRUE(ok("set_as_window_menu", json::object{{"rid", menu}}).is_null());
  EXPECT_TRUE(backend->window_menu(view.window).has_value());
  const auto other = make("Menu");
  auto previous = ok("set_as_window_menu", json::object{{"rid", other}, {"window", "main"}});
  ASSERT_TRUE(previous.is_array());
  EXPECT_EQ(listed(previous.as_array()[0].to_number<std::uint32_t>()).size(), 1U);
}

// create_default gives three submenus. The application submenu takes the app name "orvel" as
// given, unlike the host bar's "Orvel".
TEST_F(MenuPluginTest, TheDefaultMenuHoldsTheApplicationEditAndWindowMenus) {
  auto made = ok("create_default", json::object{});
  ASSERT_TRUE(made.is_array());
  std::vector<std::string> titles;
  for (const auto& each : listed(made.as_array()[0].to_number<std::uint32_t>()))
    titles.push_back(text_of(each));
  EXPECT_EQ(titles, (std::vector<std::string>{"\"orvel\"", "\"Edit\"", "\"Window\""}));
  // A Submenu is accepted as the windows menu, and the answer is null.
  EXPECT_TRUE(ok("set_as_windows_menu_for_nsapp",
                 json::object{{"rid", make("Submenu", {{"text", "Window"}})}})
                  .is_null());
  // Given a Menu's rid, the help-menu operation answers the invalid-id message, as other
  // operations do for an id of another kind.
  Answer wrong = call("set_as_help_menu_for_nsapp", json::object{{"rid", made.as_array()[0]}});
  EXPECT_EQ(wrong.text, "The resource id " + json::serialize(made.as_array()[0]) + " is invalid.");
}

}  // namespace
}  // namespace orvel
