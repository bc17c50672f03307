/*
 * Drives the "ipc" custom scheme through BridgeFixture's headless backend and checks how requests
 * are validated, turned into PageRequests and answered. A malformed request is answered at once
 * with status 500 and a text/plain message. A well-formed one gets no immediate answer; it is
 * handed to the fixture's sink, and the Responder kept there later produces the 200 response.
 * Checks run in a fixed order: content type, invoke key, origin, callback, error id, then body
 * type. The first failing check decides the message. The send helper checks that every immediate
 * response carries the CORS headers.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ipc_scheme.hpp"
#include "bridge_fixture.hpp"

namespace {

using orvel::access::ErrorValue;
using orvel::access::JsonText;
using orvel::access::RawBytes;
using orvel::bridge::find_header;
using orvel::bridge::testing::BridgeFixture;
using orvel::shell::HttpHeader;
using orvel::shell::SchemeRequest;
using orvel::shell::SchemeResponder;
using orvel::shell::SchemeResponse;

// The command name is percent-encoded in the path; the handler decodes it to
// "plugin:window|title".
constexpr const char* k_title_uri = "ipc://localhost/plugin%3Awindow%7Ctitle";

// A complete valid header set; malformed variants are derived from it with with(). The callback
// and error ids differ, 11 and 12, so the request shows which header fed which field.
std::vector<HttpHeader> good_headers() {
  return {{"Content-Type", "application/json"},
          {"Tarvik-Invoke-Key", "00000000000000000000"},
          {"Origin", "https://app.orvel.example"},
          {"Tarvik-Callback", "11"},
          {"Tarvik-Error", "12"}};
}

// Replaces (or, with nullopt, removes) one header.
std::vector<HttpHeader> with(std::vector<HttpHeader> headers, const std::string& name,
                             std::optional<std::string> value) {
  // The name comparison is exact-case, so only headers spelled like the replacement are dropped.
  std::erase_if(headers, [&](const HttpHeader& h) { return h.name == name; });
  if (value) headers.push_back({name, *value});
  return headers;
}

std::string header(const SchemeResponse& r, const std::string& name) {
  // find_header matches names regardless of case, which the lower-case lookups below rely on.
  const HttpHeader* h = find_header(r.headers, name);
  return h ? h->value : "<absent>";
}

class BridgeIpcScheme : public ::testing::Test, protected BridgeFixture {
 protected:
  // Sends one request to the "ipc" handler; returns the response if one
  // was given synchronously. Every response must carry the CORS headers.
  std::optional<SchemeResponse> send(SchemeRequest request, orvel::shell::WebViewId id = 0) {
    std::optional<SchemeResponse> out;
    // out is filled only if the handler answers during send_scheme_request. Requests forwarded to
    // the sink leave it empty.
    SchemeResponder responder([&out](SchemeResponse r) { out = std::move(r); });
    // An id of 0 selects the fixture's own webview.
    backend().send_scheme_request("ipc", id ? id : webview, std::move(request), responder);
    if (out) {
      EXPECT_EQ(header(*out, "access-control-allow-origin"), "*");
      EXPECT_EQ(header(*out, "access-control-expose-headers"), "Tarvik-Response");
    }
    return out;
  }
  std::optional<SchemeResponse> post(std::vector<HttpHeader> headers, std::string body = "",
                                     std::string uri = k_title_uri) {
    return send({"POST", std::move(uri), std::move(headers), std::move(body)});
  }
};

TEST_F(BridgeIpcScheme, EveryMalformedRequestGetsItsTextInCheckOrder) {
  struct Case {
    const char* what;
    std::vector<HttpHeader> headers;
    std::string body;
    std::string expected;
  };
  const std::string numeric_cb = "Tarvik callback header value must be a numeric string";
  const std::string numeric_err = "Tarvik error header value must be a numeric string";
  // Each case breaks one check while all earlier checks pass. A Content-Type that fails to parse
  // is reported before the missing key, but one that is not valid header text counts as absent.
  // The origin must be a text URL with a host, so "null" and "/x" fail. The callback must be
  // decimal digits, with at most one leading plus, that fit in u32. A JSON type with parameters is
  // not treated as plain JSON.
  const std::vector<Case> cases = {
      {"no headers at all", {}, "", "missing Tarvik-Invoke-Key header"},
      {"bad media type comes first", {{"Content-Type", "json"}}, "", "unknown content type"},
      {"non-text content type counts as bytes",
       {{"Content-Type", "application/json\x01"}},
       "",
       "missing Tarvik-Invoke-Key header"},
      {"key not text", with(good_headers(), "Tarvik-Invoke-Key", "k\x7F"), "",
       "Tarvik invoke key header value must be a string"},
      {"key but no origin and no callback",
       {{"Tarvik-Invoke-Key", "k"}},
       "",
       "missing Origin header"},
      {"origin not text", with(good_headers(), "Origin", "https://\xC3\xA9.example"), "",
       "Origin header value must be a string"},
      {"opaque origin", with(good_headers(), "Origin", "null"), "",
       "Origin header is not a valid URL"},
      {"relative origin", with(good_headers(), "Origin", "/x"), "",
       "Origin header is not a valid URL"},
      {"no callback", with(good_headers(), "Tarvik-Callback", std::nullopt), "",
       "missing Tarvik-Callback header"},
      {"empty callback", with(good_headers(), "Tarvik-Callback", ""), "", numeric_cb},
      {"callback not text", with(good_headers(), "Tarvik-Callback", "5\x80"), "",
       "Tarvik callback header value must be a string"},
      {"callback one past u32", with(good_headers(), "Tarvik-Callback", "4294967296"), "",
       numeric_cb},
      {"negative callback", with(good_headers(), "Tarvik-Callback", "-1"), "", numeric_cb},
      {"leading space", with(good_headers(), "Tarvik-Callback", " 5"), "", numeric_cb},
      {"trailing space", with(good_headers(), "Tarvik-Callback", "5 "), "", numeric_cb},
      {"plus alone", with(good_headers(), "Tarvik-Callback", "+"), "", numeric_cb},
      {"two plus signs", with(good_headers(), "Tarvik-Callback", "++5"), "", numeric_cb},
      {"exponent", with(good_headers(), "Tarvik-Callback", "1e3"), "", numeric_cb},
      {"no error id", with(good_headers(), "Tarvik-Error", std::nullopt), "",
       "missing Tarvik-Error header"},
      {"empty error id", with(good_headers(), "Tarvik-Error", ""), "", numeric_err},
      {"error id not text", with(good_headers(), "Tarvik-Error", "\t\x01"), "",
       "Tarvik error header value must be a string"},
      {"error id not a number", with(good_headers(), "Tarvik-Error", "x"), "", numeric_err},
      {"text/plain body", with(good_headers(), "Content-Type", "text/plain"), "hi",
       "content type text/plain is not implemented"},
      {"type with parameters is not the plain type",
       with(good_headers(), "Content-Type", "application/json; charset=utf-8"), "{}",
       "content type application/json; charset=utf-8 is not implemented"},
  };
  for (const auto& c : cases) {
    auto response = post(c.headers, c.body);
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, 500) << c.what;
    EXPECT_EQ(header(*response, "Content-Type"), "text/plain") << c.what;
    EXPECT_EQ(response->body, c.expected) << c.what;
  }
  // None of the malformed requests reaches the sink.
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeIpcScheme, MalformedJsonBodyGetsTheParserMessage) {
  auto response = post(good_headers(), "{\"a\": }");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  // Only the position part of the parser's message is checked.
  EXPECT_NE(response->body.find("line 1 column"), std::string::npos) << response->body;
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeIpcScheme, WellFormedRequestReachesTheSinkWithEveryField) {
  auto headers = good_headers();
  headers.push_back({"X-Extra", "kept"});
  // post returns nullopt because the handler forwarded the request instead of answering it.
  EXPECT_FALSE(post(headers, R"({"label":"main"})"));  // answered later by the sink
  ASSERT_EQ(calls.size(), 1u);
  const auto& r = calls[0].request;
  EXPECT_EQ(r.command, "plugin:window|title");
  EXPECT_EQ(r.callback, 11u);
  EXPECT_EQ(r.error, 12u);
  EXPECT_EQ(r.invoke_key, "00000000000000000000");
  // The Origin header is stored as a parsed URL, so its href gains a trailing slash.
  EXPECT_EQ(r.url.href(), "https://app.orvel.example/");
  EXPECT_EQ(r.webview, webview);
  EXPECT_EQ(r.webview_label, "main");
  EXPECT_EQ(r.window_label, "main");
  ASSERT_TRUE(std::holds_alternative<boost::json::value>(r.body));
  EXPECT_EQ(boost::json::serialize(std::get<boost::json::value>(r.body)), R"({"label":"main"})");
  // Every header is passed through, including unknown ones.
  EXPECT_EQ(r.headers.size(), headers.size());
  // Wraps the request headers in a throwaway SchemeResponse just to reuse the case-insensitive
  // header helper.
  EXPECT_EQ(header({200, r.headers, ""}, "x-extra"), "kept");
}

TEST_F(BridgeIpcScheme, AcceptedIdsBodiesAndCommandNames) {
  struct Case {
    const char* what;
    std::vector<HttpHeader> headers;
    std::string body;
    std::string uri;
    std::string command;
    std::uint32_t callback;
    std::string body_seen;  // serialized JSON, or "raw:" + bytes
  };
  // The raw body contains a NUL and a non-UTF-8 byte, so its length is given explicitly.
  const std::string nul_bytes("a\0\xFF", 3);
  // A leading plus and leading zeros both parse. Header names and media types match in any case. A
  // missing or octet-stream content type yields RawBytes. An empty JSON body becomes {}. The
  // command name is percent-decoded, repaired with replacement characters, and ends before the
  // query and fragment. A URI with no path gives an empty command.
  const std::vector<Case> cases = {
      {"plus sign", with(good_headers(), "Tarvik-Callback", "+5"), "", k_title_uri,
       "plugin:window|title", 5, "{}"},
      {"largest u32 and leading zeros", with(good_headers(), "Tarvik-Callback", "04294967295"),
       "[1]", k_title_uri, "plugin:window|title", 4294967295u, "[1]"},
      {"lower-case header names",
       {{"content-type", "APPLICATION/Json"},
        {"tarvik-invoke-key", "k"},
        {"origin", "http://localhost:1420"},
        {"tarvik-callback", "1"},
        {"TARVIK-ERROR", "2"}},
       "true",
       k_title_uri,
       "plugin:window|title",
       1,
       "true"},
      {"no content type is raw", with(good_headers(), "Content-Type", std::nullopt), nul_bytes,
       k_title_uri, "plugin:window|title", 11, "raw:" + nul_bytes},
      {"octet-stream any case", with(good_headers(), "Content-Type", "Application/Octet-Stream"),
       "xyz", k_title_uri, "plugin:window|title", 11, "raw:xyz"},
      {"invalid UTF-8 in the name", good_headers(), "", "ipc://localhost/a%FFb?q=1#f",
       "a\xEF\xBF\xBD"
       "b",
       11, "{}"},
      {"no path", good_headers(), "", "ipc://localhost", "", 11, "{}"},
  };
  for (const auto& c : cases) {
    calls.clear();
    EXPECT_FALSE(post(c.headers, c.body, c.uri)) << c.what;
    ASSERT_EQ(calls.size(), 1u) << c.what;
    const auto& r = calls[0].request;
    EXPECT_EQ(r.command, c.command) << c.what;
    EXPECT_EQ(r.callback, c.callback) << c.what;
    // The body is either RawBytes or a JSON value; the "raw:" prefix tells the two apart in one
    // expected string.
    if (const auto* raw = std::get_if<RawBytes>(&r.body)) {
      EXPECT_EQ("raw:" + raw->bytes, c.body_seen) << c.what;
    } else {
      EXPECT_EQ(boost::json::serialize(std::get<boost::json::value>(r.body)), c.body_seen)
          << c.what;
    }
  }
}

TEST_F(BridgeIpcScheme, MethodsOtherThanPostAndAGoneWebView) {
  // An OPTIONS preflight is answered at once with 200 and an empty body, allows any header, and
  // needs none of the request headers.
  auto preflight = send({"OPTIONS", k_title_uri, {}, ""});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 200);
  EXPECT_EQ(preflight->body, "");
  EXPECT_EQ(header(*preflight, "access-control-allow-headers"), "*");

  // The method comparison is case-sensitive, so lower-case "post" is refused.
  for (const char* method : {"PUT", "GET", "post"}) {
    auto refused = send({method, k_title_uri, good_headers(), ""});
    ASSERT_TRUE(refused) << method;
    EXPECT_EQ(refused->status, 405) << method;
    EXPECT_EQ(header(*refused, "Content-Type"), "text/plain");
    EXPECT_EQ(refused->body, "only POST and OPTIONS are allowed");
  }

  // An id with no webview behind it gets its own message, and the request never reaches the sink.
  auto gone = send({"POST", k_title_uri, good_headers(), ""}, webview + 1000);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(gone->body, "failed to acquire webview reference");
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeIpcScheme, ResponderAnswersWithStatus200AndTheResponseKind) {
  struct Case {
    orvel::access::Response response;
    std::string tarvik_response, content_type, body;
  };
  // JsonText and RawBytes are marked ok. error_message and ErrorValue are marked error and sent as
  // JSON, with the message serialized as a JSON string.
  const std::vector<Case> cases = {
      {JsonText{R"({"a":1})"}, "ok", "application/json", R"({"a":1})"},
      {RawBytes{std::string("\0\x01\xFF", 3)}, "ok", "application/octet-stream",
       std::string("\0\x01\xFF", 3)},
      {orvel::access::error_message("Command x not found"), "error", "application/json",
       R"("Command x not found")"},
      {ErrorValue{boost::json::value{{"code", 7}}}, "error", "application/json", R"({"code":7})"},
  };
  for (const auto& c : cases) {
    calls.clear();
    std::optional<SchemeResponse> out;
    SchemeResponder responder([&out](SchemeResponse r) { out = std::move(r); });
    backend().send_scheme_request("ipc", webview, {"POST", k_title_uri, good_headers(), ""},
                                  responder);
    // The request stays in calls, unanswered, until its stored responder is used.
    ASSERT_EQ(calls.size(), 1u);
    // Operations may answer from a task-pool thread.
    std::thread([&] { calls[0].responder.respond(c.response); }).join();
    calls[0].responder.respond(JsonText{"1"});  // one-shot: ignored
    // join waits for the thread, so the answer given there has reached out by this point.
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 200);
    EXPECT_EQ(header(*out, "Tarvik-Response"), c.tarvik_response);
    EXPECT_EQ(header(*out, "Content-Type"), c.content_type);
    EXPECT_EQ(out->body, c.body);
    EXPECT_EQ(header(*out, "access-control-allow-origin"), "*");
    EXPECT_EQ(header(*out, "access-control-expose-headers"), "Tarvik-Response");
  }
}

TEST_F(BridgeIpcScheme, PageSchemeFailsEveryRequest) {
  std::optional<SchemeResponse> out;
  SchemeResponder responder([&out](SchemeResponse r) { out = std::move(r); });
  // The page scheme answers this request with 500 and a text message.
  backend().send_scheme_request("tarvik", webview, {"GET", "tarvik://localhost/index.html", {}, ""},
                                responder);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 500);
  EXPECT_EQ(header(*out, "Content-Type"), "text/plain");
  // Only the presence of the CORS origin header is checked, not its value.
  EXPECT_NE(header(*out, "Access-Control-Allow-Origin"), "<absent>");
  EXPECT_FALSE(out->body.empty());
}

}  // namespace
