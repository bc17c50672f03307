// Start-up cost of the compiled-in capability: the permission manifests and
// the access table (92 commands x 4 grant entries, patterns compiled once).
#include <benchmark/benchmark.h>

#include "config/capability.hpp"
#include "support/url.hpp"

namespace {

void BM_BuildManifests(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvel::config::build_manifests());
  }
}
BENCHMARK(BM_BuildManifests);

void BM_BuildAccessTable(benchmark::State& state) {
  const auto manifests = orvel::config::build_manifests();
  const auto app_url = orvel::support::Url::parse("https://app.orvel.example/");
  for (auto _ : state) {
    auto table = orvel::config::build_access_table(manifests, *app_url);
    if (!table.ok()) state.SkipWithError(table.message().c_str());
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_BuildAccessTable);

}  // namespace
