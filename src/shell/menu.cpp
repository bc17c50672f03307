#include "shell/menu.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "support/ascii.hpp"

namespace orvel::shell {

namespace {

using support::ascii_lower;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return support::ascii_iequals(a, b);
}

support::Error accelerator_error(std::string_view text, std::string_view why) {
  std::string message = "invalid shortcut \"";
  message.append(text);
  message += "\": ";
  message.append(why);
  return support::make_error(std::move(message));
}

// One-character keys: ASCII letters, digits and the punctuation of a
// standard keyboard's main block.
bool is_character_key(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view punctuation = "`-=[]\\;',./";
  return punctuation.find(c) != std::string_view::npos;
}

struct KeyName {
  std::string_view name;  // as written, letter case ignored
  std::string_view key;   // Accelerator::key
};

constexpr std::array<KeyName, 21> kKeyNames{{
    {"Enter", "Enter"},         {"Return", "Enter"},  {"Space", "Space"},    {"Tab", "Tab"},
    {"Backspace", "Backspace"}, {"Delete", "Delete"}, {"Escape", "Escape"},  {"Esc", "Escape"},
    {"Insert", "Insert"},       {"Home", "Home"},     {"End", "End"},        {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},   {"Up", "Up"},         {"ArrowUp", "Up"},     {"Down", "Down"},
    {"ArrowDown", "Down"},      {"Left", "Left"},     {"ArrowLeft", "Left"}, {"Right", "Right"},
    {"ArrowRight", "Right"},
}};

std::optional<std::string> key_of(std::string_view text) {
  if (text.size() == 1) {
    if (!is_character_key(text.front())) return std::nullopt;
    return std::string(1, ascii_lower(text.front()));
  }
  if (equals_ignoring_case(text, "Plus")) return std::string("Plus");
  for (const auto& entry : kKeyNames)
    if (equals_ignoring_case(text, entry.name)) return std::string(entry.key);
  // F1 to F24
  if ((text.size() == 2 || text.size() == 3) && (text[0] == 'F' || text[0] == 'f')) {
    int number = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (text[1] == '0' || number < 1 || number > 24) return std::nullopt;
    return "F" + std::to_string(number);
  }
  return std::nullopt;
}

Accelerator cmd(char key, bool shift = false, bool alt = false, bool control = false) {
  return Accelerator{
      .primary = true, .shift = shift, .alt = alt, .control = control, .key = std::string(1, key)};
}

bool* modifier_flag(Accelerator& accelerator, std::string_view name) {
  constexpr std::array<std::string_view, 6> primary = {
      "Cmd", "Command", "CmdOrCtrl", "CommandOrControl", "CmdOrControl", "CommandOrCtrl"};
  for (std::string_view each : primary)
    if (equals_ignoring_case(name, each)) return &accelerator.primary;
  if (equals_ignoring_case(name, "Shift")) return &accelerator.shift;
  if (equals_ignoring_case(name, "Alt") || equals_ignoring_case(name, "Option"))
    return &accelerator.alt;
  if (equals_ignoring_case(name, "Ctrl") || equals_ignoring_case(name, "Control"))
    return &accelerator.control;
  if (equals_ignoring_case(name, "Super") || equals_ignoring_case(name, "Meta"))
    return &accelerator.super;
  return nullptr;
}

}  // namespace

bool is_native_icon_name(std::string_view name) {
  for (std::string_view each : kNativeIconNames)
    if (each == name) return true;
  return false;
}

support::Result<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return accelerator_error(text, "empty");
  Accelerator accelerator;
  std::string_view rest = text;
  for (;;) {
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = rest.substr(0, plus);
    bool* flag = modifier_flag(accelerator, modifier);
    if (flag == nullptr) {
      std::string why = "unknown modifier \"";
      why.append(modifier);
      why += "\"";
      return accelerator_error(text, why);
    }
    if (*flag) return accelerator_error(text, "modifier given twice");
    *flag = true;
    rest.remove_prefix(plus + 1);
  }
  if (rest.empty()) return accelerator_error(text, "the key is missing");
  auto key = key_of(rest);
  if (!key) {
    std::string why = "unknown key \"";
    why.append(rest);
    why += "\"";
    return accelerator_error(text, why);
  }
  accelerator.key = std::move(*key);
  return accelerator;
}

std::string standard_item_default_text(StandardItemKind kind, std::string_view app_name) {
  switch (kind) {
    case StandardItemKind::Separator:
      return "";
    case StandardItemKind::Copy:
      return "&Copy";
    case StandardItemKind::Cut:
      return "Cu&t";
    case StandardItemKind::Paste:
      return "&Paste";
    case StandardItemKind::SelectAll:
      return "Select &All";
    case StandardItemKind::Undo:
      return "Undo";
    case StandardItemKind::Redo:
      return "Redo";
    case StandardItemKind::Minimize:
      return "&Minimize";
    case StandardItemKind::Maximize:
      return "Zoom";
    case StandardItemKind::Fullscreen:
      return "Toggle Full Screen";
    case StandardItemKind::Hide:
      return "Hide " + std::string(app_name);
    case StandardItemKind::HideOthers:
      return "Hide Others";
    case StandardItemKind::ShowAll:
      return "Show All";
    case StandardItemKind::CloseWindow:
      return "C&lose Window";
    case StandardItemKind::Quit:
      return "Quit " + std::string(app_name);
    case StandardItemKind::About:
      return "About " + std::string(app_name);
    case StandardItemKind::Services:
      return "Services";
    case StandardItemKind::BringAllToFront:
      return "Bring All to Front";
  }
  return "";
}

std::string strip_mnemonics(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      shown += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      shown += '&';
      ++i;
    }
  }
  return shown;
}

std::optional<Accelerator> standard_item_accelerator(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Copy:
      return cmd('c');
    case StandardItemKind::Cut:
      return cmd('x');
    case StandardItemKind::Paste:
      return cmd('v');
    case StandardItemKind::SelectAll:
      return cmd('a');
    case StandardItemKind::Undo:
      return cmd('z');
    case StandardItemKind::Redo:
      return cmd('z', /*shift=*/true);
    case StandardItemKind::Minimize:
      return cmd('m');
    case StandardItemKind::Fullscreen:
      return cmd('f', false, false, /*control=*/true);
    case StandardItemKind::Hide:
      return cmd('h');
    case StandardItemKind::HideOthers:
      return cmd('h', false, /*alt=*/true);
    case StandardItemKind::CloseWindow:
      return cmd('w');
    case StandardItemKind::Quit:
      return cmd('q');
    case StandardItemKind::Separator:
    case StandardItemKind::Maximize:
    case StandardItemKind::ShowAll:
    case StandardItemKind::About:
    case StandardItemKind::Services:
    case StandardItemKind::BringAllToFront:
      return std::nullopt;
  }
  return std::nullopt;
}

StandardItem make_standard_item(StandardItemKind kind, std::string_view app_name,
                                std::optional<AboutMetadata> about) {
  StandardItem item;
  item.kind = kind;
  item.text = standard_item_default_text(kind, app_name);
  if (kind == StandardItemKind::About) item.about = std::move(about);
  return item;
}

}  // namespace orvel::shell
