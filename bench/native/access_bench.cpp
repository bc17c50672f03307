// Cost of authorizing and dispatching one page request, and of reading
// arguments.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <memory>
#include <string>

#include "access/args.hpp"
#include "access/authority.hpp"
#include "config/capability.hpp"
#include "shell/app.hpp"
#include "shell/headless/headless_backend.hpp"

namespace {

using namespace orvel;

// The same constant is passed to the Authority's constructor and set as invoke_key on every
// request that Fixture builds, so each benchmarked request carries the key the authority was
// created with.
constexpr const char* kKey = "0123456789abcdefghij";

// Answers every operation at once with a constant.
class TrivialPlugin final : public access::Plugin {
 public:
  std::string_view name() const override { return "window"; }
  // Responds before returning Handled, so the counter in run_requests goes up within the same
  // iteration that dispatched the call.
  access::Dispatch dispatch(access::Invocation& invocation) override {
    invocation.responder.respond(access::ok_json(boost::json::string("Orvel")));
    return access::Dispatch::Handled;
  }
};

// The parse result is dereferenced directly, so the text must be one the parser accepts; every
// caller here passes a literal page address.
support::Url parse_url(std::string_view text) { return *support::Url::parse(text); }

// The capability's table: four entries for every one of the 92 names.
config::AccessTable make_table() {
  auto table = config::build_access_table(config::build_manifests(),
                                          parse_url("https://app.orvel.example/"));
  return std::move(table).value();
}

// Members are built in declaration order and destroyed in reverse, so authority, declared last, is
// gone before the table and plugins it was given.
struct Fixture {
  shell::App app{std::make_unique<shell::headless::HeadlessBackend>(), 1};
  config::AccessTable table = make_table();
  access::PluginRegistry plugins;
  std::unique_ptr<access::Authority> authority;

  Fixture() {
    plugins.add(std::make_unique<TrivialPlugin>());
    // Created in the constructor body rather than as a member initializer, so the plugin is
    // already in the registry when the authority receives it.
    authority = std::make_unique<access::Authority>(table, parse_url("https://app.orvel.example/"),
                                                    kKey, plugins);
  }

  // The body is an empty JSON object and both labels are "main", the same labels
  // BM_CheckAccessRemote passes to check_access.
  access::PageRequest request(std::string command, std::string_view page) const {
    access::PageRequest r;
    r.command = std::move(command);
    r.url = parse_url(page);
    r.body = boost::json::object{};
    r.invoke_key = kKey;
    r.window_label = "main";
    r.webview_label = "main";
    return r;
  }
};

// The fixture and the prototype request are built outside the timed loop, so each iteration
// measures handle_page_request plus the Responder it constructs. Any iteration without a response
// makes answers fall short of the iteration count, and the run is reported as an error.
void run_requests(benchmark::State& state, const std::string& command, std::string_view page) {
  Fixture fixture;
  const access::PageRequest prototype = fixture.request(command, page);
  std::size_t answers = 0;
  for (auto _ : state) {
    fixture.authority->handle_page_request(fixture.app, prototype,
                                           access::Responder([&](access::Response) { ++answers; }));
  }
  benchmark::DoNotOptimize(answers);
  if (answers != state.iterations()) state.SkipWithError("a request went unanswered");
}

void BM_GrantedLocalCall(benchmark::State& state) {
  run_requests(state, "plugin:window|title", "https://app.orvel.example");
}
BENCHMARK(BM_GrantedLocalCall);

// Differs from BM_GrantedLocalCall only in the operation after the bar, so the two runs compare
// the granted path with the refused one for the same plugin.
void BM_RefusedCall(benchmark::State& state) {
  run_requests(state, "plugin:window|set_title", "https://app.orvel.example");
}
BENCHMARK(BM_RefusedCall);

// Remote: the local entry is skipped and the three URL patterns are tested.
void BM_GrantedRemoteCall(benchmark::State& state) {
  run_requests(state, "plugin:window|title", "https://www.orvel.example");
}
BENCHMARK(BM_GrantedRemoteCall);

// Calls check_access directly with a remote origin, leaving out the request handling and dispatch
// that BM_GrantedRemoteCall also measures.
void BM_CheckAccessRemote(benchmark::State& state) {
  Fixture fixture;
  const auto origin = access::Origin::remote(parse_url("https://www.orvel.example/"));
  for (auto _ : state) {
    auto grants = fixture.authority->check_access("plugin:window|title", "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_CheckAccessRemote);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace

// Specialized in orvel::access, outside the anonymous namespace, because a template must be
// specialized in its own namespace. The field list maps JSON keys to Size members for
// args.required<Size>.
template <>
struct orvel::access::RecordFields<Size> {
  static constexpr std::string_view type_name = "Size";
  static constexpr auto fields =
      std::tuple{field("width", &Size::width), field("height", &Size::height)};
};

namespace {

// The body is parsed once, and each iteration builds a fresh Args over it, so only argument
// reading is timed.
void BM_ReadArguments(benchmark::State& state) {
  access::PageRequest request;
  request.operation = "set_size";
  request.body = boost::json::parse(R"({"label": "main", "size": {"width": 1100, "height": 760}})");
  for (auto _ : state) {
    access::Args args(request);
    auto label = args.optional<std::string>("label");
    auto size = args.required<Size>("size");
    benchmark::DoNotOptimize(label);
    benchmark::DoNotOptimize(size);
  }
}
BENCHMARK(BM_ReadArguments);

}  // namespace
