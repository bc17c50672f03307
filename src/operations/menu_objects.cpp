/*
 * Builds live menu trees and converts them to and from the shell's menu values. MenuObject::create
 * stamps each object with a process-wide node key, and generate_menu_id names objects that come
 * without an id. render_menu_bar and render_submenu walk a tree depth-first into shell values,
 * with render_entry choosing the value by kind. menu_from_bar goes the other way through the
 * mutually recursive object_from_submenu and object_from_entry. make_predefined and
 * make_default_menu build standard items and the standard menu from default labels.
 */
#include "operations/menu_objects.hpp"

#include <array>
#include <atomic>
#include <initializer_list>
#include <utility>

namespace orvel::operations {

namespace {

// menu_kind_name and menu_kind_from_name both search this table linearly, one by kind and the
// other by name.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kKindNames{{
    {"Menu", MenuKind::Menu},
    {"MenuItem", MenuKind::MenuItem},
    {"Predefined", MenuKind::Predefined},
    {"Submenu", MenuKind::Submenu},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
}};

// Both counters start at 1, and fetch_add gives every call its own value.
std::atomic<std::uint64_t> next_node{1};
std::atomic<std::uint64_t> next_generated_id{1};

shell::MenuEntry render_entry(const MenuObject& object) {
  switch (object.kind()) {
    case MenuKind::Menu:
    case MenuKind::Submenu:
      // A Menu nested inside another object renders as a submenu too.
      return {std::make_shared<const shell::Submenu>(render_submenu(object))};
    case MenuKind::Predefined: {
      shell::StandardItem item;
      item.kind = object.predefined;
      item.text = object.text;
      // About metadata goes out only for About items, while the fields to show go out for every
      // predefined kind.
      if (object.predefined == shell::StandardItemKind::About) item.about = object.about;
      item.about_fields = object.about_fields;
      return {std::move(item)};
    }
    case MenuKind::MenuItem:
    case MenuKind::Check:
    case MenuKind::Icon:
      // These kinds fall through to the custom item built below.
      break;
  }
  shell::CustomItem item;
  item.id = object.id();
  item.text = object.text;
  item.enabled = object.enabled;
  item.accelerator = object.accelerator;
  // Only a Check sets checked and only an Icon sets icon, which is how object_from_entry tells the
  // kinds apart again.
  if (object.kind() == MenuKind::Check) item.checked = object.checked;
  if (object.kind() == MenuKind::Icon) item.icon = object.icon;
  item.node = object.node();
  return {std::move(item)};
}

// Declared ahead because this function and object_from_submenu call each other.
std::shared_ptr<MenuObject> object_from_entry(const shell::MenuEntry& entry);

std::shared_ptr<MenuObject> object_from_submenu(const shell::Submenu& submenu) {
  // Rendered submenus carry no id, so each conversion makes fresh objects with new ids and node
  // keys.
  auto object = MenuObject::create(MenuKind::Submenu, generate_menu_id());
  object->text = submenu.title;
  object->enabled = submenu.enabled;
  object->icon = submenu.icon;
  for (const auto& entry : submenu.entries)
    if (auto child = object_from_entry(entry)) object->children.push_back(std::move(child));
  return object;
}

std::shared_ptr<MenuObject> object_from_entry(const shell::MenuEntry& entry) {
  if (const auto* custom = std::get_if<shell::CustomItem>(&entry.item)) {
    // checked is tested first, so an item with both checked and an icon becomes a Check that still
    // keeps the icon.
    const MenuKind kind = custom->checked ? MenuKind::Check
                          : custom->icon  ? MenuKind::Icon
                                          : MenuKind::MenuItem;
    auto object = MenuObject::create(kind, custom->id);
    object->text = custom->text;
    object->enabled = custom->enabled;
    object->accelerator = custom->accelerator;
    object->checked = custom->checked.value_or(false);
    object->icon = custom->icon;
    return object;
  }
  if (const auto* standard = std::get_if<shell::StandardItem>(&entry.item)) {
    auto object = MenuObject::create(MenuKind::Predefined, generate_menu_id());
    object->predefined = standard->kind;
    // Standard item text is stripped of mnemonic markers, while custom item text is kept as is.
    object->text = shell::strip_mnemonics(standard->text);
    object->about = standard->about;
    object->about_fields = standard->about_fields;
    return object;
  }
  const auto& nested = std::get<std::shared_ptr<const shell::Submenu>>(entry.item);
  // A null nested submenu gives nullptr, which object_from_submenu skips.
  return nested ? object_from_submenu(*nested) : nullptr;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [name, each] : kKindNames)
    if (each == kind) return name;
  return "";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [each, kind] : kKindNames)
    if (each == name) return kind;
  return std::nullopt;
}

std::string generate_menu_id() {
  // The first call returns orvel-menu-1 and the next returns orvel-menu-2.
  return "orvel-menu-" + std::to_string(next_generated_id.fetch_add(1));
}

std::shared_ptr<MenuObject> MenuObject::create(MenuKind kind, std::string id) {
  // Uses new rather than make_shared because the constructor is private.
  return std::shared_ptr<MenuObject>(new MenuObject(kind, std::move(id), next_node.fetch_add(1)));
}

bool MenuObject::holds(const MenuObject& other) const {
  // Identity is by address, not by id, and the search covers the whole subtree below.
  if (this == &other) return true;
  for (const auto& child : children)
    if (child->holds(other)) return true;
  return false;
}

std::shared_ptr<MenuObject> make_predefined(shell::StandardItemKind kind,
                                            std::optional<std::string> text,
                                            std::optional<shell::AboutMetadata> about,
                                            std::string_view app_name) {
  auto object = MenuObject::create(MenuKind::Predefined, generate_menu_id());
  object->predefined = kind;
  // Text given by the caller is kept as is; only the default label has its mnemonic markers
  // stripped.
  object->text = text ? std::move(*text)
                      : shell::strip_mnemonics(shell::standard_item_default_text(kind, app_name));
  if (kind == shell::StandardItemKind::About) object->about = std::move(about);
  return object;
}

std::shared_ptr<MenuObject> make_default_menu(std::string_view app_name) {
  using K = shell::StandardItemKind;
  auto submenu = [app_name](std::string title, std::initializer_list<K> kinds) {
    auto object = MenuObject::create(MenuKind::Submenu, generate_menu_id());
    object->text = std::move(title);
    for (K kind : kinds)
      object->children.push_back(make_predefined(kind, std::nullopt, std::nullopt, app_name));
    return object;
  };
  auto menu = MenuObject::create(MenuKind::Menu, generate_menu_id());
  // The application menu takes the application's name as its title.
  menu->children.push_back(
      submenu(std::string(app_name), {K::About, K::Separator, K::Services, K::Separator, K::Hide,
                                      K::HideOthers, K::ShowAll, K::Separator, K::Quit}));
  menu->children.push_back(
      submenu("Edit", {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}));
  menu->children.push_back(submenu("Window", {K::Minimize, K::Maximize, K::Separator, K::Fullscreen,
                                              K::Separator, K::CloseWindow, K::BringAllToFront}));
  return menu;
}

shell::Submenu render_submenu(const MenuObject& submenu) {
  shell::Submenu out;
  out.title = submenu.text;
  out.enabled = submenu.enabled;
  out.icon = submenu.icon;
  for (const auto& child : submenu.children) out.entries.push_back(render_entry(*child));
  return out;
}

shell::MenuBar render_menu_bar(const MenuObject& menu) {
  shell::MenuBar bar;
  for (const auto& child : menu.children)
    if (child->kind() == MenuKind::Submenu) bar.submenus.push_back(render_submenu(*child));
  return bar;
}

std::shared_ptr<MenuObject> menu_from_bar(const shell::MenuBar& bar) {
  auto menu = MenuObject::create(MenuKind::Menu, generate_menu_id());
  for (const auto& submenu : bar.submenus) menu->children.push_back(object_from_submenu(submenu));
  return menu;
}

}  // namespace orvel::operations
