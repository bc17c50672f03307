// An App on the headless backend with windows "main" and "other" (each with
// one web view of the same label), and a way to call a plugin as the
// authority would and wait for its answer.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "access/plugin.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace orvel::test {

// The page's answer to one call: the JSON text, or the error value's text.
struct Answer {
  bool handled = true;
  bool ok = false;
  std::string text;
  boost::json::value json() const { return boost::json::parse(text); }
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.handled ? (a.ok ? "ok " : "error ") : "not handled ") << a.text;
}

struct OperationsRig {
  shell::headless::HeadlessBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;
  shell::WebViewInfo main, other;

  OperationsRig() {
    auto b = std::make_unique<shell::headless::HeadlessBackend>();
    backend = b.get();
    app = std::make_unique<shell::App>(std::move(b), 2);
    config::WindowDefinition def;
    def.label = "main";
    def.title = "Orvel";
    def.width = 1100;
    def.height = 760;
    main = app->create_window(def, {}).value();
    def.label = "other";
    def.title = "Other";
    other = app->create_window(def, {}).value();
  }

  static access::PageRequest request(const shell::WebViewInfo& from, const std::string& plugin,
                                     const std::string& op, access::Body body) {
    access::PageRequest r;
    r.command = "plugin:" + plugin + "|" + op;
    r.operation = op;
    r.body = std::move(body);
    r.webview = from.id;
    r.webview_label = from.label;
    r.window_label = from.window_label;
    return r;
  }

  // Dispatches as the authority does, runs whatever the plugin queued to the
  // main loop (this thread), and waits for the answer.
  Answer call(access::Plugin& plugin, const shell::WebViewInfo& from, const std::string& op,
              access::Body body = boost::json::value(boost::json::object{})) {
    auto promise = std::make_shared<std::promise<access::Response>>();
    auto future = promise->get_future();
    access::Invocation invocation{
        *app,
        request(from, std::string(plugin.name()), op, std::move(body)),
        access::Responder([promise](access::Response r) { promise->set_value(std::move(r)); }),
        {}};
    if (plugin.dispatch(invocation) == access::Dispatch::NotHandled) return {false, false, ""};
    backend->run_pending();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "no answer to " << op;
      return {true, false, "<no answer>"};
    }
    auto response = future.get();
    if (auto* text = std::get_if<access::JsonText>(&response)) return {true, true, text->text};
    if (auto* error = std::get_if<access::ErrorValue>(&response)) {
      return {true, false,
              error->value.is_string() ? std::string(error->value.get_string())
                                       : boost::json::serialize(error->value)};
    }
    return {true, false, "<raw bytes>"};
  }
};

}  // namespace orvel::test
