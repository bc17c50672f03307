// The application's menu bar: six submenus ("Orvel", "File", "Edit",
// "View", "Go", "Window") of standard items and custom items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.hpp"
#include "support/result.hpp"

namespace orvel::main {

// A custom item as the program declares it; the shortcut is in the
// accelerator notation ("Cmd+K").
struct CustomItemSpec {
  std::string id;
  std::string text;
  std::string shortcut;
};

// Every custom item of the menu bar. Tests may pass a changed copy.
struct CustomItemTable {
  CustomItemSpec settings;    // "Orvel"
  CustomItemSpec new_task;    // "File"
  CustomItemSpec quick_find;  // "View", in this order
  CustomItemSpec filter;
  CustomItemSpec assistant;
  std::vector<CustomItemSpec> go;  // the "Go" submenu, in order
};

const CustomItemTable& custom_items();

// The About item's metadata: a name and comments, nothing else.
shell::AboutMetadata about_metadata();

// Parses the shortcut; an unparsable one is an error naming it.
support::Result<shell::CustomItem> make_custom_item(const CustomItemSpec& spec);

// Builds the whole bar, each submenu completely before the next. The texts
// of About, Hide and Quit use `app_name`, the platform's name for the
// running application. Fails with the first item that cannot be made.
support::Result<shell::MenuBar> build_menu_bar(std::string_view app_name,
                                               const CustomItemTable& items = custom_items());

}  // namespace orvel::main
