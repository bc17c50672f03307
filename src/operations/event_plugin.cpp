/*
 * Serves the page's event family. dispatch runs on the main thread: it maps the operation name to
 * an Op, records which document the calling web view shows, and hands the work to the pool. There,
 * listen, unlisten, emit and emit_to read their arguments through Args and call the
 * ListenerRegistry. While arguments are read, the FromJson specializations apply the name rule to
 * an event name and pass an event target through target_from_json. initialization_script supplies
 * the page-side helper script.
 */
#include "operations/event_plugin.hpp"

#include <boost/json/serialize.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "access/args.hpp"
#include "bridge/templates.hpp"
#include "config/embedded_resources.hpp"
#include "shell/app.hpp"

namespace orvel::operations {

namespace json = boost::json;
using support::Result;

namespace {

// ---- Argument reading ---------------------------------------------------------------

// An event name that passed the name rule.
struct EventName {
  // A separate type only so that args.required<EventName> applies the name rule during conversion.
  std::string text;
};

}  // namespace
}  // namespace orvel::operations

namespace orvel::access {

template <>
struct FromJson<operations::EventName> {
  static std::string expecting() { return "a string"; }
  // A non-string fails with the string conversion's own error. A string that breaks the name rule
  // fails with the fixed k_event_name_error text.
  static support::Result<operations::EventName> convert(const boost::json::value& value) {
    auto text = FromJson<std::string>::convert(value);
    if (!text) return std::move(text).error();
    if (!bridge::is_valid_event_name(*text)) {
      return support::make_error(std::string(bridge::k_event_name_error));
    }
    return operations::EventName{std::move(text).value()};
  }
};

template <>
struct FromJson<bridge::EventTarget> {
  static std::string expecting() { return "internally tagged enum EventTarget"; }
  static support::Result<bridge::EventTarget> convert(const boost::json::value& value) {
    return bridge::target_from_json(value);
  }
};

}  // namespace orvel::access

namespace orvel::operations {
namespace {

Result<std::string> read_event_name(const access::Args& args) {
  auto name = args.required<EventName>("event");
  if (!name) return std::move(name).error();
  return std::move(name->text);
}

// The payload's JSON text; "null" when absent.
Result<std::string> read_payload(const access::Args& args) {
  // An absent payload becomes the text null. A present one, such as {"a":1}, is passed on
  // re-serialized as JSON text.
  auto payload = args.optional<json::value>("payload");
  if (!payload) return std::move(payload).error();
  return payload->has_value() ? json::serialize(**payload) : std::string("null");
}

// ---- Operations (pool thread) ------------------------------------------------------------

access::Response answer(const Result<void>& result) {
  // Success carries JSON null; failure carries the registry's message.
  if (!result) return access::error_message(result.message());
  return access::ok_json(nullptr);
}

access::Response listen(shell::App& app, bridge::ListenerRegistry& registry,
                        const access::PageRequest& request, std::uint64_t document) {
  // Arguments are checked in the order event, target, handler, and the first failure's message is
  // the answer.
  const access::Args args(request);
  auto event = read_event_name(args);
  if (!event) return access::error_message(event.message());
  auto target = args.required<bridge::EventTarget>("target");
  if (!target) return access::error_message(target.message());
  auto handler = args.required<std::uint32_t>("handler");
  if (!handler) return access::error_message(handler.message());
  // The listener is tied to the document seen at dispatch, which is 0 when the web view was not
  // found then.
  auto id = registry.listen(app, request.webview, request.webview_label, *event, *target, *handler,
                            document);
  if (!id) return access::error_message(id.message());
  return access::ok_json(*id);
}

access::Response unlisten(bridge::ListenerRegistry& registry, const access::PageRequest& request) {
  const access::Args args(request);
  auto event = read_event_name(args);
  if (!event) return access::error_message(event.message());
  auto id = args.required<std::uint32_t>("eventId");
  if (!id) return access::error_message(id.message());
  // Any result of the removal goes unexamined, so valid arguments always get null.
  registry.unlisten(*event, *id);
  return access::ok_json(nullptr);
}

access::Response emit(shell::App& app, bridge::ListenerRegistry& registry,
                      const access::PageRequest& request) {
  const access::Args args(request);
  auto event = read_event_name(args);
  if (!event) return access::error_message(event.message());
  auto payload = read_payload(args);
  if (!payload) return access::error_message(payload.message());
  return answer(registry.emit(app, *event, *payload));
}

access::Response emit_to(shell::App& app, bridge::ListenerRegistry& registry,
                         const access::PageRequest& request) {
  const access::Args args(request);
  // Here the target is read before the event, so a bad target is reported first.
  auto target = args.required<bridge::EventTarget>("target");
  if (!target) return access::error_message(target.message());
  auto event = read_event_name(args);
  if (!event) return access::error_message(event.message());
  auto payload = read_payload(args);
  if (!payload) return access::error_message(payload.message());
  return answer(registry.emit_to(app, *target, *event, *payload));
}

// Removes the page callback of one listener; the table entry stays.
constexpr std::string_view k_unregister_listener_function =
    R"(function (event, eventId) {
    const table = window['__internal_unstable_listeners_object_id__'];
    const listeners = table && table[event];
    const listener = listeners && listeners[eventId];
    if (listener) {
      window.__TARVIK_INTERNALS__.unregisterCallback(listener.handlerId);
    }
  })";

}  // namespace

access::Dispatch EventPlugin::dispatch(access::Invocation& invocation) {
  // The name is turned into an Op on the main thread, so the pool task switches on a small value
  // instead of the string.
  enum class Op { Listen, Unlisten, Emit, EmitTo };
  const std::string& name = invocation.request.operation;
  Op op;
  if (name == "listen") {
    op = Op::Listen;
  } else if (name == "unlisten") {
    op = Op::Unlisten;
  } else if (name == "emit") {
    op = Op::Emit;
  } else if (name == "emit_to") {
    op = Op::EmitTo;
  } else {
    return access::Dispatch::NotHandled;
  }
  shell::App* app = &invocation.app;
  // Plain pointers go into the task, so the app and this plugin's registry must outlive it.
  bridge::ListenerRegistry* registry = &registry_;
  // Main thread: the document the request came from. A listen is recorded
  // only while the web view still shows it.
  const auto caller = invocation.app.webview_by_id(invocation.request.webview);
  // Document 0 stands for a caller that is no longer found by its web view id.
  const std::uint64_t document = caller ? caller->document : 0;
  // The request is copied into the task by the init-capture, so the task holds its own request
  // rather than referring to the invocation's.
  access::run_on_pool(invocation, [app, registry, op, document, request = invocation.request] {
    switch (op) {
      case Op::Listen:
        return listen(*app, *registry, request, document);
      case Op::Unlisten:
        return unlisten(*registry, request);
      case Op::Emit:
        return emit(*app, *registry, request);
      case Op::EmitTo:
        return emit_to(*app, *registry, request);
    }
    // Unreachable for the four Ops set above.
    return access::error_message("unknown operation");
  });
  return access::Dispatch::Handled;
}

std::optional<std::string> EventPlugin::initialization_script() const {
  auto script = config::embedded_resource("scripts/event_internals.js");
  // Without the embedded script, the plugin adds no initialization script.
  if (!script) return std::nullopt;
  // The template's unregister_listener_function slot gets the function text above as a raw value.
  return bridge::fill_template(*script,
                               {bridge::raw_value("unregister_listener_function",
                                                  std::string(k_unregister_listener_function))});
}

}  // namespace orvel::operations
