// The window's root on a large site: the first render must not wait for the posts.
#include <benchmark/benchmark.h>

#include "platform/ui/headless.hpp"
#include "screens/app.hpp"
#include "state/app_config.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

struct BigSite {
  BigSite() {
    test_support::generate_site(dir.path() / "site", {.posts = 10000});
    quillary::state::AppConfig::save({.project_path = (dir.path() / "site").string(), .last_tab = "blog"});
  }
  test_support::TempDir dir;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
};

BigSite& big_site() {
  static BigSite site;
  return site;
}

// Mount to first frame: settings read, site settings read, header, toolbar and tab body rendered.
void BM_RootFirstRender(benchmark::State& state) {
  big_site();
  for (auto _ : state) {
    platform::ui::Headless h;
    h.mount(quillary::screens::App);
    benchmark::DoNotOptimize(h.html().size());
    state.PauseTiming();
    h.unmount();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RootFirstRender)->Unit(benchmark::kMillisecond);

}  // namespace
