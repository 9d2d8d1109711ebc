// The library screen and the file picker over 3,000 items: a whole render, and a search keystroke.
#include <benchmark/benchmark.h>

#include <fstream>

#include "kestrum/library/store.hpp"
#include "kestrum/ui/library/view.hpp"
#include "kestrum/ui/picker/picker.hpp"
#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace ui = platform::ui;
namespace lib = kestrum::library;
namespace pick = kestrum::library::pick;

struct Library {
  test_support::TempDir dir;
  test_support::ScopedEnv env{"ORVENDEL_LIBRARY", (dir.path() / "library").string()};
  std::vector<lib::Item> items;
  Library() {
    std::filesystem::create_directories(dir.path() / "media");
    for (int i = 0; i < 3000; ++i) {
      auto path = dir.path() / "media" / ("take" + std::to_string(i) + (i % 2 ? ".mp4" : ".png"));
      std::ofstream(path) << "x";
      lib::Item item;
      item.id = "take-" + std::to_string(i);
      item.app = i % 3 ? "glazereel" : "library";
      item.kind = i % 2 ? lib::Kind::Video : lib::Kind::Image;
      item.status = lib::Status::Ready;
      item.title = "Studio take number " + std::to_string(i);
      item.tags = {"studio", "take"};
      item.date = "2026-11-" + std::to_string(10 + i % 18);
      item.files = {{path, i % 2 ? lib::Role::Video : lib::Role::Image}};
      items.push_back(std::move(item));
    }
  }
};

void BM_LibraryViewRender3000(benchmark::State& state) {
  Library l;
  for (auto _ : state) {
    ui::Headless h;
    ui::Cell<std::vector<lib::Item>> items(l.items);
    h.mount(kestrum::ui::library::LibraryView,
            kestrum::ui::library::LibraryViewProps{.app = "quillary", .items = items, .on_open = {}});
    benchmark::DoNotOptimize(h.patches().size());
  }
}
BENCHMARK(BM_LibraryViewRender3000)->Unit(benchmark::kMillisecond);

void BM_LibraryViewSearchKeystroke3000(benchmark::State& state) {
  Library l;
  ui::Headless h;
  ui::Cell<std::vector<lib::Item>> items(l.items);
  h.mount(kestrum::ui::library::LibraryView,
          kestrum::ui::library::LibraryViewProps{.app = "quillary", .items = items, .on_open = {}});
  bool odd = false;
  for (auto _ : state) {
    h.find("input.kestrum-lib-search").input((odd = !odd) ? "take 1" : "take");
    h.settle();
  }
}
BENCHMARK(BM_LibraryViewSearchKeystroke3000)->Unit(benchmark::kMillisecond);

// The picker ranks on the pool: the first render waits for its answer.
void mount_picker(ui::Headless& h) {
  auto want = pick::Want::make("quillary", "Add images").with_roles({lib::Role::Image}).about("studio take");
  h.mount(kestrum::ui::picker::FilePicker, kestrum::ui::picker::FilePickerProps{.want = want, .on_pick = {}, .on_close = {}});
  h.run_until([&] { return h.find(".kestrum-pick-row").exists(); });
}

void BM_PickerRender3000(benchmark::State& state) {
  Library l;
  for (const auto& i : l.items) (void)lib::write(l.dir.path() / "library", i);
  for (auto _ : state) {
    ui::Headless h;
    mount_picker(h);
  }
}
BENCHMARK(BM_PickerRender3000)->Unit(benchmark::kMillisecond);

void BM_PickerSearchKeystroke3000(benchmark::State& state) {
  Library l;
  for (const auto& i : l.items) (void)lib::write(l.dir.path() / "library", i);
  ui::Headless h;
  mount_picker(h);
  bool odd = false;
  for (auto _ : state) {
    h.find("input.kestrum-lib-search").input((odd = !odd) ? "take 1" : "take");
    h.settle();
  }
}
BENCHMARK(BM_PickerSearchKeystroke3000)->Unit(benchmark::kMillisecond);

}  // namespace
