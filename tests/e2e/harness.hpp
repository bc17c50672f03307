// End-to-end test harness: the real GTK backend with WebKitGTK under a
// (virtual) X display, pages served by an in-process libsoup server on
// 127.0.0.1, results reported by the page, main-loop spinning with
// timeouts, script evaluation and xdotool input.
//
// Every wait has a timeout; a wait that times out records a test failure
// (ADD_FAILURE) and returns false / nullopt, so tests can ASSERT on it.
// Everything here runs on the test's main thread. The server answers only
// while the main loop spins, so waiting always means spinning.
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace orvel::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

constexpr Millis kDefaultTimeout = 15s;

// Iterates the default main context until `done` returns true; false once
// `timeout` has passed. Does not record a failure by itself.
bool spin_until(const std::function<bool()>& done, Millis timeout = kDefaultTimeout);
// `timeout` times ORVEL_TEST_TIME_SCALE (1 when unset): what every wait allows.
Millis scaled(Millis timeout);
// Iterates the default main context for `duration`. Only for checking that
// something does *not* happen; never use it to wait for something.
void spin_for(Millis duration);

// A request the test server received.
struct ServedRequest {
  std::string method;
  std::string path;  // as requested, still percent-encoded
};

// A window opened through the harness, with its native objects.
struct OpenedWindow {
  shell::WindowId window = 0;
  shell::WebViewId webview = 0;
  GtkWindow* gtk_window = nullptr;
  WebKitWebView* view = nullptr;
  explicit operator bool() const { return view != nullptr; }
};

// A test window definition with the main window's telling values: label
// "main", 1100 x 760, min 360 x 320, title "Orvel", transparent, overlay
// title bar with a hidden title.
config::WindowDefinition main_like_definition();

class Harness {
 public:
  // Initializes GTK on the display (fails the test when there is none) and
  // starts the server. Creates no window.
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // ---- Server --------------------------------------------------------------------
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/"
  std::string base_url() const;
  // base_url() + path (a leading "/" of path is dropped).
  std::string url(std::string_view path) const;
  // Serves `body` for GET `path` ("/", "/frame.html", ...).
  void serve(const std::string& path, std::string body,
             std::string content_type = "text/html; charset=utf-8");
  std::vector<ServedRequest> requests() const { return requests_; }

  // Pages report results with the helper defined by "/harness.js":
  //   <script src="/harness.js"></script> ... report('name', anyJsonValue);
  // which POSTs the value's JSON text to /report/<name>. A page on another
  // origin may report too (the server allows any origin). Returns the
  // oldest unread report of that name.
  std::optional<std::string> wait_for_report(const std::string& name,
                                             Millis timeout = kDefaultTimeout);
  // Whether a report of that name has arrived and is unread (no waiting).
  bool has_report(const std::string& name) const;
  // The helper's source, for pages that inline it or for user scripts.
  static const char* report_script();

  // ---- Application ---------------------------------------------------------------
  // The App on the GTK backend, created on first use. Register schemes and
  // handlers on backend() before opening windows.
  shell::App& app();
  shell::Backend& backend() { return app().backend(); }

  // Creates a window and its web view through App::create_window, loading
  // url(path) unless `address` gives an absolute address; waits until the
  // window is mapped (when visible). Fails the test and returns an empty
  // OpenedWindow on error.
  OpenedWindow open(const config::WindowDefinition& definition, const std::string& path = "/",
                    std::vector<shell::UserScript> scripts = {},
                    std::optional<std::string> address = std::nullopt);
  // Waits until the web view has finished `count` loads (load-changed
  // FINISHED) since it was opened.
  bool wait_for_load(const OpenedWindow& window, int count = 1, Millis timeout = kDefaultTimeout);

  // Runs `body` as the body of an async function in the page's main world
  // (it may await; its value is what it returns) and gives the result's JSON
  // text ("null" for undefined). nullopt, with a failure, on a script
  // exception or timeout.
  std::optional<std::string> eval_json(WebKitWebView* view, const std::string& body,
                                       Millis timeout = kDefaultTimeout);

  // ---- X input ---------------------------------------------------------------------
  // Runs xdotool with the arguments; its standard output when it exits
  // with 0, else nullopt with a failure.
  std::optional<std::string> xdotool(const std::vector<std::string>& args,
                                     Millis timeout = kDefaultTimeout);
  static unsigned long xid(GtkWindow* window);
  // Gives the window the X input focus and waits until GTK sees it active.
  bool focus(GtkWindow* window);
  // Focuses the window, then types a key combination ("ctrl+k").
  bool key(GtkWindow* window, const std::string& keys);
  // Moves the pointer to (x, y) relative to the window's top-left corner
  // (logical pixels at scale 1) and clicks `button` (1 left, 2 middle, 3 right).
  bool click(GtkWindow* window, int x, int y, int button = 1);
  // Where the web view's top-left corner lies inside its window.
  static std::pair<int, int> webview_offset(const OpenedWindow& window);

 private:
  static void handle_request(SoupServer* server, SoupServerMessage* message, const char* path,
                             GHashTable* query, gpointer data);

  struct Page {
    std::string body;
    std::string content_type;
  };

  SoupServer* server_ = nullptr;
  std::uint16_t port_ = 0;
  std::map<std::string, Page> pages_;
  std::vector<ServedRequest> requests_;
  std::map<std::string, std::deque<std::string>> reports_;
  std::unique_ptr<shell::App> app_;
  std::map<WebKitWebView*, std::shared_ptr<int>> loads_;
};

}  // namespace orvel::e2e
