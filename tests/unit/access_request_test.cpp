/*
 * Drives Authority::handle_page_request end to end: an invoke-key check, then the access check
 * against the table, then dispatch to a plugin named by the text after "plugin:", or to a command
 * handler for plain names. RecordingPlugin logs each dispatch with its grant count, so tests can
 * see whether a refused request reached any plugin. PageRequestTest uses a hand-built table, while
 * CapabilityRequestTest uses the table built from the application's manifests; both turn the
 * single answer into a string. Smaller tests cover key comparison, command-name parsing and
 * placeholder registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/authority.hpp"
#include "access_test_support.hpp"
#include "config/capability.hpp"
#include "operations/placeholders.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel::access {
namespace {

using testing::app_entries;
using testing::url;

// The invoke key every Authority here is built with; requests carry it unless a test passes
// another.
constexpr const char* kKey = "0123456789abcdefghij";

// Records every dispatch and answers "ok:<operation>" for the operations it
// knows, NotHandled for the rest.
class RecordingPlugin final : public Plugin {
 public:
  struct Call {
    std::string operation;
    std::string command;
    std::size_t grants;
  };
  RecordingPlugin(std::string name, std::set<std::string> known, std::vector<Call>& calls)
      : name_(std::move(name)), known_(std::move(known)), calls_(calls) {}
  std::string_view name() const override { return name_; }
  // The call is logged before the known-operation check, so NotHandled dispatches are counted too.
  Dispatch dispatch(Invocation& invocation) override {
    calls_.push_back(
        {invocation.request.operation, invocation.request.command, invocation.grants.size()});
    // The window plugin is given only "title" (the set drops the repeat), so "inner_size" falls
    // through to the not-found answer.
    if (!known_.contains(invocation.request.operation)) return Dispatch::NotHandled;
    invocation.responder.respond(
        ok_json(boost::json::string("ok:" + invocation.request.operation)));
    return Dispatch::Handled;
  }

 private:
  std::string name_;
  std::set<std::string> known_;
  // Refers to a vector owned by the fixture or test, which must outlive the plugin's dispatches.
  std::vector<Call>& calls_;
};

class PageRequestTest : public ::testing::Test {
 protected:
  // Every name gets the same four application entries, including a three-part name whose
  // dispatched operation is still "title".
  PageRequestTest() : app_(std::make_unique<shell::headless::HeadlessBackend>(), 1) {
    for (const char* name : {"plugin:window|title", "plugin:window|inner_size", "plugin:tray|new",
                             "plugin:app|version", "plugin:window|title|extra-but-granted"}) {
      table_.allowed[name] = app_entries();
    }
    plugins_.add(std::make_unique<RecordingPlugin>(
        "window", std::set<std::string>{"title", "title"}, calls_));
    plugins_.add(std::make_unique<RecordingPlugin>("__TARVIK_CHANNEL__",
                                                   std::set<std::string>{"fetch"}, calls_));
    // Registered last because placeholders only fill names not yet taken, so the recording
    // "window" and channel plugins stay while "app" becomes a placeholder; "tray" is left with no
    // plugin.
    operations::register_placeholder_plugins(plugins_);
  }

  // Sends one request and returns what reached the responder: "ok:<op>" or
  // the error text; "" when nothing was answered.
  std::string send(const std::string& command, const char* page = "https://app.orvel.example",
                   std::string window = "main", std::string key = kKey) {
    // A fresh Authority per call picks up edits a test makes to table_, such as has_app_manifest.
    Authority authority(table_, url("https://app.orvel.example/"), kKey, plugins_);
    return send_with(authority, command, page, std::move(window), std::move(key));
  }

  std::string send_with(const Authority& authority, const std::string& command, const char* page,
                        std::string window = "main", std::string key = kKey) {
    PageRequest request;
    request.command = command;
    request.url = url(page);
    request.body = boost::json::object{};
    request.invoke_key = std::move(key);
    request.window_label = std::move(window);
    request.webview_label = "main";
    std::vector<Response> answers;
    authority.handle_page_request(app_, std::move(request),
                                  Responder([&](Response r) { answers.push_back(std::move(r)); }));
    // An empty answer means the request was dropped, as happens for a wrong invoke key; otherwise
    // exactly one response is expected.
    if (answers.empty()) return "";
    EXPECT_EQ(answers.size(), 1u);
    // Successes arrive as JSON text holding a string; refusals and not-found answers as an
    // ErrorValue holding the message.
    if (const auto* json = std::get_if<JsonText>(&answers[0])) {
      return boost::json::parse(json->text).as_string().c_str();
    }
    return std::get<ErrorValue>(answers[0]).value.as_string().c_str();
  }

  shell::App app_;
  AccessTable table_;
  PluginRegistry plugins_;
  std::vector<RecordingPlugin::Call> calls_;
};

struct RequestCase {
  const char* command;
  const char* page;
  const char* answer;
};

// kOwn has the base's host and so classifies as local; kSibling is remote but matches the
// subdomain-wildcard entry; kForeign matches no entry.
constexpr const char* kOwn = "https://app.orvel.example";
constexpr const char* kSibling = "https://www.orvel.example";
constexpr const char* kForeign = "https://evil.example";
constexpr const char* kShell = "tarvik://localhost";
constexpr const char* kIpc = "ipc://localhost";

// Because kOwn counts as local, plain names from it pass the access check and fail only at lookup,
// just like those from the shell page.
TEST_F(PageRequestTest, AnswersPerNameAndOrigin) {
  const RequestCase cases[] = {
      // Granted and dispatched as operation "title".
      {"plugin:window|title", kOwn, "ok:title"},
      {"plugin:window|title", kSibling, "ok:title"},
      {"plugin:window|title", kShell, "ok:title"},
      {"plugin:window|title", kIpc, "ok:title"},
      {"plugin:window|title", kForeign, "Command plugin:window|title not allowed by ACL"},
      // Not granted: the full name, even for unknown plugins and operations.
      {"plugin:window|set_title", kOwn, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:nosuch|thing", kOwn, "Command plugin:nosuch|thing not allowed by ACL"},
      {"plugin:window|title|extra", kOwn, "Command plugin:window|title|extra not allowed by ACL"},
      {"plugin:", kOwn, "Command plugin: not allowed by ACL"},
      {"plugin:window", kOwn, "Command plugin:window not allowed by ACL"},
      {"plugin:|title", kOwn, "Command plugin:|title not allowed by ACL"},
      // Plain names: not found locally, not allowed remotely.
      {"greet", kOwn, "Command greet not found"},
      {"greet", kShell, "Command greet not found"},
      {"Plugin:window|title", kOwn, "Command Plugin:window|title not found"},
      {"plugin", kOwn, "Command plugin not found"},
      {"greet", kSibling, "Command greet not allowed by ACL"},
      {"greet", kForeign, "Command greet not allowed by ACL"},
      // Granted, but no plugin bears the name: the plugin part only.
      {"plugin:tray|new", kOwn, "plugin tray not found"},
      // Granted, the plugin lacks the operation: the operation part only.
      {"plugin:window|inner_size", kOwn, "Command inner_size not found"},
      {"plugin:app|version", kOwn, "Command version not found"},
      // Dispatch uses the text between the first and second "|".
      {"plugin:window|title|extra-but-granted", kOwn, "ok:title"},
  };
  for (const auto& c : cases) {
    // Each send builds its own Authority from the unchanged table, so the cases do not affect one
    // another.
    EXPECT_EQ(send(c.command, c.page), c.answer) << c.command << " from " << c.page;
  }
}

// The channel fetch skips the access check entirely: even foreign pages reach the plugin, which
// receives no grants.
TEST_F(PageRequestTest, ChannelFetchIsNeverRefused) {
  for (const char* page : {kOwn, kSibling, kForeign, kShell, kIpc}) {
    calls_.clear();
    EXPECT_EQ(send("plugin:__TARVIK_CHANNEL__|fetch", page), "ok:fetch") << page;
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].grants, 0u);
  }
  // Only the exact name is exempt.
  EXPECT_EQ(send("plugin:__TARVIK_CHANNEL__|fetch|x", kOwn),
            "Command plugin:__TARVIK_CHANNEL__|fetch|x not allowed by ACL");
}

TEST_F(PageRequestTest, GrantsTravelWithTheRequest) {
  send("plugin:window|title", kOwn);
  send("plugin:window|title", kSibling);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].grants, 1u);  // the local entry
  EXPECT_EQ(calls_[1].grants, 1u);  // the parent-domain entry
  // The recorded command keeps the full name while the operation holds only the part after the
  // "|".
  EXPECT_EQ(calls_[0].operation, "title");
  EXPECT_EQ(calls_[0].command, "plugin:window|title");
}

// The third send is refused on its window label "other", which the entries' "main" pattern does
// not match.
TEST_F(PageRequestTest, RefusedRequestsReachNoPlugin) {
  send("plugin:window|set_title", kOwn);
  send("plugin:window|title", kForeign);
  send("plugin:window|title", kOwn, "other");
  EXPECT_TRUE(calls_.empty());
}

// With has_app_manifest set, plain names need a table entry like plugin names; once granted,
// "greet" passes the check and fails only because no command handler is set.
TEST_F(PageRequestTest, ApplicationManifestFlagEnforcesPlainNames) {
  table_.has_app_manifest = true;
  EXPECT_EQ(send("greet", kOwn), "Command greet not allowed by ACL");
  table_.allowed["greet"] = app_entries();
  EXPECT_EQ(send("greet", kOwn), "Command greet not found");
}

TEST_F(PageRequestTest, CommandHandlerReceivesPlainNames) {
  Authority authority(table_, url("https://app.orvel.example/"), kKey, plugins_);
  std::string seen;
  // The handler receives plain names with the full command text; the access check still refuses a
  // foreign page.
  authority.set_command_handler([&](Invocation& invocation) {
    seen = invocation.request.command;
    invocation.responder.respond(ok_json(boost::json::string("ok:plain")));
    return Dispatch::Handled;
  });
  EXPECT_EQ(send_with(authority, "greet", kOwn), "ok:plain");
  EXPECT_EQ(seen, "greet");
  EXPECT_EQ(send_with(authority, "greet", kForeign), "Command greet not allowed by ACL");
}

// Each wrong key is a different mismatch: last character, a prefix, empty, and one character too
// long. The log line must name neither the expected nor the supplied key.
TEST_F(PageRequestTest, WrongInvokeKeyIsDroppedWithOneLineOnStderr) {
  for (const std::string& wrong : {std::string("0123456789abcdefghiX"), std::string("0123456789"),
                                   std::string(""), std::string(kKey) + "k"}) {
    calls_.clear();
    ::testing::internal::CaptureStderr();
    const std::string answer = send("plugin:window|title", kOwn, "main", wrong);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, "") << wrong;
    EXPECT_TRUE(calls_.empty());
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_NE(err.find("did not match"), std::string::npos) << err;
    EXPECT_EQ(err.find(kKey), std::string::npos) << err;
    // The empty key is skipped because find with an empty string always succeeds.
    if (!wrong.empty()) {
      EXPECT_EQ(err.find(wrong), std::string::npos) << err;
    }
  }
  // Dropped before the access check: a refused name is not answered either.
  ::testing::internal::CaptureStderr();
  // A foreign page asking for an ungranted name would otherwise get the ACL refusal, so an empty
  // answer shows the key check runs first.
  EXPECT_EQ(send("plugin:window|set_title", kForeign, "main", "nope"), "");
  ::testing::internal::GetCapturedStderr();
}

// keys_equal is true only when the lengths and every byte match, in either argument order.
TEST(InvokeKey, ComparesWholeKeys) {
  EXPECT_TRUE(keys_equal("", ""));
  EXPECT_TRUE(keys_equal(kKey, kKey));
  EXPECT_FALSE(keys_equal(kKey, "0123456789abcdefghiJ"));
  EXPECT_FALSE(keys_equal(kKey, "1123456789abcdefghij"));
  EXPECT_FALSE(keys_equal(kKey, "0123456789abcdefghi"));
  EXPECT_FALSE(keys_equal("0123456789abcdefghi", kKey));
  EXPECT_FALSE(keys_equal("", kKey));
  // A shorter key padded with NULs must not compare equal.
  EXPECT_FALSE(keys_equal(std::string_view("ab\0", 3), "ab"));
}

// Names must start with the lowercase "plugin:" prefix; the plugin is the text before the first
// "|", the operation the text between the first and second "|", and a missing part comes back
// empty, as in "plugin:a||b".
TEST(CommandName, SplitsPluginAndOperation) {
  struct Case {
    const char* name;
    bool plugin;
    const char* plugin_name;
    const char* operation;
  };
  const Case cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:window|title|extra", true, "window", "title"},
      {"plugin:window", true, "window", ""},
      {"plugin:", true, "", ""},
      {"plugin:|x", true, "", "x"},
      {"plugin:a||b", true, "a", ""},
      {"plugin", false, "", ""},
      {"plugins:window|title", false, "", ""},
      {"greet", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_name(c.name);
    EXPECT_EQ(parsed.is_plugin, c.plugin) << c.name;
    EXPECT_EQ(parsed.plugin, c.plugin_name) << c.name;
    EXPECT_EQ(parsed.operation, c.operation) << c.name;
  }
}

// Registering placeholders twice adds nothing new, and a name already present ("event") keeps its
// place at the front while the rest follow in a fixed order.
TEST(Placeholders, FillOnlyTheNamesNotYetRegistered) {
  std::vector<RecordingPlugin::Call> calls;
  PluginRegistry registry;
  registry.add(std::make_unique<RecordingPlugin>("event", std::set<std::string>{}, calls));
  operations::register_placeholder_plugins(registry);
  operations::register_placeholder_plugins(registry);
  EXPECT_EQ(registry.names(),
            (std::vector<std::string>{"event", "__TARVIK_CHANNEL__", "path", "window", "webview",
                                      "app", "resources", "menu", "image"}));
}

}  // namespace
}  // namespace orvel::access

namespace orvel::access {
namespace {

// The capability as the application builds it, with placeholder plugins
// only: a granted name reaches its plugin (and gets the placeholder's
// not-found answer, or the missing plugin's), a refused one never does.
class CapabilityRequestTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so plugins_ and table_ exist before authority_ takes
  // them; value() takes the table out of build_access_table's result.
  CapabilityRequestTest()
      : app_(std::make_unique<shell::headless::HeadlessBackend>(), 1),
        table_(std::move(config::build_access_table(config::build_manifests(),
                                                    url("https://app.orvel.example/")))
                   .value()),
        authority_(table_, url("https://app.orvel.example/"), kKey, plugins_) {
    // Placeholders are added after authority_ is built and the tests still reach them, so the
    // authority looks plugins up at request time.
    operations::register_placeholder_plugins(plugins_);
  }

  std::string send(const std::string& command, const char* page) {
    PageRequest request;
    request.command = command;
    request.url = url(page);
    request.body = boost::json::object{};
    request.invoke_key = kKey;
    request.window_label = "main";
    request.webview_label = "main";
    std::string answer;
    authority_.handle_page_request(app_, std::move(request), Responder([&](Response r) {
                                     // Only placeholder plugins exist, so every answer is expected
                                     // to be an error; std::get throws bad_variant_access on a
                                     // JSON answer.
                                     answer = std::get<ErrorValue>(r).value.as_string().c_str();
                                   }));
    return answer;
  }

  shell::App app_;
  PluginRegistry plugins_;
  config::AccessTable table_;
  Authority authority_;
};

// Sibling pages match the subdomain-wildcard entry the manifests produce for the base, so both
// sites reach the same plugins.
TEST_F(CapabilityRequestTest, GrantedNamesReachTheirPluginFromOwnAndSiblingSites) {
  for (const char* page : {"https://app.orvel.example", "https://www.orvel.example"}) {
    EXPECT_EQ(send("plugin:window|title", page), "Command title not found") << page;
    EXPECT_EQ(send("plugin:window|internal_toggle_maximize", page),
              "Command internal_toggle_maximize not found")
        << page;
    EXPECT_EQ(send("plugin:app|tarvik_version", page), "Command tarvik_version not found") << page;
    EXPECT_EQ(send("plugin:menu|set_as_help_menu_for_nsapp", page),
              "Command set_as_help_menu_for_nsapp not found")
        << page;
    // Granted, but there is no tray plugin.
    EXPECT_EQ(send("plugin:tray|set_icon_as_template", page), "plugin tray not found") << page;
  }
}

TEST_F(CapabilityRequestTest, UngrantedNamesAndForeignSitesAreRefused) {
  for (const char* name :
       {"plugin:window|start_dragging", "plugin:window|set_title", "plugin:window|close",
        "plugin:window|create", "plugin:webview|create_webview_window", "plugin:app|app_hide",
        "plugin:app|set_app_theme", "plugin:window|title|extra", "plugin:", "plugin:window"}) {
    EXPECT_EQ(send(name, "https://app.orvel.example"),
              std::string("Command ") + name + " not allowed by ACL");
  }
  // Refused origins include the bare parent domain, plain http and a host that only begins with
  // the app host's name.
  for (const char* page : {"https://evil.example", "https://orvel.example",
                           "http://app.orvel.example", "https://app.orvel.example.evil.example"}) {
    EXPECT_EQ(send("plugin:window|title", page), "Command plugin:window|title not allowed by ACL")
        << page;
  }
}

}  // namespace
}  // namespace orvel::access
