/*
 * Calls a callback when Escape is pressed, for as long as the component is mounted. A script in
 * the page holds the key listener and sends each press over a channel to a spawned task.
 */
#include "kestrum/ui/escape.hpp"

#include <string>

namespace kestrum::ui::escape {

namespace ui = platform::ui;

namespace {
// The promise never settles, which keeps the script alive so that send goes on working.
constexpr const char* kListen = R"JS(const name = args.name;
if (window[name]) window.removeEventListener('keydown', window[name]);
window[name] = (e) => { if (e.key === 'Escape') send(true); };
window.addEventListener('keydown', window[name]);
await new Promise(() => {});)JS";

constexpr const char* kRemove = R"JS(const name = args.name;
if (window[name]) {
  window.removeEventListener('keydown', window[name]);
  delete window[name];
})JS";
}  // namespace

void use_escape(ui::Scope& s, ui::Callback<> on_escape) {
  // A fresh number per use keeps two mounted components from replacing each other's listener.
  auto name = s.cell_with([] { return "_kestrumEscape" + std::to_string(NEXT.fetch_add(1)); });
  auto call = s.callback<>([on_escape] { on_escape(); });
  const ui::Json args = {{"name", name.peek()}};
  s.spawn([call, args, page = s.page()]() -> platform::rt::Task<> {
    auto ch = page.channel(kListen, args);
    for (;;) {
      auto v = co_await ch.next();
      if (!v.ok() || !v->has_value() || !(*v)->is_boolean()) co_return;
      call();
    }
  });
  s.on_unmount([args, page = s.page()] { page.run(kRemove, args); });
}

}  // namespace kestrum::ui::escape
