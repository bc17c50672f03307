/*
 * Implements the menu helpers: turning shortcut text into an Accelerator, the default text and
 * shortcut of each standard item kind, removing mnemonic markers, and building a StandardItem.
 * parse_accelerator strips "modifier+" prefixes off the text one at a time, then checks the single
 * key that is left. make_standard_item takes its text from standard_item_default_text, so an
 * item's text always matches its kind. None of these functions keeps any state.
 */
#include "shell/menu.hpp"

#include <utility>

#include "support/ascii.hpp"

namespace orvel::shell {

namespace {

using support::ascii_lower;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return support::ascii_iequals(a, b);
}

// The message quotes the whole text as given, not the part still being parsed, and reads: invalid
// shortcut "<text>": <why>.
support::Error accelerator_error(std::string_view text, std::string_view why) {
  std::string message = "invalid shortcut \"";
  message.append(text);
  message += "\": ";
  message.append(why);
  return support::make_error(std::move(message));
}

bool is_key(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',';
}

// The primary modifier is always set and the other flags default to off, so cmd('z', true) means
// primary+Shift+z.
Accelerator cmd(char key, bool shift = false, bool alt = false, bool control = false) {
  return Accelerator{.primary = true, .shift = shift, .alt = alt, .control = control, .key = key};
}

}  // namespace

// Notation: one or more modifiers, each followed by "+", then one key.
// Modifiers (any order, each at most once, letter case ignored): "Cmd" or
// "Command" (the primary modifier), "Shift", "Alt" or "Option", "Ctrl" or
// "Control". Key: one ASCII letter (stored lower-case), digit or ",".
support::Result<Accelerator> parse_accelerator(std::string_view text) {
  if (text.empty()) return accelerator_error(text, "empty");
  Accelerator accelerator;
  bool any_modifier = false;
  std::string_view rest = text;
  // Each pass removes one "modifier+" prefix, and the loop ends when no "+" is left. For
  // "Shift+Cmd+Z", "Shift" and then "Cmd" are removed, "Z" is left and is stored as "z".
  for (;;) {
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = rest.substr(0, plus);
    bool* flag = nullptr;
    if (equals_ignoring_case(modifier, "Cmd") || equals_ignoring_case(modifier, "Command")) {
      flag = &accelerator.primary;
    } else if (equals_ignoring_case(modifier, "Shift")) {
      flag = &accelerator.shift;
    } else if (equals_ignoring_case(modifier, "Alt") || equals_ignoring_case(modifier, "Option")) {
      flag = &accelerator.alt;
    } else if (equals_ignoring_case(modifier, "Ctrl") ||
               equals_ignoring_case(modifier, "Control")) {
      flag = &accelerator.control;
    } else {
      std::string why = "unknown modifier \"";
      why.append(modifier);
      why += "\"";
      return accelerator_error(text, why);
    }
    // Two spellings of one modifier, as in "Cmd+Command+K", set the same flag, so this rejects
    // them too.
    if (*flag) return accelerator_error(text, "modifier given twice");
    *flag = true;
    any_modifier = true;
    rest.remove_prefix(plus + 1);
  }
  // Text with no "+", such as "K", has set no modifier and fails here.
  if (!any_modifier) return accelerator_error(text, "a modifier is required");
  // "Cmd+" leaves an empty key and fails here. "Cmd++" never gets this far: its second "+" is
  // found at index 0, giving an empty modifier, which is reported as unknown.
  if (rest.size() != 1 || !is_key(rest.front()))
    return accelerator_error(text, "the key must be one letter, digit or \",\"");
  accelerator.key = ascii_lower(rest.front());
  return accelerator;
}

// Separator has empty text, and the Hide, Quit and About texts end with app_name, so Quit gives
// "Quit Notes" for the name "Notes". The return after the switch covers a value outside the enum.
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

// A lone "&" is dropped, even at the end of the text. "&&" adds one "&" and skips the second, so
// "Fish && &Chips" becomes "Fish & Chips".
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

// Fullscreen adds Control to the primary modifier and HideOthers adds Alt. The kinds grouped
// before nullopt have no shortcut.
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
  // Metadata passed with any other kind is dropped, so a Copy item never carries about.
  if (kind == StandardItemKind::About) item.about = std::move(about);
  return item;
}

}  // namespace orvel::shell
