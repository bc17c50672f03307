// The page bridge in the real engine: the injected scripts, both
// transports and the native handlers, with a request sink that answers a
// few test commands the way operations do.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/page_request.hpp"
#include "bridge/ipc_scheme.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/post_message.hpp"
#include "bridge/webview_manager.hpp"
#include "harness.hpp"

namespace orvel::e2e {
namespace {

using access::JsonText;
using access::PageRequest;
using access::RawBytes;
using access::Responder;

// {"v":"..."} of exactly `size` bytes, with single quotes, backslashes and
// double quotes in the text.
std::string big_answer(std::size_t size) {
  // Builds the text from 5-byte units and pads with 'x' to hit the size exactly, keeping 2 bytes
  // for the closing quote and brace. Example with 10241: the 6-byte prefix plus 2046 units gives
  // 10236, three 'x' give 10239, and the close gives 10241.
  std::string text = R"({"v":")";
  const std::string unit = R"('\\\")";  // the JSON of ' then \ then "
  while (text.size() + unit.size() + 2 <= size) text += unit;
  while (text.size() + 2 < size) text += 'x';
  text += "\"}";
  return text;
}

// The engine serializes object members in its own order: compare values.
::testing::AssertionResult same_json(const std::string& actual, const std::string& expected) {
  boost::system::error_code ec_a, ec_e;
  // Both sides must parse. An unparsable actual or expected text counts as a mismatch and prints
  // both texts.
  const auto a = boost::json::parse(actual, ec_a);
  const auto e = boost::json::parse(expected, ec_e);
  if (!ec_a && !ec_e && a == e) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual:   " << actual << "\nexpected: " << expected;
}

// Uses one manager and one sink for both transports. SetUp wraps the ipc scheme handler and the
// posted-message handler with spies that record traffic and then call the real handlers.
class Bridge : public ::testing::Test {
 protected:
  struct SchemeAnswer {
    int status = 0;
    std::string tarvik_response;
  };

  void SetUp() override {
    // Each test gets a freshly generated invoke key. The manager's own sink forwards to sink()
    // below, like the transports do.
    auto manager = bridge::WebviewManager::create(
        bridge::InvokeKey::generate().value(),
        [this](shell::App& app, PageRequest request, Responder responder) {
          sink(app, std::move(request), std::move(responder));
        });
    ASSERT_TRUE(manager) << manager.message();
    manager_.emplace(std::move(manager).value());
    shell::App& app = harness_.app();
    manager_->install(app);
    // Watch both transports without changing what they do.
    harness_.backend().register_scheme(
        "ipc",
        [this, &app, inner = bridge::make_ipc_scheme_handler(app, sink_fn())](
            shell::WebViewId id, shell::SchemeRequest request, shell::SchemeResponder responder) {
          // Only POST answers are recorded or corrupted, so OPTIONS preflights leave
          // scheme_answers_ alone.
          const bool post = request.method == "POST";
          shell::SchemeResponder spy([this, responder, post](shell::SchemeResponse response) {
            // exchange(false) makes a single setting of the flag affect exactly one answer. The
            // body cannot parse, so the page script falls back to post-message.
            if (post && corrupt_next_answer_.exchange(false)) {
              // A body the page cannot read: its call goes again by post-message.
              response.headers = {{"Content-Type", "application/json"},
                                  {"access-control-allow-origin", "*"},
                                  {"access-control-expose-headers", "Tarvik-Response"}};
              response.body = "{broken";
            }
            if (post) {
              // A missing Tarvik-Response header is recorded as an empty string. The lock is
              // needed because a responder can run on another thread, as the "later" command does.
              const shell::HttpHeader* h = bridge::find_header(response.headers, "Tarvik-Response");
              std::lock_guard lock(mutex_);
              scheme_answers_.push_back({response.status, h ? h->value : ""});
            }
            responder.respond(std::move(response));
          });
          inner(id, std::move(request), spy);
        });
    harness_.backend().set_message_handler([this, &app](const shell::PostedMessage& message) {
      // Keeps the text of each message before the real handler sees it, so tests can count and
      // parse what the page posted.
      if (message.text) posted_.push_back(*message.text);
      bridge::handle_posted_message(app, sink_fn(), message);
    });
    harness_.serve("/bridge.html", "<!doctype html><title>bridge</title><p>bridge</p>");
  }

  bridge::RequestSink sink_fn() {
    return [this](shell::App& app, PageRequest request, Responder responder) {
      sink(app, std::move(request), std::move(responder));
    };
  }

  // Answers like an operation would; drops a request with a wrong key, as
  // the authority does.
  void sink(shell::App&, PageRequest request, Responder responder) {
    // Every request is recorded before the key check. A request with a wrong key therefore shows
    // up in requests_ but gets no answer at all.
    requests_.push_back(request);
    if (request.invoke_key != manager_->invoke_key().text()) return;
    const std::string& cmd = request.command;
    if (cmd == "echo") {
      const auto* json = std::get_if<boost::json::value>(&request.body);
      // "echo" answers with the JSON body unchanged. A raw body instead gets an error whose
      // message is "bytes".
      responder.respond(json ? access::ok_json(*json) : access::error_message("bytes"));
    } else if (cmd == "bytes_in") {
      const auto* raw = std::get_if<RawBytes>(&request.body);
      boost::json::array out;
      if (raw) {
        // Each byte becomes a JSON number. Sending [0, 128, 255] therefore comes back as the array
        // [0,128,255].
        for (unsigned char c : raw->bytes) out.push_back(c);
      }
      responder.respond(access::ok_json(out));
    } else if (cmd == "echo_raw") {
      const auto* raw = std::get_if<RawBytes>(&request.body);
      responder.respond(raw ? access::Response(*raw) : access::error_message("json"));
    } else if (cmd == "raw") {
      // The explicit length keeps all three bytes in the raw answer, including 0xff.
      responder.respond(RawBytes{std::string("\x01\x02\xff", 3)});
    } else if (cmd == "fail") {
      responder.respond(
          access::ErrorValue{boost::json::value{{"code", 7}, {"message", "it failed"}}});
    } else if (cmd == "big") {
      // 10241 bytes, the size checked in AfterOneFetchFailureEveryCallGoesByPostMessage.
      responder.respond(JsonText{big_answer(10241)});
    } else if (cmd == "later") {
      // The responder is copied into a detached thread and answers after sink() has returned. This
      // checks that late answers from another thread still reach the page.
      std::thread([responder] { responder.respond(JsonText{R"("from a thread")"}); }).detach();
    } else if (cmd == "path") {
      // Answers with the path of the URL the transport attached to the request. The cross-origin
      // test relies on this to tell the scheme and post-message transports apart.
      responder.respond(access::ok_json(boost::json::string(request.url.pathname())));
    } else {
      responder.respond(access::error_message("Command " + cmd + " not found"));
    }
  }

  // Opens the main window with the bridge's scripts (or `scripts`).
  void open(std::optional<std::vector<shell::UserScript>> scripts = std::nullopt) {
    config::WindowDefinition definition = main_like_definition();
    // Without explicit scripts, the bridge's normal scripts come from options_for with an empty
    // configuration record.
    if (!scripts) {
      config::ConfigurationRecord record;
      auto options =
          manager_->options_for(record, definition, harness_.url("/bridge.html"), {}, {});
      ASSERT_TRUE(options) << options.message();
      scripts = std::move(options->scripts);
    }
    window_ = harness_.open(definition, "/bridge.html", std::move(*scripts));
    ASSERT_TRUE(window_);
    ASSERT_TRUE(harness_.wait_for_load(window_));
  }

  std::string eval(const std::string& body) {
    auto result = harness_.eval_json(window_.view, body);
    // A failed evaluation gives a text no JSON comparison can match, so the test fails instead of
    // dereferencing an empty result.
    return result ? *result : "<failed>";
  }

  std::vector<SchemeAnswer> scheme_answers() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while answers keep arriving.
    return scheme_answers_;
  }

  Harness harness_;
  std::optional<bridge::WebviewManager> manager_;
  OpenedWindow window_;
  std::vector<PageRequest> requests_;
  std::vector<std::string> posted_;
  std::mutex mutex_;
  std::vector<SchemeAnswer> scheme_answers_;
  // Set: the next POST answer over the scheme is unreadable.
  std::atomic<bool> corrupt_next_answer_{false};
};

TEST_F(Bridge, RoundTripsOverTheCustomScheme) {
  open();
  // One echo checks the page-side conversions: a Map becomes an object, a Uint8Array and an
  // ArrayBuffer become arrays, and the __TARVIK_TO_IPC_KEY__ method's result replaces its object.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    return await T.invoke('echo', { a: 1, s: 'é\'"\\', m: new Map([['k', new Uint8Array([7])]]),
                                    b: new Uint8Array([1, 2]).buffer, n: null, l: [1, 'x', true],
                                    t: { __TARVIK_TO_IPC_KEY__: () => ({ ipc: new Map([['z', 0]]) }) } },
                          { headers: { 'X-Custom': 'v' } });)"),
                        R"({"a":1,"s":"é'\"\\","m":{"k":[7]},"b":[1,2],"n":null,"l":[1,"x",true],)"
                        R"("t":{"ipc":{"z":0}}})"));
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].command, "echo");
  // The request's URL is the page's origin, equal to the harness base URL, not the document's
  // address.
  EXPECT_EQ(requests_[0].url.href(), harness_.base_url());  // the page's origin
  EXPECT_EQ(requests_[0].webview_label, "main");
  const shell::HttpHeader* custom = bridge::find_header(requests_[0].headers, "x-custom");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->value, "v");

  EXPECT_TRUE(same_json(eval(R"(
    const r = await window.__TARVIK_INTERNALS__.invoke('raw');
    return { buffer: r instanceof ArrayBuffer, bytes: Array.from(new Uint8Array(r)) };)"),
                        R"({"buffer":true,"bytes":[1,2,255]})"));
  EXPECT_TRUE(same_json(
      eval(
          R"(return await window.__TARVIK_INTERNALS__.invoke('bytes_in', new Uint8Array([0, 128, 255]));)"),
      "[0,128,255]"));
  EXPECT_TRUE(same_json(eval(R"(return await window.__TARVIK_INTERNALS__.invoke('later');)"),
                        R"("from a thread")"));
  EXPECT_TRUE(same_json(eval(R"(
    try { await window.__TARVIK_INTERNALS__.invoke('fail'); return 'resolved'; }
    catch (e) { return { rejected: e }; })"),
                        R"({"rejected":{"code":7,"message":"it failed"}})"));
  // Every settled call has removed its callbacks, leaving the map empty.
  EXPECT_TRUE(same_json(eval("return window.__TARVIK_INTERNALS__.callbacks.size;"), "0"));

  // Every call went by the scheme, answered with 200 (also the error).
  const auto answers = scheme_answers();
  // Five invokes went by the scheme: echo, raw, bytes_in, later and fail.
  ASSERT_EQ(answers.size(), 5u);
  for (const auto& a : answers) EXPECT_EQ(a.status, 200);
  // The failure is told apart by the Tarvik-Response header, not the status.
  EXPECT_EQ(answers.back().tarvik_response, "error");
  EXPECT_TRUE(posted_.empty());
}

// A payload of plain arrays and objects is written without the replacer;
// one that holds something to convert, however it is reached, still gets
// every conversion. Each row: the payload, made in the page, and what the
// native side must receive.
TEST_F(Bridge, PayloadsAreConvertedWhereverTheConvertibleValueHides) {
  open();
  // Each case is built just before its call. The finally block removes the Array.prototype.toJSON
  // and Object.prototype hooks again so they cannot affect the following cases.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const ipc = '__TARVIK_TO_IPC_KEY__';
    class Point { constructor() { this.x = 1 } [ipc]() { return { point: new Map([['x', 1]]) } } }
    const cases = {
      plain: () => ({ a: [1, [2, { b: 'c' }]], n: null, u: undefined, f() {}, s: Symbol('s') }),
      deepMap: () => ({ a: [[[{ m: new Map([['k', [1]]]) }]]] }),
      deepBytes: () => ({ l: [{ x: { b: new Uint8Array([1, 2]) } }] }),
      classInstance: () => ({ p: new Point() }),
      getter: () => ({ get g() { return new Uint8Array([9]) } }),
      noPrototype: () => { const o = Object.create(null); o.m = new Map([['z', 2]]); return o },
      functionToJSON: () => ({ f: Object.assign(() => 0, { toJSON: () => new Map([['f', 3]]) }) }),
      arrayToJSON: () => { Array.prototype.toJSON = () => new Map([['a', 4]]); return { l: [1] } },
      objectToIpc: () => { Object.prototype[ipc] = () => 'x'; return { o: {} } },
      deep: () => { let v = new Map([['d', 6]]); for (let i = 0; i < 80; i++) v = [v]; return { v } },
    };
    const out = {};
    for (const [name, make] of Object.entries(cases)) {
      try { out[name] = JSON.stringify(await T.invoke('echo', make())); }
      finally { delete Array.prototype.toJSON; delete Object.prototype[ipc]; }
    }
    return out;)"),
                        R"({"plain":"{\"a\":[1,[2,{\"b\":\"c\"}]],\"n\":null}",)"
                        R"("deepMap":"{\"a\":[[[{\"m\":{\"k\":[1]}}]]]}",)"
                        R"("deepBytes":"{\"l\":[{\"x\":{\"b\":[1,2]}}]}",)"
                        R"("classInstance":"{\"p\":{\"point\":{\"x\":1}}}",)"
                        R"("getter":"{\"g\":[9]}",)"
                        R"("noPrototype":"{\"m\":{\"z\":2}}",)"
                        R"("functionToJSON":"{\"f\":{\"f\":3}}",)"
                        R"("arrayToJSON":"{\"l\":{\"a\":4}}",)"
                        R"("objectToIpc":"\"x\"",)"
                        R"("deep":"{\"v\":)" +
                            std::string(80, '[') + R"({\"d\":6})" + std::string(80, ']') +
                            R"(}"})"));
}

// Bodies are read into a buffer that grows from 4 KiB and answered from
// one buffer handed over without a copy: sizes around those edges come back
// byte for byte, the empty body included.
TEST_F(Bridge, RawBodiesOfEverySizeCrossTheSchemeIntact) {
  open();
  // Sizes straddle the 4096-byte edge and larger buffers. The byte pattern depends on i and i >>
  // 8, so shifted or repeated blocks show up as mismatches.
  EXPECT_EQ(eval(R"(
    const failures = [];
    for (const size of [0, 1, 4095, 4096, 4097, 65536, 131072, 300001]) {
      const sent = new Uint8Array(size);
      for (let i = 0; i < size; i++) sent[i] = (i * 31 + (i >> 8)) & 255;
      const back = new Uint8Array(await window.__TARVIK_INTERNALS__.invoke('echo_raw', sent));
      if (back.length !== size || back.some((b, i) => b !== sent[i])) failures.push(size);
    }
    return failures;)"),
            "[]");
  // One request per size, with the last carrying all 300001 bytes.
  ASSERT_EQ(requests_.size(), 8u);
  EXPECT_EQ(std::get<RawBytes>(requests_[7].body).bytes.size(), 300001u);
}

TEST_F(Bridge, MalformedSchemeRequestsRejectWithTheirText) {
  open();
  // A request the page script never makes: no bridge headers at all.
  EXPECT_TRUE(same_json(eval(R"(
    const r = await fetch('ipc://localhost/echo', { method: 'POST', body: '{}' });
    return [r.status, r.headers.get('Tarvik-Response'), await r.text()];)"),
                        R"([500,null,"missing Tarvik-Invoke-Key header"])"));
  // Methods other than POST and OPTIONS are refused.
  EXPECT_TRUE(same_json(eval(R"(
    const r = await fetch('ipc://localhost/echo', { method: 'PUT', body: '{}' });
    return [r.status, await r.text()];)"),
                        R"([405,"only POST and OPTIONS are allowed"])"));
  // Neither malformed request got through to the sink.
  EXPECT_TRUE(requests_.empty());

  // The shell's page scheme serves nothing here: every request fails.
  EXPECT_TRUE(same_json(eval(R"(
    const r = await fetch('tarvik://localhost/index.html');
    return [r.status, r.headers.get('Content-Type')];)"),
                        R"([500,"text/plain"])"));
}

TEST_F(Bridge, AfterOneFetchFailureEveryCallGoesByPostMessage) {
  open();
  // Only the first call's answer is broken. The later calls show that the bridge keeps using
  // post-message after the first failure.
  corrupt_next_answer_ = true;
  EXPECT_TRUE(same_json(
      eval(R"(
    window.__warnings = [];
    const warn = console.warn;
    console.warn = (...args) => { window.__warnings.push(String(args[0])); warn(...args); };
    const T = window.__TARVIK_INTERNALS__;
    const first = await T.invoke('echo', { n: 1 });
    const second = await T.invoke('path');
    const raw = await T.invoke('raw');
    return { first, second, raw, warnings: window.__warnings };)"),
      R"({"first":{"n":1},"second":"/bridge.html","raw":[1,2,255],)"
      R"("warnings":["IPC custom protocol failed, Tarvik will now use the postMessage interface instead"]})"));
  // Only the first call's answer was recorded on the scheme, and all three calls were then posted.
  EXPECT_EQ(scheme_answers().size(), 1u);  // only the first call tried the scheme
  ASSERT_EQ(posted_.size(), 3u);
  for (const auto& text : posted_) {
    auto call = bridge::parse_posted_message(text);
    ASSERT_TRUE(call) << call.message();
    // Each posted message tells the native side that the scheme was given up.
    EXPECT_EQ(call->custom_protocol_ipc_blocked, true) << text;
  }

  // A large object answer travels as JSON.parse('...') and decodes intact.
  const std::string big = big_answer(10241);
  // Checks the helper itself, so the big answer has the size the comparison expects.
  ASSERT_EQ(big.size(), 10241u);
  // JSON.stringify of the decoded string is compared with boost's serialization of the same
  // string.
  EXPECT_TRUE(
      same_json(eval("return JSON.stringify(await window.__TARVIK_INTERNALS__.invoke('big'));"),
                boost::json::serialize(boost::json::string(big))));
}

TEST_F(Bridge, AWrongInvokeKeyNeverSettles) {
  open();
  eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    window.__settled = [];
    const ok = T.transformCallback((v) => window.__settled.push(['ok', v]), true);
    const err = T.transformCallback((v) => window.__settled.push(['err', v]), true);
    window.ipc.postMessage(JSON.stringify({ cmd: 'echo', callback: ok, error: err, payload: {},
                                            __TARVIK_INVOKE_KEY__: 'not the key' }));
    fetch('ipc://localhost/echo', { method: 'POST', body: '{}', headers: {
      'Content-Type': 'application/json', 'Tarvik-Callback': String(ok),
      'Tarvik-Error': String(err), 'Tarvik-Invoke-Key': 'not the key' } })
      .then(() => window.__settled.push(['fetch answered']),
            () => window.__settled.push(['fetch failed']));
    return null;)");
  // Waits until both the posted call and the fetch have reached the sink and been dropped. It then
  // waits 500ms to show that nothing settles, not even the fetch promise.
  ASSERT_TRUE(spin_until([&] { return requests_.size() >= 2; }));
  spin_for(500ms);
  EXPECT_TRUE(same_json(eval("return window.__settled;"), "[]"));
}

TEST_F(Bridge, CallsMadeBeforeIpcExistsAreQueuedAndSentInOrder) {
  // The bridge's scripts with the ipc script left out of the core bundle.
  std::vector<shell::UserScript> scripts;
  // Same order as the normal scripts, but the core bundle has no ipc script, so invoke has no way
  // to send yet.
  scripts.push_back({bridge::bootstrap_script().value(), true});
  scripts.push_back({manager_->transport_script(), true});
  scripts.push_back({bridge::metadata_script("main", "main").value(), true});
  scripts.push_back({bridge::core_bundle(false, {bridge::pattern_script().value(),
                                                 bridge::core_script(false).value()}),
                     true});
  open(std::move(scripts));
  eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    window.__calls = [1, 2, 3].map((n) => T.invoke('echo', { n }));
    return null;)");
  // Nothing reaches the native side while ipc is missing; the calls stay queued.
  spin_for(300ms);
  EXPECT_TRUE(requests_.empty());
  // Defining T.ipc flushes the queue. order records the sequence in which the queued messages
  // reach it.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const order = [];
    Object.defineProperty(T, 'ipc', { value: (m) => { order.push(m.payload.n); T.postMessage(m); } });
    const results = await Promise.all(window.__calls);
    return { order, results: results.map((r) => r.n) };)"),
                        R"({"order":[1,2,3],"results":[1,2,3]})"));
}

TEST_F(Bridge, PageGlobalsAreFixed) {
  open();
  // Tries to overwrite page globals and then reads them back. The expected values show every write
  // was ignored or threw in strict mode.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const invoke = T.invoke;
    T.invoke = () => 'replaced';
    window.isTarvik = false;
    let strictThrows = false;
    try { (function () { 'use strict'; T.__TARVIK_PATTERN__.pattern = 'isolation'; })(); }
    catch (e) { strictThrows = e instanceof TypeError; }
    const d = Object.getOwnPropertyDescriptor(T, 'invoke');
    return {
      same: T.invoke === invoke, isTarvik: window.isTarvik,
      descriptor: [d.writable, d.enumerable, d.configurable],
      window: T.metadata.currentWindow.label, webview: T.metadata.currentWebview.label,
      pattern: T.__TARVIK_PATTERN__.pattern, frozen: Object.isFrozen(T.__TARVIK_PATTERN__),
      strictThrows, ipcFrozen: Object.isFrozen(T.ipc), keys: Object.keys(T),
      convert: T.convertFileSrc('a b/c'),
    };)"),
                        R"({"same":true,"isTarvik":true,"descriptor":[false,false,false],)"
                        R"("window":"main","webview":"main","pattern":"brownfield","frozen":true,)"
                        R"("strictThrows":true,"ipcFrozen":true,"keys":["plugins"],)"
                        R"("convert":"asset://localhost/a%20b%2Fc"})"));
}

TEST_F(Bridge, AnAnswerForAnUnknownIdOnlyWarns) {
  open();
  eval(R"(
    window.__warnings = [];
    console.warn = (...args) => window.__warnings.push(args.join(' '));
    return null;)");
  // Runs a callback script for id 12345, which the page never registered.
  ASSERT_TRUE(
      harness_.app()
          .evaluate_script(window_.webview, bridge::run_callback_script(12345, 1, JsonText{"1"}))
          .ok());
  std::string warnings;
  ASSERT_TRUE(spin_until([&] {
    warnings = eval("return window.__warnings;");
    return warnings != "[]";
  }));
  // The warning carries the [TARVIK] tag, the unknown id and a hint that the page was reloaded.
  EXPECT_NE(warnings.find("[TARVIK]"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("12345"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("reloaded"), std::string::npos) << warnings;
}

TEST_F(Bridge, ACrossOriginFrameCannotReachTheMessageHandler) {
  // The frame holds the real key and tries every way to post it.
  std::string frame_page = R"(<!doctype html><script src="/harness.js"></script><script>
    const text = JSON.stringify({ cmd: 'from_frame', callback: 1, error: 2, payload: {},
                                  __TARVIK_INVOKE_KEY__: '@KEY@' });
    const reached = [];
    const attempt = (name, post) => { try { post(); reached.push(name); } catch (e) {} };
    attempt('handler', () => window.webkit.messageHandlers.ipc.postMessage(text));
    attempt('ipc', () => window.ipc.postMessage(text));
    attempt('top', () => window.top.ipc.postMessage(text));
    report('frame', { origin: location.origin, reached });
  </script>)";
  // The placeholder "@KEY@" is 5 characters long and is replaced by the real invoke key.
  frame_page.replace(frame_page.find("@KEY@"), 5, manager_->invoke_key().text());
  harness_.serve("/frame.html", frame_page);
  open();
  // The frame URL names localhost with the harness port.
  const std::string frame = "http://localhost:" + std::to_string(harness_.port()) + "/frame.html";
  eval("const f = document.createElement('iframe'); f.src = '" + frame +
       "'; document.body.appendChild(f); return null;");
  const auto report = harness_.wait_for_report("frame");
  ASSERT_TRUE(report);
  // The frame did load and report its origin, so its posting attempts did run.
  EXPECT_NE(report->find("http://localhost:"), std::string::npos) << *report;

  // The main frame still reaches the native side by both transports: the
  // scheme names the page's origin, a posted message the main document's
  // address. Anything the frame managed to post would have arrived before.
  EXPECT_TRUE(
      same_json(eval("return await window.__TARVIK_INTERNALS__.invoke('path');"), R"("/")"));
  corrupt_next_answer_ = true;
  // A posted message names the document's address, so the path is "/bridge.html".
  EXPECT_TRUE(same_json(eval("return await window.__TARVIK_INTERNALS__.invoke('path');"),
                        R"("/bridge.html")"));
  // The fallback call is the only posted message. Any message from the frame would have shown up
  // here too.
  EXPECT_EQ(posted_.size(), 1u);
  for (const auto& request : requests_) {
    EXPECT_NE(request.command, "from_frame") << request.url.href();
  }
}

TEST_F(Bridge, BuiltInsReplacedByThePageNeverSeeTheKey) {
  open();
  // The page gets its own copy of the key only so its wrappers can search for it.
  const std::string key(manager_->invoke_key().text());
  eval("window.__key = '" + key + "'; return null;");
  // Replacements that pass everything on and note whether anything they
  // are given (arguments, `this`, what they return) holds the key.
  eval(R"(
    const KEY = window.__key;
    const leaks = window.__leaks = [];
    const OrigHeaders = Headers;
    const origForEach = Headers.prototype.forEach;
    const apply = Reflect.apply;
    function holds(v, depth) {
      if (typeof v === 'string') return v.includes(KEY);
      if (v === null || (typeof v !== 'object' && typeof v !== 'function')) return false;
      if (v === window || v === document || depth > 3) return false;
      if (v instanceof String) return holds(v.valueOf(), depth);
      if (v instanceof OrigHeaders) {
        let found = false;
        apply(origForEach, v, [(value, name) => { found = found || holds(value, 0); }]);
        return found;
      }
      if (v instanceof Event) return holds(v.detail, depth + 1);
      for (const k of Reflect.ownKeys(v)) {
        let x;
        try { x = Reflect.get(v, k); } catch (e) { continue; }
        if (holds(x, depth + 1)) return true;
      }
      return false;
    }
    let busy = false;  // a getter or a wrapper reached while looking
    function note(where, values) {
      if (busy) return;
      busy = true;
      try {
        for (const v of values) if (holds(v, 0)) leaks[leaks.length] = where;
      } finally {
        busy = false;
      }
    }
    function wrap(owner, name) {
      const original = owner[name];
      owner[name] = function (...args) {
        note(name, [this, ...args]);
        const result = apply(original, this, args);
        note(name + ' result', [result]);
        return result;
      };
    }
    wrap(window, 'fetch');
    wrap(JSON, 'stringify');
    wrap(JSON, 'parse');
    wrap(Object, 'defineProperty');
    wrap(Object, 'assign');
    wrap(Object, 'fromEntries');
    for (const name of ['set', 'append', 'get', 'forEach']) wrap(Headers.prototype, name);
    for (const name of ['push', 'splice', 'map']) wrap(Array.prototype, name);
    for (const name of ['get', 'set', 'delete']) wrap(Map.prototype, name);
    wrap(Promise.prototype, 'then');
    wrap(EventTarget.prototype, 'dispatchEvent');
    wrap(String.prototype, 'slice');
    wrap(String.prototype, 'split');
    wrap(Function.prototype, 'call');
    wrap(Function.prototype, 'apply');
    wrap(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc
         ? window.webkit.messageHandlers.ipc : {}, 'postMessage');
    window.Headers = function (...args) { note('Headers', args); return new OrigHeaders(...args); };
    const OrigPromise = Promise;
    window.Promise = function (executor) { note('Promise', [executor]); return new OrigPromise(executor); };
    const OrigCustomEvent = CustomEvent;
    window.CustomEvent = function (...args) { note('CustomEvent', args); return new OrigCustomEvent(...args); };
    // Members of dictionaries the engine reads (fetch init, event init):
    // a getter here sees every such object that has a prototype.
    for (const name of ['toJSON', 'signal', 'headers', 'body', 'method', 'credentials',
                        'bubbles', 'detail', 'relatedTarget']) {
      Object.defineProperty(Object.prototype, name, {
        configurable: true,
        get() { note('Object.prototype.' + name, [this]); return undefined; },
      });
    }
    Object.defineProperty(String.prototype, 'toJSON', {
      configurable: true,
      get() { 'use strict'; note('String.prototype.toJSON', [this]); return undefined; },
    });
    return null;)");

  // The first call goes by the scheme with a custom header, passing through the wrapped fetch,
  // Headers and JSON built-ins.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    return await T.invoke('echo', { n: 1 }, { headers: { 'X-A': 'b' } });)"),
                        R"({"n":1})"));
  // The retried call and the next one are then posted, covering the post-message path with the
  // same wrappers in place.
  corrupt_next_answer_ = true;  // the next call fails over the scheme and goes again by post
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const again = await T.invoke('echo', { n: 2 });
    const posted = await T.invoke('echo', { n: 3 }, { headers: { 'X-A': 'b' } });
    return [again, posted, window.__leaks];)"),
                        R"([{"n":2},{"n":3},[]])"));
  // Exactly two posted messages: the retry of n 2 and the call with n 3.
  ASSERT_EQ(posted_.size(), 2u);
  ASSERT_FALSE(requests_.empty());
  // The key still reached the native side even though no wrapper saw it.
  EXPECT_EQ(requests_.back().invoke_key, key);
}

TEST_F(Bridge, AListenerThatThrowsDoesNotStopTheOthers) {
  open();
  // Installs a listener table with three handlers, of which the first and third throw. Every
  // handler must still run in id order, and each error is logged.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const calls = [];
    const errors = [];
    console.error = (e) => errors.push(String(e && e.message));
    const handler = (name, fails) => T.transformCallback((event) => {
      calls.push(name + ':' + event.id);
      if (fails) throw new Error('boom ' + name);
    });
    const table = Object.create(null);
    table.ev = Object.create(null);
    table.ev[1] = { target: { kind: 'Any' }, handlerId: handler('a', true) };
    table.ev[2] = { target: { kind: 'Any' }, handlerId: handler('b', false) };
    table.ev[3] = { target: { kind: 'Any' }, handlerId: handler('c', true) };
    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: table });
    window.__internal_unstable_listeners_function_id__({ event: 'ev', payload: null }, [1, 2, 3]);
    return { calls, errors };)"),
                        R"({"calls":["a:1","b:2","c:3"],"errors":["boom a","boom c"]})"));
}

TEST_F(Bridge, QueuedCallsSettleEachOnTheirOwn) {
  // The bridge's scripts with the ipc script left out: calls wait in the queue.
  std::vector<shell::UserScript> scripts;
  scripts.push_back({bridge::bootstrap_script().value(), true});
  scripts.push_back({manager_->transport_script(), true});
  scripts.push_back({bridge::metadata_script("main", "main").value(), true});
  scripts.push_back({bridge::core_bundle(false, {bridge::pattern_script().value(),
                                                 bridge::core_script(false).value()}),
                     true});
  open(std::move(scripts));
  // Queues four calls while ipc is missing. The second has an invalid header name and the third a
  // cyclic payload, so both must fail when they are sent.
  eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    const cyclic = {};
    cyclic.self = cyclic;
    const settle = (p) => p.then((v) => ['ok', v], (e) => ['rejected', e instanceof TypeError]);
    window.__calls = [
      settle(T.invoke('echo', { n: 1 })),
      settle(T.invoke('echo', { n: 2 }, { headers: { 'bad name': 'x' } })),
      settle(T.invoke('echo', cyclic)),
      settle(T.invoke('echo', { n: 4 })),
    ];
    return null;)");
  // After the queue is flushed, each call settles on its own. A direct call with a bad header also
  // rejects, and every callback is cleaned up.
  EXPECT_TRUE(same_json(eval(R"(
    const T = window.__TARVIK_INTERNALS__;
    Object.defineProperty(T, 'ipc', { value: (m) => T.postMessage(m) });
    const results = await Promise.all(window.__calls);
    // A call sent at once that throws rejects as well.
    const direct = await T.invoke('echo', { n: 5 }, { headers: { 'bad name': 'x' } })
      .then(() => 'resolved', (e) => e instanceof TypeError);
    return { results, direct, callbacks: T.callbacks.size };)"),
                        R"({"results":[["ok",{"n":1}],["rejected",true],["rejected",true],)"
                        R"(["ok",{"n":4}]],"direct":true,"callbacks":0})"));
}

}  // namespace
}  // namespace orvel::e2e
