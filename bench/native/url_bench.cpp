// URL parsing throughput: a typical page address, a relative reference
// resolved against a base, and a host that needs IDNA processing.
#include <benchmark/benchmark.h>

#include "support/url.hpp"

namespace {

using orvel::support::Url;

// The input has a scheme, host, path, query and fragment, so one parse goes through every
// component.
void BM_UrlParseTypical(benchmark::State& state) {
  const std::string_view input = "https://app.orvel.example/lists/today?filter=open#task-42";
  for (auto _ : state) {
    auto url = Url::parse(input);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlParseTypical);

void BM_UrlParseRelative(benchmark::State& state) {
  const auto base = Url::parse("https://app.orvel.example/lists/today/view?filter=open#task-42");
  // Against the base path "/lists/today/view", "view" is dropped, ".." removes "today" and "." is
  // skipped. The result is "/lists/archive/2024/", with the input's query and fragment replacing
  // the base's.
  const std::string_view input = "../archive/./2024/?page=2#top";
  for (auto _ : state) {
    auto url = Url::parse(input, &*base);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlParseRelative);

void BM_UrlParseIdnaHost(benchmark::State& state) {
  // The host contains non-ASCII UTF-8 bytes, so parsing must go through host processing, not only
  // the ASCII path.
  const std::string_view input = "https://b\xC3\xBC" "cher.stra\xC3\x9F" "e.example/x";
  for (auto _ : state) {
    auto url = Url::parse(input);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlParseIdnaHost);

void BM_UrlSetPathname(benchmark::State& state) {
  const auto base = Url::parse("https://app.orvel.example/lists/today?filter=open#task-42");
  for (auto _ : state) {
    // The base is copied every iteration so that set_pathname always starts from the same URL. The
    // ".." segment removes "archive", giving "/lists/tomorrow".
    Url url = *base;
    url.set_pathname("/lists/archive/../tomorrow");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_UrlSetPathname);

}  // namespace
