/*
 * Maps each page directory number to a folder, given a DirectoryEnvironment. resolve_directory
 * picks either the macOS table or the Linux one. The Linux one builds on the XDG base variables,
 * the home folder and a user-dirs.dirs text that parse_user_dirs reads at each lookup.
 * current_directory_environment fills that environment from this process, always as Linux. The
 * mapping functions therefore touch no global state, and every missing input becomes an unknown
 * path.
 */
#include "operations/directories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "support/lexical_path.hpp"

namespace orvel::operations {
namespace {

using support::Result;
namespace path = support::path;

// The one error for every folder that cannot be resolved, whatever input was missing.
support::Error unknown() { return support::make_error("unknown path"); }

// Without trailing separators (the root stays "/").
std::string trimmed(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// An environment variable that names an absolute folder.
std::optional<std::string> absolute_variable(const DirectoryEnvironment& env,
                                             const std::string& name) {
  auto it = env.variables.find(name);
  // An absent or relative value counts as unset, so XDG_CONFIG_HOME="cfg" falls back to the
  // default under the home folder.
  if (it == env.variables.end() || !path::is_absolute(it->second)) return std::nullopt;
  return trimmed(it->second);
}

std::optional<std::string> under_home(const DirectoryEnvironment& env, std::string_view rest) {
  // Without a known home, every home-based folder is unknown. The home is trimmed first, so the
  // result does not depend on a trailing slash in HOME.
  if (!env.home) return std::nullopt;
  return path::append(trimmed(*env.home), rest);
}

// An XDG base directory: the variable when it is absolute, else the default
// under the home folder.
std::optional<std::string> xdg_base(const DirectoryEnvironment& env, const std::string& variable,
                                    std::string_view fallback) {
  if (auto value = absolute_variable(env, variable)) return value;
  return under_home(env, fallback);
}

std::optional<std::string> user_dir(const DirectoryEnvironment& env, const std::string& variable) {
  if (!env.user_dirs) return std::nullopt;
  // The user-dirs text is parsed again on every call. The result is nullopt when there is no text
  // or when it does not name the variable.
  auto dirs = parse_user_dirs(*env.user_dirs, env.home);
  auto it = dirs.find(variable);
  if (it == dirs.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> program_folder(const DirectoryEnvironment& env) {
  // A relative or unknown executable path gives no folder, and so does one that dirname cannot
  // split.
  if (!env.executable || !path::is_absolute(*env.executable)) return std::nullopt;
  auto folder = path::dirname(*env.executable);
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<std::string> temp_folder(const DirectoryEnvironment& env) {
  if (auto value = absolute_variable(env, "TMPDIR")) return value;
  // Never unknown: TMPDIR when it is absolute, else /tmp.
  return std::string("/tmp");
}

std::optional<std::string> in_app_folder(std::optional<std::string> base,
                                         const DirectoryEnvironment& env) {
  // An empty identifier makes every App* folder unknown, even when its base is known.
  if (!base || env.identifier.empty()) return std::nullopt;
  return path::append(*base, env.identifier);
}

std::optional<std::string> linux_directory(Directory d, const DirectoryEnvironment& env) {
  // The bases are lambdas, so each case looks up only the variable it needs.
  const auto config = [&] { return xdg_base(env, "XDG_CONFIG_HOME", ".config"); };
  const auto data = [&] { return xdg_base(env, "XDG_DATA_HOME", ".local/share"); };
  const auto cache = [&] { return xdg_base(env, "XDG_CACHE_HOME", ".cache"); };
  const auto state = [&] { return xdg_base(env, "XDG_STATE_HOME", ".local/state"); };
  switch (d) {
    case Directory::Audio:
      return user_dir(env, "XDG_MUSIC_DIR");
    case Directory::Cache:
      return cache();
    case Directory::Config:
      return config();
    case Directory::Data:
    case Directory::LocalData:
      return data();
    case Directory::Document:
      return user_dir(env, "XDG_DOCUMENTS_DIR");
    case Directory::Download:
      return user_dir(env, "XDG_DOWNLOAD_DIR");
    case Directory::Picture:
      return user_dir(env, "XDG_PICTURES_DIR");
    case Directory::Public:
      return user_dir(env, "XDG_PUBLICSHARE_DIR");
    case Directory::Video:
      return user_dir(env, "XDG_VIDEOS_DIR");
    case Directory::Resource:
      return program_folder(env);
    case Directory::Temp:
      return temp_folder(env);
    case Directory::AppConfig:
      return in_app_folder(config(), env);
    case Directory::AppData:
    case Directory::AppLocalData:
      return in_app_folder(data(), env);
    case Directory::AppCache:
      return in_app_folder(cache(), env);
    case Directory::AppLog:
      return in_app_folder(state(), env);
    case Directory::Desktop:
      return user_dir(env, "XDG_DESKTOP_DIR");
    case Directory::Executable:
      return xdg_base(env, "XDG_BIN_HOME", ".local/bin");
    case Directory::Font: {
      auto base = data();
      if (!base) return std::nullopt;
      return path::append(*base, "fonts");
    }
    case Directory::Home:
      if (!env.home) return std::nullopt;
      return trimmed(*env.home);
    case Directory::Runtime:
      return absolute_variable(env, "XDG_RUNTIME_DIR");
    case Directory::Template:
      return user_dir(env, "XDG_TEMPLATES_DIR");
  }
  // Reached only for a value outside the 23 enumerators, such as a number cast into Directory.
  return std::nullopt;
}

std::optional<std::string> macos_directory(Directory d, const DirectoryEnvironment& env) {
  // macOS folders hang off the home folder alone; the XDG variables and user-dirs.dirs are not
  // consulted.
  const auto support_folder = [&] { return under_home(env, "Library/Application Support"); };
  const auto caches = [&] { return under_home(env, "Library/Caches"); };
  switch (d) {
    case Directory::Audio:
      return under_home(env, "Music");
    case Directory::Cache:
      return caches();
    case Directory::Config:
    case Directory::Data:
    case Directory::LocalData:
      return support_folder();
    case Directory::Document:
      return under_home(env, "Documents");
    case Directory::Download:
      return under_home(env, "Downloads");
    case Directory::Picture:
      return under_home(env, "Pictures");
    case Directory::Public:
      return under_home(env, "Public");
    case Directory::Video:
      return under_home(env, "Movies");
    case Directory::Resource: {
      // <bundle>.app/Contents/MacOS/<program> -> <bundle>.app/Contents/Resources
      auto folder = program_folder(env);
      if (!folder) return std::nullopt;
      return path::normalize_lexically(path::append(*folder, "../Resources"));
    }
    case Directory::Temp:
      return temp_folder(env);
    case Directory::AppConfig:
    case Directory::AppData:
    case Directory::AppLocalData:
      return in_app_folder(support_folder(), env);
    case Directory::AppCache:
      return in_app_folder(caches(), env);
    case Directory::AppLog:
      return in_app_folder(under_home(env, "Library/Logs"), env);
    case Directory::Desktop:
      return under_home(env, "Desktop");
    case Directory::Font:
      return under_home(env, "Library/Fonts");
    case Directory::Home:
      if (!env.home) return std::nullopt;
      return trimmed(*env.home);
    case Directory::Executable:
    case Directory::Runtime:
    case Directory::Template:
      // These three have no macOS folder, so they resolve to the unknown-path error.
      return std::nullopt;
  }
  return std::nullopt;
}

std::string_view trim_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Trailing carriage returns are stripped too, so a file with CRLF line ends parses like one with
  // LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The text between double quotes with backslash escapes undone; nullopt
// when the value is not one quoted string.
std::optional<std::string> unquote(std::string_view value) {
  // For example, the value "$HOME/A\"B" (outer quotes included) yields $HOME/A"B. An unescaped
  // quote inside, or a backslash as the last inner character, rejects the whole value.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      // The backslash is dropped and the character after it is kept as written, whatever it is.
      if (++i == value.size()) return std::nullopt;
    } else if (value[i] == '"') {
      return std::nullopt;
    }
    out += value[i];
  }
  return out;
}

}  // namespace

support::Result<std::string> resolve_directory(Directory directory,
                                               const DirectoryEnvironment& environment) {
  auto folder = environment.platform == Platform::MacOS ? macos_directory(directory, environment)
                                                        : linux_directory(directory, environment);
  if (!folder) return unknown();
  return std::move(*folder);
}

std::map<std::string, std::string> parse_user_dirs(std::string_view text,
                                                   const std::optional<std::string>& home) {
  std::map<std::string, std::string> out;
  // Each pass cuts off one line. The last line needs no trailing newline, because npos empties the
  // remaining text.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim_space(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and lines starting with # are skipped. So are lines without =, lines with an
    // empty name, and lines whose value is not one quoted string.
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(trim_space(line.substr(0, equals)));
    auto value = unquote(trim_space(line.substr(equals + 1)));
    if (name.empty() || !value) continue;
    constexpr std::string_view home_prefix = "$HOME";
    // $HOME counts only as a whole word. With home "/home/u/", "$HOME/Music" gives /home/u/Music
    // and "$HOME" gives /home/u. "$HOMEX" is neither a home path nor absolute, so it is dropped.
    if (value->starts_with(home_prefix) &&
        (value->size() == home_prefix.size() || (*value)[home_prefix.size()] == '/')) {
      // A $HOME value with no known home is skipped rather than guessed.
      if (!home) continue;
      out[name] = trimmed(trimmed(*home) + value->substr(home_prefix.size()));
    } else if (support::path::is_absolute(*value)) {
      // Other values are kept only when absolute. When a name appears twice, the later line wins.
      out[name] = trimmed(std::move(*value));
    }
  }
  return out;
}

DirectoryEnvironment current_directory_environment(std::string identifier) {
  DirectoryEnvironment env;
  // The platform is always Linux here, whatever system runs the code.
  env.platform = Platform::Linux;
  env.identifier = std::move(identifier);

  // HOME is used only when it is set and absolute; otherwise the password database entry for the
  // real user id is tried.
  if (const char* home = std::getenv("HOME"); home != nullptr && path::is_absolute(home)) {
    env.home = home;
  } else {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // If the lookup fails, finds no entry, or its 16384-byte buffer is too small, the home stays
    // unknown.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && path::is_absolute(found->pw_dir)) {
      env.home = found->pw_dir;
    }
  }

  // Only these variables are copied. Unset ones get no map entry, which the lookups treat like an
  // absent value.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR", "XDG_BIN_HOME", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.variables[name] = value;
  }

  // This runs after HOME and the variables are filled, because the config base it reads from
  // depends on both. An unreadable file leaves user_dirs unset.
  if (auto config = xdg_base(env, "XDG_CONFIG_HOME", ".config")) {
    std::ifstream file(path::append(*config, "user-dirs.dirs"), std::ios::binary);
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      env.user_dirs = text.str();
    }
  }

  // readlink adds no terminator. A result that fills the whole 4096-byte buffer may have been cut
  // short, so only a shorter one is kept, and a failure leaves the executable unknown.
  std::vector<char> link(4096);
  const ssize_t length = ::readlink("/proc/self/exe", link.data(), link.size());
  if (length > 0 && static_cast<std::size_t>(length) < link.size()) {
    env.executable = std::string(link.data(), static_cast<std::size_t>(length));
  }
  return env;
}

}  // namespace orvel::operations
