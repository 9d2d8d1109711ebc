#include "kestrum/ui/theme.hpp"

namespace kestrum::ui::theme {

namespace ui = platform::ui;

namespace {
// Sends the preference now and on every change; the never-settling promise keeps the channel open.
constexpr const char* kFollowScheme = R"JS(const query = window.matchMedia('(prefers-color-scheme: light)');
send(query.matches);
const changed = (e) => send(e.matches);
query.addEventListener('change', changed);
onclose(() => query.removeEventListener('change', changed));
await new Promise(() => {});)JS";
}  // namespace

Theme use_theme(ui::Scope& s) {
  Theme t{s.cell(false), s.cell(false)};
  s.spawn([t, page = s.page()]() -> platform::rt::Task<> {
    auto ch = page.channel(kFollowScheme);
    for (;;) {
      auto v = co_await ch.next();
      if (!v.ok() || !v->has_value() || !(*v)->is_boolean()) co_return;
      if (!t.chosen.peek()) t.light.set((*v)->get<bool>());
    }
  });
  s.effect([t, page = s.page()] {
    bool light = t.light.get();
    page.run(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") +
             "); document.documentElement.style.colorScheme = '" + (light ? "light" : "dark") + "';");
  });
  return t;
}

}  // namespace kestrum::ui::theme
