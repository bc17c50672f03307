// Helpers shared by the menu tests: a readable rendering of menu values, and
// an application over the headless backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"
#include "shell/menu.hpp"

namespace orvel::testing {

// "Cmd+K", "Shift+Cmd+Z", "Ctrl+Cmd+F", "Alt+Cmd+H", "Super+F5"; "-" for none.
inline std::string describe(const std::optional<shell::Accelerator>& a) {
  // An absent accelerator renders as "-", so every non-separator line still ends with a shortcut
  // column, for example "File | custom open | Open | -".
  if (!a) return "-";
  std::string text;
  // Modifiers are appended in one fixed order (Super, Ctrl, Alt, Shift, then primary printed as
  // "Cmd"), whatever order they were set in, so expected strings in tests can be compared
  // verbatim.
  if (a->super) text += "Super+";
  if (a->control) text += "Ctrl+";
  if (a->alt) text += "Alt+";
  if (a->shift) text += "Shift+";
  if (a->primary) text += "Cmd+";
  // Only a single lowercase ASCII letter is upper-cased: key "k" gives "K", while keys such as
  // "F5", "/" or "Enter" are copied unchanged.
  if (a->key.size() == 1 && a->key[0] >= 'a' && a->key[0] <= 'z') {
    text += static_cast<char>(a->key[0] - 'a' + 'A');
  } else {
    text += a->key;
  }
  return text;
}

// Maps each kind to its enumerator name for readable test output.
inline const char* kind_name(shell::StandardItemKind kind) {
  using K = shell::StandardItemKind;
  switch (kind) {
    case K::Separator:
      return "Separator";
    case K::Copy:
      return "Copy";
    case K::Cut:
      return "Cut";
    case K::Paste:
      return "Paste";
    case K::SelectAll:
      return "SelectAll";
    case K::Undo:
      return "Undo";
    case K::Redo:
      return "Redo";
    case K::Minimize:
      return "Minimize";
    case K::Maximize:
      return "Maximize";
    case K::Fullscreen:
      return "Fullscreen";
    case K::Hide:
      return "Hide";
    case K::HideOthers:
      return "HideOthers";
    case K::ShowAll:
      return "ShowAll";
    case K::CloseWindow:
      return "CloseWindow";
    case K::Quit:
      return "Quit";
    case K::About:
      return "About";
    case K::Services:
      return "Services";
    case K::BringAllToFront:
      return "BringAllToFront";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer,
  // because every listed case returns.
  return "?";
}

// One line per entry: "<submenu> | custom <id> | <text> | <shortcut>" or
// "<submenu> | <Kind> | <shown text> | <shortcut>"; separators as
// "<submenu> | Separator".
inline std::vector<std::string> describe(const shell::MenuBar& bar) {
  std::vector<std::string> lines;
  for (const auto& submenu : bar.submenus) {
    // A submenu with no entries still yields one line, "<title> | (empty)", so it stays visible in
    // the rendering.
    if (submenu.entries.empty()) lines.push_back(submenu.title + " | (empty)");
    for (const auto& entry : submenu.entries) {
      std::string line = submenu.title + " | ";
      if (const auto* custom = std::get_if<shell::CustomItem>(&entry.item)) {
        line += "custom " + custom->id + " | " + custom->text + " | " +
                describe(custom->accelerator) + (custom->enabled ? "" : " | disabled");
      } else if (const auto* standard = std::get_if<shell::StandardItem>(&entry.item)) {
        line += kind_name(standard->kind);
        // Separators carry no text or shortcut, so their line stops after the kind name.
        if (standard->kind != shell::StandardItemKind::Separator)
          line += " | " + shell::strip_mnemonics(standard->text) + " | " +
                  describe(shell::standard_item_accelerator(standard->kind));
      } else {
        // Any entry that is neither a custom nor a standard item is printed only as "submenu",
        // without its contents.
        line += "submenu";
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// An application over a headless backend that the test keeps a pointer to.
struct HeadlessApp {
  // A non-owning pointer into the backend that app owns. It stays valid only while app is alive.
  shell::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;

  explicit HeadlessApp(std::string app_name = "orvel") {
    // The raw pointer is taken before ownership moves into the App, because the unique_ptr is
    // empty once it has been moved.
    auto owned = std::make_unique<shell::headless::HeadlessBackend>();
    backend = owned.get();
    backend->set_application_name(std::move(app_name));
    app = std::make_unique<shell::App>(std::move(owned), 1);
  }

  shell::WebViewInfo window(const std::string& label) {
    config::WindowDefinition definition;
    definition.label = label;
    auto created = app->create_window(definition, {});
    // A failed creation throws with the error text, so a test stops at the call instead of using
    // an invalid view.
    if (!created) throw std::runtime_error(created.message());
    return *created;
  }
};

}  // namespace orvel::testing
