// The whole host inside a benchmark process, as the program starts it: the
// real builder, page bridge and setup hook over the GTK backend, with the
// generated context built for a loopback page server run by the benchmark.
// start() runs start-up up to the end of the setup hook and hands the main
// loop back; the caller keeps iterating it (iterate_until). Main thread only.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "config/context.hpp"
#include "main/builder.hpp"
#include "main/page_bridge.hpp"
#include "main/setup.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace orvel::bench {

using Clock = std::chrono::steady_clock;

// Iterates the default main context until `done()` or `timeout`.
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

// A loopback HTTP server; handlers run on the main thread.
class PageServer {
 public:
  PageServer() : server_(soup_server_new(nullptr, nullptr)) {}
  ~PageServer() { g_object_unref(server_); }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Listens on a free port; false (with `failure`) when it cannot.
  bool listen(SoupServerCallback callback, gpointer data, std::string& failure) {
    soup_server_add_handler(server_, nullptr, callback, data, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      failure = error->message;
      g_error_free(error);
      return false;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return true;
  }
  // The base address, "http://127.0.0.1:PORT/".
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  SoupServer* server_;
  int port_ = 0;
};

class Host {
 public:
  std::optional<main::Builder> builder;

  bool start(const std::string& base_url, std::string& failure) {
    auto created = main::Builder::create();
    if (!created) {
      failure = created.message();
      return false;
    }
    builder.emplace(std::move(*created));
    builder->set_backend_factory([] { return shell::gtk::make_gtk_backend(); });
    main::connect_page_bridge(*builder);
    auto hook = main::make_setup_hook();
    bool hooked = false;
    builder->set_setup([&hooked, hook](shell::App& app) {
      auto result = hook(app);
      hooked = static_cast<bool>(result);
      app.backend().quit();
      return result;
    });
    auto context =
        config::build_context(config::AssetTable{}, base_url, "example.orvel.app.desktop");
    if (!context) {
      failure = context.message();
      return false;
    }
    auto outcome = builder->run(std::move(*context));
    if (outcome.kind != main::RunOutcome::Kind::Ok || !hooked) {
      failure = "start-up failed: " + outcome.description;
      return false;
    }
    return true;
  }

  shell::App& app() { return *builder->app(); }
};

// VmRSS of this process in kB.
inline long own_rss_kb() {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb;
}

}  // namespace orvel::bench
