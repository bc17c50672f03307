// Custom URL schemes on the shared web context. A request is turned into a
// SchemeRequest on the main thread; its responder may answer from any thread
// and the answer is handed to the engine back on the main thread.
#include <libsoup/soup.h>

#include <map>
#include <string_view>
#include <utility>

#include "shell/gtk/gtk_backend_impl.hpp"
#include "support/ascii.hpp"

namespace orvel::shell::gtk {

namespace {

// WebKit keeps a scheme registration for the life of the web context (the
// process), so the table of handlers is process-wide too. Main thread only.
struct SchemeEntry {
  SchemeHandler handler;
  GtkBackend* owner = nullptr;  // nullptr once that backend is gone
  bool attached = false;        // registered with the web context
};

std::map<std::string, SchemeEntry>& scheme_table() {
  static auto* table = new std::map<std::string, SchemeEntry>();
  return *table;
}

// True on the thread that runs the default main context (the main thread,
// while the loop runs). Any thread may ask.
bool on_main_loop() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// Holds the engine's request until the response is given or the responder
// is dropped. The reference is always released on the main thread: at once
// when the holder goes there, else through the queue.
class PendingRequest {
 public:
  PendingRequest(WebKitURISchemeRequest* request, std::shared_ptr<MainQueue> queue)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), queue_(std::move(queue)) {}
  ~PendingRequest() {
    WebKitURISchemeRequest* request = request_;
    if (on_main_loop()) {
      g_object_unref(request);
    } else {
      queue_->post([request] { g_object_unref(request); });
    }
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  WebKitURISchemeRequest* get() const { return request_; }

 private:
  WebKitURISchemeRequest* request_;
  std::shared_ptr<MainQueue> queue_;
};

// The body as GBytes without copying it: the bytes take the string over and
// free it when the engine has read them (a channel body can be many MiB).
GBytesPtr bytes_of(std::string body) {
  auto* owned = new std::string(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned));
}

// Main thread.
void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  // One buffer of known length: the engine takes it in as few reads as it
  // likes and knows the size up front.
  const auto size = static_cast<gint64>(response.body.size());
  GBytesPtr bytes = bytes_of(std::move(response.body));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = adopt_ref(webkit_uri_scheme_response_new(stream.get(), size));
  guint status = response.status < 0 ? 500u : static_cast<guint>(response.status);
  webkit_uri_scheme_response_set_status(answer.get(), status, soup_status_get_phrase(status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const HttpHeader& header : response.headers) {
    if (support::ascii_iequals(header.name, "content-type")) {
      webkit_uri_scheme_response_set_content_type(answer.get(), header.value.c_str());
    }
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  auto stream = adopt_ref(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  // The engine hands the body over as an in-memory stream; reading it does
  // not block. Reads go straight into the string, which grows by doubling,
  // so a large upload is copied once rather than through a small buffer. It
  // starts small: most bodies are a few bytes of JSON, and every byte of the
  // string is cleared before it is read into.
  std::size_t used = 0;
  body.resize(4 * 1024);
  while (true) {
    if (used == body.size()) body.resize(body.size() * 2);
    GError* raw_error = nullptr;
    gssize n = g_input_stream_read(stream.get(), body.data() + used, body.size() - used, nullptr,
                                   &raw_error);
    GErrorPtr error(raw_error);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  body.resize(used);
  return body;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const char* scheme = static_cast<const char*>(data);
  auto& table = scheme_table();
  auto it = table.find(scheme);
  if (it == table.end() || it->second.owner == nullptr || !it->second.handler) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Copy: the handler may register schemes and so change the table.
  SchemeHandler handler = it->second.handler;
  it->second.owner->handle_scheme_request(handler, request);
}

}  // namespace

void release_schemes(GtkBackend* owner) {
  for (auto& [name, entry] : scheme_table()) {
    if (entry.owner == owner) {
      entry.owner = nullptr;
      entry.handler = nullptr;
    }
  }
}

void GtkBackend::register_scheme(const std::string& scheme, SchemeHandler handler) {
  SchemeEntry& entry = scheme_table()[scheme];
  entry.handler = std::move(handler);
  entry.owner = this;
  // Attached with the first web view (or now, if the context is in use).
  if (gtk_ready_) attach_schemes();
}

namespace {

// The process's one web context, chosen when it is first needed: WebKit's
// default one, or, when the application named a data folder, one whose
// website data (local storage, IndexedDB, cookies) lives in
// <user data folder>/<name> and whose caches live in <user cache
// folder>/<name>, so storage survives restarts under the application's own
// name. Kept until the process ends. Main thread.
WebKitWebContext* process_context(const std::string& data_folder) {
  static WebKitWebContext* context = nullptr;
  if (context != nullptr) return context;
  if (data_folder.empty()) {
    context = webkit_web_context_get_default();
    return context;
  }
  GCharPtr data(g_build_filename(g_get_user_data_dir(), data_folder.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), data_folder.c_str(), nullptr));
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

}  // namespace

WebKitWebContext* GtkBackend::web_context() {
  attach_schemes();
  return process_context(data_folder_);
}

void GtkBackend::attach_schemes() {
  WebKitWebContext* context = process_context(data_folder_);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (auto& [name, entry] : scheme_table()) {
    if (entry.attached) continue;
    entry.attached = true;
    webkit_web_context_register_uri_scheme(context, name.c_str(), guarded<on_scheme_request>,
                                           g_strdup(name.c_str()), g_free);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

void GtkBackend::handle_scheme_request(const SchemeHandler& handler,
                                       WebKitURISchemeRequest* request) {
  SchemeRequest parsed;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  parsed.method = method == nullptr ? "GET" : method;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  parsed.uri = uri == nullptr ? "" : uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          run_guarded("reading a request header failed", [&] {
            static_cast<std::vector<HttpHeader>*>(out)->push_back(HttpHeader{name, value});
          });
        },
        &parsed.headers);
  }
  parsed.body = read_body(request);

  WebViewId webview = 0;
  if (WebViewRecord* record = webview_record_of(webkit_uri_scheme_request_get_web_view(request))) {
    webview = record->id;
  }
  // The responder may outlive this backend; it only needs the queue. An
  // answer given on the main thread with nothing queued ahead of it (most
  // are, inside the handler) goes to the engine at once: a trip through the
  // queue would cost every call a main-loop iteration. Otherwise it waits
  // its turn behind the work started before it (a listen script, say).
  auto pending = std::make_shared<PendingRequest>(request, queue_);
  SchemeResponder responder([pending, queue = queue_](SchemeResponse response) {
    queue->run_in_order([pending, response = std::move(response)]() mutable {
      finish(pending->get(), std::move(response));
    });
  });
  handler(webview, std::move(parsed), std::move(responder));
}

}  // namespace orvel::shell::gtk
