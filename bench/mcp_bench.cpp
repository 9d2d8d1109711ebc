// The assistant server's answers that an assistant asks for first: the tool list,
// the post list and the project summary of a large site.
#include <benchmark/benchmark.h>

#include <string>

#include "kestrum/mcp/server.hpp"
#include "mcp/posts.hpp"
#include "mcp/project.hpp"
#include "mcp/server.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

using Json = platform::json::Json;

void BM_ToolsList(benchmark::State& state) {
  const auto& server = quillary::mcp::server();
  for (auto _ : state) {
    auto answer = server.read(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    std::string line = platform::json::compact(std::get<Json>(answer));
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_ToolsList)->Unit(benchmark::kMicrosecond);

// list_posts on 10,000 blog posts with no arguments but the site: every draft and
// the first page of published posts, written out as the answer text.
void BM_ListPosts10k(benchmark::State& state) {
  test_support::TempDir dir;
  auto site = dir.path() / "site";
  test_support::generate_site(site, {.posts = 10'000});
  Json args = {{"project", site.string()}};
  for (auto _ : state) {
    auto outcome = quillary::mcp::posts::list_posts(args);
    if (!outcome) state.SkipWithError(outcome.error().full().c_str());
    std::string text = kestrum::mcp::pretty(std::move(*outcome));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ListPosts10k)->Unit(benchmark::kMillisecond);

// get_post of one published post of 10,000, with its checks.
void BM_GetPost10k(benchmark::State& state) {
  test_support::TempDir dir;
  auto site = dir.path() / "site";
  test_support::generate_site(site, {.posts = 10'000});
  Json args = {
      {"project", site.string()}, {"filename", "2025-02-02-post-1.md"}, {"lang", "en"}, {"where", "published"}};
  for (auto _ : state) {
    auto outcome = quillary::mcp::posts::get_post(args);
    if (!outcome) {
      state.SkipWithError(outcome.error().full().c_str());
      break;
    }
    std::string text = kestrum::mcp::pretty(std::move(*outcome));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_GetPost10k)->Unit(benchmark::kMillisecond);

// The project tool on 10,000 blog posts: settings and the number of posts on each shelf.
void BM_Project10k(benchmark::State& state) {
  test_support::TempDir dir;
  auto site = dir.path() / "site";
  test_support::generate_site(site, {.posts = 10'000});
  Json args = {{"project", site.string()}};
  for (auto _ : state) {
    auto outcome = quillary::mcp::project_info(args);
    if (!outcome) {
      state.SkipWithError(outcome.error().full().c_str());
      break;
    }
    std::string text = kestrum::mcp::pretty(std::move(*outcome));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Project10k)->Unit(benchmark::kMillisecond);

}  // namespace
