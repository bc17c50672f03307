// Channels: ordered streams of messages from native code to one page
// function, and the process-wide queue of large message bodies that the
// page fetches over the custom scheme.
//
// Threading: every function may be called from any thread. Each channel's
// index counter and the queue's data id counter are atomic; the queue's
// map sits behind its own lock.
//
// Lifetime: a queued body belongs to the web view its channel is bound to.
// Only that web view may fetch it, and it is dropped when the web view goes
// or commits a new document. The queue holds at most k_max_queued_bodies
// bodies and k_max_queued_bytes bytes per web view; a send past either
// bound fails.
#pragma once

#include <atomic>
#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "access/page_request.hpp"
#include "shell/app.hpp"
#include "support/result.hpp"

namespace orvel::bridge {

inline constexpr std::string_view k_channel_prefix = "__CHANNEL__:";
inline constexpr std::string_view k_channel_id_header = "Tarvik-Channel-Id";
// Bodies of this size and above go through the queue.
inline constexpr std::size_t k_max_inline_json = 8192;
inline constexpr std::size_t k_max_inline_raw = 1024;
// Per web view bounds of the queue.
inline constexpr std::size_t k_max_queued_bodies = 1024;
inline constexpr std::size_t k_max_queued_bytes = std::size_t{64} << 20;  // 64 MiB
inline constexpr std::string_view k_queue_full_error = "channel data queue is full";

// A queued body: JSON text or raw bytes.
using ChannelBody = std::variant<access::JsonText, access::RawBytes>;

class ChannelDataQueue {
 public:
  static ChannelDataQueue& global();

  ChannelDataQueue() = default;
  ChannelDataQueue(const ChannelDataQueue&) = delete;
  ChannelDataQueue& operator=(const ChannelDataQueue&) = delete;

  // Stores the body for `owner` under the next data id (from 0) and returns
  // the id; k_queue_full_error when the owner's bodies would pass a bound
  // (no id is used up then).
  support::Result<std::uint32_t> push(shell::WebViewId owner, ChannelBody body);
  // Removes and returns the body; nullopt when the id is not queued or was
  // queued for another web view (that body stays).
  std::optional<ChannelBody> take(shell::WebViewId requester, std::uint32_t data_id);
  // Drops every body queued for the web view.
  void forget_webview(shell::WebViewId owner);
  std::size_t size() const;
  std::size_t bytes_of(shell::WebViewId owner) const;

 private:
  struct Entry {
    shell::WebViewId owner = 0;
    ChannelBody body;
  };
  struct Usage {
    std::size_t bodies = 0;
    std::size_t bytes = 0;
  };
  void release(const Entry& entry);  // with mutex_ held

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> bodies_;    // guarded by mutex_
  std::map<shell::WebViewId, Usage> usage_;  // guarded by mutex_
  std::uint32_t next_id_ = 0;                // guarded by mutex_
};

// The native end of one page channel, bound to the web view that passed it.
// Shared by whoever sends on it; when the last owner drops it, the end mark
// (with the number of messages sent) is delivered. It holds the App weakly:
// once the App is gone, sends fail and the end mark is not sent.
class Channel {
 public:
  static std::shared_ptr<Channel> create(shell::App& app, shell::WebViewId webview,
                                         std::uint32_t id,
                                         ChannelDataQueue& queue = ChannelDataQueue::global());
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::uint32_t id() const { return id_; }
  shell::WebViewId webview() const { return webview_; }

  support::Result<void> send(const boost::json::value& message);
  support::Result<void> send_json(std::string json_text);  // a serialized JSON value
  support::Result<void> send_raw(std::string bytes);

 private:
  Channel(shell::App& app, shell::WebViewId webview, std::uint32_t id, ChannelDataQueue& queue)
      : app_(app.handle()), webview_(webview), id_(id), queue_(queue) {}
  support::Result<void> send_body(ChannelBody body);

  std::weak_ptr<shell::App> app_;
  shell::WebViewId webview_;
  std::uint32_t id_;
  ChannelDataQueue& queue_;
  std::atomic<std::uint32_t> next_index_{0};
};

// Scripts (exposed for tests and benchmarks).
std::string channel_inline_json_script(std::uint32_t channel, std::string_view json_text,
                                       std::uint32_t index);
std::string channel_inline_raw_script(std::uint32_t channel, std::string_view bytes,
                                      std::uint32_t index);
std::string channel_fetch_script(std::uint32_t channel, std::uint32_t data_id, std::uint32_t index);
std::string channel_end_script(std::uint32_t channel, std::uint32_t count);

// Channel id of a wire value "__CHANNEL__:<id>". A non-text value fails with
// the converter's type detail ("invalid type: ..., expected a string"), in
// `wrapped` form; a text of another form with the channel-value message.
struct ChannelArgumentError {
  bool type_error = false;  // true: wrap in the argument-error text
  std::string message;
};
std::variant<std::uint32_t, ChannelArgumentError> parse_channel_value(
    const boost::json::value& value);

// Reads the channel argument `key` of a request and binds it to the calling
// web view. Errors are the final texts for the page.
support::Result<std::shared_ptr<Channel>> read_channel_argument(
    shell::App& app, const access::PageRequest& request, std::string_view key,
    ChannelDataQueue& queue = ChannelDataQueue::global());

}  // namespace orvel::bridge
