/*
 * Connects native window and web view events to listeners that pages register and to native
 * listeners. A page's listen call writes a listener entry into the page through a script, and
 * records the same id and target here, grouped by web view label and event name. Emitting selects
 * records by target, groups their ids per web view and sends one delivery script to each web view;
 * native listeners get the serialized payload. The handlers installed by connect_page_events turn
 * backend events into reserved event names. They also clear a web view's records and queued
 * channel bodies when its window is destroyed or it commits a new document.
 */
#include "bridge/events.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <boost/json/serialize.hpp>
#include <utility>

#include "access/args.hpp"
#include "bridge/templates.hpp"

namespace orvel::bridge {

namespace json = boost::json;

// ---- Names ----------------------------------------------------------------------

bool is_valid_event_name(std::string_view name) {
  // ICU's UTF-8 walk uses 32-bit indices, hence the length bound below; it is checked before any
  // byte is read.
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const std::int32_t length = static_cast<std::int32_t>(name.size());
  if (name.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // U8_NEXT moves i past one code point and gives a negative value for an ill-formed sequence.
    // The accepted characters are - / : _, any alphabetic character, and decimal, letter or other
    // numbers. So "window:résumé-2" passes, while a space, a quote or a backslash fails. An empty
    // name passes, since the loop never runs.
    if (c < 0) return false;  // malformed UTF-8
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    const auto type = u_charType(c);
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) {
      continue;
    }
    return false;
  }
  return true;
}

// ---- Targets --------------------------------------------------------------------

namespace {

// The wire names, in the order the unknown-variant error lists them; kind_name and
// target_from_json both read this table.
constexpr std::array<std::pair<std::string_view, EventTarget::Kind>, 6> k_kinds = {{
    {"Any", EventTarget::Kind::Any},
    {"AnyLabel", EventTarget::Kind::AnyLabel},
    {"App", EventTarget::Kind::App},
    {"Window", EventTarget::Kind::Window},
    {"Webview", EventTarget::Kind::Webview},
    {"WebviewWindow", EventTarget::Kind::WebviewWindow},
}};

}  // namespace

bool targets_equal(const EventTarget& a, const EventTarget& b) {
  using K = EventTarget::Kind;
  // If either side has no label, the two are equal only when both are Any or both are App. With
  // labels, the labels must match and either the kinds match or one side is AnyLabel: Window
  // "main" equals AnyLabel "main" but not Webview "main".
  if (!a.has_label() || !b.has_label()) {
    return a.kind == b.kind && (a.kind == K::Any || a.kind == K::App);
  }
  return a.label == b.label && (a.kind == b.kind || a.kind == K::AnyLabel || b.kind == K::AnyLabel);
}

std::string_view kind_name(EventTarget::Kind kind) {
  for (const auto& [name, k] : k_kinds)
    if (k == kind) return name;
  // Reached only for a kind missing from the table.
  return "Any";
}

json::value target_to_json(const EventTarget& target) {
  json::object out;
  // Example: a Window target labelled "main" becomes {"kind":"Window","label":"main"}.
  out["kind"] = kind_name(target.kind);
  if (target.has_label()) out["label"] = target.label;
  return out;
}

support::Result<EventTarget> target_from_json(const json::value& value) {
  const auto* object = value.if_object();
  // The checks run in this order: an object, then kind present, then kind a string, then kind
  // known, then the label when the kind has one. The first failure is returned, and a label on a
  // kind without one is ignored.
  if (object == nullptr) return access::invalid_type(value, "internally tagged enum EventTarget");
  const auto* kind = object->if_contains("kind");
  if (kind == nullptr) return access::missing_field("kind");
  const auto* kind_text = kind->if_string();
  if (kind_text == nullptr) {
    return access::invalid_type(*kind, "variant identifier");
  }
  EventTarget target;
  bool found = false;
  // The table names are distinct, so at most one entry matches.
  for (const auto& [name, k] : k_kinds) {
    if (name == std::string_view(*kind_text)) {
      target.kind = k;
      found = true;
    }
  }
  if (!found) {
    std::array<std::string_view, k_kinds.size()> names;
    for (std::size_t i = 0; i < k_kinds.size(); ++i) names[i] = k_kinds[i].first;
    return access::unknown_variant(std::string_view(*kind_text), names);
  }
  if (target.has_label()) {
    const auto* label = object->if_contains("label");
    if (label == nullptr) return access::missing_field("label");
    const auto* label_text = label->if_string();
    if (label_text == nullptr) {
      return access::invalid_type(*label, "a string");
    }
    target.label = std::string(*label_text);
  }
  return target;
}

// ---- Scripts ------------------------------------------------------------------------

namespace {
constexpr std::string_view k_table = "__internal_unstable_listeners_object_id__";
constexpr std::string_view k_delivery_function = "__internal_unstable_listeners_function_id__";
}  // namespace

std::string listen_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                          std::uint32_t handler) {
  // The name rule keeps quotes and backslashes out of `event`.
  const std::string table = "window['" + std::string(k_table) + "']";
  const std::string member = table + "['" + std::string(event) + "']";
  std::string s;
  s.reserve(512 + 2 * event.size());
  // The page ends up with window[table][event][event_id] holding { target, handlerId }. The table
  // and the per-event objects are made with defineProperty and no flags, so they cannot be
  // overwritten or deleted. They have no prototype, so an event named like an Object member finds
  // nothing inherited. Only the per-id entry is configurable, so it alone can later be deleted.
  s += "(function () {\n";
  s += "  if (" + table + " === undefined) {\n";
  s += "    Object.defineProperty(window, '" + std::string(k_table) +
       "', { value: Object.create(null) });\n";
  s += "  }\n";
  s += "  if (" + member + " === undefined) {\n";
  s += "    Object.defineProperty(" + table + ", '" + std::string(event) +
       "', { value: Object.create(null) });\n";
  s += "  }\n";
  s += "  Object.defineProperty(" + member + ", '" + std::to_string(event_id) +
       "', { value: { target: " + json::serialize(target_to_json(target)) +
       ", handlerId: " + std::to_string(handler) + " }, configurable: true });\n";
  s += "})()";
  return s;
}

std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids) {
  std::string s;
  s.reserve(128 + event.size() + payload_json.size() + ids.size() * 6);
  s += "(function () { const fn = window['";
  s += k_delivery_function;
  s += "']; fn && fn({event: '";
  s += event;
  // Through JSON.parse, so the payload arrives exactly as sent: in an
  // object literal a member named __proto__ would set the prototype.
  s += "', payload: ";
  // An empty payload is sent as null. If the page has no delivery function, the script does
  // nothing.
  s += json_parse_expression(payload_json.empty() ? std::string_view("null") : payload_json);
  s += "}, [";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) s += ',';
    s += std::to_string(ids[i]);
  }
  s += "]) })()";
  return s;
}

// ---- Registry -------------------------------------------------------------------------

ListenerRegistry& ListenerRegistry::global() {
  static ListenerRegistry registry;
  return registry;
}

support::Result<std::uint32_t> ListenerRegistry::listen(shell::App& app, shell::WebViewId webview,
                                                        const std::string& webview_label,
                                                        const std::string& event,
                                                        const EventTarget& target,
                                                        std::uint32_t handler,
                                                        std::uint64_t document) {
  // The id is taken before the script runs, so a failed script leaves that id unused and ids can
  // skip.
  const std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  // No lock while the script is handed over.
  auto started = app.evaluate_script(webview, listen_script(event, id, target, handler));
  if (!started) return std::move(started).error();
  {
    std::lock_guard lock(mutex_);
    // The App forgets a web view (or counts its new document) before the
    // web view's records are dropped here, so a web view that still holds
    // the same document under this lock keeps the record until it goes.
    // Lock order: this lock, then the App's registry lock.
    const auto current = app.webview_by_id(webview);
    // document is the document count the caller read for this web view. If the web view is gone or
    // has committed a newer document, no record is stored.
    if (!current || current->document != document) {
      return support::make_error("webview not found");
    }
    // Records are keyed by the web view's label, not its id; delivery later finds the web view
    // again by that label.
    webviews_[webview_label][event].push_back(Record{id, target});
  }
  return id;
}

// Ids are unique across all web views, so the id alone picks the record. The search still covers
// every label, and an event left with no records is removed.
void ListenerRegistry::unlisten(const std::string& event, std::uint32_t event_id) {
  std::lock_guard lock(mutex_);
  for (auto& [label, names] : webviews_) {
    auto it = names.find(event);
    if (it == names.end()) continue;
    std::erase_if(it->second, [&](const Record& r) { return r.id == event_id; });
    if (it->second.empty()) names.erase(it);
  }
}

support::Result<void> ListenerRegistry::deliver(
    shell::App& app, std::string_view event, std::string_view payload_json,
    const std::function<bool(const EventTarget&)>& select) {
  // Collect under the lock, evaluate outside it: the selection runs no
  // foreign code, the evaluations do.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> deliveries;
  {
    // select runs under this lock, so it must not call back into this registry.
    std::lock_guard lock(mutex_);
    for (const auto& [label, names] : webviews_) {
      auto it = names.find(event);
      if (it == names.end()) continue;
      std::vector<std::uint32_t> ids;
      for (const auto& record : it->second)
        if (select(record.target)) ids.push_back(record.id);
      if (!ids.empty()) deliveries.emplace_back(label, std::move(ids));
    }
  }
  for (const auto& [label, ids] : deliveries) {
    auto webview = app.webview_by_label(label);
    // Delivery stops at the first label with no live web view, or at the first script that fails
    // to start. The web views after it get nothing, and that error is returned.
    if (!webview) return support::make_error("webview not found");
    auto started = app.evaluate_script(webview->id, delivery_script(event, payload_json, ids));
    if (!started) return started;
  }
  return support::success();
}

support::Result<void> ListenerRegistry::emit(shell::App& app, std::string_view event,
                                             std::string_view payload_json) {
  auto delivered = deliver(app, event, payload_json, [](const EventTarget&) { return true; });
  // Native listeners run even when page delivery failed, and nothing they do changes the result.
  call_native(event, payload_json);
  return delivered;
}

support::Result<void> ListenerRegistry::emit_to(shell::App& app, const EventTarget& target,
                                                std::string_view event,
                                                std::string_view payload_json) {
  // Any reaches everyone, so it takes the plain emit path. Otherwise a page listener hears the
  // event when it listens on Any or its target equals the requested one. Native listeners hear it
  // only for the App target.
  if (target.kind == EventTarget::Kind::Any) return emit(app, event, payload_json);
  auto delivered = deliver(app, event, payload_json, [&](const EventTarget& t) {
    return t.kind == EventTarget::Kind::Any || targets_equal(t, target);
  });
  if (target.kind == EventTarget::Kind::App) call_native(event, payload_json);
  return delivered;
}

bool ListenerRegistry::has_window_listener(std::string_view event,
                                           std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  for (const auto& [label, names] : webviews_) {
    auto it = names.find(event);
    if (it == names.end()) continue;
    for (const auto& record : it->second) {
      const auto kind = record.target.kind;
      // Only window-scoped listeners count: a Webview or AnyLabel listener with the same label
      // does not hold back a close.
      if ((kind == EventTarget::Kind::Window || kind == EventTarget::Kind::WebviewWindow) &&
          record.target.label == window_label) {
        return true;
      }
    }
  }
  return false;
}

void ListenerRegistry::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview_label);
  // Drops the web view's records for every event at once.
  if (it != webviews_.end()) webviews_.erase(it);
}

std::uint32_t ListenerRegistry::listen_native(std::string event, NativeListener listener) {
  std::lock_guard lock(native_mutex_);
  // Native ids come from their own counter, under their own lock, apart from page listener ids.
  const std::uint32_t id = next_native_id_++;
  native_.push_back(Native{id, std::move(event), std::move(listener)});
  return id;
}

void ListenerRegistry::unlisten_native(std::uint32_t id) {
  std::lock_guard lock(native_mutex_);
  std::erase_if(native_, [&](const Native& n) { return n.id == id; });
}

void ListenerRegistry::call_native(std::string_view event, std::string_view payload_json) const {
  // Copy first: a listener may emit or unlisten itself.
  std::vector<NativeListener> matching;
  {
    std::lock_guard lock(native_mutex_);
    for (const auto& n : native_)
      if (n.event == event) matching.push_back(n.fn);
  }
  // Only function objects are copied, so a listener removed after the copy may still be called
  // once for this event.
  for (const auto& fn : matching) fn(event, payload_json);
}

std::vector<ListenerRegistry::Record> ListenerRegistry::records(std::string_view webview_label,
                                                                std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto it = webviews_.find(webview_label);
  if (it == webviews_.end()) return {};
  auto names = it->second.find(event);
  if (names == it->second.end()) return {};
  // Returns a copy: later listen or unlisten calls do not change what the caller holds.
  return names->second;
}

// ---- Reserved native events ---------------------------------------------------------

support::Result<void> emit_to_window(shell::App& app, ListenerRegistry& registry,
                                     std::string_view window_label, std::string_view event,
                                     std::string_view payload_json) {
  return registry.deliver(app, event, payload_json, [&](const EventTarget& t) {
    using K = EventTarget::Kind;
    // Every Any listener hears the event, and so do Window and WebviewWindow listeners with this
    // window's label.
    return t.kind == K::Any ||
           ((t.kind == K::Window || t.kind == K::WebviewWindow) && t.label == window_label);
  });
}

support::Result<void> emit_to_webview(shell::App& app, ListenerRegistry& registry,
                                      const shell::WebViewInfo& webview, std::string_view event,
                                      std::string_view payload_json) {
  // A window with at most one web view is treated as the window itself. as_window is an AnyLabel
  // target, so any labelled listener with the window's label matches through targets_equal. With
  // several web views, only Any listeners and Webview or WebviewWindow listeners with this web
  // view's own label hear the event.
  if (app.webviews_of_window(webview.window).size() <= 1) {
    const EventTarget as_window = EventTarget::any_label(webview.window_label);
    return registry.deliver(app, event, payload_json, [&](const EventTarget& t) {
      return t.kind == EventTarget::Kind::Any || targets_equal(t, as_window);
    });
  }
  return registry.deliver(app, event, payload_json, [&](const EventTarget& t) {
    using K = EventTarget::Kind;
    return t.kind == K::Any ||
           ((t.kind == K::Webview || t.kind == K::WebviewWindow) && t.label == webview.label);
  });
}

bool on_close_requested(shell::App& app, ListenerRegistry& registry,
                        std::string_view window_label) {
  // Read before emitting. If some window listener handles this event, the page decides, and
  // returning false holds back the native close.
  const bool held = registry.has_window_listener(event_names::k_close_requested, window_label);
  (void)emit_to_window(app, registry, window_label, event_names::k_close_requested, "null");
  return !held;
}

namespace {

json::object size_json(const shell::PhysicalSize& size) {
  return json::object{{"width", size.width}, {"height", size.height}};
}
json::object position_json(const shell::PhysicalPosition& position) {
  return json::object{{"x", position.x}, {"y", position.y}};
}
json::array paths_json(const std::vector<std::string>& paths) {
  json::array out;
  for (const auto& p : paths) out.emplace_back(p);
  return out;
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

bool handle_window_event(shell::App& app, ListenerRegistry& registry,
                         const shell::WindowEvent& event) {
  auto window = app.window_by_id(event.window);
  // A window the App no longer knows may close, and raises no events.
  if (!window) return true;
  const std::string& label = window->label;
  auto send = [&](std::string_view name, const json::value& payload) {
    (void)emit_to_window(app, registry, label, name, json::serialize(payload));
  };
  namespace ev = shell::event;
  // The visit yields whether the window may close; only a close request can refuse.
  return std::visit(
      Overloaded{
          [&](const ev::Resized& e) {
            send(event_names::k_resize, size_json(e.size));
            return true;
          },
          [&](const ev::Moved& e) {
            send(event_names::k_move, position_json(e.position));
            return true;
          },
          [&](const ev::CloseRequested&) { return on_close_requested(app, registry, label); },
          [&](const ev::Destroyed&) {
            send(event_names::k_destroyed, nullptr);
            return true;
          },
          [&](const ev::Focused& e) {
            send(e.focused ? event_names::k_focus : event_names::k_blur, nullptr);
            return true;
          },
          [&](const ev::ScaleFactorChanged& e) {
            send(event_names::k_scale_change,
                 json::object{{"scaleFactor", e.scale_factor}, {"size", size_json(e.size)}});
            return true;
          },
          [&](const ev::ThemeChanged& e) {
            send(event_names::k_theme_changed,
                 json::string(e.theme == shell::ThemeKind::Dark ? "dark" : "light"));
            return true;
          },
      },
      event.kind);
}

void handle_webview_event(shell::App& app, ListenerRegistry& registry,
                          const shell::WebViewEvent& event) {
  auto webview = app.webview_by_id(event.webview);
  // Events for a web view the App no longer knows are dropped.
  if (!webview) return;
  auto send = [&](std::string_view name, const json::value& payload) {
    (void)emit_to_webview(app, registry, *webview, name, json::serialize(payload));
  };
  namespace ev = shell::event;
  std::visit(
      Overloaded{
          [&](const ev::DragEnter& e) {
            send(event_names::k_drag_enter, json::object{{"paths", paths_json(e.paths)},
                                                         {"position", position_json(e.position)}});
          },
          [&](const ev::DragOver& e) {
            send(event_names::k_drag_over, json::object{{"position", position_json(e.position)}});
          },
          [&](const ev::DragDrop& e) {
            send(event_names::k_drag_drop, json::object{{"paths", paths_json(e.paths)},
                                                        {"position", position_json(e.position)}});
          },
          [&](const ev::DragLeave&) { send(event_names::k_drag_leave, nullptr); },
          [&](const ev::Navigated&) {},  // no page event; see document_committed
      },
      event.kind);
}

void window_destroyed(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                      shell::WindowId window) {
  // The App forgets the window first; then each web view it returns is cleared from the listeners
  // by label and from the queue by id. listen() relies on this order.
  for (const auto& webview : app.forget_window(window)) {
    registry.forget_webview(webview.label);
    queue.forget_webview(webview.id);
  }
}

void document_committed(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                        shell::WebViewId webview) {
  // The App counts the new document first; when it does not know the web view, nothing is cleared.
  auto info = app.document_committed(webview);
  if (!info) return;
  registry.forget_webview(info->label);
  queue.forget_webview(info->id);
}

void connect_page_events(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                         WindowGone on_window_gone) {
  // The handlers keep raw pointers, so the App, the registry and the queue must outlive the
  // backend's use of these handlers.
  shell::App* a = &app;
  ListenerRegistry* listeners = &registry;
  ChannelDataQueue* bodies = &queue;
  app.backend().set_window_event_handler(
      [a, listeners, bodies,
       on_window_gone = std::move(on_window_gone)](const shell::WindowEvent& event) {
        // Page listeners are sent the destroyed event before any cleanup, so they still receive
        // it.
        const bool may_close = handle_window_event(*a, *listeners, event);
        if (std::holds_alternative<shell::event::Destroyed>(event.kind)) {
          std::vector<shell::WebViewInfo> webviews;
          // Read before window_destroyed, which makes the App forget these web views, so the
          // callback still gets their details.
          if (on_window_gone) webviews = a->webviews_of_window(event.window);
          window_destroyed(*a, *listeners, *bodies, event.window);
          if (on_window_gone) on_window_gone(event.window, webviews);
        }
        return may_close;
      });
  app.backend().set_webview_event_handler([a, listeners, bodies](const shell::WebViewEvent& event) {
    // Navigation goes to document_committed rather than handle_webview_event, whose Navigated
    // branch does nothing.
    if (std::holds_alternative<shell::event::Navigated>(event.kind)) {
      document_committed(*a, *listeners, *bodies, event.webview);
      return;
    }
    handle_webview_event(*a, *listeners, event);
  });
}

void emit_window_created(shell::App& app, ListenerRegistry& registry, std::string_view label) {
  (void)registry.emit(app, event_names::k_window_created,
                      json::serialize(json::object{{"label", label}}));
}

void emit_webview_created(shell::App& app, ListenerRegistry& registry, std::string_view label) {
  (void)registry.emit(app, event_names::k_webview_created,
                      json::serialize(json::object{{"label", label}}));
}

}  // namespace orvel::bridge
