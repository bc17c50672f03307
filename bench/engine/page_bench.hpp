// A benchmark page in one window of the real engine, with the bridge in
// between and nothing else of the host: the page comes from a loopback
// server, the window carries the bridge's scripts (transport, global API and
// the own scripts of the plugins added), and the page's calls
// "plugin:NAME|OP" go to the plugin added under NAME, or, for NAME "bench",
// to the program's own operations. "plugin:bench|report" ends the run: an
// object of figures is its result; anything else, or an object with an
// "error" member, is its failure.
//
// Threads: routing, the operations and run() are on the main thread; an
// operation may start workers (PageBench::workers), which run() joins
// before it returns.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "access/page_request.hpp"
#include "access/plugin.hpp"
#include "bench_support.hpp"
#include "bridge/channel.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/webview_manager.hpp"
#include "config/config.hpp"
#include "config/embedded_resources.hpp"
#include "shell/app.hpp"
#include "shell/backend.hpp"
#include "support/result.hpp"

namespace orvel::bench {

// Splits "plugin:NAME|OP": sets the request's operation to OP and returns
// NAME; nullopt for any other command.
inline std::optional<std::string> plugin_of(access::PageRequest& request) {
  const std::string& command = request.command;
  const auto bar = command.find('|');
  if (!command.starts_with("plugin:") || bar == std::string::npos) return std::nullopt;
  request.operation = command.substr(bar + 1);
  return command.substr(7, bar - 7);
}

// A JSON array of numbers of exactly `bytes` bytes.
inline std::string json_of_size(std::size_t bytes) {
  std::string out = "[";
  std::size_t n = 1000000;
  while (out.size() + 9 < bytes) {
    out += std::to_string(n++);
    out += ',';
  }
  out += '0';
  while (out.size() + 1 < bytes) out.insert(1, " ");
  out += ']';
  return out;
}

// `bytes` bytes of a fixed pattern.
inline std::string raw_of_size(std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(i * 31 + 7);
  return out;
}

// What the channel benchmarks send into the page: a JSON array and raw bytes.
struct ChannelBodies {
  std::string json;
  std::string raw;
};

// A number member of `o`, 0 when missing or not a number.
inline double number(const boost::json::object& o, const char* key) {
  const auto* v = o.if_contains(key);
  return v == nullptr || !v->is_number() ? 0 : v->to_number<double>();
}

class PageBench {
 public:
  using Operation = std::function<void(access::Invocation&)>;

  PageBench() : app_(std::make_unique<shell::App>(shell::make_backend())) {}
  ~PageBench() { join_workers(); }
  PageBench(const PageBench&) = delete;
  PageBench& operator=(const PageBench&) = delete;

  shell::App& app() { return *app_; }

  // Before run(): the plugins the page may call (they must outlive the
  // run), and the handler of its "plugin:bench|OP" calls other than
  // "report".
  void add_plugin(access::Plugin& plugin) { plugins_.push_back(&plugin); }
  void set_operations(Operation operations) { operations_ = std::move(operations); }

  // Serves `page`, opens its window and runs the main loop until the page
  // reports or `limit` passes. `before_window` runs on the main thread once
  // the loop runs, before the window is made. The page's figures, or why
  // there are none.
  support::Result<boost::json::object> run(const std::string& page, std::chrono::seconds limit,
                                           const std::function<void()>& before_window = {}) {
    auto key = bridge::InvokeKey::generate();
    if (!key) return std::move(key).error();
    auto manager = bridge::WebviewManager::create(
        *key, [this](shell::App& a, access::PageRequest r, access::Responder p) {
          route(a, std::move(r), std::move(p));
        });
    if (!manager) return std::move(manager).error();
    manager_.emplace(std::move(*manager));
    manager_->install(*app_);

    std::string failure;
    PageServer server;
    if (!server.listen_page(page, failure)) return support::make_error(failure);

    std::optional<support::Result<void>> ran;
    {
      Watchdog watchdog(limit, [app = app_.get()] { app->backend().quit(); });
      ran.emplace(app_->backend().run([&] {
        if (before_window) before_window();
        if (auto opened = open_window(server.base_url()); !opened) {
          failure_ = opened.message();
          app_->backend().quit();
        }
      }));
      if (watchdog.expired() && !results_ && failure_.empty()) {
        failure_ = format("no report within %lld s", static_cast<long long>(limit.count()));
      }
    }
    join_workers();
    if (!*ran) return std::move(*ran).error();
    if (!results_) return support::make_error("the page failed: " + failure_);
    return std::move(*results_);
  }

  // Threads started by operations; joined before run() returns.
  std::vector<std::thread> workers;

 private:
  support::Result<void> open_window(const std::string& url) {
    bridge::PageScriptInputs inputs;
    inputs.transport_script = manager_->transport_script();
    inputs.window_label = "main";
    inputs.webview_label = "main";
    inputs.with_global_tarvik = true;
    for (const access::Plugin* plugin : plugins_) {
      if (auto script = plugin->initialization_script()) {
        inputs.plugin_scripts.push_back(std::move(*script));
      }
    }
    if (auto api = config::embedded_resource("scripts/global_api.js")) {
      inputs.global_api_scripts.push_back(*api);
    }
    auto scripts = bridge::assemble_page_scripts(inputs);
    if (!scripts) return std::move(scripts).error();
    shell::WebViewOptions options;
    options.url = url;
    for (auto& s : *scripts) options.scripts.push_back({std::move(s), true});
    config::WindowDefinition definition;
    definition.label = "main";
    auto created = app_->create_window(definition, std::move(options));
    if (!created) return std::move(created).error();
    return support::success();
  }

  void route(shell::App& a, access::PageRequest request, access::Responder responder) {
    const auto plugin = plugin_of(request);
    access::Invocation invocation{a, std::move(request), std::move(responder), {}};
    if (!plugin) {
      invocation.responder.respond(access::error_message("not served here"));
      return;
    }
    if (*plugin == "bench") {
      if (invocation.request.operation == "report") {
        report(invocation);
      } else if (operations_) {
        operations_(invocation);
      } else {
        invocation.responder.respond(access::error_message("unknown bench operation"));
      }
      return;
    }
    for (access::Plugin* p : plugins_) {
      if (p->name() == *plugin) {
        if (p->dispatch(invocation) == access::Dispatch::NotHandled) {
          invocation.responder.respond(access::error_message("not served here"));
        }
        return;
      }
    }
    invocation.responder.respond(access::error_message("not served here"));
  }

  void report(access::Invocation& invocation) {
    const auto* body = std::get_if<boost::json::value>(&invocation.request.body);
    if (body != nullptr && body->is_object() && !body->as_object().contains("error")) {
      results_ = body->as_object();
    } else {
      failure_ = body != nullptr ? boost::json::serialize(*body) : "raw report";
    }
    invocation.responder.respond(access::ok_json(nullptr));
    app_->backend().quit();
  }

  void join_workers() {
    for (auto& worker : workers) {
      if (worker.joinable()) worker.join();
    }
    workers.clear();
  }

  // The destructor joins the workers first; the App goes last of the
  // members below, after the manager whose handlers it holds.
  std::unique_ptr<shell::App> app_;
  std::optional<bridge::WebviewManager> manager_;
  std::vector<access::Plugin*> plugins_;
  Operation operations_;
  std::optional<boost::json::object> results_;
  std::string failure_;
};

// Serves "plugin:bench|send_json" and "send_raw" (with a "channel"
// argument, whose plugin uses `queue`); false for any other operation. The
// send runs on a worker, as a native operation's would, and the body is
// handed over as the operation would hand over its own (a copy here: the
// bench sends the same bytes every round). Main thread.
inline bool send_through_channel(PageBench& b, const ChannelBodies& bodies,
                                 bridge::ChannelDataQueue& queue, access::Invocation& invocation) {
  const std::string& op = invocation.request.operation;
  if (op != "send_json" && op != "send_raw") return false;
  auto channel =
      bridge::read_channel_argument(invocation.app, invocation.request, "channel", queue);
  if (!channel) {
    invocation.responder.respond(access::error_message(channel.message()));
    return true;
  }
  b.workers.emplace_back(
      [&bodies, channel = std::move(*channel), raw = op == "send_raw"]() mutable {
        if (raw) {
          (void)channel->send_raw(bodies.raw);
        } else {
          (void)channel->send_json(bodies.json);
        }
        channel.reset();
      });
  invocation.responder.respond(access::ok_json(nullptr));
  return true;
}

}  // namespace orvel::bench
