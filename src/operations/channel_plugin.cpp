#include "operations/channel_plugin.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "support/decimal.hpp"

namespace orvel::operations {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A header value is text when every byte is a tab or printable ASCII.
bool is_text(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

std::optional<std::uint32_t> channel_data_id(const access::PageRequest& request) {
  for (const auto& header : request.headers) {
    if (!ascii_iequals(header.name, bridge::k_channel_id_header)) continue;
    if (!is_text(header.value)) return std::nullopt;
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
