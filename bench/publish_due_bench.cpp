// The due-posts pass on a large site: with nothing due (what cron and the window's loop
// pay every time they look), with one due draft, and with one held back by its checks.
#include <benchmark/benchmark.h>

#include <string>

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

// The generated site queues every fourth post; post 0 becomes due, in good shape or still
// saying TODO (held back). The draft and the plan are put back between runs.
void publish_one(benchmark::State& state, bool held) {
  test_support::TempDir dir;
  auto site = dir.path() / "site";
  test_support::generate_site(site, {.posts = 10'000});
  const std::string name = "2025-01-01-post-0.md";
  auto draft = site / "content/en/queue" / name;
  std::string text = test_support::read_file(draft);
  if (held) text += "\nTODO: finish\n";
  const std::string plan = "{\"drafts\": {\"en/" + name +
                           "\": {\"stage\": \"review\", \"publish_at\": \"2020-01-01T09:00\"}}}";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(site / "content/en/blog" / name);
    test_support::write_file(site, "content/en/queue/" + name, text);
    test_support::write_file(site, ".quillary/plan.json", plan);
    state.ResumeTiming();
    auto results = quillary::api::publish::publish_due(site);
    if (results.size() != 1 || results[0].second.ok() == held) state.SkipWithError("unexpected outcome");
    benchmark::DoNotOptimize(results);
  }
}

void BM_PublishDueOneDraft(benchmark::State& state) { publish_one(state, false); }
BENCHMARK(BM_PublishDueOneDraft)->Unit(benchmark::kMillisecond);

void BM_PublishDueHeldBack(benchmark::State& state) { publish_one(state, true); }
BENCHMARK(BM_PublishDueHeldBack)->Unit(benchmark::kMillisecond);

}  // namespace
