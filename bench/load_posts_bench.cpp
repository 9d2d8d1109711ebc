// Loading a whole site happens after every change, so it must stay fast on large sites.
// The floor next to it: plain open/read/close of the same files, split over as many
// threads as the load uses.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/rt/pool.hpp"
#include "state/posts.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace posts = quillary::state::posts;

struct Site {
  test_support::TempDir dir;
  explicit Site(std::size_t count) {
    test_support::SiteSpec spec;
    spec.posts = count;
    test_support::generate_site(dir.path(), spec);
    posts::load_posts(dir.path());  // warm the page cache
  }
};

void load(benchmark::State& state, posts::Contents contents) {
  Site site(static_cast<std::size_t>(state.range(0)));
  std::size_t count = 0;
  for (auto _ : state) {
    auto all = posts::load_posts(site.dir.path(), contents);
    const auto& shelf = all.blog_shelves.at("en");
    count = shelf.unpublished.size() + shelf.published.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["posts"] = static_cast<double>(count);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_LoadPosts(benchmark::State& state) { load(state, posts::Contents::whole); }
BENCHMARK(BM_LoadPosts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadPostsHeads(benchmark::State& state) { load(state, posts::Contents::heads); }
BENCHMARK(BM_LoadPostsHeads)->Arg(10000)->Unit(benchmark::kMillisecond);

// Counting the posts of each shelf, as the project summary does: every file is still read.
void BM_CountPosts(benchmark::State& state) {
  Site site(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto counts = posts::count_posts(site.dir.path());
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_CountPosts)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: every post file opened, read into a fixed buffer and closed, nothing parsed.
void BM_ReadFilesFloor(benchmark::State& state) {
  Site site(static_cast<std::size_t>(state.range(0)));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site.dir.path()))
    if (entry.path().extension() == ".md") files.push_back(entry.path().string());
  std::size_t threads = platform::rt::pool_size() + 1;
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        static thread_local char buffer[64 * 1024];
        for (std::size_t i = t; i < files.size(); i += threads) {
          int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) continue;
          while (::read(fd, buffer, sizeof buffer) > 0) {
          }
          ::close(fd);
        }
      });
    for (auto& w : workers) w.join();
  }
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_ReadFilesFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
