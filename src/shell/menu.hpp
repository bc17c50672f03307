// Portable menu model. Menus are plain values; a backend renders them into
// native widgets and reports the activation of custom items by id.
#pragma once

#include <array>
#include <cstdint>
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
  bool super = false;    // the Super (Windows, Meta) key
  // One character key, lower-case ("k", "1", ","), or a named key: "F1" to
  // "F24", "Enter", "Space", "Tab", "Backspace", "Delete", "Escape",
  // "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left",
  // "Right", "Plus".
  std::string key;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses the accelerator notation: modifier names and one key joined with
// "+" ("Cmd+K", "Shift+Cmd+Z", "Ctrl+Alt+Delete", "F5"). Modifiers, each
// at most once and in any order, letter case ignored: "Cmd", "Command",
// "CmdOrCtrl", "CommandOrControl", "CmdOrControl", "CommandOrCtrl" (the
// primary modifier), "Shift", "Alt", "Option", "Ctrl", "Control", "Super",
// "Meta". Keys: one ASCII letter, digit or one of ` - = [ ] \ ; ' , . /,
// or a key name (see Accelerator::key; also "Return", "Esc", "ArrowUp",
// "ArrowDown", "ArrowLeft", "ArrowRight", letter case ignored). The error
// reads: invalid shortcut "<text>": <reason>.
support::Result<Accelerator> parse_accelerator(std::string_view text);

// Pixels of an icon: rgba.size() == width * height * 4 (checked by whoever
// builds one).
struct MenuImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const MenuImage&, const MenuImage&) = default;
};

// The platform's named template images that a menu icon may name.
inline constexpr std::array<std::string_view, 56> kNativeIconNames = {
    "Add",
    "Advanced",
    "Bluetooth",
    "Bookmarks",
    "Caution",
    "ColorPanel",
    "ColumnView",
    "Computer",
    "EnterFullScreen",
    "Everyone",
    "ExitFullScreen",
    "FlowView",
    "Folder",
    "FolderBurnable",
    "FolderSmart",
    "FollowLinkFreestanding",
    "FontPanel",
    "GoLeft",
    "GoRight",
    "Home",
    "IChatTheater",
    "IconView",
    "Info",
    "InvalidDataFreestanding",
    "LeftFacingTriangle",
    "ListView",
    "LockLocked",
    "LockUnlocked",
    "MenuMixedState",
    "MenuOnState",
    "MobileMe",
    "MultipleDocuments",
    "Network",
    "Path",
    "PreferencesGeneral",
    "QuickLook",
    "RefreshFreestanding",
    "Refresh",
    "Remove",
    "RevealFreestanding",
    "RightFacingTriangle",
    "Share",
    "Slideshow",
    "SmartBadge",
    "StatusAvailable",
    "StatusNone",
    "StatusPartiallyAvailable",
    "StatusUnavailable",
    "StopProgressFreestanding",
    "StopProgress",
    "TrashEmpty",
    "TrashFull",
    "User",
    "UserAccounts",
    "UserGroup",
    "UserGuest",
};
bool is_native_icon_name(std::string_view name);

// A menu icon: one of kNativeIconNames, or pixels.
struct MenuIcon {
  std::variant<std::string, MenuImage> source;
  friend bool operator==(const MenuIcon&, const MenuIcon&) = default;
};

enum class StandardItemKind {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront,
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
  std::optional<MenuImage> icon;  // none: the application's own icon
};

// Default text of a standard item, with mnemonic markers ("C&lose Window").
// app_name is the platform's name for the running application.
std::string standard_item_default_text(StandardItemKind kind, std::string_view app_name);
// The shown text: a single "&" is removed and "&&" shows as "&".
std::string strip_mnemonics(std::string_view text);
// The standard shortcut of a standard item, if it has one.
std::optional<Accelerator> standard_item_accelerator(StandardItemKind kind);

// Key of a live menu object that a rendered entry was made from (0: none).
// Backends hand it back when the user changes the entry's state.
using MenuNodeKey = std::uint64_t;

struct CustomItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
  std::optional<bool> checked;  // set: a check item in this state
  std::optional<MenuIcon> icon;
  MenuNodeKey node = 0;
};

// Which About fields the About dialog shows: those of an About panel
// (name, versions, copyright, credits, icon) or every field.
enum class AboutFields { Panel, All };

struct StandardItem {
  StandardItemKind kind = StandardItemKind::Separator;
  std::string text;  // default text with mnemonic markers resolved for the app name
  std::optional<AboutMetadata> about;  // only for About
  AboutFields about_fields = AboutFields::Panel;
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
  std::optional<MenuIcon> icon;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

// Where a pop-up menu opens, relative to the top-left corner of the
// window's content (its web view): in device pixels (physical) or in
// logical pixels.
struct MenuPosition {
  bool logical = false;
  double x = 0;
  double y = 0;
};

}  // namespace orvel::shell
