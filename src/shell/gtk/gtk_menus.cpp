// Menus on GTK: the application menu bar (a GtkMenuBar at the top of the
// main window; GTK has no global menu bar), a window's own menu bar, and
// pop-up menus. Custom items report their id to the menu handler; standard
// items do their job themselves. Main thread.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {

namespace {

struct KeyBinding {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
};

KeyBinding binding(guint key, int modifiers) {
  return KeyBinding{key, static_cast<GdkModifierType>(modifiers)};
}

struct NamedKey {
  std::string_view name;  // Accelerator::key
  guint keyval;
};

constexpr std::array<NamedKey, 16> kNamedKeys{{
    {"Enter", GDK_KEY_Return},
    {"Space", GDK_KEY_space},
    {"Tab", GDK_KEY_Tab},
    {"Backspace", GDK_KEY_BackSpace},
    {"Delete", GDK_KEY_Delete},
    {"Escape", GDK_KEY_Escape},
    {"Insert", GDK_KEY_Insert},
    {"Home", GDK_KEY_Home},
    {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up},
    {"PageDown", GDK_KEY_Page_Down},
    {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},
    {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},
    {"Plus", GDK_KEY_plus},
}};

guint keyval_of(const std::string& key) {
  if (key.size() == 1) {
    return gdk_keyval_to_lower(gdk_unicode_to_keyval(static_cast<unsigned char>(key.front())));
  }
  for (const auto& named : kNamedKeys)
    if (named.name == key) return named.keyval;
  if (key.size() >= 2 && key.front() == 'F') {
    const int number = std::atoi(key.c_str() + 1);
    if (number >= 1 && number <= 24) return GDK_KEY_F1 + static_cast<guint>(number - 1);
  }
  return 0;
}

// The primary modifier is Control on GTK. An explicit Control next to it
// (macOS Control-Command) becomes Super, so it stays distinct from the
// plain primary shortcut.
KeyBinding binding_of(const Accelerator& accelerator) {
  int modifiers = 0;
  if (accelerator.primary) modifiers |= GDK_CONTROL_MASK;
  if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
  if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
  if (accelerator.control) modifiers |= accelerator.primary ? GDK_SUPER_MASK : GDK_CONTROL_MASK;
  if (accelerator.super) modifiers |= GDK_SUPER_MASK;
  return binding(keyval_of(accelerator.key), modifiers);
}

// The freedesktop icon name closest to each native icon name (the table in
// docs/architecture.md).
struct IconName {
  std::string_view native;
  const char* freedesktop;
};

constexpr std::array<IconName, 56> kIconNames{{
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "preferences-color"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-paged"},
    {"Folder", "folder"},
    {"FolderBurnable", "media-optical"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "go-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "network-server"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "document-print-preview"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "system-search"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "media-playback-start"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
}};

const char* freedesktop_icon_name(const std::string& native) {
  for (const auto& entry : kIconNames)
    if (entry.native == native) return entry.freedesktop;
  return nullptr;
}

constexpr int kMenuIconSize = 16;

// A pixbuf holding a copy of the pixels; nullptr when they do not add up
// to width × height × 4 bytes or GDK's int sizes cannot hold them.
GObjectPtr<GdkPixbuf> pixbuf_of(const MenuImage& image) {
  if (image.width == 0 || image.height == 0) return {};
  if (image.width > static_cast<std::uint32_t>(INT_MAX / 4)) return {};
  const auto stride = static_cast<std::uint64_t>(image.width) * 4;
  if (image.height > INT_MAX / stride) return {};
  if (image.rgba.size() != stride * image.height) return {};
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = adopt_ref(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(stride)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// A menu-sized image widget for an icon; nullptr when it shows nothing.
GtkWidget* icon_widget(const MenuIcon& icon) {
  if (const auto* name = std::get_if<std::string>(&icon.source)) {
    const char* freedesktop = freedesktop_icon_name(*name);
    return freedesktop ? gtk_image_new_from_icon_name(freedesktop, GTK_ICON_SIZE_MENU) : nullptr;
  }
  auto pixbuf = pixbuf_of(std::get<MenuImage>(icon.source));
  if (!pixbuf) return nullptr;
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  if (width > kMenuIconSize || height > kMenuIconSize) {
    const double scale = static_cast<double>(kMenuIconSize) / std::max(width, height);
    auto scaled = adopt_ref(gdk_pixbuf_scale_simple(
        pixbuf.get(), std::max(1, static_cast<int>(width * scale)),
        std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR));
    if (scaled) pixbuf = std::move(scaled);
  }
  return gtk_image_new_from_pixbuf(pixbuf.get());
}

// A menu item showing a text and, when it has one, an icon before it.
GtkWidget* labelled_item(GtkWidget* item, const std::string& text,
                         const std::optional<MenuIcon>& icon) {
  GtkWidget* image = icon ? icon_widget(*icon) : nullptr;
  const std::string shown = strip_mnemonics(text);
  if (image == nullptr) {
    GtkWidget* label = gtk_accel_label_new(shown.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_container_add(GTK_CONTAINER(item), label);
    return item;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* label = gtk_accel_label_new(shown.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

// Shortcuts of the standard items on GTK. They follow
// standard_item_accelerator() except where GTK differs: full screen is F11
// (Control-Command-F would be Ctrl+Super+F), and "Hide Others", which does
// nothing here, keeps its keys free.
std::optional<KeyBinding> standard_binding(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Copy:
      return binding(GDK_KEY_c, GDK_CONTROL_MASK);
    case StandardItemKind::Cut:
      return binding(GDK_KEY_x, GDK_CONTROL_MASK);
    case StandardItemKind::Paste:
      return binding(GDK_KEY_v, GDK_CONTROL_MASK);
    case StandardItemKind::SelectAll:
      return binding(GDK_KEY_a, GDK_CONTROL_MASK);
    case StandardItemKind::Undo:
      return binding(GDK_KEY_z, GDK_CONTROL_MASK);
    case StandardItemKind::Redo:
      return binding(GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    case StandardItemKind::Minimize:
      return binding(GDK_KEY_m, GDK_CONTROL_MASK);
    case StandardItemKind::Fullscreen:
      return binding(GDK_KEY_F11, 0);
    case StandardItemKind::Hide:
      return binding(GDK_KEY_h, GDK_CONTROL_MASK);
    case StandardItemKind::CloseWindow:
      return binding(GDK_KEY_w, GDK_CONTROL_MASK);
    case StandardItemKind::Quit:
      return binding(GDK_KEY_q, GDK_CONTROL_MASK);
    default:
      return std::nullopt;
  }
}

struct CustomAction {
  GtkBackend* backend;
  std::string id;
  MenuNodeKey node = 0;
  bool check = false;
};

struct StandardAction {
  GtkBackend* backend;
  StandardItemKind kind;
  GtkWindow* window;  // the window that holds the menu
  std::optional<AboutMetadata> about;
  AboutFields about_fields;
};

void on_custom_activate(GtkMenuItem* item, gpointer data) {
  auto* action = static_cast<CustomAction*>(data);
  // A check item has toggled itself before this handler runs.
  if (action->check) {
    action->backend->toggle_check_item(
        action->node, gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
  }
  action->backend->activate_custom_item(action->id);
}

// A pop-up menu closed: it is destroyed on the next round of the loop.
void on_popup_deactivate(GtkMenuShell* shell, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  g_object_ref(shell);
  self->post_to_self([shell] {
    gtk_widget_destroy(GTK_WIDGET(shell));
    g_object_unref(shell);
  });
}

void on_standard_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<StandardAction*>(data);
  action->backend->run_standard_item(action->kind, action->window, action->about,
                                     action->about_fields);
}

class MenuBuilder {
 public:
  MenuBuilder(GtkBackend* backend, GtkWindow* window, GtkAccelGroup* accel_group)
      : backend_(backend), window_(window), accel_group_(accel_group) {}

  support::Result<void> append_submenu(GtkMenuShell* shell, const Submenu& submenu) {
    GtkWidget* top = labelled_item(gtk_menu_item_new(), submenu.title, submenu.icon);
    GtkWidget* menu = gtk_menu_new();
    if (accel_group_ != nullptr) gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_widget_set_sensitive(top, submenu.enabled);
    gtk_menu_shell_append(shell, top);
    return append_entries(GTK_MENU_SHELL(menu), submenu.entries);
  }

  support::Result<void> append_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
      support::Result<void> appended = append_entry(shell, entry);
      if (!appended) return appended;
    }
    return support::success();
  }

 private:
  support::Result<void> append_entry(GtkMenuShell* shell, const MenuEntry& entry) {
    if (const auto* custom = std::get_if<CustomItem>(&entry.item))
      return append_custom(shell, *custom);
    if (const auto* standard = std::get_if<StandardItem>(&entry.item)) {
      return append_standard(shell, *standard);
    }
    const auto& nested = std::get<std::shared_ptr<const Submenu>>(entry.item);
    if (!nested) return support::make_error("menu error: empty submenu entry");
    return append_submenu(shell, *nested);
  }

  // Pop-up menus have no accelerator group: their shortcuts are neither
  // shown nor bound.
  support::Result<void> add_binding(GtkWidget* item, const KeyBinding& key) {
    if (accel_group_ == nullptr) return support::success();
    if (key.key == 0 || !gtk_accelerator_valid(key.key, key.modifiers)) {
      return support::make_error("menu error: the shortcut has no GTK equivalent");
    }
    gtk_widget_add_accelerator(item, "activate", accel_group_, key.key, key.modifiers,
                               GTK_ACCEL_VISIBLE);
    return support::success();
  }

  support::Result<void> append_custom(GtkMenuShell* shell, const CustomItem& custom) {
    GtkWidget* item = nullptr;
    if (custom.checked) {
      item = gtk_check_menu_item_new();
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *custom.checked);
    } else {
      item = gtk_menu_item_new();
    }
    labelled_item(item, custom.text, custom.icon);
    gtk_widget_set_sensitive(item, custom.enabled);
    gtk_menu_shell_append(shell, item);
    if (custom.accelerator) {
      support::Result<void> bound = add_binding(item, binding_of(*custom.accelerator));
      if (!bound) return bound;
    }
    g_signal_connect_data(
        item, "activate", G_CALLBACK(guarded<on_custom_activate>),
        new CustomAction{backend_, custom.id, custom.node, custom.checked.has_value()},
        [](gpointer data, GClosure*) { delete static_cast<CustomAction*>(data); },
        static_cast<GConnectFlags>(0));
    return support::success();
  }

  support::Result<void> append_standard(GtkMenuShell* shell, const StandardItem& standard) {
    if (standard.kind == StandardItemKind::Separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      return support::success();
    }
    std::string text = standard.text.empty()
                           ? standard_item_default_text(standard.kind, backend_->application_name())
                           : standard.text;
    GtkWidget* item = gtk_menu_item_new_with_label(strip_mnemonics(text).c_str());
    gtk_menu_shell_append(shell, item);
    if (standard.kind == StandardItemKind::Services) {
      // An empty submenu: GTK has no services menu to fill it.
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), gtk_menu_new());
      return support::success();
    }
    if (auto key = standard_binding(standard.kind)) {
      support::Result<void> bound = add_binding(item, *key);
      if (!bound) return bound;
    }
    g_signal_connect_data(
        item, "activate", G_CALLBACK(guarded<on_standard_activate>),
        new StandardAction{backend_, standard.kind, window_, standard.about, standard.about_fields},
        [](gpointer data, GClosure*) { delete static_cast<StandardAction*>(data); },
        static_cast<GConnectFlags>(0));
    return support::success();
  }

  GtkBackend* backend_;
  GtkWindow* window_;
  GtkAccelGroup* accel_group_;
};

// ---- Standard actions -------------------------------------------------------------------

const char* editing_command(StandardItemKind kind) {
  switch (kind) {
    case StandardItemKind::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case StandardItemKind::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case StandardItemKind::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardItemKind::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case StandardItemKind::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardItemKind::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    default:
      return nullptr;
  }
}

// Editing in a GTK text widget that has the focus (not the page).
bool edit_text_widget(GtkWidget* focus, StandardItemKind kind) {
  if (focus == nullptr || !(GTK_IS_ENTRY(focus) || GTK_IS_TEXT_VIEW(focus))) return false;
  switch (kind) {
    case StandardItemKind::Copy:
      g_signal_emit_by_name(focus, "copy-clipboard");
      break;
    case StandardItemKind::Cut:
      g_signal_emit_by_name(focus, "cut-clipboard");
      break;
    case StandardItemKind::Paste:
      g_signal_emit_by_name(focus, "paste-clipboard");
      break;
    case StandardItemKind::SelectAll:
      if (GTK_IS_ENTRY(focus)) {
        gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
      } else {
        g_signal_emit_by_name(focus, "select-all", TRUE);
      }
      break;
    default:
      break;  // no undo history in plain GTK text widgets
  }
  return true;
}

// The About dialog. The host's own About item shows what an About panel
// shows (name, versions, copyright); one that the page built shows its
// whole record, its icon as the logo.
GtkWidget* make_about_dialog(GtkWindow* parent, const std::optional<AboutMetadata>& about,
                             AboutFields fields, const std::string& app_name, GdkPixbuf* logo) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about_dialog = GTK_ABOUT_DIALOG(dialog);
  // Without a logo GTK shows the default icon name's image, a missing one.
  if (logo != nullptr) gtk_about_dialog_set_logo(about_dialog, logo);
  std::string name = about && about->name ? *about->name : app_name;
  gtk_about_dialog_set_program_name(about_dialog, name.c_str());
  if (about && fields == AboutFields::All) {
    if (about->comments) gtk_about_dialog_set_comments(about_dialog, about->comments->c_str());
    if (about->license) gtk_about_dialog_set_license(about_dialog, about->license->c_str());
    if (about->website) gtk_about_dialog_set_website(about_dialog, about->website->c_str());
    if (about->website_label) {
      gtk_about_dialog_set_website_label(about_dialog, about->website_label->c_str());
    }
    if (about->authors && !about->authors->empty()) {
      std::vector<const char*> authors;
      for (const auto& author : *about->authors) authors.push_back(author.c_str());
      authors.push_back(nullptr);
      gtk_about_dialog_set_authors(about_dialog, authors.data());
    }
    if (about->credits) {
      const char* credits[] = {about->credits->c_str(), nullptr};
      gtk_about_dialog_add_credit_section(about_dialog, "Credits", credits);
    }
    if (about->icon) {
      if (auto own = pixbuf_of(*about->icon)) gtk_about_dialog_set_logo(about_dialog, own.get());
    }
  }
  if (about) {
    std::string version;
    if (about->version) version = *about->version;
    if (about->short_version) {
      version =
          version.empty() ? *about->short_version : version + " (" + *about->short_version + ")";
    }
    if (!version.empty()) gtk_about_dialog_set_version(about_dialog, version.c_str());
    if (about->copyright) gtk_about_dialog_set_copyright(about_dialog, about->copyright->c_str());
  }
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  return dialog;
}

}  // namespace

// ---- Backend ----------------------------------------------------------------------------------

WindowRecord* GtkBackend::menu_window() const {
  for (const auto& [id, record] : windows_)
    if (record->label == "main") return record.get();
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

support::Result<void> GtkBackend::set_application_menu(const MenuBar& menu) {
  if (!ensure_gtk()) return support::make_error("failed to initialize GTK: cannot open display");
  WindowRecord* target = menu_window();
  std::optional<MenuBar> previous = std::move(menu_);
  menu_ = menu;
  // Rendered with the main window; a window menu of its own stays in front.
  if (target == nullptr || target->window_menu) return support::success();
  support::Result<void> rendered = render_menu(target);
  if (!rendered) menu_ = std::move(previous);
  return rendered;
}

support::Result<void> GtkBackend::set_window_menu(WindowId window,
                                                  const std::optional<MenuBar>& menu) {
  WindowRecord* record = window_record(window);
  if (record == nullptr) return support::make_error("window not found");
  std::optional<MenuBar> previous = std::move(record->window_menu);
  record->window_menu = menu;
  support::Result<void> rendered = render_menu(record);
  if (!rendered) record->window_menu = std::move(previous);
  return rendered;
}

// The window's own menu bar when it has one, else the application's in the
// main window, else none.
support::Result<void> GtkBackend::render_menu(WindowRecord* record) {
  const MenuBar* shown = nullptr;
  if (record->window_menu) {
    shown = &*record->window_menu;
  } else if (menu_ && record == menu_window()) {
    shown = &*menu_;
  }
  auto accel_group = adopt_ref(gtk_accel_group_new());
  GtkWidget* bar = gtk_menu_bar_new();
  g_object_ref_sink(bar);
  MenuBuilder builder(this, record->window, accel_group.get());
  if (shown != nullptr) {
    for (const Submenu& submenu : shown->submenus) {
      support::Result<void> appended = builder.append_submenu(GTK_MENU_SHELL(bar), submenu);
      if (!appended) {
        gtk_widget_destroy(bar);
        g_object_unref(bar);
        return appended;
      }
    }
  }
  // Swap: the new bar and its shortcuts replace the old ones.
  if (record->menu_bar != nullptr) gtk_widget_destroy(record->menu_bar);
  record->menu_bar = nullptr;
  if (record->accel_group) {
    gtk_window_remove_accel_group(record->window, record->accel_group.get());
  }
  gtk_window_add_accel_group(record->window, accel_group.get());
  record->accel_group = std::move(accel_group);
  if (shown == nullptr || shown->submenus.empty()) {
    gtk_widget_destroy(bar);
    g_object_unref(bar);
    return support::success();
  }
  gtk_box_pack_start(record->box, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(record->box, bar, 0);
  gtk_widget_show_all(bar);
  record->menu_bar = bar;
  g_object_unref(bar);  // the box holds it now
  return support::success();
}

support::Result<void> GtkBackend::popup_menu(WindowId window, const Submenu& menu,
                                             const std::optional<MenuPosition>& at) {
  WindowRecord* record = window_record(window);
  if (record == nullptr) return support::make_error("window not found");
  GtkWidget* popup = gtk_menu_new();
  g_object_ref_sink(popup);
  MenuBuilder builder(this, record->window, nullptr);
  support::Result<void> built = builder.append_entries(GTK_MENU_SHELL(popup), menu.entries);
  if (!built) {
    gtk_widget_destroy(popup);
    g_object_unref(popup);
    return built;
  }
  gtk_widget_show_all(popup);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(record->window), nullptr);
  // The menu goes once it closes; an item's activation comes before that,
  // in the same round of the loop, so the widget is destroyed later.
  g_signal_connect(popup, "deactivate", G_CALLBACK(guarded<on_popup_deactivate>), this);
  if (!at) {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  } else {
    // The position is relative to the window's content: its web view when
    // it has one.
    GtkWidget* content = GTK_WIDGET(record->box);
    if (WebViewRecord* view = webview_record(record->webview)) content = GTK_WIDGET(view->view);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(record->window));
    const double factor = at->logical ? 1.0 : 1.0 / std::max(scale, 1);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(content, GTK_WIDGET(record->window),
                                     static_cast<int>(at->x * factor),
                                     static_cast<int>(at->y * factor), &x, &y);
    GdkRectangle rect{x, y, 1, 1};
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(record->window));
    if (gdk_window == nullptr) {
      gtk_widget_destroy(popup);
      g_object_unref(popup);
      return support::make_error("the window is not shown");
    }
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  }
  g_object_unref(popup);  // GTK holds a shown menu until it is destroyed
  return support::success();
}

void GtkBackend::set_check_item_handler(std::function<void(MenuNodeKey, bool)> handler) {
  check_item_handler_ = std::move(handler);
}

void GtkBackend::toggle_check_item(MenuNodeKey node, bool checked) {
  if (check_item_handler_ && node != 0) check_item_handler_(node, checked);
}

void GtkBackend::activate_custom_item(const std::string& id) {
  if (menu_handler_) menu_handler_(id);
}

void GtkBackend::run_standard_item(StandardItemKind kind, GtkWindow* window,
                                   const std::optional<AboutMetadata>& about,
                                   AboutFields about_fields) {
  // The window that the user works in: the active one of ours, else the one
  // holding the menu bar.
  GtkWindow* active = window;
  for (const auto& [id, record] : windows_) {
    if (gtk_window_is_active(record->window)) active = record->window;
  }
  WindowRecord* record = window_record_of(active);
  switch (kind) {
    case StandardItemKind::Copy:
    case StandardItemKind::Cut:
    case StandardItemKind::Paste:
    case StandardItemKind::SelectAll:
    case StandardItemKind::Undo:
    case StandardItemKind::Redo: {
      GtkWidget* focus = gtk_window_get_focus(active);
      if (edit_text_widget(focus, kind)) return;
      WebKitWebView* view = nullptr;
      if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus)) {
        view = WEBKIT_WEB_VIEW(focus);
      } else if (record != nullptr) {
        if (WebViewRecord* main_view = webview_record(record->webview)) view = main_view->view;
      }
      if (view != nullptr) webkit_web_view_execute_editing_command(view, editing_command(kind));
      return;
    }
    case StandardItemKind::Minimize:
      gtk_window_iconify(active);
      return;
    case StandardItemKind::Maximize:
      if (gtk_window_is_maximized(active)) {
        gtk_window_unmaximize(active);
      } else {
        gtk_window_maximize(active);
      }
      return;
    case StandardItemKind::Fullscreen: {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(active));
      bool fullscreen =
          gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
      if (fullscreen) {
        gtk_window_unfullscreen(active);
      } else {
        gtk_window_fullscreen(active);
      }
      return;
    }
    case StandardItemKind::CloseWindow:
      gtk_window_close(active);  // goes through delete-event, like the close button
      return;
    case StandardItemKind::Quit:
      quit();
      return;
    case StandardItemKind::Hide:
      // No application-wide hide on GTK, and a hidden window could not be
      // brought back without a dock: the windows are minimized instead.
      for (const auto& [id, each] : windows_) gtk_window_iconify(each->window);
      return;
    case StandardItemKind::ShowAll:
    case StandardItemKind::BringAllToFront:
      for (const auto& [id, each] : windows_) gtk_window_present(each->window);
      return;
    case StandardItemKind::About:
      // One About dialog: choosing the same About again brings it to the
      // front; another record replaces it.
      if (about_dialog_ != nullptr &&
          (about_fields == AboutFields::All || about_dialog_fields_ == AboutFields::All)) {
        gtk_widget_destroy(about_dialog_);  // clears about_dialog_
      }
      if (about_dialog_ == nullptr) {
        about_dialog_ =
            make_about_dialog(active, about, about_fields, application_name(), default_icon_.get());
        about_dialog_fields_ = about_fields;
        g_signal_connect(about_dialog_, "destroy", G_CALLBACK(gtk_widget_destroyed),
                         &about_dialog_);
      }
      gtk_window_present(GTK_WINDOW(about_dialog_));
      return;
    case StandardItemKind::HideOthers:  // other applications are not ours to hide
    case StandardItemKind::Separator:
    case StandardItemKind::Services:
      return;
  }
}

}  // namespace orvel::shell::gtk
