// The user's standard folders, as a pure function of the platform, the home
// folder and the environment, so both platform mappings can be tested on
// any machine. The path family uses the Linux mapping on Linux.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "access/args.hpp"
#include "support/result.hpp"

namespace orvel::operations {

// The directory numbers the page uses.
enum class Directory : std::uint16_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

enum class Platform { Linux, MacOS };

// Everything a directory depends on.
struct DirectoryEnvironment {
  Platform platform = Platform::Linux;
  std::optional<std::string> home;               // absolute, or unknown
  std::map<std::string, std::string> variables;  // XDG_*_HOME, XDG_RUNTIME_DIR, TMPDIR, ...
  std::optional<std::string> user_dirs;          // text of user-dirs.dirs (Linux)
  std::optional<std::string> executable;         // absolute path of the running program
  std::string identifier;                        // bundle identifier: names the app folders
};

// The folder, or "unknown path" when the platform has none or its base
// cannot be determined.
//
// Linux: Cache, Config, Data (= LocalData) and AppLog's state folder follow
// the XDG base directories (XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME, each ignored unless absolute, else ~/.cache, ~/.config,
// ~/.local/share, ~/.local/state); Runtime is XDG_RUNTIME_DIR; Executable
// ~/.local/bin (or XDG_BIN_HOME); Font <data>/fonts; Audio, Document,
// Download, Picture, Public, Video, Desktop and Template come from
// user-dirs.dirs (unknown when it does not name them); Resource is the
// program's folder; Temp is TMPDIR or /tmp.
// macOS: the ~/Library table; Executable, Runtime and Template are unknown.
// The App* folders are <base>/<identifier>; AppLog is ~/Library/Logs/<identifier>
// on macOS and <state>/<identifier> on Linux.
support::Result<std::string> resolve_directory(Directory directory,
                                               const DirectoryEnvironment& environment);

// The user directories named in a user-dirs.dirs text (XDG_DESKTOP_DIR and
// the like, "$HOME/..." or absolute values), keyed by variable name. Lines
// that do not fit the format are skipped.
std::map<std::string, std::string> parse_user_dirs(std::string_view text,
                                                   const std::optional<std::string>& home);

// This process's environment: HOME (else the password database), the XDG
// and TMPDIR variables, <config>/user-dirs.dirs and /proc/self/exe. Any
// thread; reads the file system.
DirectoryEnvironment current_directory_environment(std::string identifier);

}  // namespace orvel::operations

namespace orvel::access {

template <>
struct EnumNumbers<operations::Directory> {
  using repr = std::uint16_t;
  static constexpr auto entries = [] {
    std::array<std::pair<std::uint16_t, operations::Directory>, 23> out{};
    for (std::uint16_t n = 1; n <= 23; ++n) out[n - 1] = {n, operations::Directory{n}};
    return out;
  }();
};

}  // namespace orvel::access
