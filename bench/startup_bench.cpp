// A whole `quillary` process that does nothing but start: what every headless run pays first.
#include <benchmark/benchmark.h>

#include "platform/process.hpp"
#include "quillary/build_info.hpp"

namespace {

void BM_StartUpPublishDueMissingFolder(benchmark::State& state) {
  platform::process::Command command{.argv = {quillary::build::kBinary, "publish-due", "/missing-folder"}};
  for (auto _ : state) {
    auto outcome = platform::process::system_runner().run(command);
    if (!outcome || outcome->code != 2) state.SkipWithError("quillary did not run");
  }
}
BENCHMARK(BM_StartUpPublishDueMissingFolder)->Unit(benchmark::kMillisecond);

}  // namespace
