/*
 * Decides whether one page request may run, and routes it. The invoke key is compared first, then
 * the access table is checked. The command then goes either to the installed command handler or,
 * when it has the plugin:NAME|OPERATION form, to the named plugin through the registry. Every
 * refusal and every missing target is answered as an error message, except a key mismatch, which
 * is only logged to standard error and leaves the responder unanswered.
 */
#include <cstdio>
#include <utility>

#include "access/authority.hpp"

namespace orvel::access {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr const char* kKeyMismatchLine =
    "orvel: dropped a page request: its invoke key did not match\n";

std::string fill(std::string_view before, std::string_view value, std::string_view after) {
  std::string out;
  out.reserve(before.size() + value.size() + after.size());
  out.append(before).append(value).append(after);
  return out;
}

}  // namespace

CommandName parse_command_name(std::string_view name) {
  // The result holds views into name, so it is valid only while name's storage lives.
  CommandName out;
  // 7 is the length of "plugin:". Example: "plugin:window|title" gives plugin "window" and
  // operation "title"; "plugin:a|b|c" gives operation "b"; "plugin:window" gives an empty
  // operation.
  if (name.size() < 7 || !name.starts_with(kPluginPrefix)) return out;
  out.is_plugin = true;
  const std::string_view rest = name.substr(kPluginPrefix.size());
  const auto first = rest.find('|');
  if (first == std::string_view::npos) {
    out.plugin = rest;
    return out;
  }
  out.plugin = rest.substr(0, first);
  const std::string_view after = rest.substr(first + 1);
  out.operation = after.substr(0, after.find('|'));
  return out;
}

bool keys_equal(std::string_view a, std::string_view b) {
  // Walk the longer length in full; bytes past the end of the shorter key
  // compare against zero, and a length difference is folded in at the end.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // Example: "abc" against "ab" walks 3 bytes; 'c' meets 0 and the length flag is already set, so
  // the keys differ. Equal keys leave diff at 0.
  unsigned diff = a.size() != b.size() ? 1u : 0u;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  // Keep the compiler from turning the loop into an early exit.
  volatile unsigned sink = diff;
  return sink == 0;
}

Authority::Authority(const AccessTable& table, support::Url base, std::string invoke_key,
                     PluginRegistry& plugins)
    : table_(table),
      base_(std::move(base)),
      invoke_key_(std::move(invoke_key)),
      plugins_(plugins) {}

std::optional<Grants> Authority::check_access(std::string_view name, std::string_view window_label,
                                              std::string_view webview_label,
                                              const Origin& origin) const {
  return access::check_access(table_, name, window_label, webview_label, origin);
}

void Authority::handle_page_request(shell::App& app, PageRequest request,
                                    Responder responder) const {
  const Origin origin = classify(request.url);

  if (!keys_equal(request.invoke_key, invoke_key_)) {
    std::fputs(kKeyMismatchLine, stderr);
    return;
  }

  const std::optional<Grants> grants = access::check_access(
      table_, request.command, request.window_label, request.webview_label, origin);
  const bool app_manifest = table_.has_app_manifest;

  const CommandName name = parse_command_name(request.command);
  // A non-plugin command from a local origin is let through without grants when the app has no
  // manifest. Plugin commands, remote origins and any app with a manifest need a grant. The
  // channel-fetch command is exempt from this refusal.
  const bool enforce = name.is_plugin || app_manifest || origin.is_remote();
  if (enforce && !grants && request.command != kChannelFetchCommand) {
    responder.respond(error_message(fill("Command ", request.command, " not allowed by ACL")));
    return;
  }

  if (!name.is_plugin) {
    // Copied because the request is moved into the invocation below, and the not-found message
    // still needs the name.
    std::string full = request.command;
    Invocation invocation{app, std::move(request), responder, grants.value_or(Grants{})};
    const Dispatch result = command_handler_ ? command_handler_(invocation) : Dispatch::NotHandled;
    if (result == Dispatch::NotHandled) {
      responder.respond(error_message(fill("Command ", full, " not found")));
    }
    return;
  }

  // The views into request.command die with the move below; keep copies.
  const std::string plugin(name.plugin);
  std::string operation(name.operation);
  request.operation = operation;
  Invocation invocation{app, std::move(request), responder, grants.value_or(Grants{})};
  // nullopt means no plugin has this name; NotHandled means the plugin exists but does not know
  // the operation; Handled means the plugin answers, now or later.
  const std::optional<Dispatch> result = plugins_.dispatch(plugin, invocation);
  if (!result) {
    responder.respond(error_message(fill("plugin ", plugin, " not found")));
  } else if (*result == Dispatch::NotHandled) {
    responder.respond(error_message(fill("Command ", operation, " not found")));
  }
}

}  // namespace orvel::access
