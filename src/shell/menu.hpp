// Portable menu model. Menus are plain values; a backend renders them into
// native widgets and reports the activation of custom items by id.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace orvel::shell {

// Keyboard shortcut. `primary` is the platform's command modifier
// (Command on macOS, Control on GTK).
struct Accelerator {
  bool primary = false;
  bool shift = false;
  bool alt = false;
  bool control = false;  // an explicit Control in addition to primary
  char key = 0;          // lower-case letter, digit or punctuation
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses the accelerator notation ("Cmd+K", "Cmd+,", "Cmd+1", ...).
support::Result<Accelerator> parse_accelerator(std::string_view text);

enum class StandardItemKind {
  Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen,
  Hide, HideOthers, ShowAll, CloseWindow, Quit, About, Services, BringAllToFront,
};

struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::optional<std::vector<std::string>> authors;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::optional<std::string> credits;
  // No icon: the About panel falls back to the application's own.
};

// Default text of a standard item, with mnemonic markers ("C&lose Window").
// app_name is the platform's name for the running application.
std::string standard_item_default_text(StandardItemKind kind, std::string_view app_name);
// The shown text: a single "&" is removed and "&&" shows as "&".
std::string strip_mnemonics(std::string_view text);
// The standard shortcut of a standard item, if it has one.
std::optional<Accelerator> standard_item_accelerator(StandardItemKind kind);

struct CustomItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
};

struct StandardItem {
  StandardItemKind kind = StandardItemKind::Separator;
  std::string text;  // default text with mnemonic markers resolved for the app name
  std::optional<AboutMetadata> about;  // only for About
};

// A standard item of a kind with its default text for the application's
// name; the About metadata is kept only for About.
StandardItem make_standard_item(StandardItemKind kind, std::string_view app_name,
                                std::optional<AboutMetadata> about = std::nullopt);

struct Submenu;

struct MenuEntry {
  std::variant<CustomItem, StandardItem, std::shared_ptr<const Submenu>> item;
};

struct Submenu {
  std::string title;
  bool enabled = true;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

}  // namespace orvel::shell
