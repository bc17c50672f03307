/*
 * Tests two operation plugins through an OperationsRig: one answers fixed configuration values and
 * refuses listener operations, the other joins, normalizes and resolves paths and looks up
 * directories from JSON bodies. Each call goes through rig.call with the rig's main context and
 * returns an Answer. Its text holds either the serialized JSON result or the plain error message,
 * and handled tells whether the plugin took the operation. The path fixture hands the plugin its
 * directory environment and working directory through lambdas that capture this, so a test can
 * change cwd before calling and the plugin sees the new value.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

#include "operations/app_plugin.hpp"
#include "operations/path_plugin.hpp"
#include "operations_rig.hpp"

namespace orvel {
namespace {

namespace json = boost::json;

TEST(AppOperations, AnswersFromTheConfigurationAndLeavesListenersUnserved) {
  test::OperationsRig rig;
  // The three strings fill the name, version and identifier answers below; the other answers do
  // not come from any argument given here.
  operations::AppPlugin app({"Orvel", "1.0.0", "com.example.orvel.desktop"});
  struct Case {
    const char* op;
    const char* answer;
  };
  const Case cases[] = {
      {"version", R"("1.0.0")"},
      {"name", R"("Orvel")"},
      {"identifier", R"("com.example.orvel.desktop")"},
      {"tarvik_version", R"("2.11.2")"},
      {"bundle_type", R"("app")"},
      {"supports_multiple_windows", "true"},
  };
  // text is compared as serialized JSON, so string answers carry their quotes and the boolean is
  // bare; streaming c.op names the failing case.
  for (const auto& c : cases) EXPECT_EQ(rig.call(app, rig.main, c.op).text, c.answer) << c.op;
  // These operations get no answer at all: handled is false, rather than an error text coming
  // back.
  for (const char* op : {"register_listener", "remove_listener", "app_hide"}) {
    EXPECT_FALSE(rig.call(app, rig.main, op).handled) << op;
  }
}

class PathOperations : public testing::Test {
 protected:
  test::OperationsRig rig;
  // Built by an immediately invoked lambda so the fixture starts with a fixed Linux platform, home
  // and identifier instead of values read from the running process.
  operations::DirectoryEnvironment env = [] {
    operations::DirectoryEnvironment e;
    e.platform = operations::Platform::Linux;
    e.home = "/home/ann";
    e.identifier = "com.example.orvel.desktop";
    return e;
  }();
  // A Result rather than a plain string, so a test can replace it with an error and see resolve
  // fail.
  support::Result<std::string> cwd = std::string("/srv/app");
  // The lambdas read env and cwd at call time, not at construction, so changes made in a test body
  // after the fixture exists reach the plugin.
  operations::PathPlugin paths{[this] { return env; }, [this] { return cwd; }};

  // The body text is parsed as JSON first, so every case body must be valid JSON; bad text would
  // throw from json::parse instead of producing an answer.
  test::Answer call(const std::string& op, const std::string& body) {
    return rig.call(paths, rig.main, op, json::parse(body));
  }
};

TEST_F(PathOperations, Answers) {
  struct Case {
    const char* op;
    const char* body;
    const char* answer;
  };
  // On failure, text holds the message without quotes. join applies ".." against the previous
  // segment, so "a/" then "../b" gives "b", and an empty list gives ".". normalize keeps a lone
  // ".." but drops it before a name, so "../x" gives "x". resolve starts from the working
  // directory: "/srv/app" plus "x" plus "../y" gives "/srv/app/y". resolve_directory returns an
  // absolute path unchanged, and an empty path returns the base directory.
  const Case cases[] = {
      {"join", R"({"paths": ["a", "b"]})", R"("a/b")"},
      {"join", R"({"paths": ["a/", "../b"]})", R"("b")"},
      {"join", R"({"paths": []})", R"(".")"},
      {"normalize", R"({"path": "a/./b/../c/"})", R"("a/c/")"},
      {"normalize", R"({"path": ".."})", R"("..")"},
      {"normalize", R"({"path": "../x"})", R"("x")"},
      {"resolve", R"({"paths": ["x", "../y"]})", R"("/srv/app/y")"},
      {"dirname", R"({"path": "/a/b"})", R"("/a")"},
      {"dirname", R"({"path": "/"})", "path does not have a parent"},
      {"extname", R"({"path": "archive"})", "path does not have an extension"},
      {"extname", R"({"path": "a.tar.gz"})", R"("gz")"},
      {"basename", R"({"path": "dir/file.txt", "ext": ".txt"})", R"("file")"},
      {"basename", R"({"path": "dir/file.txt", "ext": null})", R"("file.txt")"},
      {"basename", R"({"path": "dir/.."})", "path does not have a basename"},
      {"is_absolute", R"({"path": "/x"})", "true"},
      {"is_absolute", R"({"path": "x"})", "false"},
      {"resolve_directory", R"({"directory": 21})", R"("/home/ann")"},
      {"resolve_directory", R"({"directory": 14, "path": "db/x.sqlite"})",
       R"("/home/ann/.local/share/com.example.orvel.desktop/db/x.sqlite")"},
      {"resolve_directory", R"({"directory": 21, "path": "/etc/hosts"})", R"("/etc/hosts")"},
      {"resolve_directory", R"({"directory": 21, "path": ""})", R"("/home/ann")"},
      {"resolve_directory", R"({"directory": 22})", "unknown path"},
      {"resolve_directory", R"({"directory": 22, "path": "x"})", "unknown path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.op, c.body).text, c.answer) << c.op << " " << c.body;
  }
}

TEST_F(PathOperations, ArgumentErrors) {
  struct Case {
    const char* op;
    const char* body;
    const char* answer;
  };
  // Errors name the argument and the bare operation. A number outside the accepted set lists all
  // values from 1 to 23, while one that overflows u16 fails at the integer conversion first. A
  // non-object body such as [] reports the key as missing.
  const Case cases[] = {
      {"resolve_directory", R"({"directory": 0})",
       "invalid args `directory` for command `resolve_directory`: invalid value: 0, expected one "
       "of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23"},
      {"resolve_directory", R"({"directory": 70000})",
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `70000`, "
       "expected u16"},
      {"resolve_directory", R"({"directory": 3, "path": 1})",
       "invalid args `path` for command `resolve_directory`: invalid type: integer `1`, expected a "
       "string"},
      {"join", R"({"paths": "a"})",
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"join", R"({"paths": ["a", 1]})",
       "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"},
      {"dirname", "[]",
       "invalid args `path` for command `dirname`: command dirname missing required key path"},
      {"basename", R"({"path": "a", "ext": 3})",
       "invalid args `ext` for command `basename`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.op, c.body).text, c.answer) << c.op << " " << c.body;
  }
}

TEST_F(PathOperations, ResolveFailsWhenTheWorkingDirectoryCannotBeRead) {
  // Assigning cwd after construction works because the plugin reads it through the lambda on each
  // call.
  cwd = support::make_error("failed to read current dir: No such file or directory");
  EXPECT_EQ(call("resolve", R"({"paths": ["a"]})").text,
            "failed to read current dir: No such file or directory");
  EXPECT_EQ(call("join", R"({"paths": ["a"]})").text, R"("a")");  // join never needs it
}

TEST(PathEnvironment, TheRunningProcessHasAProgramAndAWorkingDirectory) {
  // Unlike the fixture, this reads the real process state, so it expects a Linux run from a binary
  // whose path ends in orvel_unit_tests.
  auto env = operations::current_directory_environment("id.x");
  EXPECT_EQ(env.platform, operations::Platform::Linux);
  // executable is optional; the ASSERT stops the test before the dereference on the next line if
  // it is empty.
  ASSERT_TRUE(env.executable);
  EXPECT_TRUE(env.executable->ends_with("/orvel_unit_tests")) << *env.executable;
  auto cwd = operations::current_working_directory();
  ASSERT_TRUE(cwd);
  // The working directory must come back as an absolute path.
  EXPECT_EQ(cwd->front(), '/');
}

}  // namespace
}  // namespace orvel
