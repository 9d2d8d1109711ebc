// The due-posts pass on a large site with nothing due: what cron and the window's
// loop pay every time they look.
#include <benchmark/benchmark.h>

#include "api/publish.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

void BM_PublishDueNothingDue(benchmark::State& state) {
  test_support::TempDir dir;
  auto site = dir.path() / "site";
  test_support::generate_site(site, {.posts = 10'000});
  for (auto _ : state) {
    auto results = quillary::api::publish::publish_due(site);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_PublishDueNothingDue)->Unit(benchmark::kMillisecond);

}  // namespace
