// Loading a whole site happens after every change, so it must stay fast on large sites.
#include <benchmark/benchmark.h>

#include "state/posts.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

void BM_LoadPosts(benchmark::State& state) {
  test_support::TempDir site;
  test_support::SiteSpec spec;
  spec.posts = static_cast<std::size_t>(state.range(0));
  test_support::generate_site(site.path(), spec);
  quillary::state::posts::load_posts(site.path());  // warm the page cache
  std::size_t posts = 0;
  for (auto _ : state) {
    auto all = quillary::state::posts::load_posts(site.path());
    const auto& shelf = all.blog_shelves.at("en");
    posts = shelf.unpublished.size() + shelf.published.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["posts"] = static_cast<double>(posts);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * posts));
}
BENCHMARK(BM_LoadPosts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
