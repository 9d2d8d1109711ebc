// The library screen and the file picker over 3,000 items: a whole render, and a search keystroke.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "kestrum/library/store.hpp"
#include "kestrum/ui/library/view.hpp"
#include "kestrum/ui/picker/picker.hpp"
#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "studio_takes.hpp"

namespace {

namespace ui = platform::ui;
namespace lib = kestrum::library;
namespace pick = kestrum::library::pick;

struct Library {
  test_support::TempDir dir;
  test_support::ScopedEnv env{"ORVENDEL_LIBRARY", (dir.path() / "library").string()};
  std::vector<lib::Item> items;
  Library() : items(bench::studio_takes(dir.path() / "media", 3000)) {}
};

// The mount alone: copying the items in and tearing the page down afterwards are left out.
void BM_LibraryViewRender3000(benchmark::State& state) {
  Library l;
  for (auto _ : state) {
    state.PauseTiming();
    auto h = std::make_unique<ui::Headless>();
    ui::Cell<std::vector<lib::Item>> items(l.items);
    state.ResumeTiming();
    h->mount(kestrum::ui::library::LibraryView,
             kestrum::ui::library::LibraryViewProps{.app = "quillary", .items = items, .on_open = {}});
    benchmark::DoNotOptimize(h->patches().size());
    state.PauseTiming();
    h.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LibraryViewRender3000)->Unit(benchmark::kMillisecond);

// One keystroke per iteration into the search field, narrowing and widening in turn.
void type_searches(benchmark::State& state, ui::Headless& h) {
  bool odd = false;
  for (auto _ : state) {
    // Finding the field walks the whole page, which only the test stand-in does.
    state.PauseTiming();
    auto search = h.find("input.kestrum-lib-search");
    state.ResumeTiming();
    search.input((odd = !odd) ? "take 1" : "take");
    h.settle();
  }
}

void BM_LibraryViewSearchKeystroke3000(benchmark::State& state) {
  Library l;
  ui::Headless h;
  ui::Cell<std::vector<lib::Item>> items(l.items);
  h.mount(kestrum::ui::library::LibraryView,
          kestrum::ui::library::LibraryViewProps{.app = "quillary", .items = items, .on_open = {}});
  type_searches(state, h);
}
BENCHMARK(BM_LibraryViewSearchKeystroke3000)->Unit(benchmark::kMillisecond);

// The picker ranks on the pool: the first render waits for its answer.
void mount_picker(ui::Headless& h) {
  auto want = pick::Want::make("quillary", "Add images").with_roles({lib::Role::Image}).about("studio take");
  h.mount(kestrum::ui::picker::FilePicker,
          kestrum::ui::picker::FilePickerProps{.want = want, .on_pick = {}, .on_close = {}});
  h.run_until([&] { return h.find(".kestrum-pick-row").exists(); });
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Timed as the UI thread's own CPU time (the framework's share); reading the item files and asking the disk on
// the pool costs it none. The whole wait, pool included, is the wall_ms counter.
void BM_PickerRender3000(benchmark::State& state) {
  Library l;
  for (const auto& i : l.items) (void)lib::write(l.dir.path() / "library", i);
  double wall = 0;
  for (auto _ : state) {
    auto h = std::make_unique<ui::Headless>();
    const auto wall_start = std::chrono::steady_clock::now();
    const double start = thread_seconds();
    mount_picker(*h);
    state.SetIterationTime(thread_seconds() - start);
    wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    h.reset();
  }
  state.counters["wall_ms"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PickerRender3000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PickerSearchKeystroke3000(benchmark::State& state) {
  Library l;
  for (const auto& i : l.items) (void)lib::write(l.dir.path() / "library", i);
  ui::Headless h;
  mount_picker(h);
  type_searches(state, h);
}
BENCHMARK(BM_PickerSearchKeystroke3000)->Unit(benchmark::kMillisecond);

}  // namespace
