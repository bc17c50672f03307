/*
 * Serves the page's "fetch" of a queued channel body. The id comes from a request header. The body
 * is then asked of the shared queue, keyed by the requesting web view and that id. Whichever body
 * alternative comes back is sent as the response.
 */
#include "operations/channel_plugin.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "support/ascii.hpp"
#include "support/decimal.hpp"

namespace orvel::operations {

namespace {

std::optional<std::uint32_t> channel_data_id(const access::PageRequest& request) {
  for (const auto& header : request.headers) {
    // The first header whose name matches case-insensitively decides and later ones are ignored. A
    // value that is not header text, or not a decimal u32, counts as missing.
    if (!support::ascii_iequals(header.name, bridge::k_channel_id_header)) continue;
    if (!support::is_header_text(header.value)) return std::nullopt;
    return support::parse_u32_decimal(header.value);
  }
  return std::nullopt;
}

}  // namespace

access::Dispatch ChannelPlugin::dispatch(access::Invocation& invocation) {
  if (invocation.request.operation != "fetch") return access::Dispatch::NotHandled;
  auto id = channel_data_id(invocation.request);
  if (!id) {
    invocation.responder.respond(access::error_message("missing channel id header"));
    return access::Dispatch::Handled;
  }
  auto body = queue_.take(invocation.request.webview, *id);
  if (!body) {
    invocation.responder.respond(access::error_message("data not found"));
    return access::Dispatch::Handled;
  }
  std::visit([&](auto&& b) { invocation.responder.respond(access::Response(std::move(b))); },
             std::move(*body));
  return access::Dispatch::Handled;
}

}  // namespace orvel::operations
