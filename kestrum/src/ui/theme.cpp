#include "kestrum/ui/theme.hpp"

namespace kestrum::ui::theme {

namespace ui = platform::ui;

namespace {
constexpr const char* kPrefersLight = "matchMedia('(prefers-color-scheme: light)').matches";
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
  // Until the user picks a look, the page reads the desktop's preference itself: the first frame is already in it,
  // before the program hears of it. A look set again unchanged leaves the root alone.
  s.effect([t, page = s.page()] {
    const bool light = t.light.get();
    const std::string pick = t.chosen.get() ? (light ? "true" : "false") : kPrefersLight;
    page.run("{ const light = " + pick +
             "; document.body.classList.toggle('light', light); const scheme = light ? 'light' : 'dark'; "
             "if (document.documentElement.style.colorScheme !== scheme) "
             "document.documentElement.style.colorScheme = scheme; }");
  });
  return t;
}

}  // namespace kestrum::ui::theme
