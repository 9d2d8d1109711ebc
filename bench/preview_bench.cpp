// The preview after a keystroke in a 5,000-word post with ten local images: the whole panel's render (Markdown,
// sanitising, the images pointed at the app's scheme, the site settings read). Images are looked up, never read.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/headless.hpp"
#include "screens/panels/preview.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace ui = platform::ui;
using namespace quillary;

void PreviewAfterAKeystroke(benchmark::State& state) {
  test_support::TempDir dir;
  const auto site = dir.path() / "site";
  test_support::write_file(site, "quillary.yaml", "site_name: S\npreset: hugo\n");
  std::string body = "---\ntitle: Long\ndate: 2024-01-01\n---\n\n";
  for (int i = 0; i < 10; ++i) {
    // A megabyte each: reading them on every keystroke would show.
    test_support::write_file(site, "static/images/pic" + std::to_string(i) + ".png", std::string(1 << 20, 'x'));
    body += "## Part " + std::to_string(i) + "\n\n";
    for (int p = 0; p < 10; ++p) {
      for (int w = 0; w < 50; ++w) body += (w % 7 == 0) ? "**word** " : "word ";
      body += "\n\n";
    }
    body += "![picture " + std::to_string(i) + "](/images/pic" + std::to_string(i) + ".png)\n\n";
  }
  state::Post post;
  post.path = site / "content/posts/long.md";
  post.name = "long.md";
  post.lang = "en";
  post.status = "published";
  post.text = body;
  ui::Cell<std::optional<state::Post>> selected(post);
  ui::Cell<state::AppConfig> config(state::AppConfig{.project_path = site.string()});
  ui::Cell<screens::ContentMode> tab(screens::ContentMode::blog());
  ui::Cell<std::optional<screens::Compose>> compose;
  ui::Headless h;
  h.mount(screens::panels::PreviewPanel, screens::panels::PreviewPanelProps{selected, config, tab, compose});
  size_t n = 0;
  for (auto _ : state) {
    post.text = body + std::to_string(++n);
    selected.set(post);
    h.settle();
  }
  state.counters["html_bytes"] = static_cast<double>(h.html().size());
}
BENCHMARK(PreviewAfterAKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
