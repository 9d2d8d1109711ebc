// A keystroke in a 3,000-character network post full of emoji and web addresses: the composer's count badge
// renders again (trimming and counting the whole text). The goal is well under a millisecond.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/headless.hpp"
#include "screens/channels/social.hpp"

namespace {

namespace ui = platform::ui;
using namespace quillary::screens::channels;

std::string long_post() {
  std::string text;
  while (char_count(text) < 3000)
    text += "Ship it 👍🏽 today, read https://me.example/posts/launch?utm=x#top and 👨‍👩‍👧 again. ";
  return text;
}

void CountAfterAKeystroke(benchmark::State& state) {
  ui::Cell<std::string> text(long_post());
  struct Props {
    ui::Cell<std::string> text;
    bool operator==(const Props&) const = default;
  };
  ui::Headless h;
  h.mount(
      +[](ui::Scope&, const Props& p) {
        return ui::component(CharCount, CharCountProps{quillary::state::Channel::LinkedIn, p.text.get()});
      },
      Props{text});
  bool flip = false;
  for (auto _ : state) {
    auto now = text.peek();
    now.back() = (flip = !flip) ? 'a' : 'b';
    text.set(std::move(now));
    h.settle();
  }
  state.counters["chars"] = static_cast<double>(char_count(text.peek()));
}
BENCHMARK(CountAfterAKeystroke)->Unit(benchmark::kMicrosecond);

void CountOnly(benchmark::State& state) {
  const std::string text = long_post();
  for (auto _ : state) benchmark::DoNotOptimize(char_count(text));
}
BENCHMARK(CountOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
