// A 2 MB post as the editor opens it: its checks, made on the UI thread for a post just opened, and its word
// count, made on every key of a shorter one.
#include <benchmark/benchmark.h>

#include <string>

#include "checks/checks.hpp"
#include "editor/saving.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quillary;

std::string long_body() {
  std::string body;
  for (int i = 0; body.size() < 2'000'000; ++i) {
    if (i % 40 == 0) body += "## Part " + std::to_string(i / 40) + "\n\n";
    body += "Some words of a long post, with [a link](https://example.org/" + std::to_string(i) +
            ") and *a little* markup, written out again and again.\n\n";
  }
  return body;
}

void ChecksOfA2MBPost(benchmark::State& state) {
  test_support::TempDir dir;
  state::Post post;
  post.path = dir.path() / "content/posts/long.md";
  post.name = "long.md";
  post.lang = "en";
  post.title = "Long";
  post.status = "draft";
  post.text = "---\ntitle: Long\n---\n\n" + long_body();
  const state::ProjectConfig settings;
  for (auto _ : state) benchmark::DoNotOptimize(checks::check(post, dir.path(), settings));
}
BENCHMARK(ChecksOfA2MBPost)->Unit(benchmark::kMillisecond);

void WordCountOfA2MBPost(benchmark::State& state) {
  const std::string body = long_body();
  for (auto _ : state) benchmark::DoNotOptimize(editor::word_count(body));
}
BENCHMARK(WordCountOfA2MBPost)->Unit(benchmark::kMillisecond);

}  // namespace
