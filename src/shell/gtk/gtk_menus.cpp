// The application menu bar: a GtkMenuBar at the top of the main window
// (GTK has no global menu bar). Custom items report their id to the menu
// handler; standard items do their job themselves. Main thread.
#include <gdk/gdkkeysyms.h>

#include <string_view>
#include <utility>

#include "shell/gtk/gtk_backend_impl.hpp"

namespace orvel::shell::gtk {

namespace {

// A GDK keyval with its modifier mask, the pair that gtk_widget_add_accelerator takes; a key of 0
// means no usable key, and add_binding rejects it.
struct KeyBinding {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
};

// Takes an int so that callers can OR masks together (GDK_CONTROL_MASK | GDK_SHIFT_MASK is an int
// in C++) and casts the sum back to GdkModifierType.
KeyBinding binding(guint key, int modifiers) {
  return KeyBinding{key, static_cast<GdkModifierType>(modifiers)};
}

// The primary modifier is Control on GTK. An explicit Control next to it
// (macOS Control-Command) becomes Super, so it stays distinct from the
// plain primary shortcut.
KeyBinding binding_of(const Accelerator& accelerator) {
  int modifiers = 0;
  if (accelerator.primary) modifiers |= GDK_CONTROL_MASK;
  if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
  if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
  // Worked case: primary plus control gives GDK_CONTROL_MASK | GDK_SUPER_MASK, while control alone
  // gives just GDK_CONTROL_MASK, the same mask as primary alone.
  if (accelerator.control) modifiers |= accelerator.primary ? GDK_SUPER_MASK : GDK_CONTROL_MASK;
  // The char goes through unsigned char so that a byte above 127 becomes a code point from 128 to
  // 255 and not a negative number widened to a huge one.
  guint key = gdk_unicode_to_keyval(static_cast<unsigned char>(accelerator.key));
  // Lowered so that 'S' and 's' bind the same keyval, with Shift coming only from the flag: key
  // 'S' with primary becomes GDK_KEY_s with Control.
  return binding(gdk_keyval_to_lower(key), modifiers);
}

// Shortcuts of the standard items on GTK. They follow
// standard_item_accelerator() except where GTK differs: full screen is F11
// (Control-Command-F would be Ctrl+Super+F), and "Hide Others", which does
// nothing here, keeps its keys free.
std::optional<KeyBinding> standard_binding(StandardItemKind kind) {
  // Kinds without a case here (Maximize, About, ShowAll, HideOthers and others) get no shortcut,
  // and append_standard then binds nothing.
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

// Heap data for one custom item's activate handler; the destroy notify given in append_custom
// deletes it when the connection goes away with the item.
struct CustomAction {
  GtkBackend* backend;
  std::string id;
};

// Copies the About metadata, so the handler does not depend on the Submenu that the builder read
// staying alive.
struct StandardAction {
  GtkBackend* backend;
  StandardItemKind kind;
  GtkWindow* window;  // the window that holds the menu bar
  std::optional<AboutMetadata> about;
};

void on_custom_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<CustomAction*>(data);
  action->backend->activate_custom_item(action->id);
}

// Runs through guarded<>, like the custom handler, and resolves the target window only when the
// item is activated.
void on_standard_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<StandardAction*>(data);
  action->backend->run_standard_item(action->kind, action->window, action->about);
}

// Turns Submenu data into GTK menu widgets. Every item's shortcut goes into the one accel group it
// was given. On the first error it returns at once, and the widgets it already appended stay in
// their shell for the caller to destroy.
class MenuBuilder {
 public:
  MenuBuilder(GtkBackend* backend, GtkWindow* window, GtkAccelGroup* accel_group)
      : backend_(backend), window_(window), accel_group_(accel_group) {}

  // Recurses through append_entry for nested submenus, so the depth of the widget tree follows the
  // depth of the data.
  support::Result<void> append_submenu(GtkMenuShell* shell, const Submenu& submenu) {
    GtkWidget* top = gtk_menu_item_new_with_label(strip_mnemonics(submenu.title).c_str());
    GtkWidget* menu = gtk_menu_new();
    // Puts the submenu in the same accel group as the items' shortcuts, the group that render_menu
    // later adds to the window.
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    // A disabled title greys out the whole submenu, but its entries are still built, shortcuts
    // included.
    gtk_widget_set_sensitive(top, submenu.enabled);
    gtk_menu_shell_append(shell, top);
    for (const MenuEntry& entry : submenu.entries) {
      support::Result<void> appended = append_entry(GTK_MENU_SHELL(menu), entry);
      // Stops at the first failing entry; the entries before it are already in the menu.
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
    // Neither custom nor standard, so the entry is taken as a nested submenu pointer.
    const auto& nested = std::get<std::shared_ptr<const Submenu>>(entry.item);
    // A null pointer fails the whole menu instead of being dereferenced.
    if (!nested) return support::make_error("menu error: empty submenu entry");
    return append_submenu(shell, *nested);
  }

  support::Result<void> add_binding(GtkWidget* item, const KeyBinding& key) {
    // A key of 0 or a pair that gtk_accelerator_valid rejects fails the whole menu instead of
    // being dropped without a word.
    if (key.key == 0 || !gtk_accelerator_valid(key.key, key.modifiers)) {
      return support::make_error("menu error: the shortcut has no GTK equivalent");
    }
    // GTK_ACCEL_VISIBLE shows the shortcut's label beside the item's text.
    gtk_widget_add_accelerator(item, "activate", accel_group_, key.key, key.modifiers,
                               GTK_ACCEL_VISIBLE);
    return support::success();
  }

  support::Result<void> append_custom(GtkMenuShell* shell, const CustomItem& custom) {
    GtkWidget* item = gtk_menu_item_new_with_label(strip_mnemonics(custom.text).c_str());
    gtk_widget_set_sensitive(item, custom.enabled);
    gtk_menu_shell_append(shell, item);
    // The item is already appended when binding fails; render_menu then throws away the whole bar.
    if (custom.accelerator) {
      support::Result<void> bound = add_binding(item, binding_of(*custom.accelerator));
      if (!bound) return bound;
    }
    // The CustomAction is allocated per item and freed by the destroy notify, so rebuilding the
    // menu does not keep the old actions.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(guarded<on_custom_activate>), new CustomAction{backend_, custom.id},
        [](gpointer data, GClosure*) { delete static_cast<CustomAction*>(data); },
        static_cast<GConnectFlags>(0));
    return support::success();
  }

  support::Result<void> append_standard(GtkMenuShell* shell, const StandardItem& standard) {
    // A separator has no text, no shortcut and no handler.
    if (standard.kind == StandardItemKind::Separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      return support::success();
    }
    // An empty text falls back to the kind's default label, which may include the application
    // name.
    std::string text = standard.text.empty()
                           ? standard_item_default_text(standard.kind, backend_->application_name())
                           : standard.text;
    GtkWidget* item = gtk_menu_item_new_with_label(strip_mnemonics(text).c_str());
    gtk_menu_shell_append(shell, item);
    // Returns before the shortcut and activate handler are added, so a Services item does nothing
    // when chosen.
    if (standard.kind == StandardItemKind::Services) {
      // An empty submenu: GTK has no services menu to fill it.
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), gtk_menu_new());
      return support::success();
    }
    if (auto key = standard_binding(standard.kind)) {
      support::Result<void> bound = add_binding(item, *key);
      if (!bound) return bound;
    }
    // window_ is the window that holds the menu bar; run_standard_item uses it only when none of
    // our windows is active.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(guarded<on_standard_activate>),
        new StandardAction{backend_, standard.kind, window_, standard.about},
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
  // nullptr for every kind but the six editing ones; run_standard_item calls this only for those
  // six.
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
  // Handles only GtkEntry and GtkTextView. For them it returns true even on Undo and Redo, which
  // do nothing, so those commands never reach a web view while a text widget has the focus.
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
      // An entry selects all through the editable range 0 to -1 (to the end); a text view through
      // its select-all keybinding signal with TRUE.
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

// Returns a new toplevel About dialog, transient for parent when there is one, that destroys
// itself on any response such as its close button.
GtkWidget* make_about_dialog(GtkWindow* parent, const std::optional<AboutMetadata>& about,
                             const std::string& app_name, GdkPixbuf* logo) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about_dialog = GTK_ABOUT_DIALOG(dialog);
  // Without a logo GTK shows the default icon name's image, a missing one.
  if (logo != nullptr) gtk_about_dialog_set_logo(about_dialog, logo);
  // The fields an About panel shows: name, versions, copyright. Comments,
  // authors, license and website are not shown.
  std::string name = about && about->name ? *about->name : app_name;
  // The name comes from the metadata when it has one, and otherwise from the application name
  // passed in.
  gtk_about_dialog_set_program_name(about_dialog, name.c_str());
  if (about) {
    std::string version;
    if (about->version) version = *about->version;
    // Worked case: version "2.1.0" with short version "2.1" shows "2.1.0 (2.1)"; a short version
    // alone shows "2.1"; with neither, no version is set.
    if (about->short_version) {
      version =
          version.empty() ? *about->short_version : version + " (" + *about->short_version + ")";
    }
    if (!version.empty()) gtk_about_dialog_set_version(about_dialog, version.c_str());
    if (about->copyright) gtk_about_dialog_set_copyright(about_dialog, about->copyright->c_str());
  }
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  // gtk_widget_destroy receives the dialog as its first argument; the response id passed after it
  // is ignored.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  return dialog;
}

}  // namespace

// ---- Backend ----------------------------------------------------------------------------------

WindowRecord* GtkBackend::menu_window() const {
  // Prefers the window labelled "main"; otherwise the one with the lowest id, since std::map
  // iterates in key order; nullptr when there are no windows.
  for (const auto& [id, record] : windows_)
    if (record->label == "main") return record.get();
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

support::Result<void> GtkBackend::set_application_menu(const MenuBar& menu) {
  if (!ensure_gtk()) return support::make_error("failed to initialize GTK: cannot open display");
  WindowRecord* target = menu_window();
  // The old menu is kept so that a failed render can restore it, and menu_ keeps matching the bar
  // on screen.
  std::optional<MenuBar> previous = std::move(menu_);
  menu_ = menu;
  if (target == nullptr) return support::success();  // rendered with the main window
  support::Result<void> rendered = render_menu(target);
  if (!rendered) menu_ = std::move(previous);
  return rendered;
}

// Needs menu_ to be set. It builds the whole new bar before touching the window, so a failing
// entry leaves the old bar and old shortcuts in place.
support::Result<void> GtkBackend::render_menu(WindowRecord* record) {
  auto accel_group = adopt_ref(gtk_accel_group_new());
  GtkWidget* bar = gtk_menu_bar_new();
  // Sinks the floating reference so the bar stays alive until it is packed or destroyed; every
  // path below drops this reference exactly once.
  g_object_ref_sink(bar);
  MenuBuilder builder(this, record->window, accel_group.get());
  for (const Submenu& submenu : menu_->submenus) {
    support::Result<void> appended = builder.append_submenu(GTK_MENU_SHELL(bar), submenu);
    if (!appended) {
      // Destroy, then unref: the bar is not in any container, so the unref frees it.
      gtk_widget_destroy(bar);
      g_object_unref(bar);
      return appended;
    }
  }
  // Swap: the new bar and its shortcuts replace the old ones.
  if (record->menu_bar != nullptr) gtk_widget_destroy(record->menu_bar);
  record->menu_bar = nullptr;
  if (record->accel_group) {
    gtk_window_remove_accel_group(record->window, record->accel_group.get());
  }
  // The new group replaces the old one even for an empty menu, so the old shortcuts stop working
  // in that case too.
  gtk_window_add_accel_group(record->window, accel_group.get());
  record->accel_group = std::move(accel_group);
  // With no submenus no bar is shown, and the window keeps an empty accel group.
  if (menu_->submenus.empty()) {
    gtk_widget_destroy(bar);
    g_object_unref(bar);
    return support::success();
  }
  gtk_box_pack_start(record->box, bar, FALSE, FALSE, 0);
  // Moved to position 0 so the bar sits above the web view in the vertical box.
  gtk_box_reorder_child(record->box, bar, 0);
  gtk_widget_show_all(bar);
  record->menu_bar = bar;
  // The box took its own reference when the bar was packed, so dropping ours leaves the box as the
  // only owner.
  g_object_unref(bar);  // the box holds it now
  return support::success();
}

// Without a menu handler, a click on a custom item is ignored.
void GtkBackend::activate_custom_item(const std::string& id) {
  if (menu_handler_) menu_handler_(id);
}

void GtkBackend::run_standard_item(StandardItemKind kind, GtkWindow* window,
                                   const std::optional<AboutMetadata>& about) {
  // The window that the user works in: the active one of ours, else the one
  // holding the menu bar.
  GtkWindow* active = window;
  // If none of our windows is active, the window holding the menu bar stays the target.
  for (const auto& [id, record] : windows_) {
    if (gtk_window_is_active(record->window)) active = record->window;
  }
  // nullptr when the target window is not in windows_; the editing case then uses only the focused
  // widget.
  WindowRecord* record = window_record_of(active);
  switch (kind) {
    case StandardItemKind::Copy:
    case StandardItemKind::Cut:
    case StandardItemKind::Paste:
    case StandardItemKind::SelectAll:
    case StandardItemKind::Undo:
    case StandardItemKind::Redo: {
      // Order: a focused GTK text widget, then a focused web view, then the window's first web
      // view; with none of these the command does nothing.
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
      // Toggles: a maximized window is restored, any other is maximized.
      if (gtk_window_is_maximized(active)) {
        gtk_window_unmaximize(active);
      } else {
        gtk_window_maximize(active);
      }
      return;
    case StandardItemKind::Fullscreen: {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(active));
      // A window that is not realized has no GdkWindow; it counts as not full screen, so full
      // screen is requested.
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
      // quit() posts through the main queue, so the loop stops only after this handler returns.
      quit();
      return;
    case StandardItemKind::Hide:
      // No application-wide hide on GTK, and a hidden window could not be
      // brought back without a dock: the windows are minimized instead.
      for (const auto& [id, each] : windows_) gtk_window_iconify(each->window);
      return;
    case StandardItemKind::ShowAll:
    case StandardItemKind::BringAllToFront:
      // Presents every window we created, one after another.
      for (const auto& [id, each] : windows_) gtk_window_present(each->window);
      return;
    case StandardItemKind::About:
      // One About dialog: choosing About again brings it to the front.
      if (about_dialog_ == nullptr) {
        // The active window becomes the dialog's parent; the default icon, when set, is the logo.
        about_dialog_ = make_about_dialog(active, about, application_name(), default_icon_.get());
        // gtk_widget_destroyed sets about_dialog_ back to nullptr when the dialog is destroyed, by
        // a response or by the backend's destructor, so the next About builds a new one.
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
