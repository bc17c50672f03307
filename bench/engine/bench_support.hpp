// What the engine benchmark programs share: waits on the main loop, a
// loopback page server, medians, the JSON lines figures are printed as, a
// watchdog and resident memory. GLib and libsoup only, so that the programs
// that do not link the system (startup_bench) use it too.
//
// Threads: everything here runs on the main thread (the one that iterates
// the default main context), except a Watchdog's own thread.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvel::bench {

using Clock = std::chrono::steady_clock;

// Iterates the default main context until `done()` or `timeout`; false on
// the timeout.
template <typename Done>
bool iterate_until(Done done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    // A short timer, so that the wait never blocks past the deadline.
    GSource* wake = g_timeout_source_new(10);
    g_source_set_callback(
        wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

inline void iterate_for(std::chrono::milliseconds span) {
  iterate_until([] { return false; }, span);
}

// printf into a string.
inline std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(out.data(), out.size() + 1, pattern, again);
  va_end(again);
  return out;
}

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// ---- The loopback page server -------------------------------------------------------------

// 200 with `page` as HTML (copied).
inline void respond_html(SoupServerMessage* message, std::string_view page) {
  soup_server_message_set_status(message, 200, nullptr);
  soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                   page.data(), page.size());
}

// The request's body as text.
inline std::string request_body(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// An HTTP server on 127.0.0.1; its handlers run on the main thread, from
// the main loop.
class PageServer {
 public:
  PageServer() : server_(soup_server_new(nullptr, nullptr)) {}
  ~PageServer() { g_object_unref(server_); }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Listens on `port` (0: a free one) with one handler for every path;
  // false (with `failure`) when it cannot.
  bool listen(SoupServerCallback callback, gpointer data, std::string& failure, int port = 0) {
    soup_server_add_handler(server_, nullptr, callback, data, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                  &error)) {
      failure = error->message;
      g_error_free(error);
      return false;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return true;
  }

  // Serves `page`, which must outlive the server, at every path.
  bool listen_page(const std::string& page, std::string& failure) {
    return listen(
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          respond_html(message, *static_cast<const std::string*>(data));
        },
        const_cast<std::string*>(&page), failure);
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/".
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  SoupServer* server_;
  int port_ = 0;
};

// ---- Figures ------------------------------------------------------------------------------

// The middle value, or the mean of the two middle ones; 0 for none.
inline double median(std::vector<double> xs) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  const auto n = xs.size();
  return n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

// One figure, printed by print_metric as one JSON line on standard output.
// Texts go in as they are: they must need no JSON escaping.
struct Metric {
  std::string_view name;
  double value = 0;
  std::string_view unit;
  std::string_view baseline;  // empty: none; the baseline, its value and the ratio are null
  double baseline_value = 0;
  std::string_view goal;
  int rounds = 1;
  std::string detail;
  int digits = 3;  // decimals of the value and of the baseline's value
};

inline void print_metric(const Metric& m) {
  const int d = m.digits;
  std::string baseline = "null,\"baseline_value\":null,\"ratio\":null";
  if (!m.baseline.empty()) {
    // The ratio is value / baseline value, null when that is zero.
    const std::string ratio =
        m.baseline_value == 0 ? "null" : format("%.4f", m.value / m.baseline_value);
    baseline =
        format("\"%.*s\",\"baseline_value\":%.*f,\"ratio\":%s", static_cast<int>(m.baseline.size()),
               m.baseline.data(), d, m.baseline_value, ratio.c_str());
  }
  std::printf(
      "{\"metric\":\"%.*s\",\"value\":%.*f,\"unit\":\"%.*s\",\"baseline\":%s,\"goal\":\"%.*s\","
      "\"rounds\":%d,\"detail\":\"%s\"}\n",
      static_cast<int>(m.name.size()), m.name.data(), d, m.value, static_cast<int>(m.unit.size()),
      m.unit.data(), baseline.c_str(), static_cast<int>(m.goal.size()), m.goal.data(), m.rounds,
      m.detail.c_str());
}

// A line for each figure a run could not measure, saying why.
inline void print_not_measured(std::initializer_list<const char*> names, std::string_view why) {
  for (const char* name : names) {
    std::printf(
        "{\"metric\":\"%s\",\"value\":null,\"unit\":null,\"baseline\":null,"
        "\"baseline_value\":null,\"ratio\":null,\"goal\":null,\"rounds\":0,"
        "\"detail\":\"not measured: %.*s\"}\n",
        name, static_cast<int>(why.size()), why.data());
  }
}

// ---- Processes ----------------------------------------------------------------------------

// VmRSS in kB from a /proc/.../status file; 0 when the process is gone.
inline long rss_kb_of(const std::string& status_path) {
  long kb = 0;
  if (FILE* f = std::fopen(status_path.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb;
}

inline long rss_kb(pid_t pid) { return rss_kb_of("/proc/" + std::to_string(pid) + "/status"); }
inline long own_rss_kb() { return rss_kb_of("/proc/self/status"); }

// Calls `expire` on its own thread once `limit` has passed, unless it is
// destroyed first; the destructor stops and joins that thread. `expire`
// must be safe to call from any thread (Backend::quit is).
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::function<void()> expire)
      : thread_([this, limit, expire = std::move(expire)] {
          {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, limit, [this] { return stopped_; })) return;
            expired_ = true;
          }
          expire();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;  // guarded by mutex_
  bool expired_ = false;  // guarded by mutex_
  std::thread thread_;    // last: it starts once the members above exist
};

}  // namespace orvel::bench
