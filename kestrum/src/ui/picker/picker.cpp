/*
 * Shows a dialog for choosing files from the library or the disk and hands the chosen paths to
 * on_pick. The library's items are ranked on the pool into candidates, the search narrows these,
 * and lay_out sorts them into a suggested block and one group per app. When one file is wanted, a
 * press hands it over at once; when many are, presses build a sorted set that the Add button hands
 * over. Files dropped or taken from the disk skip the ranking and the set: they are offered to the
 * library, then passed on.
 */
#include "kestrum/ui/picker/picker.hpp"

#include <algorithm>
#include <memory>

#include "kestrum/launch.hpp"
#include "kestrum/library/ops.hpp"
#include "kestrum/library/store.hpp"
#include "kestrum/ui/library/row.hpp"
#include "kestrum/ui/library/view.hpp"
#include "kestrum/ui/library/watch.hpp"
#include "platform/rt/pool.hpp"

namespace kestrum::ui::picker {

namespace ui = platform::ui;
namespace rt = platform::rt;
namespace lib = kestrum::library;
namespace pick = kestrum::library::pick;
using pick::Candidate;

namespace {

constexpr const char* kFootIdle = "Files stay where each app keeps them.";

// Ends up in the class name of the row's icon, so the stylesheet can tell the kinds apart. Kinds
// other than these three share "text", as they share one sign in kind_icon.
std::string_view kind_key(lib::Kind k) {
  switch (k) {
    case lib::Kind::Video: return "video";
    case lib::Kind::Audio: return "audio";
    case lib::Kind::Image: return "image";
    default: return "text";
  }
}

std::string_view kind_icon(lib::Kind k) {
  switch (k) {
    case lib::Kind::Video: return "▶";
    case lib::Kind::Audio: return "♪";
    case lib::Kind::Image: return "▣";
    default: return "¶";
  }
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::string join_lines(const std::vector<std::string>& parts) {
  std::string out;
  // The break goes before each part but the first, so "a" and "b" give two lines with no empty one
  // at the end.
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\n" : "") + parts[i];
  return out;
}

// The three callbacks take the path of the row's file, so one set of them serves all rows.
struct RowProps {
  Candidate c;
  bool on = false;
  ui::Callback<std::filesystem::path> press;
  ui::Callback<std::filesystem::path> hover;
  ui::Callback<std::filesystem::path> where;
  bool operator==(const RowProps&) const = default;
};

ui::Element PickRow(ui::Scope&, const RowProps& p) {
  const auto& c = p.c;
  // Each handler below keeps its own copy of the path, as it can run long after this render. The
  // button's click is stopped there; otherwise it would reach the row too and pick the file.
  const auto path = c.path;
  std::vector<ui::Element> meta;
  meta.push_back(ui::span({}, c.meta));
  meta.push_back(ui::span({}, library::app_label(c.app)));
  meta.push_back(ui::span({}, c.day));
  if (!c.used_in.empty())
    meta.push_back(
        ui::span({ui::cls("kestrum-pick-used"), ui::title(join_lines(c.used_in))}, used_label(c.used_in.size())));
  return ui::div({ui::attr("role", "button"), ui::attr("tabindex", "0"),
                  ui::cls(p.on ? "kestrum-pick-row kestrum-on" : "kestrum-pick-row"),
                  ui::on_click([press = p.press, path] { press(path); }),
                  ui::on("mouseenter", [hover = p.hover, path] { hover(path); })},
                 ui::span({ui::cls("kestrum-pick-kind kestrum-pick-" + std::string(kind_key(c.kind)))},
                          std::string(kind_icon(c.kind))),
                 ui::div({ui::cls("kestrum-pick-main")}, ui::div({ui::cls("kestrum-pick-title")}, c.title),
                         ui::div({ui::cls("kestrum-pick-meta")}, std::move(meta))),
                 c.reason ? ui::span({ui::cls("kestrum-pick-reason")}, *c.reason) : ui::Element(),
                 ui::span({ui::cls("kestrum-dot kestrum-status-" + std::string(c.status.key())),
                           ui::title(std::string(c.status.label()))}),
                 ui::button({ui::cls("kestrum-pick-where"), ui::title("Show it in the folder"),
                             ui::on_click([where = p.where, path] { where(path); }, {.stop_propagation = true})},
                            "⌕"));
}

// The ranking asks the disk which files exist, so it runs on the pool; only the
// latest request's answer is kept.
struct Ranking {
  pick::Want want;
  bool wanted = false;  // `want` has been set
  uint64_t asked = 0;
};

void rank(const ui::Spawner& spawner, const std::shared_ptr<Ranking>& r, std::vector<lib::Item> items,
          ui::Cell<std::optional<std::vector<Candidate>>> ranked) {
  // Each request takes the next number and remembers it. The counter lives in the shared Ranking,
  // so a later call is visible to the tasks that are still waiting.
  uint64_t n = ++r->asked;
  spawner.spawn([r, n, want = r->want, items = std::move(items), ranked]() -> rt::Task<> {
    // The wanted files and the items are copies, so a render that changes r->want meanwhile does
    // not touch a running job.
    auto job = rt::blocking([want, items] { return pick::candidates(items, want, lib::now()); });
    auto all = co_await std::move(job);
    // If request 1 ends after request 2 was made, n is 1 and asked is 2, and the answer is
    // dropped. Without this test a slow old ranking could replace a newer one.
    if (n == r->asked) ranked.set(std::move(all));
  });
}

}  // namespace

std::string add_label(size_t chosen) {
  if (chosen == 0) return "Add";
  if (chosen == 1) return "Add 1 file";
  return "Add " + std::to_string(chosen) + " files";
}

std::string used_label(size_t works) { return works == 1 ? "In 1 draft" : "In " + std::to_string(works) + " drafts"; }

// Works with indexes into `shown`, not copies. The first `suggested` indexes form the suggested
// block and the rest are divided among the groups, so every candidate appears exactly once.
Layout lay_out(const std::vector<const Candidate*>& shown, std::string_view query) {
  Layout out;
  // Suggestions are made only without a search and from seven candidates up; a short list is easy
  // to read as it is.
  if (trim(query).empty() && shown.size() >= 7) {
    // Counts the candidates with a reason among the first four. The count is then used as a length
    // from the start, so those with a reason must come first in `shown`. The size test above keeps
    // the index within range.
    for (size_t i = 0; i < 4; ++i) out.suggested += shown[i]->reason.has_value();
  }
  // With seven candidates and two reasons, indexes 0 and 1 are suggested and 2 to 6 are grouped
  // under headings. With six there are no headings, but the grouping still decides the order of
  // the rows.
  out.headings = out.suggested > 0 || shown.size() > 6;
  for (size_t i = out.suggested; i < shown.size(); ++i) {
    auto label = library::app_label(shown[i]->app);
    // A search from the start is enough for a handful of apps, and it keeps the groups in the
    // order in which their first candidate was ranked.
    auto g = std::find_if(out.groups.begin(), out.groups.end(),
                          [&](const Layout::Group& x) { return x.label == label; });
    if (g == out.groups.end()) {
      out.groups.push_back({std::move(label), {}});
      g = out.groups.end() - 1;
    }
    g->members.push_back(i);
  }
  return out;
}

ui::Element FilePicker(ui::Scope& s, const FilePickerProps& p) {
  auto lib_state = library::use_library_state(s);
  auto items = lib_state.items;
  auto query = s.cell(std::string());
  auto chosen = s.cell(Paths());  // sorted by path, component by component
  auto hovered = s.cell(std::optional<std::filesystem::path>());
  auto drop_over = s.cell(false);
  auto error = s.cell(std::optional<std::string>());
  auto ranked = s.cell(std::optional<std::vector<Candidate>>());
  auto ranking = s.cell_with([] { return std::make_shared<Ranking>(); });
  const auto spawner = s.spawner();
  const auto& r = ranking.peek();

  s.effect([items, loaded = lib_state.loaded, ranking, ranked, spawner] {
    // Both cells are read on every run, before the test, so that the effect follows the items as
    // well as the loaded flag. Until the library is loaded nothing is ranked, so an empty start
    // list is not taken for an empty library.
    const auto& list = items.get();
    if (loaded.get()) rank(spawner, ranking.peek(), list, ranked);
  });
  // Handles a changed request from the caller, which the effect above does not see because it
  // follows only cells.
  if (!r->wanted || !(r->want == p.want)) {
    r->want = p.want;
    // Has to be read before the flag is set. On the first render the effect does the ranking, so
    // asking here as well would do the work twice.
    bool first = !r->wanted;
    r->wanted = true;
    if (!first && lib_state.loaded.peek()) rank(spawner, r, items.peek(), ranked);
  }

  const bool many = p.want.many;
  auto press = s.callback<std::filesystem::path>(
      [many, chosen, on_pick = p.on_pick](const std::filesystem::path& path) {
        if (!many) {
          on_pick(Paths{path});
          return;
        }
        auto v = chosen.peek();
        // The set must stay sorted, because the rows look themselves up by binary search. With a
        // and c chosen, pressing b puts it between them, and pressing b again takes it out.
        auto at = std::lower_bound(v.begin(), v.end(), path);
        if (at != v.end() && *at == path) v.erase(at);
        else v.insert(at, path);
        chosen.set(std::move(v));
      });
  auto hover = s.callback<std::filesystem::path>([hovered](const std::filesystem::path& path) { hovered.set(path); });
  auto where = s.callback<std::filesystem::path>([error](const std::filesystem::path& path) {
    auto st = launch::reveal(path);
    // A success clears the message left by an earlier failure.
    error.set(st.ok() ? std::nullopt : std::optional<std::string>(st.error().message()));
  });
  // Dropped or chosen files are offered to the library on the pool, then all of them are handed over.
  auto take = [spawner, error, items, on_pick = p.on_pick](std::vector<std::string> files) {
    // Nothing chosen means nothing to hand over, and on_pick is not called with an empty list.
    if (files.empty()) return;
    Paths paths(files.begin(), files.end());
    spawner.spawn([paths, error, items, on_pick]() -> rt::Task<> {
      auto job = rt::blocking([paths] {
        // A failure here does not stop the choice: the message says the files were not kept in the
        // library, and they are still handed over below.
        auto added = lib::add_files(paths);
        std::optional<std::string> err;
        if (!added) err = "Chosen, but not kept in the library: " + added.error().message();
        return std::make_pair(err, lib::load_all());
      });
      auto [err, list] = co_await std::move(job);
      if (err) error.set(err);
      // The new list also sets off the effect that ranks, so added files can turn up among the
      // candidates if the dialog stays open.
      items.set(std::move(list));
      on_pick(paths);
    });
  };

  const auto& q = query.get();
  // Empty until the first ranking is done. This differs from a ranking with no candidates: while
  // it is empty neither rows nor a message are shown, so the dialog doesn't claim too early that
  // nothing fits.
  const auto& all = ranked.get();
  std::vector<const Candidate*> shown;
  if (all)
    for (const auto& c : *all)
      if (c.matches(q)) shown.push_back(&c);
  const auto layout = lay_out(shown, q);
  const auto& picked = chosen.get();

  auto row = [&](const Candidate* c) {
    // The row's key joins the id and the path, so candidates with the same id but different files
    // stay separate rows.
    bool on = std::binary_search(picked.begin(), picked.end(), c->path);
    return ui::component(PickRow, RowProps{.c = *c, .on = on, .press = press, .hover = hover, .where = where},
                         c->id + "\n" + c->path.string());
  };
  std::vector<ui::Element> list;
  if (all && all->empty())
    list.push_back(ui::div({ui::cls("kestrum-pick-empty")}, ui::p({}, "Nothing in the library fits yet."),
                           ui::p({},
                                 "What Glazereel, Splicewick and Quillary make shows here on its own. Drop a file "
                                 "here or choose one from the disk below.")));
  else if (all && shown.empty()) list.push_back(ui::p({ui::cls("kestrum-pick-empty")}, "Nothing matches “" + q + "”."));
  // The rows must be added in just this order, suggestions first and then group by group, for the
  // first row on screen to be shown.front(), which Enter picks.
  if (layout.suggested > 0) {
    list.push_back(ui::h3({ui::cls("kestrum-pick-section")}, "Suggested"));
    for (size_t i = 0; i < layout.suggested; ++i) list.push_back(row(shown[i]));
  }
  for (const auto& g : layout.groups) {
    if (layout.headings) list.push_back(ui::h3({ui::cls("kestrum-pick-section")}, g.label));
    for (size_t i : g.members) list.push_back(row(shown[i]));
  }

  // Enter picks the first row only where a single file is wanted; with many, it would pass over
  // the set being built. The path is copied, as `shown` does not outlive the render.
  auto on_key = [many, on_close = p.on_close, on_pick = p.on_pick,
                 first = shown.empty() ? std::optional<std::filesystem::path>()
                                       : std::optional(shown.front()->path)](const ui::Event& e) {
    if (e.key() == "Escape") on_close();
    else if (e.key() == "Enter" && !many && first) on_pick(Paths{*first});
  };

  const auto& hover_path = hovered.get();
  std::vector<ui::Element> foot;
  // An isolated run inside a right-to-left box: a long path is cut at its start, keeping the file name.
  foot.push_back(
      ui::span({ui::cls("kestrum-pick-path")},
               ui::el("bdi", {}, hover_path ? lib::lossy_utf8(hover_path->string()) : std::string(kFootIdle))));
  // The file input is hidden and sits inside its label, so a click on the label opens the system's
  // file dialog. It goes through `take`, just as a drop does.
  foot.push_back(ui::label({ui::cls("kestrum-pick-disk"), ui::title("Choose a file that isn't in the library yet")},
                           "From the disk…",
                           ui::input({ui::type("file"), ui::cls("kestrum-pick-file"), ui::flag("multiple", many),
                                      ui::attr("accept", p.want.accept()), ui::attr("hidden", ""),
                                      ui::on_change([take](const ui::Event& e) { take(e.files()); })})));
  if (many)
    foot.push_back(ui::button({ui::cls("kestrum-chip kestrum-on"), ui::flag("disabled", picked.empty()),
                               ui::on_click([chosen, on_pick = p.on_pick] {
                                 // Reads the set at the click, so the latest choice is handed
                                 // over, and checks again that it isn't empty besides the button
                                 // being disabled.
                                 if (!chosen.peek().empty()) on_pick(chosen.peek());
                               })},
                              add_label(picked.size())));

  const auto& err = error.get();
  // A click on the backdrop closes the dialog. The window inside it stops its own clicks with a
  // handler that does nothing else; without that, a click on a row or the search field would close
  // the dialog too.
  return ui::fragment(
      {ui::style_sheet(library::STYLESHEET), ui::style_sheet(STYLESHEET),
       ui::div(
           {ui::cls("kestrum-pick-backdrop"), ui::on_click([on_close = p.on_close] { on_close(); })},
           ui::div({ui::cls(drop_over.get() ? "kestrum-pick-window kestrum-drop-over" : "kestrum-pick-window"),
                    ui::attr("role", "dialog"), ui::on_click([] {}, {.stop_propagation = true}),
                    ui::on_keydown(on_key, {.stop_propagation = true}),
                    ui::on_dragover([drop_over] { drop_over.set(true); }),
                    ui::on_dragleave([drop_over] { drop_over.set(false); }),
                    ui::on_drop([take, drop_over](const ui::Event& e) {
                      drop_over.set(false);
                      take(e.files());
                    })},
                   ui::div({ui::cls("kestrum-pick-head")}, ui::h2({}, p.want.title),
                           ui::button({ui::cls("kestrum-pick-close"), ui::title("Close (Esc)"),
                                       ui::on_click([on_close = p.on_close] { on_close(); })},
                                      "×")),
                   ui::input({ui::type("search"), ui::cls("kestrum-lib-search"),
                              ui::placeholder("Search by name, tag or app…"), ui::value(q), ui::autofocus(),
                              ui::on_input([query](const ui::Event& e) { query.set(e.value()); })}),
                   err ? ui::p({ui::cls("kestrum-lib-error")}, *err) : ui::Element(),
                   ui::div({ui::cls("kestrum-pick-list"), ui::on_mouseleave([hovered] { hovered.set(std::nullopt); })},
                           std::move(list)),
                   ui::div({ui::cls("kestrum-pick-foot")}, std::move(foot))))});
}

}  // namespace kestrum::ui::picker
