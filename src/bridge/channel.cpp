/*
 * Implements the per-web-view queue of large channel bodies, and the native channel end that sends
 * ordered messages into a page. Each send becomes a script. Small bodies are written into the
 * script itself. Larger ones are pushed into the queue, and the script makes the page fetch them
 * back by data id through the channel-fetch command; take() hands them out to the owning web view
 * only. Each message carries an index from the channel's counter, and the destructor sends an end
 * mark with the final count.
 */
#include "bridge/channel.hpp"

#include <boost/json/serialize.hpp>
#include <limits>
#include <utility>
#include <vector>

#include "access/args.hpp"
#include "access/authority.hpp"
#include "bridge/templates.hpp"
#include "support/decimal.hpp"

namespace orvel::bridge {

namespace json = boost::json;

// ---- Queue --------------------------------------------------------------------------

ChannelDataQueue& ChannelDataQueue::global() {
  static ChannelDataQueue queue;
  return queue;
}

namespace {
std::size_t body_size(const ChannelBody& body) {
  if (const auto* text = std::get_if<access::JsonText>(&body)) return text->text.size();
  return std::get<access::RawBytes>(body).bytes.size();
}
}  // namespace

support::Result<std::uint32_t> ChannelDataQueue::push(shell::WebViewId owner, ChannelBody body) {
  const std::size_t size = body_size(body);
  std::lock_guard lock(mutex_);
  // operator[] creates a zero entry for a new owner; the refusal path erases it again, so usage_
  // keeps only owners that have queued bodies.
  Usage& usage = usage_[owner];
  // Subtracting instead of adding avoids overflow, since usage.bytes never passes the bound.
  // Example: with 60 MiB queued, a 5 MiB body fails (5 > 64 − 60), while a 4 MiB body fits
  // exactly.
  if (usage.bodies >= k_max_queued_bodies || size > k_max_queued_bytes - usage.bytes) {
    if (usage.bodies == 0) usage_.erase(owner);
    return support::make_error(std::string(k_queue_full_error));
  }
  ++usage.bodies;
  usage.bytes += size;
  // One counter serves every web view, so an id alone does not name its owner; take() checks the
  // owner separately.
  const std::uint32_t id = next_id_++;
  bodies_.insert_or_assign(id, Entry{owner, std::move(body)});
  return id;
}

void ChannelDataQueue::release(const Entry& entry) {
  auto it = usage_.find(entry.owner);
  if (it == usage_.end()) return;
  // Undoes what push() added for this body, and drops the owner's usage entry once its last body
  // is gone.
  it->second.bytes -= body_size(entry.body);
  if (--it->second.bodies == 0) usage_.erase(it);
}

std::optional<ChannelBody> ChannelDataQueue::take(shell::WebViewId requester,
                                                  std::uint32_t data_id) {
  std::lock_guard lock(mutex_);
  auto it = bodies_.find(data_id);
  // A wrong requester leaves the entry in place, so the owning web view can still fetch it.
  if (it == bodies_.end() || it->second.owner != requester) return std::nullopt;
  release(it->second);
  ChannelBody body = std::move(it->second.body);
  bodies_.erase(it);
  return body;
}

void ChannelDataQueue::forget_webview(shell::WebViewId owner) {
  std::vector<ChannelBody> dropped;  // freed after the lock is released
  {
    std::lock_guard lock(mutex_);
    for (auto it = bodies_.begin(); it != bodies_.end();) {
      if (it->second.owner != owner) {
        ++it;
        continue;
      }
      dropped.push_back(std::move(it->second.body));
      it = bodies_.erase(it);
    }
    // The whole usage entry goes, since every body it counted has just been removed.
    usage_.erase(owner);
  }
}

std::size_t ChannelDataQueue::size() const {
  std::lock_guard lock(mutex_);
  return bodies_.size();
}

std::size_t ChannelDataQueue::bytes_of(shell::WebViewId owner) const {
  std::lock_guard lock(mutex_);
  auto it = usage_.find(owner);
  return it == usage_.end() ? 0 : it->second.bytes;
}

// ---- Scripts ------------------------------------------------------------------------

namespace {
constexpr std::string_view k_run_callback = "window.__TARVIK_INTERNALS__.runCallback(";
}

std::string channel_inline_json_script(std::uint32_t channel, std::string_view json_text,
                                       std::uint32_t index) {
  std::string s;
  s.reserve(json_text.size() + 96);
  s += k_run_callback;
  s += std::to_string(channel);
  // Through JSON.parse, so the message arrives exactly as sent (a member
  // named __proto__ stays a member).
  s += ", { message: ";
  s += json_parse_expression(json_text);
  s += ", index: ";
  s += std::to_string(index);
  s += " })";
  return s;
}

std::string channel_inline_raw_script(std::uint32_t channel, std::string_view bytes,
                                      std::uint32_t index) {
  std::string s;
  // Each byte becomes at most three decimal digits plus a comma, hence four characters per byte.
  // Example: bytes 0x01 0xFF give "new Uint8Array([1,255]).buffer".
  s.reserve(bytes.size() * 4 + 128);
  s += k_run_callback;
  s += std::to_string(channel);
  s += ", { message: new Uint8Array([";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) s += ',';
    // Going through unsigned char keeps bytes above 127 from printing as negative numbers.
    s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  s += "]).buffer, index: ";
  s += std::to_string(index);
  s += " })";
  return s;
}

std::string channel_fetch_script(std::uint32_t channel, std::uint32_t data_id,
                                 std::uint32_t index) {
  // The page asks for the body through the channel-fetch command, with the data id in the channel
  // header. The response is then handed to the channel callback with the index taken at send time.
  std::string s = "window.__TARVIK_INTERNALS__.invoke('";
  s += access::kChannelFetchCommand;
  s += "', null, { headers: { '";
  s += k_channel_id_header;
  s += "': '";
  s += std::to_string(data_id);
  s += "' } }).then((response) => ";
  s += k_run_callback;
  s += std::to_string(channel);
  s += ", { message: response, index: ";
  s += std::to_string(index);
  s += " })).catch(console.error)";
  return s;
}

std::string channel_end_script(std::uint32_t channel, std::uint32_t count) {
  std::string s(k_run_callback);
  s += std::to_string(channel);
  // count is the number of indices handed out, which tells the page how many messages the channel
  // carried.
  s += ", { end: true, index: ";
  s += std::to_string(count);
  s += " })";
  return s;
}

// ---- Channel --------------------------------------------------------------------------

std::shared_ptr<Channel> Channel::create(shell::App& app, shell::WebViewId webview,
                                         std::uint32_t id, ChannelDataQueue& queue) {
  return std::shared_ptr<Channel>(new Channel(app, webview, id, queue));
}

Channel::~Channel() {
  // The App is gone (nothing to deliver into) or outlives this call: the
  // channel is dropped on the main thread or a pool thread.
  auto app = app_.lock();
  // Any failure to start the script is dropped, because a destructor has no caller to report it
  // to.
  if (!app) return;
  (void)app->evaluate_script(webview_,
                             channel_end_script(id_, next_index_.load(std::memory_order_acquire)));
}

support::Result<void> Channel::send(const json::value& message) {
  return send_json(json::serialize(message));
}

support::Result<void> Channel::send_json(std::string json_text) {
  return send_body(access::JsonText{std::move(json_text)});
}

support::Result<void> Channel::send_raw(std::string bytes) {
  return send_body(access::RawBytes{std::move(bytes)});
}

support::Result<void> Channel::send_body(ChannelBody body) {
  auto app = app_.lock();
  if (!app) return support::make_error("webview not found");
  std::optional<std::uint32_t> queued;
  const auto* text = std::get_if<access::JsonText>(&body);
  const auto* raw = std::get_if<access::RawBytes>(&body);
  // Example: a 2000-byte JSON text is inlined (under 8192), while 2000 raw bytes are queued (not
  // under 1024).
  const bool inline_json = text != nullptr && text->text.size() < k_max_inline_json;
  const bool inline_raw = raw != nullptr && raw->bytes.size() < k_max_inline_raw;
  if (!inline_json && !inline_raw) {
    // Queue first: a body the queue refuses uses up no index, so the page's
    // ordering does not wait for it.
    auto id = queue_.push(webview_, std::move(body));
    if (!id) return std::move(id).error();
    queued = *id;
  }
  // The index is taken only after a successful push, so every index belongs to a message whose
  // script was at least attempted.
  const std::uint32_t index = next_index_.fetch_add(1, std::memory_order_acq_rel);
  std::string script = queued        ? channel_fetch_script(id_, *queued, index)
                       : inline_json ? channel_inline_json_script(id_, text->text, index)
                                     : channel_inline_raw_script(id_, raw->bytes, index);
  auto started = app->evaluate_script(webview_, std::move(script));
  // Nobody will fetch a body whose fetch script never ran.
  if (!started && queued) (void)queue_.take(webview_, *queued);
  return started;
}

// ---- Channel arguments ----------------------------------------------------------------

std::variant<std::uint32_t, ChannelArgumentError> parse_channel_value(const json::value& value) {
  const auto* text = value.if_string();
  if (text == nullptr) {
    return ChannelArgumentError{true, access::invalid_type(value, "a string").message};
  }
  const std::string_view s(*text);
  if (s.starts_with(k_channel_prefix)) {
    // Example: "__CHANNEL__:42" gives 42; "chan:42" falls through to the message below, which has
    // type_error false, so it is the final text.
    if (auto id = support::parse_u32_decimal(s.substr(k_channel_prefix.size()))) return *id;
  }
  return ChannelArgumentError{false, "invalid channel value `" + std::string(s) +
                                         "`, expected a string in the `" +
                                         std::string(k_channel_prefix) + "ID` format"};
}

support::Result<std::shared_ptr<Channel>> read_channel_argument(shell::App& app,
                                                                const access::PageRequest& request,
                                                                std::string_view key,
                                                                ChannelDataQueue& queue) {
  // A non-text value fails in the argument reader; a text of another form
  // fails with the channel-value message alone.
  auto text = access::Args(request).required<std::string>(key);
  if (!text) return std::move(text).error();
  // The text is wrapped back into a JSON value only to reuse the prefix and id parsing; the
  // non-string branch cannot fire here.
  auto parsed = parse_channel_value(json::value(*text));
  if (auto* error = std::get_if<ChannelArgumentError>(&parsed)) {
    return support::make_error(std::move(error->message));
  }
  // The channel is bound to the web view that sent the request, so only that web view can fetch
  // its queued bodies.
  return Channel::create(app, request.webview, std::get<std::uint32_t>(parsed), queue);
}

}  // namespace orvel::bridge
