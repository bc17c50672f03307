// Soak: one page of the whole host makes 100,000 bridge calls (invoke of a
// trivial granted command, 16 in flight) and receives 100,000 events
// emitted natively to its listener, in blocks of 10,000 of each. After each
// block the page reports its counts and this program samples its own
// resident memory (the host process). Every call must settle exactly once
// and every event arrive exactly once: the page counts resolves, rejects,
// answers to callbacks already gone (a second settle) and duplicate or
// missing events; the run fails loudly when any count is off.
//
//   soak_bench [calls]   (default 100000, a multiple of 10000)
//
// Threads: the page server's handlers, sampling and the checks run on the
// main thread; each block's events are emitted from a worker thread, as a
// native operation would.
#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events.hpp"
#include "host_in_process.hpp"

namespace {

using namespace orvel;
namespace json = boost::json;
using bench::Clock;

// Must equal the page's BLOCK: each "/emit" request emits indices from..from+k_block-1, and the
// page waits until its event counts reach from+BLOCK before it samples.
constexpr int k_block = 10000;

// %CALLS% is replaced in main. In each block the page first asks for that block's events, then
// runs 16 lanes that share `next`, so exactly BLOCK calls are made. It then waits for the events
// and posts its counts to "/sample". Any exception posts {error} to "/done" instead.
constexpr const char* k_page = R"(<!doctype html><html><head><meta charset="utf-8">
<title>soak</title></head><body><p>soak</p><script>
(async () => {
  const T = window.__TARVIK_INTERNALS__
  const N = %CALLS%, BLOCK = 10000, IN_FLIGHT = 16
  const counts = { resolved: 0, rejected: 0, doubleSettled: 0, strayAnswers: 0,
                   events: 0, duplicateEvents: 0, badEvents: 0, firstError: null }
  // An answer to a callback that has already run (and so is gone) is a
  // second settle; the bridge reports it with this warning.
  const warn = console.warn
  console.warn = (...args) => {
    if (String(args[0]).includes("Couldn't find callback id")) counts.strayAnswers += 1
    else warn(...args)
  }
  const settled = new Uint8Array(N)
  const seen = new Uint8Array(N)
  let wake = null
  await window.__TARVIK__.event.listen('soak-tick', (e) => {
    const i = Number(e.payload)
    if (!(i >= 0 && i < N)) counts.badEvents += 1
    else if (seen[i]) counts.duplicateEvents += 1
    else { seen[i] = 1; counts.events += 1 }
    if (wake) wake()
  })
  const settle = (i, ok, e) => {
    if (settled[i]) { counts.doubleSettled += 1; return }
    settled[i] = 1
    if (ok) counts.resolved += 1
    else { counts.rejected += 1; if (counts.firstError === null) counts.firstError = String(e) }
  }
  const call = (i) => T.invoke('plugin:app|version').then(() => settle(i, true), (e) => settle(i, false, e))
  for (let block = 0; block < N / BLOCK; block += 1) {
    const from = block * BLOCK
    await fetch('/emit?from=' + from)
    let next = from
    const lane = async () => { while (next < from + BLOCK) await call(next++) }
    const lanes = []
    for (let j = 0; j < IN_FLIGHT; j += 1) lanes.push(lane())
    await Promise.all(lanes)
    await new Promise((resolve) => {
      wake = () => { if (counts.events + counts.duplicateEvents >= from + BLOCK) resolve() }
      wake()
    })
    wake = null
    await fetch('/sample', { method: 'POST', body: JSON.stringify(counts) })
  }
  await fetch('/done', { method: 'POST', body: JSON.stringify(counts) })
})().catch((e) => fetch('/done', { method: 'POST', body: JSON.stringify({ error: String(e) }) }))
</script></body></html>)";

// State shared between main and handle(), which receives it through the server's data pointer;
// everything except the emitter threads touches it on the main thread.
struct Soak {
  shell::App* app = nullptr;
  std::string page;
  int calls = 0;
  std::vector<std::thread> emitters;       // joined before the host goes
  std::vector<std::pair<long, long>> rss;  // (calls done, kB)
  std::optional<json::object> done;
  std::string failure;
  Clock::time_point started = Clock::now();
  Clock::time_point progressed = Clock::now();  // the last sample
};

// Routes by path and answers every request with status 200; the main loop that main iterates runs
// it.
void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
            gpointer data) {
  auto* soak = static_cast<Soak*>(data);
  const std::string_view where = path;
  soup_server_message_set_status(message, 200, nullptr);
  if (where == "/emit") {
    const char* from_text =
        query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, "from")) : nullptr;
    // A missing "from" gives 0.
    const int from = from_text != nullptr ? std::atoi(from_text) : 0;
    shell::App* app = soak->app;
    // The worker captures the App pointer and the start index by value, so it touches no Soak
    // member while the main thread keeps using it.
    soak->emitters.emplace_back([app, from] {
      for (int i = from; i < from + k_block; ++i) {
        (void)bridge::ListenerRegistry::global().emit(*app, "soak-tick", std::to_string(i));
      }
    });
    // The reply is sent without waiting for the worker, so the page's calls run while the events
    // are still being emitted.
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "", 0);
  } else if (where == "/sample" || where == "/done") {
    boost::system::error_code ec;
    auto counts = json::parse(bench::request_body(message), ec);
    // A body that is not a JSON object sets failure, which ends the wait in main.
    if (ec || !counts.is_object()) {
      soak->failure = "the page sent no counts";
    } else if (where == "/done") {
      soak->done = counts.as_object();
    } else {
      const auto resolved = counts.as_object().at("resolved").to_number<long>();
      const auto rejected = counts.as_object().at("rejected").to_number<long>();
      const long kb = bench::own_rss_kb();
      // The number of calls done is resolved plus rejected; after the second block that is 20000.
      soak->rss.emplace_back(resolved + rejected, kb);
      // Restarts the two-minute stall timer that main checks.
      soak->progressed = Clock::now();
      const double seconds = std::chrono::duration<double>(Clock::now() - soak->started).count();
      std::fprintf(stderr, "%ld calls, %ld events, %ld kB, %.1f s\n", resolved + rejected,
                   counts.as_object().at("events").to_number<long>(), kb, seconds);
      // One JSON line per sample, flushed so that a reader of stdout sees each sample while the
      // run goes on.
      std::printf("{\"series\":\"soak_rss\",\"x\":%ld,\"y\":%ld,\"unit\":\"kB\"}\n",
                  resolved + rejected, kb);
      std::fflush(stdout);
    }
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "", 0);
  } else {
    // Any other path, including the first load, gets the page.
    bench::respond_html(message, soak->page);
  }
}

// Reports soak_rss_end as not measured, so the metric still appears in the output when the soak
// fails.
int fail(const std::string& why) {
  std::fprintf(stderr, "soak_bench: FAILED: %s\n", why.c_str());
  bench::print_not_measured({"soak_rss_end"}, "the soak failed");
  return 1;
}

// A missing or non-numeric member gives -1, so every check against an expected value fails rather
// than passing on a default 0; a missing "doubleSettled" gives -1, not 0, and the run fails.
long count(const json::object& counts, const char* name) {
  const auto* v = counts.if_contains(name);
  return v != nullptr && v->is_number() ? v->to_number<long>() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  Soak soak;
  // A non-numeric argument parses as 0, which the next check rejects.
  soak.calls = argc > 1 ? std::atoi(argv[1]) : 100000;
  // At least two blocks are needed so there are a first and a last RSS sample to compare; 25000 is
  // rejected because 25000 % 10000 = 5000.
  if (soak.calls < 2 * k_block || soak.calls % k_block != 0) {
    return fail("the number of calls must be a multiple of 10000, at least 20000");
  }
  soak.page = k_page;
  // 7 is the length of "%CALLS%".
  soak.page.replace(soak.page.find("%CALLS%"), 7, std::to_string(soak.calls));

  std::string failure;
  bench::PageServer server;
  if (!server.listen(handle, &soak, failure)) return fail(failure);
  bench::Host host;
  if (!host.start(server.base_url(), failure)) return fail(failure);
  soak.app = &host.app();
  // The clock restarts after the server and host have started, so their start-up is not counted in
  // the duration.
  soak.started = Clock::now();

  // This gives the first block, which includes the page's load, the same two minutes as every
  // later block.
  soak.progressed = soak.started;
  // A block that makes no progress for two minutes has lost calls or events.
  bench::iterate_until(
      [&] {
        return soak.done.has_value() || !soak.failure.empty() ||
               Clock::now() - soak.progressed > std::chrono::minutes(2);
      },
      std::chrono::minutes(30));
  // False here means the wait ended on the stall or on the 30-minute limit.
  const bool finished = soak.done.has_value() || !soak.failure.empty();
  for (auto& t : soak.emitters) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - soak.started).count();
  // rss.size() is the number of blocks the page completed before the stall.
  if (!finished)
    return fail("no progress for two minutes after " + std::to_string(soak.rss.size()) +
                " blocks: a call or an event was lost");
  if (!soak.failure.empty()) return fail(soak.failure);
  const json::object& counts = *soak.done;
  // The page's catch handler posts {error} to "/done".
  if (counts.contains("error")) return fail("the page failed: " + json::serialize(counts));

  const long resolved = count(counts, "resolved"), rejected = count(counts, "rejected");
  const long events = count(counts, "events");
  std::printf(
      "soak: %d calls and %d events in %.1f s: %ld resolved, %ld rejected, %ld settled "
      "twice, %ld stray answers; %ld events, %ld duplicate, %ld malformed\n",
      soak.calls, soak.calls, seconds, resolved, rejected, count(counts, "doubleSettled"),
      count(counts, "strayAnswers"), events, count(counts, "duplicateEvents"),
      count(counts, "badEvents"));
  // Settling exactly once means the settle count equals the number of calls, with no call settled
  // twice and no stray answer to a callback that is already gone.
  if (resolved + rejected != soak.calls || count(counts, "doubleSettled") != 0 ||
      count(counts, "strayAnswers") != 0) {
    return fail("a call did not settle exactly once: " + json::serialize(counts));
  }
  // Rejected calls still count as settled, so they are checked separately after the exactly-once
  // check.
  if (rejected != 0) return fail("calls were rejected: " + json::serialize(counts));
  // One event is emitted for each call index, so the event count must equal the number of calls.
  if (events != soak.calls || count(counts, "duplicateEvents") != 0 ||
      count(counts, "badEvents") != 0) {
    return fail("an event did not arrive exactly once: " + json::serialize(counts));
  }
  // With at least two blocks the page normally sends at least two samples, but a page that posts
  // "/done" early could leave fewer.
  if (soak.rss.size() < 2) return fail("too few samples");

  // kB to MB, for example 204800 kB gives 200.0 MB.
  const double first = static_cast<double>(soak.rss.front().second) / 1024.0;
  const double last = static_cast<double>(soak.rss.back().second) / 1024.0;
  // The first sample, taken after 10,000 calls and events, is the baseline, so start-up memory is
  // left out; the goal allows the end to be at most 5% above it.
  bench::print_metric(
      {.name = "soak_rss_end",
       .value = last,
       .unit = "MB",
       .baseline = "RSS after the first 10,000",
       .baseline_value = first,
       .goal = "<= 1.05",
       .detail = bench::format("host VmRSS after %d calls and %d events vs after the first "
                               "10,000 of each; every call and event settled once; %.0f s",
                               soak.calls, soak.calls, seconds),
       .digits = 1});
  bench::print_metric(
      {.name = "soak_duration",
       .value = seconds,
       .unit = "s",
       .goal = "reported",
       .detail = bench::format("%d calls (16 in flight) and %d events", soak.calls, soak.calls),
       .digits = 1});
  return 0;
}
