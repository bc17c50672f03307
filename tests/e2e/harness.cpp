/*
 * Runs WebKit windows under a private Xvfb display and serves their pages from an in-process
 * libsoup server on loopback, which logs every request and queues the values pages POST to
 * /report/<name>. Every wait goes through spin_until, which iterates the default GLib main context
 * with a 10 ms ticking source until a predicate holds or a scaled deadline passes; the server,
 * WebKit and subprocess callbacks only make progress while it spins. Asynchronous results from
 * script evaluation and xdotool land in an AsyncResultSlot owned jointly by the waiting caller and
 * the callback. The App is created on first use, and open() must run before wait_for_load(),
 * because open() registers the load counter.
 */
#include "harness.hpp"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would break its headers.
#include <gdk/gdkx.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "shell/gtk/gtk_backend.hpp"

namespace orvel::e2e {

namespace {

// Defines window.report, which POSTs the JSON text of a value to /report/ plus the encoded name.
// undefined is turned into null because JSON.stringify(undefined) yields no string. handle_request
// decodes the name and queues the body under it.
const char kReportScript[] =
    "window.report = function (name, value) {\n"
    "  return fetch('/report/' + encodeURIComponent(name), {\n"
    "    method: 'POST',\n"
    "    headers: { 'Content-Type': 'text/plain' },\n"
    "    body: JSON.stringify(value === undefined ? null : value)\n"
    "  });\n"
    "};\n";

// Lets unique_ptr release strings that GLib allocated and that must be freed with g_free.
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GChars = std::unique_ptr<gchar, GFreeDeleter>;

// The callback sets done on success and on failure alike. value is set only on success, and error
// holds the message otherwise. The slot is shared so that a callback arriving after a timeout
// still writes into live memory.
struct AsyncResultSlot {
  bool done = false;
  std::optional<std::string> value;
  std::string error;
};

// Starts an X server of this test process's own, so that pointer, focus and
// clipboard are not shared with tests running in parallel. The server ends
// by itself when its last client (this process) disconnects. Returns the
// display name, or "" when no server could be started.
std::string start_private_display() {
  // Xvfb is told the number of the write end through -displayfd. G_SPAWN_LEAVE_DESCRIPTORS_OPEN
  // keeps that end inherited by the child.
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::string write_fd = std::to_string(fds[1]);
  const gchar* argv[] = {"Xvfb",       "-displayfd",   write_fd.c_str(), "-screen",
                         "0",          "1920x1080x24", "-nolisten",      "tcp",
                         "-terminate", nullptr};
  GError* error = nullptr;
  gboolean spawned = g_spawn_async(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, &error);
  // The parent's copy of the write end is closed so that, if Xvfb dies without writing, read()
  // sees end of file and the loop stops instead of waiting out the deadline.
  close(fds[1]);
  if (!spawned) {
    if (error) g_error_free(error);
    close(fds[0]);
    return "";
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  // This deadline is not scaled. The 100 ms poll lets the loop check it even while nothing
  // arrives.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    // A read of 0 bytes (every writer gone) or an error ends the loop with whatever digits have
    // arrived.
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  // For example, the server writing "99\n" gives ":99".
  return number.empty() ? "" : ":" + number;
}

}  // namespace

// ---- Spinning ---------------------------------------------------------------------------

// Sanitized builds run several times slower; their test runs set
// ORVEL_TEST_TIME_SCALE so that every wait for something that does happen
// allows for that. A wait that expects nothing to happen only gets longer.
Millis scaled(Millis timeout) {
  // The scale is computed once per process. atoi gives 0 for non-numeric text, so that case, like
  // anything outside 1..20, falls back to 1. With "3", the 15 s default becomes 45 s.
  static const int scale = [] {
    const char* text = std::getenv("ORVEL_TEST_TIME_SCALE");
    const int value = text != nullptr ? std::atoi(text) : 1;
    return value >= 1 && value <= 20 ? value : 1;
  }();
  return timeout * scale;
}

bool spin_until(const std::function<bool()>& done, Millis timeout) {
  auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  // A ticking source, so a blocking iteration wakes up to check the deadline.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before any iteration, so a condition that already holds returns without spinning.
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    // A blocking iteration, but the tick source wakes it within about 10 ms, so the deadline is
    // never overshot by much.
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  // Without removing it, the tick would keep waking every later iteration of the context.
  g_source_remove(tick);
  return held;
}

// The duration itself is not scaled, since nothing is expected to happen. The outer limit of
// duration + 1 s (scaled, so at least that) never cuts the spin short.
void spin_for(Millis duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  spin_until([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + 1s);
}

config::WindowDefinition main_like_definition() {
  config::WindowDefinition definition;
  definition.label = "main";
  definition.width = 1100;
  definition.height = 760;
  definition.min_width = 360;
  definition.min_height = 320;
  definition.title = "Orvel";
  definition.transparent = true;
  definition.title_bar_style = config::TitleBarStyle::Overlay;
  definition.hidden_title = true;
  config::Effects effects;
  effects.effects = {config::Effect::Sidebar};
  effects.state = config::EffectState::FollowsWindowActiveState;
  effects.radius = 16;
  definition.window_effects = effects;
  return definition;
}

// ---- Harness ------------------------------------------------------------------------------

Harness::Harness() {
  // X11 for xdotool; no accessibility bus chatter.
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // Once per process: GTK keeps the display it opened first.
  static const std::string display = start_private_display();
  // When no private server started, GTK falls back to the DISPLAY inherited from the environment,
  // for example the one xvfb-run sets.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  // On failure the constructor returns early with server_ null and port_ 0, and the destructor
  // copes with both.
  if (!gtk_init_check(nullptr, nullptr)) {
    ADD_FAILURE() << "GTK cannot open a display (run under xvfb-run)";
    return;
  }
  server_ = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server_, nullptr, &Harness::handle_request, this, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    ADD_FAILURE() << "test server cannot listen: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return;
  }
  // The port is read from the first listening URI, and the list and its URIs are released
  // afterwards.
  GSList* uris = soup_server_get_uris(server_);
  if (uris != nullptr)
    port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Registered like any page, so serve() could replace it.
  serve("/harness.js", kReportScript, "text/javascript");
}

Harness::~Harness() {
  // The windows are destroyed first, while the server still exists.
  app_.reset();  // destroys the windows
  if (server_ != nullptr) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

std::string Harness::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string Harness::url(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return base_url() + std::string(path);
}

void Harness::serve(const std::string& path, std::string body, std::string content_type) {
  // A later call for the same path replaces the page. Lookup is an exact match against the request
  // path.
  pages_[path] = Page{std::move(body), std::move(content_type)};
}

const char* Harness::report_script() { return kReportScript; }

void Harness::handle_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                             gpointer data) {
  // data is the Harness registered in the constructor.
  auto* self = static_cast<Harness*>(data);
  std::string method = soup_server_message_get_method(message);
  // Every request is logged before dispatch, preflights and reports included.
  self->requests_.push_back(ServedRequest{method, path});
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  // The CORS header on every response lets pages from other origins post reports. no-store makes
  // reloads reach the server again.
  soup_message_headers_replace(response_headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_replace(response_headers, "Cache-Control", "no-store");

  // A CORS preflight gets an empty 204 response that allows any header and both methods.
  if (method == "OPTIONS") {
    soup_message_headers_replace(response_headers, "Access-Control-Allow-Headers", "*");
    soup_message_headers_replace(response_headers, "Access-Control-Allow-Methods", "GET, POST");
    soup_server_message_set_status(message, 204, nullptr);
    return;
  }
  std::string_view request_path(path);
  constexpr std::string_view kReport = "/report/";
  if (method == "POST" && request_path.substr(0, kReport.size()) == kReport) {
    // The name is percent-decoded. If decoding fails, the report is queued under the empty name.
    GChars name(g_uri_unescape_string(path + kReport.size(), nullptr));
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // Flattening gives the whole body as one block. An empty body can give null data, which is
    // stored as an empty string.
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* bytes_data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Built from the pointer and the size, so the text does not depend on a terminating NUL.
    self->reports_[name ? name.get() : ""].emplace_back(bytes_data == nullptr ? "" : bytes_data,
                                                        size);
    g_bytes_unref(bytes);
    soup_server_message_set_status(message, 204, nullptr);
    return;
  }
  auto page = self->pages_.find(std::string(request_path));
  // Unknown paths and any method other than GET or HEAD get 404.
  if (page == self->pages_.end() || (method != "GET" && method != "HEAD")) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  soup_server_message_set_status(message, 200, nullptr);
  // SOUP_MEMORY_COPY makes libsoup copy the body, so a later serve() for the same path cannot
  // change a response in flight.
  soup_server_message_set_response(message, page->second.content_type.c_str(), SOUP_MEMORY_COPY,
                                   page->second.body.data(), page->second.body.size());
}

std::optional<std::string> Harness::wait_for_report(const std::string& name, Millis timeout) {
  if (!spin_until([&] { return has_report(name); }, timeout)) {
    ADD_FAILURE() << "no report \"" << name << "\" within " << timeout.count() << " ms";
    return std::nullopt;
  }
  // Safe because has_report() proved the queue non-empty. Reports are read oldest first.
  auto& queue = reports_[name];
  std::string text = std::move(queue.front());
  queue.pop_front();
  return text;
}

bool Harness::has_report(const std::string& name) const {
  auto it = reports_.find(name);
  return it != reports_.end() && !it->second.empty();
}

// ---- Application ---------------------------------------------------------------------------

shell::App& Harness::app() {
  // Created lazily, after the constructor has initialized GTK.
  if (!app_) app_ = std::make_unique<shell::App>(shell::gtk::make_gtk_backend());
  return *app_;
}

OpenedWindow Harness::open(const config::WindowDefinition& definition, const std::string& path,
                           std::vector<shell::UserScript> scripts,
                           std::optional<std::string> address) {
  shell::WebViewOptions options;
  // An absolute address, when given, takes the place of a path on the test server.
  options.url = address ? *address : url(path);
  options.scripts = std::move(scripts);
  auto created = app().create_window(definition, std::move(options));
  if (!created) {
    ADD_FAILURE() << "create_window failed: " << created.message();
    return {};
  }
  OpenedWindow opened;
  opened.window = created->window;
  opened.webview = created->id;
  opened.gtk_window = static_cast<GtkWindow*>(shell::gtk::native_window(backend(), opened.window));
  opened.view = static_cast<WebKitWebView*>(shell::gtk::native_webview(backend(), opened.webview));
  // Either native handle missing makes the result an empty OpenedWindow, which is false.
  if (opened.view == nullptr || opened.gtk_window == nullptr) {
    ADD_FAILURE() << "no native window or web view behind the ids";
    return {};
  }
  // Nothing has loaded yet: loading needs the loop (and our server) to run.
  auto counter = std::make_shared<int>(0);
  // Registered before the loop can run, so the first FINISHED event is counted. The closure holds
  // its own heap copy of the shared_ptr, deleted by the destroy notify, so the counter stays valid
  // for both holders.
  loads_[opened.view] = counter;
  g_signal_connect_data(
      opened.view, "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Only FINISHED events count. A page that later reloads brings the count to 2.
        if (event == WEBKIT_LOAD_FINISHED) ++**static_cast<std::shared_ptr<int>*>(data);
      }),
      new std::shared_ptr<int>(counter),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<int>*>(data); },
      static_cast<GConnectFlags>(0));
  // Visible windows are waited on until they are mapped, have a GdkWindow and are viewable.
  if (definition.visible) {
    GtkWidget* widget = GTK_WIDGET(opened.gtk_window);
    bool mapped = spin_until([&] {
      GdkWindow* gdk_window = gtk_widget_get_window(widget);
      return gtk_widget_get_mapped(widget) && gdk_window != nullptr &&
             gdk_window_is_viewable(gdk_window);
    });
    if (!mapped) {
      ADD_FAILURE() << "the window was not mapped";
      return {};
    }
  }
  return opened;
}

bool Harness::wait_for_load(const OpenedWindow& window, int count, Millis timeout) {
  // Fails for a view that did not come through open(), which is the only place loads_ is filled.
  auto it = loads_.find(window.view);
  if (it == loads_.end()) {
    ADD_FAILURE() << "wait_for_load on a web view the harness did not open";
    return false;
  }
  std::shared_ptr<int> counter = it->second;
  // Counts are cumulative since open(): after one navigation, waiting for the second load needs
  // count 2.
  if (!spin_until([&] { return *counter >= count; }, timeout)) {
    ADD_FAILURE() << "page load " << count << " did not finish within " << timeout.count() << " ms";
    return false;
  }
  return true;
}

std::optional<std::string> Harness::eval_json(WebKitWebView* view, const std::string& body,
                                              Millis timeout) {
  // The callback takes its heap shared_ptr into a unique_ptr, so that copy is freed on every path.
  auto slot = std::make_shared<AsyncResultSlot>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<AsyncResultSlot>> holder(
            static_cast<std::shared_ptr<AsyncResultSlot>*>(data));
        AsyncResultSlot& out = **holder;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // done is set before the outcome is checked, so the waiter also stops on failure.
        out.done = true;
        if (value == nullptr) {
          out.error = error != nullptr ? error->message : "no value";
          if (error) g_error_free(error);
          return;
        }
        GChars json(jsc_value_to_json(value, 0));
        // jsc_value_to_json can give null, for undefined for example, and that is reported as
        // "null".
        out.value = json ? std::string(json.get()) : std::string("null");
        g_object_unref(value);
      },
      new std::shared_ptr<AsyncResultSlot>(slot));
  // After a timeout the callback may still run later; the slot it writes to is kept alive by its
  // own shared_ptr.
  if (!spin_until([&] { return slot->done; }, timeout)) {
    ADD_FAILURE() << "script did not finish within " << timeout.count() << " ms: " << body;
    return std::nullopt;
  }
  if (!slot->value) {
    ADD_FAILURE() << "script failed: " << slot->error << "\n" << body;
    return std::nullopt;
  }
  return slot->value;
}

// ---- X input --------------------------------------------------------------------------------

std::optional<std::string> Harness::xdotool(const std::vector<std::string>& args, Millis timeout) {
  std::vector<const char*> argv{"xdotool"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Standard error is merged into standard output, so a failing run's message appears in the
  // failure text.
  GSubprocess* process =
      g_subprocess_newv(argv.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_MERGE),
                        &error);
  if (process == nullptr) {
    ADD_FAILURE() << "cannot start xdotool: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    return std::nullopt;
  }
  auto slot = std::make_shared<AsyncResultSlot>();
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<AsyncResultSlot>> holder(
            static_cast<std::shared_ptr<AsyncResultSlot>*>(data));
        AsyncResultSlot& out = **holder;
        char* stdout_text = nullptr;
        GError* failure = nullptr;
        out.done = true;
        if (!g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &stdout_text,
                                                  nullptr, &failure)) {
          out.error = failure != nullptr ? failure->message : "failed";
          if (failure) g_error_free(failure);
          return;
        }
        GChars owned(stdout_text);
        // Only a normal exit with status 0 counts. Death by a signal, such as after force_exit, is
        // an error.
        if (g_subprocess_get_if_exited(G_SUBPROCESS(source)) &&
            g_subprocess_get_exit_status(G_SUBPROCESS(source)) == 0) {
          out.value = stdout_text == nullptr ? "" : stdout_text;
        } else {
          out.error = std::string("xdotool failed: ") + (stdout_text ? stdout_text : "");
        }
      },
      new std::shared_ptr<AsyncResultSlot>(slot));
  bool finished = spin_until([&] { return slot->done; }, timeout);
  if (!finished) {
    // After killing the process, the loop spins up to 2 s more (scaled) so that the pending
    // callback can complete.
    g_subprocess_force_exit(process);
    spin_until([&] { return slot->done; }, 2s);
  }
  g_object_unref(process);
  if (!finished) {
    ADD_FAILURE() << "xdotool did not finish within " << timeout.count() << " ms";
    return std::nullopt;
  }
  if (!slot->value) {
    ADD_FAILURE() << slot->error;
    return std::nullopt;
  }
  return slot->value;
}

unsigned long Harness::xid(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Gives 0 when the widget is not realized or is not on the X11 backend.
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return gdk_x11_window_get_xid(gdk_window);
}

bool Harness::focus(GtkWindow* window) {
  // An already active window needs no xdotool call.
  if (gtk_window_is_active(window)) return true;
  unsigned long id = xid(window);
  if (id == 0) {
    ADD_FAILURE() << "the window has no X window";
    return false;
  }
  if (!xdotool({"windowfocus", "--sync", std::to_string(id)})) return false;
  // --sync waits only for the X focus change; GTK sees it after processing the events, so the loop
  // spins.
  if (!spin_until([&] { return gtk_window_is_active(window) != FALSE; })) {
    ADD_FAILURE() << "the window did not become active";
    return false;
  }
  return true;
}

bool Harness::key(GtkWindow* window, const std::string& keys) {
  if (!focus(window)) return false;
  // --clearmodifiers keeps modifiers that are held down from combining with the keys.
  return xdotool({"key", "--clearmodifiers", keys}).has_value();
}

// Does not focus the window first. --sync on mousemove waits until the pointer has arrived before
// clicking.
bool Harness::click(GtkWindow* window, int x, int y, int button) {
  unsigned long id = xid(window);
  if (id == 0) {
    ADD_FAILURE() << "the window has no X window";
    return false;
  }
  return xdotool({"mousemove", "--window", std::to_string(id), "--sync", std::to_string(x),
                  std::to_string(y), "click", std::to_string(button)})
      .has_value();
}

std::pair<int, int> Harness::webview_offset(const OpenedWindow& window) {
  int x = 0, y = 0;
  // If the widgets are not realized or share no ancestor, nothing is stored and (0, 0) is
  // returned.
  gtk_widget_translate_coordinates(GTK_WIDGET(window.view), GTK_WIDGET(window.gtk_window), 0, 0, &x,
                                   &y);
  return {x, y};
}

}  // namespace orvel::e2e

// GTK is initialized per test (inside the Harness), never here: listing and
// filtering tests must work without a display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
