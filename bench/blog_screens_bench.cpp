// The Blog tab with 10,000 posts: the post list's first render (framework time and page size), and one keystroke
// in the editor, which should render the editor alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "editor/editor.hpp"
#include "platform/ui/headless.hpp"
#include "screens/panels/center.hpp"
#include "screens/posts/post_list.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace ui = platform::ui;
using namespace quillary;

// Holds a generated site on disk together with the settings and posts loaded from it. The folder
// has to exist before the posts can be read, so the constructor body runs in that order. Since dir
// is declared first, it is destroyed last.
struct BigSite {
  BigSite() {
    test_support::generate_site(dir.path(), {.posts = 10000, .body_bytes = 1500});
    settings.project_path = dir.path().string();
    posts = state::posts::load_posts(dir.path());
  }
  test_support::TempDir dir;
  state::AppConfig settings;
  state::ProjectPosts posts;
};

// Built on the first call and then shared by both benchmarks, which call it ahead of their loops
// so that writing and loading 10,000 posts is never timed.
BigSite& big_site() {
  static BigSite site;
  return site;
}

void BM_PostListFirstRender10000(benchmark::State& state) {
  auto& site = big_site();
  ui::Cell<state::AppConfig> config(site.settings);
  ui::Cell<state::ProjectPosts> posts(site.posts);
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::string> language("en"), status;
  size_t bytes = 0;
  for (auto _ : state) {
    ui::Headless h;
    h.mount(screens::posts::PostList, screens::posts::PostListProps{config, posts, selected, language, status});
    // Only creating the headless page and mounting the list are timed. Writing out the HTML to
    // measure it and taking the page down happen while the clock is stopped.
    state.PauseTiming();
    bytes = h.html().size();
    h.unmount();
    state.ResumeTiming();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PostListFirstRender10000)->Unit(benchmark::kMillisecond);

void BM_EditorKeystrokeBesideAList10000(benchmark::State& state) {
  auto& site = big_site();
  ui::Cell<state::AppConfig> config(site.settings);
  ui::Cell<state::ProjectPosts> posts(site.posts);
  // The editor needs a post to edit, so the first unpublished English one is selected; at(0)
  // throws if that shelf is empty.
  ui::Cell<std::optional<state::Post>> selected(state::ProjectPosts::blog(site.posts, "en").unpublished.at(0));
  ui::Cell<std::string> language("en"), status;
  ui::Cell<bool> editing(true);
  ui::Headless h;
  // List and editor are mounted side by side on the same cells, so a keystroke that disturbed the
  // list would raise the instance count.
  h.mount(ui::fragment({ui::component(screens::posts::PostList,
                                      screens::posts::PostListProps{config, posts, selected, language, status}),
                        ui::component(screens::panels::CenterPanel,
                                      screens::panels::CenterPanelProps{config, posts, selected, editing})}));
  std::string body = "Typing";
  size_t rendered = 0;
  for (auto _ : state) {
    // The text grows by one letter per pass ("Typingx", then "Typingxx"), so no input repeats the
    // value before it.
    body += 'x';
    h.find("#md-editor").input(body);
    h.settle();
    rendered = h.patches().back().second.size();
  }
  // Instances re-rendered by the last keystroke: the editor alone is 1.
  state.counters["rendered_instances"] = static_cast<double>(rendered);
}
BENCHMARK(BM_EditorKeystrokeBesideAList10000)->Unit(benchmark::kMicrosecond);

}  // namespace
