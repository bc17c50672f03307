#include "operations/event_plugin.hpp"

#include <boost/json/serialize.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "bridge/templates.hpp"
#include "config/embedded_resources.hpp"
#include "shell/app.hpp"

namespace orvel::operations {

namespace json = boost::json;
using support::Result;

namespace {

// ---- Argument reading ---------------------------------------------------------------
// Keyed arguments of the request body, with the page-facing error texts.

std::string describe(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return std::string("boolean `") + (v.get_bool() ? "true" : "false") + "`";
    case json::kind::int64:
      return "integer `" + std::to_string(v.get_int64()) + "`";
    case json::kind::uint64:
      return "integer `" + std::to_string(v.get_uint64()) + "`";
    case json::kind::double_:
      return "floating point `" + json::serialize(v) + "`";
    case json::kind::string:
      return "string " + json::serialize(v);
    case json::kind::array:
      return "sequence";
    case json::kind::object:
      return "map";
  }
  return "value";
}

support::Error invalid_args(std::string_view key, std::string_view op, std::string_view detail) {
  return support::make_error("invalid args `" + std::string(key) + "` for command `" +
                             std::string(op) + "`: " + std::string(detail));
}

// The member, nullptr when absent (or null, for optional arguments).
Result<const json::value*> member(const access::PageRequest& request, std::string_view key,
                                  bool required) {
  const std::string& op = request.operation;
  if (std::holds_alternative<access::RawBytes>(request.body)) {
    return invalid_args(key, op,
                        "command " + op + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const auto& body = std::get<json::value>(request.body);
  const json::value* found = nullptr;
  if (const auto* object = body.if_object()) found = object->if_contains(key);
  if (required && found == nullptr) {
    return invalid_args(key, op, "command " + op + " missing required key " + std::string(key));
  }
  if (found != nullptr && found->is_null() && !required) found = nullptr;
  return found;
}

Result<std::string> read_event_name(const access::PageRequest& request) {
  auto m = member(request, "event", true);
  if (!m) return std::move(m).error();
  const auto* text = (*m)->if_string();
  if (text == nullptr) {
    return invalid_args("event", request.operation,
                        "invalid type: " + describe(**m) + ", expected a string");
  }
  if (!bridge::is_valid_event_name(*text)) {
    return invalid_args("event", request.operation, bridge::k_event_name_error);
  }
  return std::string(*text);
}

Result<bridge::EventTarget> read_target(const access::PageRequest& request) {
  auto m = member(request, "target", true);
  if (!m) return std::move(m).error();
  auto target = bridge::target_from_json(**m);
  if (!target) return invalid_args("target", request.operation, target.message());
  return std::move(target).value();
}

Result<std::uint32_t> read_u32(const access::PageRequest& request, std::string_view key) {
  auto m = member(request, key, true);
  if (!m) return std::move(m).error();
  const json::value& v = **m;
  constexpr auto k_max = std::numeric_limits<std::uint32_t>::max();
  if (v.is_uint64()) {
    if (v.get_uint64() <= k_max) return static_cast<std::uint32_t>(v.get_uint64());
  } else if (v.is_int64()) {
    const auto n = v.get_int64();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= k_max) return static_cast<std::uint32_t>(n);
  } else {
    return invalid_args(key, request.operation, "invalid type: " + describe(v) + ", expected u32");
  }
  return invalid_args(key, request.operation, "invalid value: " + describe(v) + ", expected u32");
}

// The payload's JSON text; "null" when absent.
Result<std::string> read_payload(const access::PageRequest& request) {
  auto m = member(request, "payload", false);
  if (!m) return std::move(m).error();
  return *m == nullptr ? std::string("null") : json::serialize(**m);
}

// ---- Operations (task pool) ------------------------------------------------------------

access::Response answer(const Result<void>& result) {
  if (!result) return access::error_message(result.message());
  return access::ok_json(nullptr);
}

access::Response listen(shell::App& app, bridge::ListenerRegistry& registry,
                        const access::PageRequest& request) {
  auto event = read_event_name(request);
  if (!event) return access::error_message(event.message());
  auto target = read_target(request);
  if (!target) return access::error_message(target.message());
  auto handler = read_u32(request, "handler");
  if (!handler) return access::error_message(handler.message());
  auto id = registry.listen(app, request.webview, request.webview_label, *event, *target, *handler);
  if (!id) return access::error_message(id.message());
  return access::ok_json(*id);
}

access::Response unlisten(bridge::ListenerRegistry& registry, const access::PageRequest& request) {
  auto event = read_event_name(request);
  if (!event) return access::error_message(event.message());
  auto id = read_u32(request, "eventId");
  if (!id) return access::error_message(id.message());
  registry.unlisten(*event, *id);
  return access::ok_json(nullptr);
}

access::Response emit(shell::App& app, bridge::ListenerRegistry& registry,
                      const access::PageRequest& request) {
  auto event = read_event_name(request);
  if (!event) return access::error_message(event.message());
  auto payload = read_payload(request);
  if (!payload) return access::error_message(payload.message());
  return answer(registry.emit(app, *event, *payload));
}

access::Response emit_to(shell::App& app, bridge::ListenerRegistry& registry,
                         const access::PageRequest& request) {
  auto target = read_target(request);
  if (!target) return access::error_message(target.message());
  auto event = read_event_name(request);
  if (!event) return access::error_message(event.message());
  auto payload = read_payload(request);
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
  bridge::ListenerRegistry* registry = &registry_;
  invocation.app.tasks().spawn(
      [app, registry, op, request = invocation.request, responder = invocation.responder] {
        switch (op) {
          case Op::Listen:
            responder.respond(listen(*app, *registry, request));
            break;
          case Op::Unlisten:
            responder.respond(unlisten(*registry, request));
            break;
          case Op::Emit:
            responder.respond(emit(*app, *registry, request));
            break;
          case Op::EmitTo:
            responder.respond(emit_to(*app, *registry, request));
            break;
        }
      });
  return access::Dispatch::Handled;
}

std::optional<std::string> EventPlugin::initialization_script() const {
  auto script = config::embedded_resource("scripts/event_internals.js");
  if (!script) return std::nullopt;
  return bridge::fill_template(*script,
                               {bridge::raw_value("unregister_listener_function",
                                                  std::string(k_unregister_listener_function))});
}

}  // namespace orvel::operations
