/*
 * Checks how operations::resolve_directory maps each Directory to a path on macOS and Linux, and
 * how access::from_json reads a Directory from a JSON number. The inputs are a
 * DirectoryEnvironment's home, identifier, executable, environment variables and the text of an
 * xdg user-dirs file. Each table test sends one environment through resolved() and compares it row
 * by row. A directory that cannot be resolved is compared by its error message text, k_unknown.
 */
#include "operations/directories.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>

namespace orvel {
namespace {

using operations::Directory;
using operations::DirectoryEnvironment;
using operations::Platform;

// The error text resolve_directory gives for a directory it cannot resolve; every row that expects
// a failure compares against it.
constexpr const char* k_unknown = "unknown path";
// Appended as the last component of the App* directories, e.g. AppCache on macOS becomes
// "/Users/ann/Library/Caches/com.example.orvel.desktop".
constexpr const char* k_id = "com.example.orvel.desktop";

// Folds the result into one string, the path on success or the error message otherwise, so success
// rows and failure rows share one EXPECT_EQ.
std::string resolved(Directory d, const DirectoryEnvironment& env) {
  auto folder = operations::resolve_directory(d, env);
  return folder ? *folder : folder.message();
}

struct Case {
  Directory directory;
  const char* expected;
};

// On macOS the Linux-style inputs play no part: XDG_RUNTIME_DIR is set, yet Runtime stays unknown,
// and Executable and Template have no location. TMPDIR loses its trailing slash. Resource is the
// Resources folder that sits beside the bundle folder holding the executable.
TEST(Directories, MacOSTable) {
  DirectoryEnvironment env;
  env.platform = Platform::MacOS;
  env.home = "/Users/ann";
  env.identifier = k_id;
  env.executable = "/Applications/Orvel.app/Contents/MacOS/orvel";
  env.variables = {{"TMPDIR", "/var/folders/xy/T/"}, {"XDG_RUNTIME_DIR", "/run/user/1"}};
  const Case cases[] = {
      {Directory::Audio, "/Users/ann/Music"},
      {Directory::Cache, "/Users/ann/Library/Caches"},
      {Directory::Config, "/Users/ann/Library/Application Support"},
      {Directory::Data, "/Users/ann/Library/Application Support"},
      {Directory::LocalData, "/Users/ann/Library/Application Support"},
      {Directory::Document, "/Users/ann/Documents"},
      {Directory::Download, "/Users/ann/Downloads"},
      {Directory::Picture, "/Users/ann/Pictures"},
      {Directory::Public, "/Users/ann/Public"},
      {Directory::Video, "/Users/ann/Movies"},
      {Directory::Resource, "/Applications/Orvel.app/Contents/Resources"},
      {Directory::Temp, "/var/folders/xy/T"},
      {Directory::AppConfig, "/Users/ann/Library/Application Support/com.example.orvel.desktop"},
      {Directory::AppData, "/Users/ann/Library/Application Support/com.example.orvel.desktop"},
      {Directory::AppLocalData, "/Users/ann/Library/Application Support/com.example.orvel.desktop"},
      {Directory::AppCache, "/Users/ann/Library/Caches/com.example.orvel.desktop"},
      {Directory::AppLog, "/Users/ann/Library/Logs/com.example.orvel.desktop"},
      {Directory::Desktop, "/Users/ann/Desktop"},
      {Directory::Executable, k_unknown},
      {Directory::Font, "/Users/ann/Library/Fonts"},
      {Directory::Home, "/Users/ann"},
      {Directory::Runtime, k_unknown},  // the XDG variable means nothing here
      {Directory::Template, k_unknown},
  };
  for (const auto& c : cases) {
    // The cast prints the enumerator's number with a failing comparison, so the row that failed
    // can be told apart.
    EXPECT_EQ(resolved(c.directory, env), c.expected) << static_cast<int>(c.directory);
  }
}

// A user-dirs text with one line of each shape: quoted and $HOME-relative, a bare "$HOME/",
// absolute, escaped inner quotes, unquoted, and relative. The Linux rows show which shapes are
// accepted.
constexpr const char* k_user_dirs = R"(# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Desktop"
XDG_DOWNLOAD_DIR="$HOME/Downloads"
XDG_TEMPLATES_DIR="$HOME/"
XDG_PUBLICSHARE_DIR="/srv/public"
XDG_DOCUMENTS_DIR="$HOME/My \"Docs\""
XDG_MUSIC_DIR="$HOME/Music"
XDG_PICTURES_DIR=$HOME/Pictures
XDG_VIDEOS_DIR="relative/Videos"
)";

// The home ends in a slash, yet no result has a double slash: "/home/ann/" with ".cache" gives
// "/home/ann/.cache", and "$HOME/" for Template gives "/home/ann". With no XDG variables the
// defaults apply, Resource is the executable's folder, and Temp falls back to /tmp.
TEST(Directories, LinuxTableWithDefaults) {
  DirectoryEnvironment env;
  env.platform = Platform::Linux;
  env.home = "/home/ann/";
  env.identifier = k_id;
  env.executable = "/usr/lib/orvel/orvel";
  env.user_dirs = k_user_dirs;
  const Case cases[] = {
      {Directory::Audio, "/home/ann/Music"},
      {Directory::Cache, "/home/ann/.cache"},
      {Directory::Config, "/home/ann/.config"},
      {Directory::Data, "/home/ann/.local/share"},
      {Directory::LocalData, "/home/ann/.local/share"},
      {Directory::Document, "/home/ann/My \"Docs\""},
      {Directory::Download, "/home/ann/Downloads"},
      {Directory::Picture, k_unknown},  // unquoted: not a value the file format allows
      {Directory::Public, "/srv/public"},
      {Directory::Video, k_unknown},  // neither $HOME-relative nor absolute
      {Directory::Resource, "/usr/lib/orvel"},
      {Directory::Temp, "/tmp"},
      {Directory::AppConfig, "/home/ann/.config/com.example.orvel.desktop"},
      {Directory::AppData, "/home/ann/.local/share/com.example.orvel.desktop"},
      {Directory::AppLocalData, "/home/ann/.local/share/com.example.orvel.desktop"},
      {Directory::AppCache, "/home/ann/.cache/com.example.orvel.desktop"},
      {Directory::AppLog, "/home/ann/.local/state/com.example.orvel.desktop"},
      {Directory::Desktop, "/home/ann/Desktop"},
      {Directory::Executable, "/home/ann/.local/bin"},
      {Directory::Font, "/home/ann/.local/share/fonts"},
      {Directory::Home, "/home/ann"},
      {Directory::Runtime, k_unknown},
      {Directory::Template, "/home/ann"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(c.directory, env), c.expected) << static_cast<int>(c.directory);
  }
}

// XDG variables take over only when absolute and non-empty. The trailing slash of "/cfg/" is
// trimmed, and the relative cache value and the empty bin value fall back to the defaults under
// home. Font follows the data home, giving "/data/fonts", and AppLog sits under the state home.
TEST(Directories, LinuxTableFromTheEnvironment) {
  DirectoryEnvironment env;
  env.platform = Platform::Linux;
  env.home = "/home/ann";
  env.identifier = k_id;
  env.variables = {
      {"XDG_CONFIG_HOME", "/cfg/"},
      {"XDG_DATA_HOME", "/data"},
      {"XDG_CACHE_HOME", "relative/cache"},  // relative: ignored
      {"XDG_STATE_HOME", "/state"},
      {"XDG_RUNTIME_DIR", "/run/user/1000"},
      {"TMPDIR", "/scratch"},
      {"XDG_BIN_HOME", ""},
  };
  const Case cases[] = {
      {Directory::Config, "/cfg"},
      {Directory::AppConfig, "/cfg/com.example.orvel.desktop"},
      {Directory::Data, "/data"},
      {Directory::Font, "/data/fonts"},
      {Directory::Cache, "/home/ann/.cache"},
      {Directory::AppLog, "/state/com.example.orvel.desktop"},
      {Directory::Runtime, "/run/user/1000"},
      {Directory::Temp, "/scratch"},
      {Directory::Executable, "/home/ann/.local/bin"},
      {Directory::Desktop, k_unknown},   // no user-dirs.dirs
      {Directory::Resource, k_unknown},  // program path unknown
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(c.directory, env), c.expected) << static_cast<int>(c.directory);
  }
}

// With no home, Home and every home-derived path fail on both platforms, while /tmp still
// resolves. On Linux the absolute XDG_DATA_HOME and the absolute public share also resolve; macOS
// ignores XDG_DATA_HOME, so its AppData stays unknown.
TEST(Directories, WithoutAHomeOnlyAbsoluteSettingsResolve) {
  for (Platform platform : {Platform::Linux, Platform::MacOS}) {
    DirectoryEnvironment env;
    env.platform = platform;
    env.identifier = k_id;
    env.user_dirs = k_user_dirs;
    env.variables = {{"XDG_DATA_HOME", "/data"}};
    EXPECT_EQ(resolved(Directory::Home, env), k_unknown);
    EXPECT_EQ(resolved(Directory::Config, env), k_unknown);
    EXPECT_EQ(resolved(Directory::Desktop, env), k_unknown);  // "$HOME/Desktop" needs a home
    EXPECT_EQ(resolved(Directory::Temp, env), "/tmp");
    EXPECT_EQ(resolved(Directory::AppData, env),
              platform == Platform::Linux ? "/data/com.example.orvel.desktop" : k_unknown);
    if (platform == Platform::Linux) {
      EXPECT_EQ(resolved(Directory::Public, env), "/srv/public");
    }
  }
}

// Two kinds of message come back. Inputs that are not a u16 keep the u16 reader's message.
// In-range u16 values outside 1 to 23, such as 0 and 24, get the message that lists the accepted
// numbers.
TEST(Directories, NumbersOutsideOneToTwentyThreeAreRefusedByTheReader) {
  struct NumberCase {
    const char* json;
    const char* detail;
  };
  const std::string one_to_23 =
      "one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
  const NumberCase cases[] = {
      {"0", nullptr},
      {"24", nullptr},
      {"65536", "invalid value: integer `65536`, expected u16"},
      {"-1", "invalid value: integer `-1`, expected u16"},
      {"1.5", "invalid type: floating point `1.5`, expected u16"},
      {"\"3\"", "invalid type: string \"3\", expected u16"},
  };
  for (const auto& c : cases) {
    auto read = access::from_json<Directory>(boost::json::parse(c.json));
    ASSERT_FALSE(read) << c.json;
    const std::string expected =
        c.detail ? c.detail : "invalid value: " + std::string(c.json) + ", expected " + one_to_23;
    EXPECT_EQ(read.message(), expected);
  }
  // A valid number reads back as its enumerator; 19 is Executable.
  EXPECT_EQ(*access::from_json<Directory>(boost::json::value(19)), Directory::Executable);
}

}  // namespace
}  // namespace orvel
