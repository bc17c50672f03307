/*
 * Tests how the bridge reads a message posted by a page and how it answers. parse_posted_message
 * requires cmd, callback, error, payload and the invoke key, and accepts an optional options
 * object with headers and customProtocolIpcBlocked. Each refusal names the field and gives a line
 * and column. run_callback_script turns a response into a runCallback call with the callback or
 * the error id. The fixture drives the whole path: a posted text is parsed and turned into a
 * request for the sink, and the sink's responder sends one answer script back to the same webview.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <vector>

#include "bridge/post_message.hpp"
#include "bridge/templates.hpp"
#include "bridge_fixture.hpp"

namespace {

using orvel::access::ErrorValue;
using orvel::access::JsonText;
using orvel::access::RawBytes;
using orvel::bridge::parse_posted_message;
using orvel::bridge::run_callback_script;
using orvel::bridge::testing::BridgeFixture;
using orvel::shell::PostedMessage;

// A message with every member set, including two headers and the options flag; the handler test
// below reuses it.
constexpr const char* k_valid =
    R"({"cmd":"plugin:window|title","callback":1,"error":2,"payload":{"label":"main"},)"
    R"("options":{"headers":{"X-A":"1","X-B":"2"},"customProtocolIpcBlocked":true},)"
    R"("__TARVIK_INVOKE_KEY__":"key"})";

TEST(BridgePostedMessage, ParsesEveryMember) {
  auto call = parse_posted_message(k_valid);
  ASSERT_TRUE(call) << call.message();
  EXPECT_EQ(call->cmd, "plugin:window|title");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 2u);
  EXPECT_EQ(boost::json::serialize(call->payload), R"({"label":"main"})");
  // Headers keep the order they were written in.
  ASSERT_EQ(call->headers.size(), 2u);
  EXPECT_EQ(call->headers[0].name, "X-A");
  EXPECT_EQ(call->headers[1].value, "2");
  EXPECT_EQ(call->custom_protocol_ipc_blocked, true);
  EXPECT_EQ(call->invoke_key, "key");
}

TEST(BridgePostedMessage, AcceptsOptionalAndUnknownMembers) {
  // Keys nested inside payload or extra are not members of the message, so they count neither as
  // cmd nor as duplicates. 4294967295 is the largest u32 and is accepted. Null options, null
  // headers and unknown members are ignored.
  const char* accepted[] = {
      // no options; members in another order; nested look-alike keys
      R"({"__TARVIK_INVOKE_KEY__":"k","payload":{"cmd":1,"cmd":2,"x":["}"]},"error":0,)"
      R"("callback":4294967295,"cmd":"a}\"{"})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"options":null,"extra":[1,{"cmd":3}],)"
      R"("__TARVIK_INVOKE_KEY__":"k"})",
      R"( { "cmd" : "c" , "callback" : 1 , "error" : 2 , "payload" : [] , )"
      "\n"
      R"("options" : { "headers" : null, "other": 1 } , "__TARVIK_INVOKE_KEY__" : "k" } )",
  };
  for (const char* text : accepted) {
    auto call = parse_posted_message(text);
    EXPECT_TRUE(call) << text << "\n" << call.message();
  }
}

TEST(BridgePostedMessage, RefusalsNameTheFieldAndPosition) {
  struct Case {
    std::string text;
    std::string expected_prefix;
  };
  const std::vector<Case> cases = {
      {R"({"callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "missing field `cmd` at line 1 column 65"},
      {R"({"cmd":"c","error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "missing field `callback`"},
      {R"({"cmd":"c","callback":1,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "missing field `error`"},
      {R"({"cmd":"c","callback":1,"error":2,"__TARVIK_INVOKE_KEY__":"k"})",
       "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})",
       "missing field `__TARVIK_INVOKE_KEY__`"},
      {R"({"cmd":"c","cmd":"d","callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `cmd` at line 1 column 16"},
      {R"({"cmd":"c","\u0063md":"d","callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `cmd`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"payload":1,"__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{},"headers":{}},)"
       R"("__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `headers` at line 1 column 80"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},)"
       R"("options":{"customProtocolIpcBlocked":true,"customProtocolIpcBlocked":false},)"
       R"("__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `customProtocolIpcBlocked`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k",)"
       "\n"
       R"("__TARVIK_INVOKE_KEY__":"k"})",
       "duplicate field `__TARVIK_INVOKE_KEY__` at line 2 column 23"},
      {R"({"cmd":5,"callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cmd":"c","callback":4294967296,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"cmd":"c","callback":1,"error":1.5,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: floating point `1.5E0`, expected u32"},
      {R"({"cmd":"c","callback":"1","error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: string \"1\", expected u32"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},)"
       R"("__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":[],"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: sequence"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},)"
       R"("options":{"customProtocolIpcBlocked":"yes"},"__TARVIK_INVOKE_KEY__":"k"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"(["cmd"])", "invalid type: sequence"},
  };
  for (const auto& c : cases) {
    auto call = parse_posted_message(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_EQ(call.message().substr(0, c.expected_prefix.size()), c.expected_prefix)
        << c.text << "\n"
        << call.message();
  }
  for (const char* broken : {"", "{", R"({"cmd":"c",})", "{} {}", "\"\xFF\""}) {
    auto call = parse_posted_message(broken);
    ASSERT_FALSE(call) << broken;
    EXPECT_NE(call.message().find(" at line 1 column "), std::string::npos) << call.message();
  }
}

TEST(BridgePostedMessage, AnswerScriptsPickTheIdAndTheArgumentForm) {
  struct Case {
    orvel::access::Response response;
    std::string script;
  };
  // JSON text goes in as written with the callback id 1. Raw bytes become an array of unsigned
  // byte values, so \xFF gives 255 and empty bytes give []. Errors use the id 2, and an error
  // message becomes a JSON string.
  const std::vector<Case> cases = {
      {JsonText{R"({"a":1})"}, R"(window.__TARVIK_INTERNALS__.runCallback(1, {"a":1}))"},
      {JsonText{"\"it's\""}, R"(window.__TARVIK_INTERNALS__.runCallback(1, "it's"))"},
      {RawBytes{std::string("\0\x7F\xFF", 3)},
       "window.__TARVIK_INTERNALS__.runCallback(1, [0,127,255])"},
      {RawBytes{""}, "window.__TARVIK_INTERNALS__.runCallback(1, [])"},
      {orvel::access::error_message("no"), R"(window.__TARVIK_INTERNALS__.runCallback(2, "no"))"},
      {ErrorValue{nullptr}, "window.__TARVIK_INTERNALS__.runCallback(2, null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_callback_script(1, 2, c.response), c.script);

  // A text that is not JSON never reaches the page as script.
  const std::string bad = run_callback_script(1, 2, JsonText{"1); alert(1"});
  const std::string prefix = "window.__TARVIK_INTERNALS__.runCallback(2, \"";
  EXPECT_EQ(bad.substr(0, prefix.size()), prefix) << bad;
  EXPECT_EQ(bad.find("alert"), std::string::npos) << bad;
  // Single-quoted keys, trailing commas, NaN, several values and a byte that is not UTF-8 all fail
  // the check and land in the error callback.
  for (const char* invalid : {"", "{} {}", "[1,]", "{'a':1}", "\"\xFF\"", "NaN"}) {
    EXPECT_EQ(run_callback_script(1, 2, JsonText{invalid}).substr(0, prefix.size()), prefix)
        << invalid;
  }
  // Valid JSON is passed through unchanged, surrounding spaces and newline included.
  EXPECT_EQ(run_callback_script(1, 2, JsonText{" [1] \n"}),
            "window.__TARVIK_INTERNALS__.runCallback(1,  [1] \n)");
  // An error answer passes the same check: a message that is not UTF-8 is
  // replaced by the check's own failure.
  const std::string bad_error =
      run_callback_script(1, 2, ErrorValue{boost::json::string("bad \xFF byte")});
  EXPECT_EQ(bad_error.substr(0, prefix.size()), prefix) << bad_error;
  EXPECT_EQ(bad_error.find('\xFF'), std::string::npos) << bad_error;
}

TEST(BridgePostedMessage, LargeObjectAnswersAreWrappedAbove10240Bytes) {
  // {"k":"...'\\..."} padded to an exact size.
  const auto object_of = [](std::size_t size) {
    std::string head = R"({"k":"'\\)";
    std::string text = head + std::string(size - head.size() - 2, 'x') + "\"}";
    EXPECT_EQ(text.size(), size);
    return text;
  };
  // At exactly 10240 bytes the object is still inserted as it is.
  const std::string at = object_of(10240);
  EXPECT_EQ(run_callback_script(1, 2, JsonText{at}),
            "window.__TARVIK_INTERNALS__.runCallback(1, " + at + ")");

  const std::string above = object_of(10241);
  // One byte more and the text goes inside JSON.parse('...'). The single quote becomes \' and each
  // backslash is doubled, which adds 3 bytes to the text.
  const std::string wrapped = run_callback_script(1, 2, JsonText{above});
  const std::string expected_start =
      R"(window.__TARVIK_INTERNALS__.runCallback(1, JSON.parse('{"k":"\'\\\\x)";
  EXPECT_EQ(wrapped.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(wrapped.substr(wrapped.size() - 5), "\"}'))");
  EXPECT_EQ(wrapped.size(),
            std::string("window.__TARVIK_INTERNALS__.runCallback(1, JSON.parse(''))").size() +
                above.size() + 3);  // one quote and two backslashes escaped

  // Strings are never wrapped, whatever their length.
  const std::string long_string = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_EQ(run_callback_script(1, 2, JsonText{long_string}),
            "window.__TARVIK_INTERNALS__.runCallback(1, " + long_string + ")");
}

class BridgePostMessageHandler : public ::testing::Test, protected BridgeFixture {
 protected:
  // An id of 0 posts as the fixture's webview. Every message comes from the same page address,
  // which the handler test reads back from the request.
  void post(std::optional<std::string> text, orvel::shell::WebViewId id = 0) {
    backend().post_message(
        PostedMessage{id ? id : webview, std::move(text), "https://app.orvel.example/tasks?x=1"});
  }
};

TEST_F(BridgePostMessageHandler, NonTextIsIgnoredAndBadTextIsReportedOnTheConsole) {
  // A message without text produces no script and no call.
  post(std::nullopt);
  EXPECT_TRUE(evaluated().empty());

  post(R"({"callback":1,"error":2,"payload":{},"__TARVIK_INVOKE_KEY__":"k"})");
  auto scripts = evaluated();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].webview, webview);
  // The parse error goes to the page's console as a JSON string inside console.error.
  EXPECT_EQ(scripts[0].script, "console.error(\"missing field `cmd` at line 1 column 65\")");

  post("not json \"quoted\"");
  scripts = evaluated();
  ASSERT_EQ(scripts.size(), 2u);
  const std::string& script = scripts[1].script;
  EXPECT_EQ(script.substr(0, 15), "console.error(\"");
  EXPECT_EQ(script.back(), ')');
  // Neither bad message reached the sink.
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgePostMessageHandler, CallReachesTheSinkAndAnswersByScript) {
  post(k_valid);
  ASSERT_EQ(calls.size(), 1u);
  const auto& r = calls[0].request;
  EXPECT_EQ(r.command, "plugin:window|title");
  EXPECT_EQ(r.callback, 1u);
  EXPECT_EQ(r.error, 2u);
  EXPECT_EQ(r.invoke_key, "key");
  EXPECT_EQ(r.url.href(), "https://app.orvel.example/tasks?x=1");
  // Both labels are main for the fixture's webview.
  EXPECT_EQ(r.webview_label, "main");
  EXPECT_EQ(r.window_label, "main");
  EXPECT_EQ(boost::json::serialize(std::get<boost::json::value>(r.body)), R"({"label":"main"})");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0].name, "X-A");
  // Nothing is evaluated until the responder is used.
  EXPECT_TRUE(evaluated().empty());

  calls[0].responder.respond(JsonText{"\"Orvel\""});
  // A second respond on the same responder sends nothing: only one script is evaluated.
  calls[0].responder.respond(JsonText{"\"again\""});
  auto scripts = evaluated();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].script, "window.__TARVIK_INTERNALS__.runCallback(1, \"Orvel\")");
}

}  // namespace
