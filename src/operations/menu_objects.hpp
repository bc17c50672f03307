// The menus, submenus and items that the page builds: live objects shared
// between the page's resource tables and the menus that hold them, alive
// while either holds them. A backend never sees them; it renders the
// values that render_menu_bar() and render_submenu() make of them.
//
// Threading: every object is read and changed on the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel.hpp"
#include "operations/resource_table.hpp"
#include "shell/menu.hpp"

namespace orvel::operations {

enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

// "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);

// A menu id unique within the process, for objects the page names none.
std::string generate_menu_id();

// A resource of the page's tables, of one of the six kinds.
class MenuObject final : public Resource {
 public:
  static std::shared_ptr<MenuObject> create(MenuKind kind, std::string id);

  MenuKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  shell::MenuNodeKey node() const { return node_; }  // unique within the process
  bool is_container() const { return kind_ == MenuKind::Menu || kind_ == MenuKind::Submenu; }
  // True when `other` is this object or sits anywhere below it.
  bool holds(const MenuObject& other) const;

  std::string text;
  bool enabled = true;
  std::optional<shell::Accelerator> accelerator;  // items, check and icon items
  bool checked = false;                           // check items
  std::optional<shell::MenuIcon> icon;            // icon items and submenus
  shell::StandardItemKind predefined = shell::StandardItemKind::Separator;  // predefined items
  std::optional<shell::AboutMetadata> about;                                // About
  shell::AboutFields about_fields = shell::AboutFields::All;
  std::vector<std::shared_ptr<MenuObject>> children;  // menus and submenus
  // Hears of this object's activation while the object lives; dropping it
  // sends the page the channel's end.
  std::shared_ptr<bridge::Channel> channel;

 private:
  MenuObject(MenuKind kind, std::string id, shell::MenuNodeKey node)
      : kind_(kind), id_(std::move(id)), node_(node) {}

  MenuKind kind_;
  std::string id_;
  shell::MenuNodeKey node_;
};

// A predefined item of a kind; without `text`, the platform's default
// label (mnemonic markers resolved) for the application's name.
std::shared_ptr<MenuObject> make_predefined(shell::StandardItemKind kind,
                                            std::optional<std::string> text,
                                            std::optional<shell::AboutMetadata> about,
                                            std::string_view app_name);

// A menu with the platform's standard application, edit and window menus.
std::shared_ptr<MenuObject> make_default_menu(std::string_view app_name);

// The values a backend renders. A menu bar holds a menu's submenus; other
// items at a menu bar's top level have no place in it and are left out.
shell::Submenu render_submenu(const MenuObject& submenu);
shell::MenuBar render_menu_bar(const MenuObject& menu);

// A live menu holding the entries of a rendered menu bar (the host's own),
// so that it can be handed to the page like any menu.
std::shared_ptr<MenuObject> menu_from_bar(const shell::MenuBar& bar);

}  // namespace orvel::operations
