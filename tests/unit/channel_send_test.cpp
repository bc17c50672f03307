/*
 * Tests the bridge channel, which delivers messages from native code to a web view by running
 * scripts in it. Small JSON and raw payloads go inline in a runCallback script. Larger ones are
 * parked in a per-web-view ChannelDataQueue, and the script sent instead asks the page to fetch
 * them back through the channel plugin. The fixture builds one queue and hands it both to the
 * plugin and to every channel it creates, so bodies parked by a send are the ones a fetch finds.
 * Other cases cover message indices, the end mark, queue bounds, header and argument parsing, and
 * concurrent sends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel.hpp"
#include "events_fake_backend.hpp"
#include "operations/channel_plugin.hpp"

namespace orvel {
namespace {

namespace json = boost::json;
using bridge::Channel;
using bridge::ChannelDataQueue;

// A JSON string literal of exactly `bytes` bytes.
std::string json_text_of_size(std::size_t bytes) {
  // Precondition: bytes >= 2, because the two quote characters count towards the size; for
  // example, 8191 gives 8189 letters between the quotes.
  return "\"" + std::string(bytes - 2, 'a') + "\"";
}

// Builds the script expected for a queued message. data_id is the queue's id for the parked body
// and index is the channel's message index, and the two are counted separately: fetch_script(7, 0,
// 1) is the second message on channel 7 but the first body queued.
std::string fetch_script(std::uint32_t channel, std::uint32_t data_id, std::uint32_t index) {
  return "window.__TARVIK_INTERNALS__.invoke('plugin:__TARVIK_CHANNEL__|fetch', null, { headers: "
         "{ 'Tarvik-Channel-Id': '" +
         std::to_string(data_id) +
         "' } }).then((response) => window.__TARVIK_INTERNALS__.runCallback(" +
         std::to_string(channel) + ", { message: response, index: " + std::to_string(index) +
         " })).catch(console.error)";
}

class ChannelTest : public testing::Test {
 protected:
  test::RecordingApp rig;
  ChannelDataQueue queue;
  // Declared after queue, so the queue already exists when the plugin is constructed with it.
  operations::ChannelPlugin plugin{queue};

  // Every script the fake backend recorded for the main web view, in the order it was evaluated.
  std::vector<std::string> scripts() { return rig.backend->scripts_in(rig.main.id); }

  // Sends the request a page-side fetch script would send, with `from` 0 meaning the main web
  // view. out starts as an error, so a responder that is never called shows up as "not answered"
  // instead of an empty success.
  access::Response fetch(std::vector<shell::HttpHeader> headers, shell::WebViewId from = 0) {
    access::PageRequest request;
    request.command = "plugin:__TARVIK_CHANNEL__|fetch";
    request.operation = "fetch";
    request.body = json::value(nullptr);
    request.headers = std::move(headers);
    request.webview = from == 0 ? rig.main.id : from;
    access::Response out = access::error_message("not answered");
    access::Invocation invocation{
        *rig.app,
        std::move(request),
        access::Responder([&](access::Response r) { out = std::move(r); }),
        {}};
    EXPECT_EQ(plugin.dispatch(invocation), access::Dispatch::Handled);
    return out;
  }

  // Yields "" for a success or a non-string error, so a test comparing against a message fails
  // instead of throwing.
  static std::string error_text(const access::Response& r) {
    auto* e = std::get_if<access::ErrorValue>(&r);
    return e != nullptr && e->value.is_string() ? std::string(e->value.get_string()) : "";
  }
};

// The thresholds are 8191 bytes inline and 8192 queued. The queued body is handed out once: a
// second fetch of id 0 finds nothing.
TEST_F(ChannelTest, JsonBelow8192BytesRidesInlineLargerIsQueued) {
  auto channel = Channel::create(*rig.app, rig.main.id, 7, queue);
  const std::string small = json_text_of_size(8191);
  const std::string large = json_text_of_size(8192);
  ASSERT_TRUE(channel->send_json(small));
  ASSERT_TRUE(channel->send_json(large));
  auto sent = scripts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "window.__TARVIK_INTERNALS__.runCallback(7, { message: JSON.parse('" + small +
                         "'), index: 0 })");
  EXPECT_EQ(sent[1], fetch_script(7, 0, 1));

  auto fetched = fetch({{"Tarvik-Channel-Id", "0"}});
  ASSERT_TRUE(std::holds_alternative<access::JsonText>(fetched));
  EXPECT_EQ(std::get<access::JsonText>(fetched).text, large);
  EXPECT_EQ(error_text(fetch({{"Tarvik-Channel-Id", "0"}})), "data not found");
}

// The raw threshold is 1024 bytes. Inline bytes are written as decimal array elements. The fetch
// below uses a lowercase header name and "+0", so the header match ignores case and the id may
// carry a plus sign.
TEST_F(ChannelTest, RawBelow1024BytesRidesInlineAsABufferLargerIsQueued) {
  auto channel = Channel::create(*rig.app, rig.main.id, 3, queue);
  ASSERT_TRUE(channel->send_raw(std::string("\x00\x7f\xff", 3)));
  ASSERT_TRUE(channel->send_raw(std::string(1023, '\x01')));
  ASSERT_TRUE(channel->send_raw(std::string(1024, '\x02')));
  auto sent = scripts();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0],
            "window.__TARVIK_INTERNALS__.runCallback(3, { message: new Uint8Array([0,127,255])."
            "buffer, index: 0 })");
  EXPECT_TRUE(
      sent[1].starts_with("window.__TARVIK_INTERNALS__.runCallback(3, { message: new "
                          "Uint8Array([1,1,"));
  EXPECT_TRUE(sent[1].ends_with("1]).buffer, index: 1 })"));
  EXPECT_EQ(sent[2], fetch_script(3, 0, 2));

  auto fetched = fetch({{"tarvik-channel-id", "+0"}});
  ASSERT_TRUE(std::holds_alternative<access::RawBytes>(fetched));
  EXPECT_EQ(std::get<access::RawBytes>(fetched).bytes, std::string(1024, '\x02'));
  EXPECT_EQ(queue.size(), 0u);
}

// The end mark is sent only when the last shared owner lets go. Its index equals the number of
// messages sent, here 2.
TEST_F(ChannelTest, DroppingTheLastOwnerSendsTheEndMarkWithTheMessageCount) {
  auto channel = Channel::create(*rig.app, rig.main.id, 12, queue);
  auto second_owner = channel;
  ASSERT_TRUE(channel->send(json::value(1)));
  ASSERT_TRUE(channel->send(json::object{{"k", "v"}}));
  channel.reset();
  EXPECT_EQ(scripts().size(), 2u);
  second_owner.reset();
  auto sent = scripts();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1],
            "window.__TARVIK_INTERNALS__.runCallback(12, { message: JSON.parse('{\"k\":\"v\"}'), "
            "index: 1 })");
  EXPECT_EQ(sent[2], "window.__TARVIK_INTERNALS__.runCallback(12, { end: true, index: 2 })");
}

TEST_F(ChannelTest, ASendThatCannotStartFailsAndLeavesNothingQueued) {
  // 4242 names no web view in the rig. Both the inline send and the one that would queue fail, and
  // nothing is parked before that check.
  auto channel = Channel::create(*rig.app, 4242, 1, queue);  // no such web view
  EXPECT_EQ(channel->send_json("1").message(), "webview not found");
  EXPECT_EQ(channel->send_raw(std::string(4096, 'x')).message(), "webview not found");
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(ChannelTest, AQueuedBodyIsFetchedOnlyByTheWebViewItWasSentTo) {
  auto channel = Channel::create(*rig.app, rig.main.id, 5, queue);
  ASSERT_TRUE(channel->send_raw(std::string(2000, 'z')));
  // A fetch from the wrong web view is refused without taking the body.
  EXPECT_EQ(error_text(fetch({{"Tarvik-Channel-Id", "0"}}, rig.other.id)), "data not found");
  auto fetched = fetch({{"Tarvik-Channel-Id", "0"}}, rig.main.id);  // still there for its owner
  ASSERT_TRUE(std::holds_alternative<access::RawBytes>(fetched));
  EXPECT_EQ(std::get<access::RawBytes>(fetched).bytes.size(), 2000u);
}

// Each web view may park at most k_max_queued_bodies bodies and
// k_max_queued_bytes bytes; past either bound the send fails, uses up no
// index, and other web views are not affected.
TEST_F(ChannelTest, TheQueueIsBoundedPerWebView) {
  auto full = [](const support::Result<std::uint32_t>& r) {
    return !r && r.message() == bridge::k_queue_full_error;
  };
  // Fills the main web view up to its body limit with one-byte bodies.
  for (std::size_t i = 0; i < bridge::k_max_queued_bodies; ++i) {
    ASSERT_TRUE(queue.push(rig.main.id, access::RawBytes{"b"}));
  }
  EXPECT_TRUE(full(queue.push(rig.main.id, access::RawBytes{"b"})));
  EXPECT_TRUE(queue.push(rig.other.id, access::RawBytes{"b"}));
  // Taking one body frees a slot for the next push.
  ASSERT_TRUE(queue.take(rig.main.id, 0));
  EXPECT_TRUE(queue.push(rig.main.id, access::RawBytes{"b"}));
  // Clears what each web view has parked, so the byte bound below starts from an empty queue.
  queue.forget_webview(rig.main.id);
  queue.forget_webview(rig.other.id);
  EXPECT_EQ(queue.size(), 0u);

  // With one byte of room left, a raw payload of k_max_inline_raw bytes is queued rather than sent
  // inline and overflows the byte bound.
  ASSERT_TRUE(
      queue.push(rig.main.id, access::RawBytes{std::string(bridge::k_max_queued_bytes - 1, 'x')}));
  auto channel = Channel::create(*rig.app, rig.main.id, 9, queue);
  EXPECT_EQ(channel->send_raw(std::string(bridge::k_max_inline_raw, 'y')).message(),
            bridge::k_queue_full_error);
  ASSERT_TRUE(channel->send_raw("small"));  // inline: no queue needed
  // Index 0 here shows that the failed send above used up no index.
  EXPECT_TRUE(scripts().back().ends_with("index: 0 })"));
  EXPECT_TRUE(Channel::create(*rig.app, rig.other.id, 10, queue)->send_raw(std::string(4096, 'o')));
}

TEST_F(ChannelTest, FetchNeedsAUsableHeaderAndAQueuedId) {
  // Each of these is rejected the same way: a missing header, an empty value, non-digits, a minus
  // sign, leading space, a value past the 32-bit range, or a trailing non-ASCII byte.
  for (const auto& headers : std::vector<std::vector<shell::HttpHeader>>{
           {},
           {{"Tarvik-Channel-Id", ""}},
           {{"Tarvik-Channel-Id", "abc"}},
           {{"Tarvik-Channel-Id", "-1"}},
           {{"Tarvik-Channel-Id", " 1"}},
           {{"Tarvik-Channel-Id", "4294967296"}},
           {{"Tarvik-Channel-Id", "1\x80"}},
       }) {
    EXPECT_EQ(error_text(fetch(headers)), "missing channel id header");
  }
  // The largest 32-bit value parses, so the failure moves on to the lookup.
  EXPECT_EQ(error_text(fetch({{"Tarvik-Channel-Id", "4294967295"}})), "data not found");
}

TEST_F(ChannelTest, ChannelArgumentForms) {
  struct Case {
    json::value value;
    std::string error;  // "" when accepted
    std::uint32_t id = 0;
  };
  const std::string form = "`, expected a string in the `__CHANNEL__:ID` format";
  // Accepted forms are the prefix plus an unsigned 32-bit number, optionally with a leading plus.
  // An empty number, a sign other than plus, overflow, whitespace or a missing prefix are all
  // rejected. A non-string value gets a type error instead.
  const Case cases[] = {
      {"__CHANNEL__:5", "", 5},
      {"__CHANNEL__:+4294967295", "", 4294967295u},
      {"__CHANNEL__:", "invalid channel value `__CHANNEL__:" + form},
      {"__CHANNEL__:-1", "invalid channel value `__CHANNEL__:-1" + form},
      {"__CHANNEL__:4294967296", "invalid channel value `__CHANNEL__:4294967296" + form},
      {"__CHANNEL__: 1", "invalid channel value `__CHANNEL__: 1" + form},
      {"5", "invalid channel value `5" + form},
      {5, "invalid args `handler` for command `new`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    access::PageRequest request;
    request.operation = "new";
    request.body = json::object{{"handler", c.value}};
    request.webview = rig.main.id;
    auto channel = bridge::read_channel_argument(*rig.app, request, "handler", queue);
    if (c.error.empty()) {
      ASSERT_TRUE(channel) << channel.message();
      EXPECT_EQ((*channel)->id(), c.id);
      EXPECT_EQ((*channel)->webview(), rig.main.id);
    } else {
      ASSERT_FALSE(channel);
      EXPECT_EQ(channel.message(), c.error);
    }
  }
  access::PageRequest missing;
  missing.operation = "new";
  missing.body = json::object{};
  EXPECT_EQ(bridge::read_channel_argument(*rig.app, missing, "handler", queue).message(),
            "invalid args `handler` for command `new`: command new missing required key handler");
}

// Many threads sending on one channel: every index from 0 is taken exactly
// once and every message is delivered exactly once, inline or queued.
TEST_F(ChannelTest, ConcurrentSendsGetDistinctGapFreeIndices) {
  // 6 threads send 150 messages each, 900 in all. Every n divisible by 50 (0, 50, ..., 850, which
  // is 18 messages) is padded past 8192 bytes so that it goes through the queue.
  constexpr int k_threads = 6;
  constexpr int k_per_thread = 150;
  constexpr std::uint32_t k_channel = 1;
  auto channel = Channel::create(*rig.app, rig.main.id, k_channel, queue);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < k_threads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < k_per_thread; ++i) {
          const int n = t * k_per_thread + i;
          if (n % 50 == 0) {
            // A large one through the queue: a JSON string padded past the limit.
            (void)channel->send_json("\"" + std::to_string(n) + std::string(9000, ' ') + "\"");
          } else {
            (void)channel->send(json::value(n));
          }
        }
      });
    }
  }
  channel.reset();

  const std::string prefix = "window.__TARVIK_INTERNALS__.runCallback(1, { message: JSON.parse('";
  std::vector<int> messages;
  std::set<std::uint32_t> indices;
  std::optional<std::uint32_t> end;
  for (const auto& script : scripts()) {
    // The index ends every script form, so the last occurrence is the one taken.
    const auto at = script.rfind("index: ");
    ASSERT_NE(at, std::string::npos);
    const auto index = static_cast<std::uint32_t>(std::stoul(script.substr(at + 7)));
    if (script.find("{ end: true") != std::string::npos) {
      end = index;
      continue;
    }
    EXPECT_TRUE(indices.insert(index).second) << "index " << index << " twice";
    if (script.starts_with(prefix)) {
      messages.push_back(std::stoi(script.substr(prefix.size())));
    } else {
      // 22 is the length of "'Tarvik-Channel-Id': '", so the queue id starts right after it.
      const auto id_at = script.find("'Tarvik-Channel-Id': '") + 22;
      auto body =
          queue.take(rig.main.id, static_cast<std::uint32_t>(std::stoul(script.substr(id_at))));
      ASSERT_TRUE(body.has_value());
      // substr(1) skips the opening quote, and stoi stops at the padding spaces.
      messages.push_back(std::stoi(std::get<access::JsonText>(*body).text.substr(1)));
    }
  }
  constexpr int k_total = k_threads * k_per_thread;
  ASSERT_EQ(indices.size(), static_cast<std::size_t>(k_total));
  EXPECT_EQ(*indices.begin(), 0u);
  EXPECT_EQ(*indices.rbegin(), static_cast<std::uint32_t>(k_total - 1));
  EXPECT_EQ(end, static_cast<std::uint32_t>(k_total));
  std::sort(messages.begin(), messages.end());
  for (int n = 0; n < k_total; ++n) ASSERT_EQ(messages[static_cast<std::size_t>(n)], n);
  // Every queued body has been taken by the loop, so the queue ends empty.
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
}  // namespace orvel
