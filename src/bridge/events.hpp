// Events pushed into pages: event names and targets, the process-wide
// listener registry, emitting (to everyone, to a target, to a window or a
// web view) and the reserved native window and web-view events.
//
// Threading: every function here may be called from any thread unless it
// says otherwise. The registry keeps its records behind one lock; the event
// id counter is atomic. Script evaluations are queued through
// shell::App::evaluate_script, which keeps the order in which they were
// started, and are started with no lock held.
//
// Lifetime: a web view's records belong to its current document. They are
// dropped when the web view goes and when its main frame commits a new
// document (connect_page_events), after the App has recorded that change.
#pragma once

#include <atomic>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel.hpp"
#include "shell/app.hpp"
#include "shell/types.hpp"
#include "support/result.hpp"

namespace orvel::bridge {

// ---- Names ----------------------------------------------------------------------

inline constexpr std::string_view k_event_name_error =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// True when every code point of the UTF-8 text is alphabetic or numeric
// (Unicode sense) or one of "-", "/", ":", "_". The empty name passes;
// malformed UTF-8 fails.
bool is_valid_event_name(std::string_view name);

namespace event_names {
inline constexpr std::string_view k_resize = "tarvik://resize";
inline constexpr std::string_view k_move = "tarvik://move";
inline constexpr std::string_view k_close_requested = "tarvik://close-requested";
inline constexpr std::string_view k_destroyed = "tarvik://destroyed";
inline constexpr std::string_view k_focus = "tarvik://focus";
inline constexpr std::string_view k_blur = "tarvik://blur";
inline constexpr std::string_view k_scale_change = "tarvik://scale-change";
inline constexpr std::string_view k_theme_changed = "tarvik://theme-changed";
inline constexpr std::string_view k_drag_enter = "tarvik://drag-enter";
inline constexpr std::string_view k_drag_over = "tarvik://drag-over";
inline constexpr std::string_view k_drag_drop = "tarvik://drag-drop";
inline constexpr std::string_view k_drag_leave = "tarvik://drag-leave";
inline constexpr std::string_view k_window_created = "tarvik://window-created";
inline constexpr std::string_view k_webview_created = "tarvik://webview-created";
}  // namespace event_names

// ---- Targets --------------------------------------------------------------------

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // only for AnyLabel, Window, Webview, WebviewWindow

  static EventTarget any() { return {Kind::Any, {}}; }
  static EventTarget app() { return {Kind::App, {}}; }
  static EventTarget any_label(std::string l) { return {Kind::AnyLabel, std::move(l)}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
  static EventTarget webview_window(std::string l) { return {Kind::WebviewWindow, std::move(l)}; }

  bool has_label() const { return kind != Kind::Any && kind != Kind::App; }
};

// Addressing equality: same kind among Any and App; or both labelled, equal
// labels, and equal kinds or one of them AnyLabel.
bool targets_equal(const EventTarget& a, const EventTarget& b);

std::string_view kind_name(EventTarget::Kind kind);
boost::json::value target_to_json(const EventTarget& target);
// Reads {"kind": ..., "label": ...}. On failure the error is the
// converter's detail ("missing field `kind`", "unknown variant ...", ...).
support::Result<EventTarget> target_from_json(const boost::json::value& value);

// ---- Scripts ------------------------------------------------------------------------

// Defines the page listener table entry for one listener.
std::string listen_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                          std::uint32_t handler);
// Calls the page's delivery function with the record and the ids.
std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<std::uint32_t>& ids);

// ---- Registry -------------------------------------------------------------------------

// Process-wide listener registry: web view label -> event name -> records.
class ListenerRegistry {
 public:
  struct Record {
    std::uint32_t id = 0;
    EventTarget target;
  };
  using NativeListener = std::function<void(std::string_view event, std::string_view payload_json)>;

  // The registry the running program uses.
  static ListenerRegistry& global();

  ListenerRegistry() = default;
  ListenerRegistry(const ListenerRegistry&) = delete;
  ListenerRegistry& operator=(const ListenerRegistry&) = delete;

  // Takes the next event id, evaluates the listen script in the web view
  // (no lock held), then records the listener. A failed evaluation uses up
  // the id and records nothing. `document` is the web view's document count
  // (shell::WebViewInfo::document) when the request arrived: a web view that
  // is gone, or holds another document by the time the record would be
  // added, gets no record ("webview not found"). The name must already be
  // checked.
  support::Result<std::uint32_t> listen(shell::App& app, shell::WebViewId webview,
                                        const std::string& webview_label, const std::string& event,
                                        const EventTarget& target, std::uint32_t handler,
                                        std::uint64_t document);
  // Removes the records with this id under this name in every web view.
  void unlisten(const std::string& event, std::uint32_t event_id);

  // Delivery. `payload_json` is a JSON text ("null" for none). The
  // predicate selects records by target; a web view without selected
  // records gets nothing. Stops at the first web view whose evaluation
  // cannot be started and returns that error.
  support::Result<void> deliver(shell::App& app, std::string_view event,
                                std::string_view payload_json,
                                const std::function<bool(const EventTarget&)>& select);

  // To every record of the name (and native listeners).
  support::Result<void> emit(shell::App& app, std::string_view event,
                             std::string_view payload_json);
  // Any behaves as emit; otherwise records whose target is Any or equals
  // `target` (native listeners when `target` is App).
  support::Result<void> emit_to(shell::App& app, const EventTarget& target, std::string_view event,
                                std::string_view payload_json);

  // True when some web view holds a record for `event` whose target is
  // Window or WebviewWindow with this label.
  bool has_window_listener(std::string_view event, std::string_view window_label) const;

  // Drops every record of a web view (when it is destroyed or its document
  // is replaced).
  void forget_webview(std::string_view webview_label);

  // Native in-process listeners, called (outside the lock) by emit and by
  // emit_to with an App target.
  std::uint32_t listen_native(std::string event, NativeListener listener);
  void unlisten_native(std::uint32_t id);

  // Snapshot for inspection: records of one web view and name.
  std::vector<Record> records(std::string_view webview_label, std::string_view event) const;

 private:
  void call_native(std::string_view event, std::string_view payload_json) const;

  mutable std::mutex mutex_;
  // Web view label -> event name -> records; guarded by mutex_.
  std::map<std::string, std::map<std::string, std::vector<Record>, std::less<>>, std::less<>>
      webviews_;
  std::atomic<std::uint32_t> next_id_{0};

  struct Native {
    std::uint32_t id;
    std::string event;
    NativeListener fn;
  };
  mutable std::mutex native_mutex_;
  std::vector<Native> native_;
  std::uint32_t next_native_id_ = 0;  // guarded by native_mutex_
};

// ---- Reserved native events ---------------------------------------------------------

// Emits to the window: records with Any, or Window / WebviewWindow with the
// window's label.
support::Result<void> emit_to_window(shell::App& app, ListenerRegistry& registry,
                                     std::string_view window_label, std::string_view event,
                                     std::string_view payload_json);
// Emits to the web view: a web view alone in its window is addressed as
// AnyLabel(window label); otherwise Any, Webview / WebviewWindow with the
// web view's label.
support::Result<void> emit_to_webview(shell::App& app, ListenerRegistry& registry,
                                      const shell::WebViewInfo& webview, std::string_view event,
                                      std::string_view payload_json);

// Emits "tarvik://close-requested" to the window. Returns true when the
// window may close: false while a Window/WebviewWindow record of that label
// exists for the event (the page decides then).
bool on_close_requested(shell::App& app, ListenerRegistry& registry, std::string_view window_label);

// The handlers to connect to the backend's window and web-view events. The
// window handler returns, for a close request, whether the window may close
// (true for every other event).
bool handle_window_event(shell::App& app, ListenerRegistry& registry,
                         const shell::WindowEvent& event);
void handle_webview_event(shell::App& app, ListenerRegistry& registry,
                          const shell::WebViewEvent& event);

// Main thread. A window was destroyed: the App forgets it and its web views,
// then their listener records and queued channel bodies are dropped.
void window_destroyed(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                      shell::WindowId window);
// Main thread. A web view's main frame committed a new document: the App
// counts it, then the web view's listener records and queued channel bodies
// are dropped.
void document_committed(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                        shell::WebViewId webview);

// Main thread, after a destroyed window and its web views (given) have been
// forgotten: lets later layers drop what they keep for them.
using WindowGone =
    std::function<void(shell::WindowId window, const std::vector<shell::WebViewInfo>& webviews)>;

// Main thread, before the loop runs: connects the backend's window and
// web-view events to the reserved events (close hold-back included), to the
// two lifetime steps above and, when given, to `on_window_gone`.
void connect_page_events(shell::App& app, ListenerRegistry& registry, ChannelDataQueue& queue,
                         WindowGone on_window_gone = {});

// "tarvik://window-created" / "tarvik://webview-created" with {label}, to
// everyone.
void emit_window_created(shell::App& app, ListenerRegistry& registry, std::string_view label);
void emit_webview_created(shell::App& app, ListenerRegistry& registry, std::string_view label);

}  // namespace orvel::bridge
