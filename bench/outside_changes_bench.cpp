// The outside-changes loop runs every 2 seconds on the UI thread: an idle pass must cost it almost nothing, and a
// pass that reads a 10,000-post site again must leave the reading to the pool. Measured as the UI thread's own
// CPU time per pass (waiting for the pool costs it none).
#include <benchmark/benchmark.h>
#include <time.h>

#include <filesystem>
#include <memory>

#include "platform/ui/headless.hpp"
#include "screens/layout/outside_changes.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace ui = platform::ui;
namespace layout = quillary::screens::layout;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ProbeProps {
  layout::OutsideChangesCells cells;
  std::shared_ptr<std::vector<layout::OutsidePass>> passes;
  bool operator==(const ProbeProps&) const { return true; }
};
ui::Element Probe(ui::Scope& s, const ProbeProps& p) {
  layout::use_outside_changes(s, p.cells, [passes = p.passes](layout::OutsidePass what) { passes->push_back(what); });
  return ui::div({}, "");
}

void BM_OutsideChangesPass(benchmark::State& state) {
  const bool reload = state.range(1) != 0;
  test_support::TempDir home;
  test_support::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
  test_support::ScopedEnv data("XDG_DATA_HOME", (home.path() / "data").string());
  const auto site = home.path() / "site";
  test_support::SiteSpec spec;
  spec.posts = static_cast<std::size_t>(state.range(0));
  test_support::generate_site(site, spec);

  auto passes = std::make_shared<std::vector<layout::OutsidePass>>();
  layout::OutsideChangesCells cells{ui::Cell(quillary::state::AppConfig{.project_path = site.string()}),
                                    ui::Cell(quillary::state::posts::load_posts(site)),
                                    ui::Cell(false),
                                    ui::Cell<std::optional<quillary::repurpose::window::Handoff>>(std::nullopt),
                                    {}};
  ui::Headless h;
  h.mount(Probe, ProbeProps{cells, passes});
  // A change is reported by the folder watch; without one only the full pass runs.
  auto pass = [&](std::chrono::seconds wait) {
    const size_t before = passes->size();
    h.advance(wait);
    h.run_until([&] { return passes->size() > before; }, std::chrono::seconds(120));
  };
  pass(layout::kOutsideChangesInterval);  // the first pass brings the library up to date

  std::filesystem::path touched;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site))
    if (entry.is_regular_file() && entry.path().extension() == ".md") {
      touched = entry.path();
      break;
    }
  for (auto _ : state) {
    if (reload)
      std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) + std::chrono::seconds(1));
    const double start = thread_seconds();
    pass(reload ? layout::kOutsideChangesInterval : layout::kFullPassInterval);
    state.SetIterationTime(thread_seconds() - start);
  }
  state.counters["reloaded"] = passes->back() == layout::OutsidePass::reloaded ? 1 : 0;
}
BENCHMARK(BM_OutsideChangesPass)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"posts", "reload"})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The fingerprint each pass takes on the pool before comparing, and each load before reading the posts.
void BM_Fingerprint(benchmark::State& state) {
  test_support::TempDir home;
  const auto site = home.path() / "site";
  test_support::SiteSpec spec;
  spec.posts = static_cast<std::size_t>(state.range(0));
  test_support::generate_site(site, spec);
  size_t stamps = 0;
  for (auto _ : state) stamps = layout::fingerprint(site).size();
  state.counters["stamps"] = static_cast<double>(stamps);
}
BENCHMARK(BM_Fingerprint)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
