// Values that cross the shell seam: ids, geometry, scheme requests and
// responses, posted messages, window and web-view events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/one_shot.hpp"

namespace orvel::shell {

using WindowId = std::uint64_t;
using WebViewId = std::uint64_t;

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct FractionalPosition {
  double x = 0, y = 0;
};

enum class ThemeKind { Light, Dark };

// A script injected into every document of a web view, at document start.
struct UserScript {
  std::string source;
  bool main_frame_only = true;
};

struct WebViewOptions {
  std::string label;
  std::string url;  // absolute address of the first page
  std::vector<UserScript> scripts;
};

// ---- Custom URL schemes ----------------------------------------------------

struct HttpHeader {
  std::string name;   // as sent
  std::string value;  // raw bytes
};

struct SchemeRequest {
  std::string method;
  std::string uri;
  std::vector<HttpHeader> headers;
  std::string body;
};

struct SchemeResponse {
  int status = 200;
  std::vector<HttpHeader> headers;
  std::string body;
};

// One-shot answer to a scheme request. Any thread may call respond(), once;
// later calls are ignored. The backend hands the response to the engine on
// its main thread. A responder that is dropped unanswered leaves the page's
// request pending (that is how a refused request never settles).
using SchemeResponder = support::OneShot<SchemeResponse>;

// Called on the main thread for every request to a registered scheme.
using SchemeHandler = std::function<void(WebViewId, SchemeRequest, SchemeResponder)>;

// A message posted by the page through window.ipc.postMessage. `text` is
// empty when the posted value was not a string. `page_url` is the address of
// the document that posted it. Called on the main thread.
struct PostedMessage {
  WebViewId webview = 0;
  std::optional<std::string> text;
  std::string page_url;
};
using MessageHandler = std::function<void(const PostedMessage&)>;

// ---- Input -------------------------------------------------------------------

// A left mouse-button press, seen before the window's widgets see it.
// x and y are in logical points relative to the top-left corner of the area
// the page covers (the web view), y growing downwards.
struct MouseDown {
  WindowId window = 0;
  double x = 0;
  double y = 0;
  const void* native = nullptr;  // backend's own event, valid during the call
};
using MouseDownMonitor = std::function<void(const MouseDown&)>;

// ---- Window and web-view events -------------------------------------------------

namespace event {
struct Resized { PhysicalSize size; };
struct Moved { PhysicalPosition position; };
struct CloseRequested {};
struct Destroyed {};
struct Focused { bool focused = false; };
struct ScaleFactorChanged { double scale_factor = 1; PhysicalSize size; };
struct ThemeChanged { ThemeKind theme = ThemeKind::Light; };
struct DragEnter { std::vector<std::string> paths; PhysicalPosition position; };
struct DragOver { PhysicalPosition position; };
struct DragDrop { std::vector<std::string> paths; PhysicalPosition position; };
struct DragLeave {};
// The web view's main frame committed a new document (a load, a reload, a
// navigation to another page; not a same-document navigation). `url` is
// the new document's address.
struct Navigated { std::string url; };
}  // namespace event

struct WindowEvent {
  WindowId window = 0;
  std::variant<event::Resized, event::Moved, event::CloseRequested, event::Destroyed,
               event::Focused, event::ScaleFactorChanged, event::ThemeChanged>
      kind;
};

struct WebViewEvent {
  WebViewId webview = 0;
  std::variant<event::DragEnter, event::DragOver, event::DragDrop, event::DragLeave,
               event::Navigated>
      kind;
};

// Returns, for CloseRequested, whether the window may close; ignored otherwise.
using WindowEventHandler = std::function<bool(const WindowEvent&)>;
using WebViewEventHandler = std::function<void(const WebViewEvent&)>;

// ---- Identity, page loads and the network ---------------------------------------

// How the desktop and the web engine's storage know the application.
struct AppIdentity {
  // The class of every window (the X11 WM_CLASS class), which a desktop
  // matches against its launcher entry's StartupWMClass.
  std::string window_class;
  // The folder, under the user's data and cache folders, that holds the
  // web views' storage (local storage, IndexedDB, cookies, caches).
  std::string data_folder;
};

// Why a main-frame page load failed, as far as the engine tells.
enum class LoadError {
  Cancelled,          // replaced by another load, or stopped: not a failure to show
  NameNotResolved,    // the host name could not be looked up
  ConnectionRefused,  // nothing listens at the address
  Unreachable,        // no route to the host or network
  TimedOut,
  Tls,  // the secure connection could not be set up or trusted
  Other,
};

struct LoadFailure {
  WebViewId webview = 0;
  std::string uri;  // the address that failed
  LoadError error = LoadError::Other;
  std::string message;            // the engine's own description
  bool network_available = true;  // the system's view of the network at that moment
};
// Called on the main thread, while the engine reports the failure; the
// handler may replace the page with show_error_page().
using LoadFailedHandler = std::function<void(const LoadFailure&)>;
// Called on the main thread when the system's network becomes available or
// goes away.
using NetworkHandler = std::function<void(bool available)>;

// Snapshot of a window's state, read on the main thread.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position, outer_position;
  PhysicalSize inner_size, outer_size;
  double scale_factor = 1;
  bool fullscreen = false, minimized = false, maximized = false, focused = false,
       decorated = true, resizable = true, maximizable = true, minimizable = true,
       closable = true, visible = true, enabled = true, always_on_top = false;
  ThemeKind theme = ThemeKind::Light;
};

// ---- Monitors -------------------------------------------------------------------

// A monitor of the desktop; sizes and positions in device pixels.
struct Monitor {
  std::optional<std::string> name;  // none when the toolkit gives none
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalPosition work_area_position;  // the part not taken by panels and docks
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

}  // namespace orvel::shell
