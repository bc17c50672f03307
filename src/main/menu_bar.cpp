/*
 * Builds the six-submenu bar from standard items and a table of custom item specs. SubmenuBuilder
 * chains appends into one submenu; once make_custom_item fails, that error sticks and build
 * returns it instead of the submenu. build_menu_bar passes each builder's result to add, which
 * appends the submenu to the bar or hands back the error. It returns at the first error, so a
 * partly filled bar is dropped. custom_items builds its table once and returns the same object on
 * every later call.
 */
#include "main/menu_bar.hpp"

#include <utility>

namespace orvel::main {

namespace {

using shell::StandardItemKind;

// Collects the entries of one submenu; the first failure sticks and later
// appends are ignored, so a builder ends in either a submenu or that error.
class SubmenuBuilder {
 public:
  SubmenuBuilder(std::string title, std::string_view app_name) : app_name_(app_name) {
    submenu_.title = std::move(title);
  }

  SubmenuBuilder& standard(StandardItemKind kind,
                           std::optional<shell::AboutMetadata> about = std::nullopt) {
    // Standard items cannot fail here; in build_menu_bar only the About item is given metadata.
    if (!error_) submenu_.entries.push_back({shell::make_standard_item(kind, app_name_, about)});
    return *this;
  }
  SubmenuBuilder& separator() { return standard(StandardItemKind::Separator); }
  SubmenuBuilder& custom(const CustomItemSpec& spec) {
    if (error_) return *this;
    auto item = make_custom_item(spec);
    // An unparsable shortcut stores the error, and the builder then ignores every later append,
    // separators included.
    if (!item)
      error_ = std::move(item).error();
    else
      submenu_.entries.push_back({std::move(*item)});
    return *this;
  }

  support::Result<shell::Submenu> build() {
    if (error_) return std::move(*error_);
    return std::move(submenu_);
  }

 private:
  // A view, so the string behind app_name must outlive the builder; in build_menu_bar each builder
  // lives inside the call that receives app_name.
  std::string_view app_name_;
  shell::Submenu submenu_;
  std::optional<support::Error> error_;
};

CustomItemTable make_custom_items() {
  CustomItemTable table;
  table.settings = {"settings", "Settings\u2026", "Cmd+,"};
  table.new_task = {"new_task", "New To-Do", "Cmd+N"};
  table.quick_find = {"quick_find", "Quick Find", "Cmd+K"};
  table.filter = {"filter", "Filter List", "Cmd+F"};
  table.assistant = {"assistant", "Toggle Assistant", "Cmd+J"};
  table.go = {
      {"go_inbox", "Inbox", "Cmd+1"},       {"go_today", "Today", "Cmd+2"},
      {"go_upcoming", "Upcoming", "Cmd+3"}, {"go_anytime", "Anytime", "Cmd+4"},
      {"go_someday", "Someday", "Cmd+5"},   {"go_doing", "Doing", "Cmd+6"},
      {"go_logbook", "Logbook", "Cmd+7"},   {"go_trash", "Trash", "Cmd+8"},
  };
  return table;
}

}  // namespace

const CustomItemTable& custom_items() {
  // A function-local static is initialised once, on the first call, even when callers are
  // concurrent.
  static const CustomItemTable table = make_custom_items();
  return table;
}

shell::AboutMetadata about_metadata() {
  shell::AboutMetadata about;
  about.name = "Orvel";
  about.comments = "The to-do list that works on itself.";
  return about;
}

support::Result<shell::CustomItem> make_custom_item(const CustomItemSpec& spec) {
  auto accelerator = shell::parse_accelerator(spec.shortcut);
  if (!accelerator) return std::move(accelerator).error();
  // Each custom item starts enabled and carries the parsed accelerator.
  return shell::CustomItem{spec.id, spec.text, /*enabled=*/true, *accelerator};
}

support::Result<shell::MenuBar> build_menu_bar(std::string_view app_name,
                                               const CustomItemTable& items) {
  shell::MenuBar bar;
  auto add = [&bar](support::Result<shell::Submenu> submenu) -> support::Result<void> {
    if (!submenu) return std::move(submenu).error();
    bar.submenus.push_back(std::move(*submenu));
    return support::success();
  };

  // The title is a fixed literal; app_name reaches only the texts of the standard items.
  if (auto r = add(SubmenuBuilder("Orvel", app_name)
                       .standard(StandardItemKind::About, about_metadata())
                       .separator()
                       .custom(items.settings)
                       .separator()
                       .standard(StandardItemKind::Hide)
                       .standard(StandardItemKind::HideOthers)
                       .separator()
                       .standard(StandardItemKind::Quit)
                       .build());
      !r)
    return std::move(r).error();

  if (auto r = add(SubmenuBuilder("File", app_name)
                       .custom(items.new_task)
                       .separator()
                       .standard(StandardItemKind::CloseWindow)
                       .build());
      !r)
    return std::move(r).error();

  if (auto r = add(SubmenuBuilder("Edit", app_name)
                       .standard(StandardItemKind::Undo)
                       .standard(StandardItemKind::Redo)
                       .separator()
                       .standard(StandardItemKind::Cut)
                       .standard(StandardItemKind::Copy)
                       .standard(StandardItemKind::Paste)
                       .standard(StandardItemKind::SelectAll)
                       .build());
      !r)
    return std::move(r).error();

  // If filter's shortcut fails to parse, Orvel, File and Edit are already in the bar and assistant
  // is skipped. The function then returns the error before Go and Window are built.
  if (auto r = add(SubmenuBuilder("View", app_name)
                       .custom(items.quick_find)
                       .custom(items.filter)
                       .custom(items.assistant)
                       .build());
      !r)
    return std::move(r).error();

  // Go comes from a vector, so it is filled in a loop; an empty go list yields an empty Go
  // submenu, not an error.
  SubmenuBuilder go("Go", app_name);
  for (const auto& spec : items.go) go.custom(spec);
  if (auto r = add(go.build()); !r) return std::move(r).error();

  if (auto r = add(SubmenuBuilder("Window", app_name)
                       .standard(StandardItemKind::Minimize)
                       .standard(StandardItemKind::Maximize)
                       .separator()
                       .standard(StandardItemKind::Fullscreen)
                       .build());
      !r)
    return std::move(r).error();

  return bar;
}

}  // namespace orvel::main
