/*
 * Carries out the page's menu operations on menu objects kept in the calling web view's resource
 * table. `MenuPlugin::dispatch` finds the operation by name, connects the shared `State` to the
 * application, and then either runs the operation at once or posts it to the main loop. Each
 * operation reads its arguments through a `Context`. A `Builder` turns payloads into `MenuObject`s
 * and registers nothing until `commit`, which runs only after the whole build succeeds. Operations
 * that change an object end with `State::refresh`, which renders again the installed menus that
 * hold it, while clicks and check toggles come back through the listeners that `connect` installs.
 */
#include "operations/menu_plugin.hpp"

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "access/args.hpp"
#include "operations/image.hpp"
#include "operations/menu_payloads.hpp"
#include "shell/app.hpp"

namespace orvel::access {

// Lets `args.required<MenuKind>` read the six item-kind spellings the page sends in `kind` and in
// item references.
template <>
struct EnumNames<operations::MenuKind> {
  static constexpr std::string_view type_name = "ItemKind";
  static constexpr std::array entries = {
      std::pair{std::string_view("Menu"), operations::MenuKind::Menu},
      std::pair{std::string_view("MenuItem"), operations::MenuKind::MenuItem},
      std::pair{std::string_view("Predefined"), operations::MenuKind::Predefined},
      std::pair{std::string_view("Submenu"), operations::MenuKind::Submenu},
      std::pair{std::string_view("Check"), operations::MenuKind::Check},
      std::pair{std::string_view("Icon"), operations::MenuKind::Icon},
  };
};

}  // namespace orvel::access

namespace orvel::operations {

namespace json = boost::json;
using support::Result;

namespace {

// Returned when `kind` is a valid kind name but not one the operation accepts, before any lookup
// is made.
constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";

// Prefixes shell and parser messages, so a failure reading "bad key" reaches the page as "menu
// error: bad key".
support::Error menu_error(std::string_view detail) {
  return support::make_error("menu error: " + std::string(detail));
}

// ---- Resource tables ---------------------------------------------------------------------

// Menu objects live in the calling web view's resource table.
class TableMenuResources final : public MenuResources {
 public:
  // Holds a reference, so the `ResourceTables` must outlive this object and every plugin that uses
  // it.
  explicit TableMenuResources(ResourceTables& tables) : tables_(tables) {}

  Result<std::uint32_t> add(const access::PageRequest& request,
                            std::shared_ptr<MenuObject> object) override {
    return tables_.webview(request.webview)->add(std::move(object));
  }

  // Fails with `invalid_resource_id` in three cases: the web view has no table, the rid holds no
  // `MenuObject`, or the object's kind differs from the kind the page sent. A Check item asked for
  // as MenuItem is therefore refused.
  Result<std::shared_ptr<MenuObject>> find(const access::PageRequest& request, std::uint32_t rid,
                                           MenuKind kind) override {
    auto table = tables_.find_webview(request.webview);
    if (!table) return invalid_resource_id(rid);
    auto object = table->get<MenuObject>(rid);
    if (!object || (*object)->kind() != kind) return invalid_resource_id(rid);
    return object;
  }

  // An image resource of the calling web view, as exactly the pixels it
  // declares: a short buffer is refused, never read past.
  Result<shell::MenuImage> image(const access::PageRequest& request, std::uint32_t rid) override {
    auto table = tables_.find_webview(request.webview);
    if (!table) return invalid_resource_id(rid);
    auto found = table->get<Image>(rid);
    if (!found) return invalid_resource_id(rid);
    const Image& image = **found;
    auto pixels = image.pixels();
    // A failure from the image's own pixel accessor reaches the page with the menu error prefix.
    if (!pixels) return menu_error(pixels.message());
    // Built from the pixel range together with the width and height the image declares.
    return shell::MenuImage{
        {pixels.value().begin(), pixels.value().end()}, image.width, image.height};
  }

 private:
  ResourceTables& tables_;
};

// Gives the `[rid, kind name]` pair that `read_item_reference` accepts back, so the page can pass
// the result on to `remove` or to an existing-item payload.
json::value reference(std::uint32_t rid, const MenuObject& object) {
  return json::array{rid, json::string(menu_kind_name(object.kind()))};
}

// [resource id, menu id]
json::value rid_and_id(std::uint32_t rid, const MenuObject& object) {
  return json::array{rid, json::string(object.id())};
}

// Both overloads send only the message text as the error response.
access::Response fail(const support::Error& error) { return access::error_message(error.message); }
access::Response fail(std::string_view message) {
  return access::error_message(std::string(message));
}

}  // namespace

// The returned object keeps a reference to `tables`, so `tables` must stay alive as long as any
// plugin uses it.
std::shared_ptr<MenuResources> make_menu_resources(ResourceTables& tables) {
  return std::make_shared<TableMenuResources>(tables);
}

// ---- Channels ------------------------------------------------------------------------------

void MenuChannels::set(const std::string& id, const std::shared_ptr<bridge::Channel>& channel) {
  // Both `set` and `deliver` take `mutex_`, so channels can be registered while clicks are being
  // delivered.
  std::lock_guard lock(mutex_);
  // A later object with the same menu id replaces the earlier entry, so clicks with that id reach
  // only the object registered last.
  channels_[id] = channel;
  // Entries whose channel went with its object are swept now and then, so
  // the map stays as large as the live objects make it.
  if (channels_.size() > 2 * after_sweep_ + 64) {
    // The sweep is worked like this: with `after_sweep_` at 0, the sweep runs when the map passes
    // 64 entries. If 40 entries survive, the next sweep waits until the map passes 2·40+64 = 144.
    std::erase_if(channels_, [](const auto& entry) { return entry.second.expired(); });
    after_sweep_ = channels_.size();
  }
}

// Returns true only when a live channel was handed the id. An entry whose channel expired is
// erased here, and the call returns false.
bool MenuChannels::deliver(const std::string& id) {
  // The channel is copied out under the lock and sent to after the lock is released, so a slow
  // send never blocks `set`.
  std::shared_ptr<bridge::Channel> channel;
  {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(id);
    if (it == channels_.end()) return false;
    channel = it->second.lock();
    if (!channel) {
      channels_.erase(it);
      return false;
    }
  }
  (void)channel->send(json::value(json::string(id)));
  return true;
}

// ---- Plugin state --------------------------------------------------------------------------

struct MenuPlugin::State {
  // The lookups every operation uses, set once by the constructor.
  std::shared_ptr<MenuResources> resources;

  // Main thread only from here on.
  shell::App* app = nullptr;  // the application the listeners below are connected to
  // Owned by the application's menu listener; a new one for each
  // application connected.
  std::weak_ptr<MenuChannels> channels;
  // Keyed by backend node so that the check-item handler can find the object the user toggled. The
  // pointers are weak, so the map does not keep removed items alive.
  std::map<shell::MenuNodeKey, std::weak_ptr<MenuObject>> nodes;  // check items, for toggles
  // Sweep mark for `nodes`, using the same 2×mark+64 rule as `MenuChannels`.
  std::size_t nodes_after_sweep = 0;
  // A strong pointer keeps the installed menu alive, so `refresh` can render it again after edits.
  std::shared_ptr<MenuObject> app_menu;  // the page's menu installed as the application menu
  // One menu per window that the page gave a menu, used by `refresh` to render each window's bar
  // again.
  std::map<shell::WindowId, std::shared_ptr<MenuObject>> window_menus;
  // Set by `set_as_windows_menu_for_nsapp`. Stored only, with no rendering here.
  std::shared_ptr<MenuObject> windows_menu;
  std::shared_ptr<MenuObject> help_menu;

  // Called on every dispatch, but it does work only when the application differs from the last one
  // connected. Each new application gets a new channel map, and a handler that holds `State`
  // weakly, so the backend never keeps the plugin state alive.
  void connect(shell::App& target, const std::shared_ptr<State>& self) {
    if (app == &target) return;
    app = &target;
    auto map = std::make_shared<MenuChannels>();
    channels = map;
    // This lambda holds the only strong reference to the map shown here, which is why `channels`
    // can stay weak.
    target.add_menu_listener([map](shell::App&, const std::string& id) { map->deliver(id); });
    std::weak_ptr<State> weak = self;
    target.backend().set_check_item_handler([weak](shell::MenuNodeKey node, bool checked) {
      if (auto state = weak.lock()) state->toggled(node, checked);
    });
  }

  // Keeps `checked` in step with the user's clicks, so that `is_checked` reports the platform's
  // state. Unknown nodes and expired objects are ignored.
  void toggled(shell::MenuNodeKey node, bool checked) {
    const auto it = nodes.find(node);
    if (it == nodes.end()) return;
    if (auto object = it->second.lock()) object->checked = checked;
  }

  // Only Check objects are recorded; every other kind returns at once.
  void remember(const std::shared_ptr<MenuObject>& object) {
    if (object->kind() != MenuKind::Check) return;
    nodes[object->node()] = object;
    if (nodes.size() > 2 * nodes_after_sweep + 64) {
      std::erase_if(nodes, [](const auto& entry) { return entry.second.expired(); });
      nodes_after_sweep = nodes.size();
    }
  }

  // Renders again every installed menu that holds `changed`.
  Result<void> refresh(shell::App& target, const MenuObject& changed) {
    // Each installed bar is rendered again in full. The first failure returns at once, so later
    // windows keep their old rendering.
    if (app_menu && app_menu->holds(changed)) {
      auto installed = target.set_menu(render_menu_bar(*app_menu));
      if (!installed) return menu_error(installed.message());
    }
    for (const auto& [window, menu] : window_menus) {
      if (!menu->holds(changed)) continue;
      auto installed = target.backend().set_window_menu(window, render_menu_bar(*menu));
      if (!installed) return menu_error(installed.message());
    }
    return support::success();
  }
};

namespace {

using State = MenuPlugin::State;

// ---- Building objects from what the page sent ---------------------------------------------

class Builder {
 public:
  // Keeps references to the app, the request and the state, so a `Builder` must not outlive the
  // call that made it. Built objects collect in `created_` and `channels_`, and nothing reaches
  // `State` or the channel map before `commit`. A payload that fails partway therefore leaves no
  // registrations.
  Builder(shell::App& app, const access::PageRequest& request, State& state)
      : app_(app), request_(request), state_(state) {}

  Result<std::optional<shell::Accelerator>> accelerator(const std::optional<std::string>& text) {
    // No accelerator text gives an empty optional rather than an error.
    if (!text) return std::optional<shell::Accelerator>{};
    auto parsed = shell::parse_accelerator(*text);
    if (!parsed) return menu_error(parsed.message());
    return std::optional<shell::Accelerator>(std::move(*parsed));
  }

  // Only image resources and rgba pixels are accepted. Paths and raw bytes are refused with
  // messages that name the form that was found.
  Result<shell::MenuImage> image(const IconImage& image) {
    if (std::holds_alternative<IconImagePath>(image))
      return support::make_error("expected RGBA image data, found a file path");
    if (std::holds_alternative<IconImageBytes>(image))
      return support::make_error("expected RGBA image data, found raw bytes");
    if (const auto* resource = std::get_if<IconImageResource>(&image))
      return state_.resources->image(request_, resource->rid);
    const auto& rgba = std::get<IconRgba>(image);
    // The pixels are read width × height × 4 bytes far: a shorter buffer
    // would be read past its end.
    const std::uint64_t needed = std::uint64_t{rgba.width} * rgba.height * 4;
    // Zero sizes are refused first: with width or height 0, `needed` is 0, and an empty buffer
    // would otherwise pass the size check.
    if (rgba.width == 0 || rgba.height == 0)
      return menu_error("an icon needs a width and a height of at least one pixel");
    // The size must match exactly. For a 16×16 icon `needed` is 16·16·4 = 1024, so both 1000 and
    // 1100 bytes are refused. The product is taken in 64 bits so that large sizes cannot wrap.
    if (rgba.rgba.size() != needed) {
      return menu_error("the icon's rgba data holds " + std::to_string(rgba.rgba.size()) +
                        " bytes, but " + std::to_string(rgba.width) + " x " +
                        std::to_string(rgba.height) + " pixels need " + std::to_string(needed));
    }
    return shell::MenuImage{rgba.rgba, rgba.width, rgba.height};
  }

  Result<std::optional<shell::MenuIcon>> icon(const std::optional<IconValue>& value) {
    if (!value) return std::optional<shell::MenuIcon>{};
    // A string is kept as a native icon name without any check.
    if (const auto* name = std::get_if<std::string>(&value->source))
      return std::optional<shell::MenuIcon>(shell::MenuIcon{*name});
    auto pixels = image(std::get<IconImage>(value->source));
    if (!pixels) return std::move(pixels).error();
    return std::optional<shell::MenuIcon>(shell::MenuIcon{std::move(*pixels)});
  }

  // Copies the About metadata and resolves its icon to pixels, then hands the backend's
  // application name to `make_predefined`. Unlike `item`, it adds nothing to `created_` or
  // `channels_`.
  Result<std::shared_ptr<MenuObject>> predefined(const PredefinedValue& value,
                                                 const std::optional<std::string>& text) {
    std::optional<shell::AboutMetadata> about;
    if (value.about) {
      about = value.about->metadata;
      if (value.about->icon) {
        auto pixels = image(*value.about->icon);
        if (!pixels) return std::move(pixels).error();
        about->icon = std::move(*pixels);
      }
    }
    auto object =
        make_predefined(value.kind, text, std::move(about), app_.backend().application_name());
    return object;
  }

  // One item of a menu or submenu. `target` is the container that receives
  // it: an existing item that holds the target would make a loop.
  Result<std::shared_ptr<MenuObject>> item(const ItemPayload& payload, const MenuObject* target) {
    using Shape = ItemPayload::Shape;
    if (payload.shape == Shape::Existing) {
      auto found = state_.resources->find(request_, payload.existing.rid, payload.existing.kind);
      if (!found) return std::move(found).error();
      if (target != nullptr && (*found)->holds(*target))
        return menu_error("a menu cannot hold itself");
      return found;
    }
    if (payload.shape == Shape::Predefined) return predefined(payload.predefined, payload.text);

    // Plain maps to MenuItem. Existing and Predefined have already returned above.
    const MenuKind kind = payload.shape == Shape::Check     ? MenuKind::Check
                          : payload.shape == Shape::Icon    ? MenuKind::Icon
                          : payload.shape == Shape::Submenu ? MenuKind::Submenu
                                                            : MenuKind::MenuItem;
    auto object = MenuObject::create(kind, payload.id ? *payload.id : generate_menu_id());
    // Missing text becomes empty and a missing `enabled` becomes true, matching `op_new`'s
    // defaults.
    object->text = payload.text.value_or("");
    object->enabled = payload.enabled.value_or(true);
    // Copied for every shape; payloads of other shapes leave it at its false default.
    object->checked = payload.checked;
    auto accel = accelerator(payload.accelerator);
    if (!accel) return std::move(accel).error();
    object->accelerator = std::move(*accel);
    auto resolved = icon(payload.icon);
    if (!resolved) return std::move(resolved).error();
    object->icon = std::move(*resolved);
    if (kind == MenuKind::Submenu) {
      auto children = items(payload.items, target);
      if (!children) return std::move(children).error();
      object->children = std::move(*children);
    }
    // Only the channel number is kept here. The channel itself is created in `commit`.
    if (payload.handler) channels_.emplace_back(object, *payload.handler);
    created_.push_back(object);
    return object;
  }

  // Stops at the first payload that fails. Objects built before it are dropped with the `Builder`,
  // since `commit` never runs for them.
  Result<std::vector<std::shared_ptr<MenuObject>>> items(const std::vector<ItemPayload>& payloads,
                                                         const MenuObject* target) {
    std::vector<std::shared_ptr<MenuObject>> out;
    out.reserve(payloads.size());
    for (const auto& payload : payloads) {
      auto built = item(payload, target);
      if (!built) return std::move(built).error();
      out.push_back(std::move(*built));
    }
    return out;
  }

  // Used by `op_new` for the top-level object, which is added to the resource table before it is
  // registered.
  void register_channel(const std::shared_ptr<MenuObject>& object, std::uint32_t channel) {
    channels_.emplace_back(object, channel);
  }
  void created(const std::shared_ptr<MenuObject>& object) { created_.push_back(object); }

  // Everything built is kept: channels are registered, check items are
  // remembered for the toggles the user makes. Each object owns its
  // channel, which ends (and leaves the map) when the object goes.
  void commit() {
    // Check items are remembered even when no channel map exists, so toggles still update them.
    for (const auto& object : created_) state_.remember(object);
    auto map = state_.channels.lock();
    // With no live channel map, no object in this build gets a channel, and clicks on it reach
    // nobody.
    if (!map) return;
    for (const auto& [object, channel] : channels_) {
      // Each object gets a new channel bound to the calling web view. The map is keyed by the
      // object's menu id, so a click carrying that id reaches this channel.
      object->channel = bridge::Channel::create(app_, request_.webview, channel);
      map->set(object->id(), object->channel);
    }
  }

 private:
  shell::App& app_;
  const access::PageRequest& request_;
  State& state_;
  // Pairs each built object with the channel number the page sent for it.
  std::vector<std::pair<std::shared_ptr<MenuObject>, std::uint32_t>> channels_;
  std::vector<std::shared_ptr<MenuObject>> created_;
};

// ---- Operations ---------------------------------------------------------------------------------

struct Context {
  // Per-request bundle. `args` reads the named arguments of `request`.
  shell::App& app;
  const access::PageRequest& request;
  State& state;
  access::Args args;

  Context(shell::App& a, const access::PageRequest& r, State& s)
      : app(a), request(r), state(s), args(r) {}

  Result<std::shared_ptr<MenuObject>> find(std::uint32_t rid, MenuKind kind) {
    return state.resources->find(request, rid, kind);
  }

  // `rid` and `kind` of an object of one of the allowed kinds.
  Result<std::shared_ptr<MenuObject>> target(std::initializer_list<MenuKind> allowed) {
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid) return std::move(rid).error();
    auto kind = args.required<MenuKind>("kind");
    if (!kind) return std::move(kind).error();
    bool fits = false;
    for (MenuKind each : allowed) fits = fits || each == *kind;
    if (!fits) return support::make_error(std::string(kUnexpectedKind));
    return find(*rid, *kind);
  }

  Result<std::vector<ItemPayload>> payloads() {
    auto value = args.required<json::value>("items");
    if (!value) return std::move(value).error();
    auto read = read_item_payloads(*value);
    // A read failure is wrapped with the argument name `items`.
    if (!read) return args.wrap("items", read.message());
    return read;
  }

  // Puts the object in the calling web view's table. Every operation that hands an object back to
  // the page calls it to get the rid it returns.
  Result<std::uint32_t> add(const std::shared_ptr<MenuObject>& object) {
    return state.resources->add(request, object);
  }

  // The window named by `window`, else the requesting one.
  Result<shell::WindowId> window() {
    auto label = args.optional<std::string>("window");
    if (!label) return std::move(label).error();
    // An empty `window` label counts as missing, so `{"window": ""}` falls back to
    // `request.window_label`.
    const std::string name = *label && !(*label)->empty() ? **label : request.window_label;
    auto info = app.window_by_label(name);
    if (!info) return support::make_error("window not found");
    return info->id;
  }

  // Returns null on success, or the first error from rendering any installed menu again.
  access::Response refreshed(const MenuObject& changed) {
    auto refreshed = state.refresh(app, changed);
    if (!refreshed) return fail(refreshed.error());
    return access::ok_json(nullptr);
  }
};

constexpr std::initializer_list<MenuKind> kContainers = {MenuKind::Menu, MenuKind::Submenu};
// Every kind but Menu has text.
constexpr std::initializer_list<MenuKind> kTexts = {
    MenuKind::MenuItem, MenuKind::Predefined, MenuKind::Submenu, MenuKind::Check, MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kEnableable = {MenuKind::MenuItem, MenuKind::Submenu,
                                                         MenuKind::Check, MenuKind::Icon};
// Submenus and predefined items take no shortcut.
constexpr std::initializer_list<MenuKind> kShortcuts = {MenuKind::MenuItem, MenuKind::Check,
                                                        MenuKind::Icon};
constexpr std::initializer_list<MenuKind> kIcons = {MenuKind::Icon, MenuKind::Submenu};

// A predefined item needs `options.item`. Other kinds take only the options that fit them:
// `checked` for Check only, `accelerator` for MenuItem, Check and Icon, `icon` for Icon and
// Submenu, and `items` for containers. Other keys are ignored. Children are built with no target,
// since a new object cannot already be held by one of them.
access::Response op_new(Context& c) {
  auto kind = c.args.required<MenuKind>("kind");
  if (!kind) return fail(kind.error());
  auto raw = c.args.optional<json::value>("options");
  if (!raw) return fail(raw.error());
  NewOptions options;
  if (*raw) {
    auto read = read_new_options(**raw);
    if (!read) return fail(c.args.wrap("options", read.message()));
    options = std::move(*read);
  }
  auto handler = c.args.required<std::string>("handler");
  if (!handler) return fail(handler.error());
  // `handler` must parse as a channel value; its parse error is returned as it stands.
  auto channel = bridge::parse_channel_value(json::value(*handler));
  if (auto* error = std::get_if<bridge::ChannelArgumentError>(&channel))
    return fail(error->message);

  Builder build(c.app, c.request, c.state);
  std::shared_ptr<MenuObject> object;
  if (*kind == MenuKind::Predefined) {
    if (!options.item) return fail(menu_error("a predefined item needs its \"item\""));
    auto made = build.predefined(*options.item, options.text);
    if (!made) return fail(made.error());
    object = std::move(*made);
  } else {
    object = MenuObject::create(*kind, options.id ? *options.id : generate_menu_id());
    object->text = options.text.value_or("");
    object->enabled = options.enabled.value_or(true);
    if (*kind == MenuKind::Check) object->checked = options.checked.value_or(false);
    if (*kind == MenuKind::MenuItem || *kind == MenuKind::Check || *kind == MenuKind::Icon) {
      auto accelerator = build.accelerator(options.accelerator);
      if (!accelerator) return fail(accelerator.error());
      object->accelerator = std::move(*accelerator);
    }
    if (*kind == MenuKind::Icon || *kind == MenuKind::Submenu) {
      auto icon = build.icon(options.icon);
      if (!icon) return fail(icon.error());
      object->icon = std::move(*icon);
    }
    if (object->is_container() && options.items) {
      auto children = build.items(*options.items, nullptr);
      if (!children) return fail(children.error());
      object->children = std::move(*children);
    }
  }
  // The object goes into the table before anything is registered, so a failing add leaves no
  // channel and no remembered check item.
  auto rid = c.add(object);
  if (!rid) return fail(rid.error());
  build.created(object);
  // The top-level object gets the `handler` channel whatever its kind.
  build.register_channel(object, std::get<std::uint32_t>(channel));
  build.commit();
  return access::ok_json(rid_and_id(*rid, *object));
}

// Registers no channels and remembers no check items for the default menu's entries.
access::Response op_create_default(Context& c) {
  auto menu = make_default_menu(c.app.backend().application_name());
  auto rid = c.add(menu);
  if (!rid) return fail(rid.error());
  return access::ok_json(rid_and_id(*rid, *menu));
}

enum class Where { Append, Prepend, Insert };

// Append inserts at the end and Prepend at 0. Insert accepts any position from 0 to the child
// count. With 3 children, position 3 appends and position 4 is refused. All items are built before
// any insertion, so a failing payload leaves the menu unchanged.
access::Response op_add_items(Context& c, Where where) {
  auto menu = c.target(kContainers);
  if (!menu) return fail(menu.error());
  auto payloads = c.payloads();
  if (!payloads) return fail(payloads.error());
  auto& children = (*menu)->children;
  std::size_t at = where == Where::Append ? children.size() : 0;
  if (where == Where::Insert) {
    auto position = c.args.required<std::uint64_t>("position");
    if (!position) return fail(position.error());
    if (*position > children.size()) {
      return fail(menu_error("position " + std::to_string(*position) +
                             " is past the end of the menu, which holds " +
                             std::to_string(children.size()) + " items"));
    }
    at = static_cast<std::size_t>(*position);
  }
  Builder build(c.app, c.request, c.state);
  // The menu is passed as the target, so adding an existing item that holds this menu is refused.
  auto items = build.items(*payloads, menu->get());
  if (!items) return fail(items.error());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
  build.commit();
  return c.refreshed(**menu);
}

// The item must be the very object held. Only the first occurrence is erased, and the removed
// object stays in the resource table.
access::Response op_remove(Context& c) {
  auto menu = c.target(kContainers);
  if (!menu) return fail(menu.error());
  auto raw = c.args.required<json::value>("item");
  if (!raw) return fail(raw.error());
  auto ref = read_item_reference(*raw);
  if (!ref) return fail(c.args.wrap("item", ref.message()));
  auto item = c.find(ref->rid, ref->kind);
  if (!item) return fail(item.error());
  auto& children = (*menu)->children;
  const auto it = std::find(children.begin(), children.end(), *item);
  if (it == children.end()) return fail(menu_error("the item is not in this menu"));
  children.erase(it);
  return c.refreshed(**menu);
}

// A position past the end answers null rather than failing. The child is added to the table before
// the erase, so a failing add leaves the menu unchanged, and a success returns the removed item's
// reference.
access::Response op_remove_at(Context& c) {
  auto menu = c.target(kContainers);
  if (!menu) return fail(menu.error());
  auto position = c.args.required<std::uint64_t>("position");
  if (!position) return fail(position.error());
  auto& children = (*menu)->children;
  if (*position >= children.size()) return access::ok_json(nullptr);
  auto removed = children[static_cast<std::size_t>(*position)];
  auto rid = c.add(removed);
  if (!rid) return fail(rid.error());
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(*position));
  // Calls `refresh` directly rather than `refreshed`, because the answer is the removed item's
  // reference, not null.
  auto refreshed = c.state.refresh(c.app, **menu);
  if (!refreshed) return fail(refreshed.error());
  return access::ok_json(reference(*rid, *removed));
}

// Each child is added to the table again on each call, and its rid is returned in menu order.
access::Response op_items(Context& c) {
  auto menu = c.target(kContainers);
  if (!menu) return fail(menu.error());
  json::array out;
  for (const auto& child : (*menu)->children) {
    auto rid = c.add(child);
    if (!rid) return fail(rid.error());
    out.push_back(reference(*rid, *child));
  }
  return access::ok_json(out);
}

// Searches direct children only and returns the first whose menu id matches, or null when none
// does.
access::Response op_get(Context& c) {
  auto menu = c.target(kContainers);
  if (!menu) return fail(menu.error());
  auto id = c.args.required<std::string>("id");
  if (!id) return fail(id.error());
  for (const auto& child : (*menu)->children) {
    if (child->id() != *id) continue;
    auto rid = c.add(child);
    if (!rid) return fail(rid.error());
    return access::ok_json(reference(*rid, *child));
  }
  return access::ok_json(nullptr);
}

access::Response op_text(Context& c) {
  auto object = c.target(kTexts);
  if (!object) return fail(object.error());
  return access::ok_json(json::string((*object)->text));
}

access::Response op_set_text(Context& c) {
  auto object = c.target(kTexts);
  if (!object) return fail(object.error());
  auto text = c.args.required<std::string>("text");
  if (!text) return fail(text.error());
  (*object)->text = std::move(*text);
  return c.refreshed(**object);
}

access::Response op_is_enabled(Context& c) {
  auto object = c.target(kEnableable);
  if (!object) return fail(object.error());
  return access::ok_json((*object)->enabled);
}

access::Response op_set_enabled(Context& c) {
  auto object = c.target(kEnableable);
  if (!object) return fail(object.error());
  auto enabled = c.args.required<bool>("enabled");
  if (!enabled) return fail(enabled.error());
  (*object)->enabled = *enabled;
  return c.refreshed(**object);
}

access::Response op_set_accelerator(Context& c) {
  auto object = c.target(kShortcuts);
  if (!object) return fail(object.error());
  auto text = c.args.optional<std::string>("accelerator");
  if (!text) return fail(text.error());
  Builder build(c.app, c.request, c.state);
  // With no `accelerator` argument, `accelerator` yields an empty optional, which clears the
  // shortcut.
  auto accelerator = build.accelerator(*text);
  if (!accelerator) return fail(accelerator.error());
  (*object)->accelerator = std::move(*accelerator);
  return c.refreshed(**object);
}

// The page sends no kind for these operations; the kind is fixed to Check.
Result<std::shared_ptr<MenuObject>> check_item(Context& c) {
  auto rid = c.args.required<std::uint32_t>("rid");
  if (!rid) return std::move(rid).error();
  return c.find(*rid, MenuKind::Check);
}

access::Response op_is_checked(Context& c) {
  auto object = check_item(c);
  if (!object) return fail(object.error());
  return access::ok_json((*object)->checked);
}

access::Response op_set_checked(Context& c) {
  auto object = check_item(c);
  if (!object) return fail(object.error());
  auto checked = c.args.required<bool>("checked");
  if (!checked) return fail(checked.error());
  (*object)->checked = *checked;
  return c.refreshed(**object);
}

// Without an `icon` argument, `value` stays empty and the icon is cleared.
access::Response op_set_icon(Context& c) {
  auto object = c.target(kIcons);
  if (!object) return fail(object.error());
  auto raw = c.args.optional<json::value>("icon");
  if (!raw) return fail(raw.error());
  std::optional<IconValue> value;
  if (*raw) {
    auto read = read_icon(**raw);
    if (!read) return fail(c.args.wrap("icon", read.message()));
    value = std::move(*read);
  }
  Builder build(c.app, c.request, c.state);
  auto icon = build.icon(value);
  if (!icon) return fail(icon.error());
  (*object)->icon = std::move(*icon);
  return c.refreshed(**object);
}

// Stores the submenu in the `State` member that `slot` names. Nothing is rendered or refreshed
// here.
access::Response op_set_nsapp_menu(Context& c, std::shared_ptr<MenuObject> State::*slot) {
  auto rid = c.args.required<std::uint32_t>("rid");
  if (!rid) return fail(rid.error());
  auto submenu = c.find(*rid, MenuKind::Submenu);
  if (!submenu) return fail(submenu.error());
  c.state.*slot = std::move(*submenu);
  return access::ok_json(nullptr);
}

// ---- Operations that wait for the main loop
// ------------------------------------------------------

access::Response op_popup(Context& c) {
  auto rid = c.args.required<std::uint32_t>("rid");
  if (!rid) return fail(rid.error());
  auto kind = c.args.required<MenuKind>("kind");
  if (!kind) return fail(kind.error());
  if (*kind != MenuKind::Menu && *kind != MenuKind::Submenu) return fail(kUnexpectedKind);
  auto menu = c.find(*rid, *kind);
  if (!menu) return fail(menu.error());
  auto window = c.window();
  if (!window) return fail(window.error());
  auto raw = c.args.optional<json::value>("at");
  if (!raw) return fail(raw.error());
  std::optional<shell::MenuPosition> at;
  if (*raw) {
    auto position = read_menu_position(**raw);
    if (!position) return fail(c.args.wrap("at", position.message()));
    at = *position;
  }
  // The menu is rendered as a submenu. With no `at`, the position is left to the backend.
  auto shown = c.app.backend().popup_menu(*window, render_submenu(**menu), at);
  if (!shown) return fail(menu_error(shown.message()));
  return access::ok_json(nullptr);
}

// The replaced menu is the page's own or, failing that, one rebuilt from the host's current bar.
// It is read before `set_menu` replaces that bar, and it is returned with a new rid so the page
// can install it again.
access::Response op_set_as_app_menu(Context& c) {
  auto rid = c.args.required<std::uint32_t>("rid");
  if (!rid) return fail(rid.error());
  auto menu = c.find(*rid, MenuKind::Menu);
  if (!menu) return fail(menu.error());
  // The menu it replaces: the page's, or the one the host installed.
  std::shared_ptr<MenuObject> previous = c.state.app_menu;
  if (!previous && c.app.menu()) previous = menu_from_bar(*c.app.menu());
  auto installed = c.app.set_menu(render_menu_bar(**menu));
  if (!installed) return fail(menu_error(installed.message()));
  // Recorded only after the install succeeds, so a failed install leaves `app_menu` as it was.
  c.state.app_menu = *menu;
  if (!previous) return access::ok_json(nullptr);
  auto previous_rid = c.add(previous);
  if (!previous_rid) return fail(previous_rid.error());
  return access::ok_json(rid_and_id(*previous_rid, *previous));
}

// `window_menus` changes only after the backend has installed the bar. The menu the window held
// before, if the page had given one, is returned with a new rid.
access::Response op_set_as_window_menu(Context& c) {
  auto rid = c.args.required<std::uint32_t>("rid");
  if (!rid) return fail(rid.error());
  auto menu = c.find(*rid, MenuKind::Menu);
  if (!menu) return fail(menu.error());
  auto window = c.window();
  if (!window) return fail(window.error());
  auto installed = c.app.backend().set_window_menu(*window, render_menu_bar(**menu));
  if (!installed) return fail(menu_error(installed.message()));
  auto& slot = c.state.window_menus[*window];
  std::shared_ptr<MenuObject> previous = std::exchange(slot, *menu);
  if (!previous) return access::ok_json(nullptr);
  auto previous_rid = c.add(previous);
  if (!previous_rid) return fail(previous_rid.error());
  return access::ok_json(rid_and_id(*previous_rid, *previous));
}

enum class Op {
  New,
  CreateDefault,
  Append,
  Prepend,
  Insert,
  Remove,
  RemoveAt,
  Items,
  Get,
  Popup,
  SetAsAppMenu,
  SetAsWindowMenu,
  SetAsWindowsMenu,
  SetAsHelpMenu,
  Text,
  SetText,
  IsEnabled,
  SetEnabled,
  SetAccelerator,
  IsChecked,
  SetChecked,
  SetIcon,
};

// The count 22 must equal the number of entries, one per `Op` value.
constexpr std::array<std::pair<std::string_view, Op>, 22> kOperations{{
    {"new", Op::New},
    {"create_default", Op::CreateDefault},
    {"append", Op::Append},
    {"prepend", Op::Prepend},
    {"insert", Op::Insert},
    {"remove", Op::Remove},
    {"remove_at", Op::RemoveAt},
    {"items", Op::Items},
    {"get", Op::Get},
    {"popup", Op::Popup},
    {"set_as_app_menu", Op::SetAsAppMenu},
    {"set_as_window_menu", Op::SetAsWindowMenu},
    {"set_as_windows_menu_for_nsapp", Op::SetAsWindowsMenu},
    {"set_as_help_menu_for_nsapp", Op::SetAsHelpMenu},
    {"text", Op::Text},
    {"set_text", Op::SetText},
    {"is_enabled", Op::IsEnabled},
    {"set_enabled", Op::SetEnabled},
    {"set_accelerator", Op::SetAccelerator},
    {"is_checked", Op::IsChecked},
    {"set_checked", Op::SetChecked},
    {"set_icon", Op::SetIcon},
}};

access::Response run(Op op, Context& c) {
  switch (op) {
    case Op::New:
      return op_new(c);
    case Op::CreateDefault:
      return op_create_default(c);
    case Op::Append:
      return op_add_items(c, Where::Append);
    case Op::Prepend:
      return op_add_items(c, Where::Prepend);
    case Op::Insert:
      return op_add_items(c, Where::Insert);
    case Op::Remove:
      return op_remove(c);
    case Op::RemoveAt:
      return op_remove_at(c);
    case Op::Items:
      return op_items(c);
    case Op::Get:
      return op_get(c);
    case Op::Popup:
      return op_popup(c);
    case Op::SetAsAppMenu:
      return op_set_as_app_menu(c);
    case Op::SetAsWindowMenu:
      return op_set_as_window_menu(c);
    case Op::SetAsWindowsMenu:
      return op_set_nsapp_menu(c, &State::windows_menu);
    case Op::SetAsHelpMenu:
      return op_set_nsapp_menu(c, &State::help_menu);
    case Op::Text:
      return op_text(c);
    case Op::SetText:
      return op_set_text(c);
    case Op::IsEnabled:
      return op_is_enabled(c);
    case Op::SetEnabled:
      return op_set_enabled(c);
    case Op::SetAccelerator:
      return op_set_accelerator(c);
    case Op::IsChecked:
      return op_is_checked(c);
    case Op::SetChecked:
      return op_set_checked(c);
    case Op::SetIcon:
      return op_set_icon(c);
  }
  // Reached only for a value outside the enum, since every enumerator returns in the switch.
  return fail("unknown menu operation");
}

// These three touch platform windows and menus, so they run on the main loop.
bool waits_for_loop(Op op) {
  return op == Op::Popup || op == Op::SetAsAppMenu || op == Op::SetAsWindowMenu;
}

}  // namespace

MenuPlugin::MenuPlugin(std::shared_ptr<MenuResources> resources)
    : state_(std::make_shared<State>()) {
  state_->resources = std::move(resources);
}

MenuPlugin::~MenuPlugin() = default;

// Names not in `kOperations` return NotHandled and are left to other handlers.
access::Dispatch MenuPlugin::dispatch(access::Invocation& invocation) {
  const std::string& name = invocation.request.operation;
  std::optional<Op> op;
  for (const auto& [each, value] : kOperations)
    if (each == name) op = value;
  if (!op) return access::Dispatch::NotHandled;

  shell::App& app = invocation.app;
  // Connecting before the run means the channel map exists when the operation's `commit` looks for
  // it.
  state_->connect(app, state_);
  if (!waits_for_loop(*op)) {
    Context context(app, invocation.request, *state_);
    invocation.responder.respond(run(*op, context));
    return access::Dispatch::Handled;
  }
  // Main loop, after the current dispatch: the platform menu work and the
  // answer. A task that never runs (the loop ended) drops the responder.
  app.post([state = state_, app = &app, op = *op, request = invocation.request,
            responder = invocation.responder] {
    // The task captures the request and the responder by value, and `state` by shared pointer,
    // since the invocation may be gone by the time it runs. Any exception becomes a menu error
    // answer, so the page always gets a reply.
    try {
      Context context(*app, request, *state);
      responder.respond(run(op, context));
    } catch (const std::exception& error) {
      responder.respond(access::error_message(std::string("menu error: ") + error.what()));
    }
  });
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
