/*
 * Builds the library page: a bar of filters, a form for planning an item, and a list of which only
 * the rows near the visible part are rendered. A render reads the items and filters from cells,
 * narrows the items to a list of pointers and turns that list's pieces into rows. Edits, drops and
 * planned ideas go the other way: a job on the pool returns a Done, whose error and fresh items
 * are put back into the cells. A separate disk check marks the files that are missing.
 */
#include "kestrum/ui/library/view.hpp"

#include <cstdint>
#include <map>
#include <system_error>

#include "kestrum/library/ops.hpp"
#include "kestrum/library/store.hpp"
#include "kestrum/ui/library/row.hpp"
#include "platform/rt/pool.hpp"
#include "platform/ui/windowed.hpp"

namespace kestrum::ui::library {

namespace ui = platform::ui;
namespace lib = kestrum::library;
namespace rt = platform::rt;
using lib::Item;
using lib::Kind;
using lib::Status;

namespace {

// The order here is the order of the kind menu, after its two wider choices. A value chosen in the
// planning form is looked up in this list too.
constexpr Kind::Value kKinds[] = {Kind::Video, Kind::Audio, Kind::Image, Kind::Blog, Kind::Social};
// What the planning form offers. Image is left out, so the form has no option for a picture.
constexpr Kind::Value kIdeaKinds[] = {Kind::Video, Kind::Audio, Kind::Blog, Kind::Social};
constexpr Status::Value kStatuses[] = {Status::Planned, Status::Recording, Status::Polishing, Status::Ready,
                                       Status::Queued,  Status::Posted,    Status::Published};

constexpr const char* kEmptyHead = "Nothing here yet.";
constexpr const char* kEmptyNote =
    "Takes from Glazereel, recordings from Splicewick and posts from Quillary show up here on their own. Drop "
    "videos, audio or pictures here to add them.";
constexpr const char* kHint = "Drop videos, audio or pictures anywhere here to add them. Files stay where they are.";

// The content of the planning form while it is being filled in. The view keeps it in an optional
// cell, where an empty value means that the form is closed.
struct Idea {
  std::string title;
  std::string date;
  Kind kind = Kind::Video;
  std::string notes;
  bool operator==(const Idea&) const = default;
};

using Absent = std::map<std::string, std::vector<char>>;  // item id -> per file: gone from the disk

// What the search looks in, per item, kept for as long as the cell holding the items stays unchanged: a key then
// neither compares nor copies the whole library.
struct SearchTexts {
  std::optional<ui::Cell<std::vector<Item>>> cell;
  std::uint64_t version = 0;
  std::vector<std::string> texts;
  // The result runs parallel to the items: texts[i] belongs to item i, so both must be read by the
  // same index. The reference holds good until a later call rebuilds the texts.
  const std::vector<std::string>& of(const ui::Cell<std::vector<Item>>& items) {
    // Two different cells can have the same version number, so the cell itself is compared as well
    // as its version.
    if (cell != items || version != items.version()) {
      cell = items;
      version = items.version();
      texts.clear();
      texts.reserve(items.peek().size());
      for (const auto& item : items.peek()) texts.push_back(item.search_text());
    }
    return texts;
  }
};

// Asks the disk which files are gone; runs on the pool.
Absent absent_files(const std::vector<Item>& items) {
  Absent out;
  for (const auto& item : items) {
    std::vector<char> gone;
    bool any = false;
    for (const auto& f : item.files) {
      // With an error code, exists() returns false instead of throwing, so a file whose state
      // can't be read counts as gone.
      std::error_code ec;
      bool there = std::filesystem::exists(f.path, ec);
      gone.push_back(!there);
      any |= !there;
    }
    // Items with all files in place get no entry, which keeps the map small. An item with two
    // files of which the second is missing gives {0, 1}, in the order of its files.
    if (any) out.emplace(item.id, std::move(gone));
  }
  return out;
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  // The count is last minus first plus one: for " ab " the first kept index is 1 and the last is
  // 2, which gives two characters. Text of nothing but white space has already returned empty.
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// Runs `c` on the pool and puts its outcome into the cells; `then` runs after, on the UI thread.
void apply_change(const ui::Spawner& spawner, Change c, ui::Cell<std::optional<std::string>> error, Items items,
                  std::function<void(const Done&)> then = {}) {
  spawner.spawn([c = std::move(c), error, items, then = std::move(then)]() -> rt::Task<> {
    // The job takes its own copy of the change, so it does not depend on this coroutine's captures
    // while it runs on the pool.
    auto job = rt::blocking([c] { return c(); });
    Done d = co_await std::move(job);
    // Set on success too, where it is empty and so clears the message of an earlier failure.
    // Without a new item list the old one stays on the page.
    error.set(d.error);
    if (d.items) items.set(*d.items);
    if (then) then(d);
  });
}

ui::Element idea_form(const ui::Cell<std::optional<Idea>>& idea_cell, const Idea& idea, const ui::Callback<>& submit) {
  // Wraps a setter for one field into an input handler: it copies the current idea, changes that
  // field and puts the whole idea back, so the other fields keep what was typed in them.
  auto edit = [idea_cell](auto apply) {
    return [idea_cell, apply](const ui::Event& e) {
      // The idea is read when the event comes, not when the form was rendered, so quick edits in
      // two fields don't overwrite each other. An empty cell means the form has closed, and a late
      // event must not open it again.
      auto v = idea_cell.peek();
      if (!v) return;
      apply(*v, e.value());
      idea_cell.set(std::move(v));
    };
  };
  std::vector<ui::Element> kinds;
  for (Kind k : kIdeaKinds)
    kinds.push_back(
        ui::option({ui::value(std::string(k.name())), ui::flag("selected", k == idea.kind)}, std::string(k.label())));
  // A title of blanks alone does not count. Trimming is just for this test: the title is stored as
  // it was typed.
  const bool ready = !trim(idea.title).empty() && !idea.date.empty();
  return ui::div({ui::cls("kestrum-lib-plan")},
                 ui::input({ui::type("text"), ui::cls("kestrum-lib-search"), ui::placeholder("What you'll make"),
                            ui::value(idea.title), ui::autofocus(),
                            ui::on_input(edit([](Idea& i, std::string v) { i.title = std::move(v); }))}),
                 ui::input({ui::type("date"), ui::cls("kestrum-lib-select"), ui::value(idea.date),
                            ui::on_input(edit([](Idea& i, std::string v) { i.date = std::move(v); }))}),
                 ui::select({ui::cls("kestrum-lib-select"), ui::on_change(edit([](Idea& i, std::string v) {
                               // The fallback when the value is no known kind's name; the loop
                               // replaces it on a match.
                               i.kind = Kind::Video;
                               for (Kind k : kKinds)
                                 if (k.name() == v) {
                                   i.kind = k;
                                   break;
                                 }
                             }))},
                            std::move(kinds)),
                 ui::textarea({ui::cls("kestrum-lib-notes-input"), ui::placeholder("Outline, script, what to show"),
                               ui::on_input(edit([](Idea& i, std::string v) { i.notes = std::move(v); }))},
                              idea.notes),
                 ui::button({ui::cls("kestrum-chip kestrum-on"), ui::flag("disabled", !ready), ui::on_click(submit)},
                            "Put it on the calendar"));
}

}  // namespace

// Seven choices: the two wider ones, then one for each entry in kKinds. from_key searches this
// same list, so a choice missing here could not be selected from the menu.
std::vector<Shown> Shown::every() {
  std::vector<Shown> out{media(), all()};
  for (Kind k : kKinds) out.push_back(of(k));
  return out;
}

// The value of the menu's option, turned back into a choice by from_key. It has to differ between
// choices, since from_key takes the first that matches; a kind's own name serves as its key.
std::string Shown::key() const {
  switch (which_) {
    case Which::Media: return "media";
    case Which::All: return "all";
    case Which::Kind: break;
  }
  return std::string(kind_.name());
}

std::string Shown::label() const {
  switch (which_) {
    case Which::Media: return "Recordings, pictures, ideas";
    case Which::All: return "Everything, posts too";
    case Which::Kind: break;
  }
  return std::string(kind_.label());
}

bool Shown::admits(const Item& item) const {
  switch (which_) {
    // A planned post is still an idea, so it shows among the media; once its status is anything
    // else, only the wider choice or the post's own kind admits it.
    case Which::Media: return !item.kind.is_post() || item.status == Status::Planned;
    case Which::All: return true;
    case Which::Kind: break;
  }
  return item.kind == kind_;
}

Shown Shown::from_key(std::string_view key) {
  for (const auto& s : every())
    if (s.key() == key) return s;
  // An unknown key gives the default view instead of an error.
  return media();
}

// The pointers lead into `items`, so they are valid only while that vector lives and is not
// changed. The order of the items is kept, and an empty status lets all statuses through.
std::vector<const Item*> shown_items(const std::vector<Item>& items, const Shown& shown,
                                     const std::optional<Status>& status, std::string_view query) {
  std::vector<const Item*> out;
  for (const auto& item : items)
    if (shown.admits(item) && (!status || *status == item.status) && item.matches(query)) out.push_back(&item);
  return out;
}

ui::Element LibraryView(ui::Scope& s, const LibraryViewProps& p) {
  auto query = s.cell(std::string());
  auto shown = s.cell(Shown::media());
  auto status_filter = s.cell(std::optional<Status>());
  auto error = s.cell(std::optional<std::string>());
  auto drop_over = s.cell(false);
  auto idea = s.cell(std::optional<Idea>());
  auto absent = s.cell(Absent());
  const auto search = s.cell_with([] { return std::make_shared<SearchTexts>(); }).peek();
  // A row the page has not measured yet is taken as 48 px, what a compact row measures in the window (the first,
  // without a dividing line, 47): rows found by a search key then come out the height they were given, and no
  // render follows only to fix the spacers.
  const auto window = ui::use_windowed(s, ui::WindowedOptions{.estimate = 48});
  const auto items = p.items;
  const auto spawner = s.spawner();

  // Which files are gone is asked on the pool whenever the list changes.
  s.effect([items, absent, spawner] {
    // The list is copied into the task, so the pool works on a fixed snapshot while the cell may
    // already hold a newer list.
    spawner.spawn([list = items.get(), absent]() -> rt::Task<> {
      auto job = rt::blocking([list] { return absent_files(list); });
      absent.set(co_await std::move(job));
    });
  });

  auto change = s.callback<Change>(
      [spawner, error, items](Change c) { apply_change(spawner, std::move(c), error, items); });

  auto submit = s.callback<>([spawner, idea, error, items] {
    // Taken at the click and copied into the job, so typing that goes on during the save does not
    // change what is saved.
    auto form = idea.peek();
    if (!form) return;
    apply_change(
        spawner,
        [form = *form] {
          auto planned = lib::plan(form.kind, form.title, form.date, form.notes, {});
          if (!planned) return Done{.error = "Couldn't plan it: " + planned.error().message(), .items = std::nullopt};
          // The whole library is read again after planning, so the new item comes from the store
          // in the same form and order as the others.
          return Done{.error = std::nullopt, .items = lib::load_all()};
        },
        error, items,
        [idea](const Done& d) {
          // The form closes only on success. After a failure it stays open with its text, beside
          // the error, and can be sent again.
          if (!d.error) idea.set(std::nullopt);
        });
  });

  auto on_drop = [spawner, error, items, drop_over](const ui::Event& e) {
    // A drop ends the drag, so the dashed frame is taken away here as well as on leaving.
    drop_over.set(false);
    std::vector<std::filesystem::path> paths;
    for (auto& f : e.files()) paths.emplace_back(f);
    apply_change(
        spawner,
        [paths] {
          auto added = lib::add_files(paths);
          if (!added) return Done{.error = "Couldn't add them: " + added.error().message(), .items = std::nullopt};
          // Adding can succeed and still yield nothing, for instance when no file was taken in;
          // that gets its own message. A drop without any files is not reported.
          if (added->empty() && !paths.empty()) return Done{.error = std::string(kNothingAdded), .items = std::nullopt};
          return Done{.error = std::nullopt, .items = lib::load_all()};
        },
        error, items);
  };

  const auto& all = items.get();
  const auto& q = query.get();
  const auto& sh = shown.get();
  const auto& st = status_filter.get();
  // Points into the items held by the cell, for this render only. The rows below get copies of
  // their items, not these pointers.
  std::vector<const Item*> list;
  {
    const auto& texts = search->of(items);
    const auto words = lib::query_words(q);
    // The same test as shown_items, but with the prepared texts and with the query split into
    // words once instead of once per item.
    for (size_t i = 0; i < all.size(); ++i)
      if (sh.admits(all[i]) && (!st || *st == all[i].status) && lib::has_words(texts[i], words))
        list.push_back(&all[i]);
  }
  const auto& gone = absent.get();

  // The bar.
  std::vector<ui::Element> kinds;
  for (const auto& opt : Shown::every())
    kinds.push_back(ui::option({ui::value(opt.key()), ui::flag("selected", opt == sh)}, opt.label()));
  std::vector<ui::Element> chips;
  chips.push_back(ui::button({ui::cls(st ? "kestrum-chip" : "kestrum-chip kestrum-on"),
                              ui::on_click([status_filter] { status_filter.set(std::nullopt); })},
                             "All"));
  for (Status status : kStatuses)
    chips.push_back(ui::button(
        {ui::cls(st == status ? "kestrum-chip kestrum-on" : "kestrum-chip"), ui::on_click([status_filter, status] {
           // A chip works as a switch: with Ready active, pressing Ready clears the filter, while
           // pressing Queued moves it to Queued.
           status_filter.set(status_filter.peek() == status ? std::nullopt : std::optional<Status>(status));
         })},
        ui::span({ui::cls("kestrum-dot kestrum-status-" + std::string(status.key()))}), std::string(status.label())));
  auto bar = ui::div(
      {ui::cls("kestrum-lib-bar")},
      // data-ui-now: the page sends each key's input at once, so the filtered list can make the key's own frame.
      ui::input({ui::type("search"), ui::cls("kestrum-lib-search"), ui::placeholder("Search titles, tags, files…"),
                 ui::value(q), ui::attr("data-ui-now", ""),
                 ui::on_input([query](const ui::Event& e) { query.set(e.value()); })}),
      ui::select({ui::cls("kestrum-lib-select"),
                  ui::on_change([shown](const ui::Event& e) { shown.set(Shown::from_key(e.value())); })},
                 std::move(kinds)),
      ui::div({ui::cls("kestrum-lib-chips")}, std::move(chips)),
      ui::span({ui::cls("kestrum-lib-count")}, std::to_string(list.size()) + " of " + std::to_string(all.size())),
      ui::button({ui::cls("kestrum-chip"), ui::title("Put a video, audio or post you mean to make on the calendar"),
                  ui::on_click([idea] {
                    // The same button opens and closes the form; closing drops what was typed. A
                    // new idea starts with today's date, so a title is all it needs before it can
                    // be sent.
                    if (idea.peek()) idea.set(std::nullopt);
                    else idea.set(Idea{.title = "", .date = lib::today(), .kind = Kind::Video, .notes = ""});
                  })},
                 "Plan…"));

  // Tells an empty library, which gets advice on filling it, from filters that leave nothing.
  // Otherwise the element stays blank.
  ui::Element empty;
  if (all.empty()) empty = ui::div({ui::cls("kestrum-lib-empty")}, ui::p({}, kEmptyHead), ui::p({}, kEmptyNote));
  else if (list.empty()) empty = ui::p({ui::cls("kestrum-lib-empty")}, "Nothing matches.");

  const auto& form = idea.get();
  const auto& err = error.get();
  // Only the rows near what the page shows are rendered; spacers hold the others' place.
  std::vector<std::string_view> keys;
  // One key per entry of `list` in the same order, since a piece's row number is used below as an
  // index into `list`. The views borrow the ids from the items and copy no text.
  keys.reserve(list.size());
  for (const Item* item : list) keys.push_back(item->id);
  std::vector<ui::Element> rows;
  for (const auto& piece : window.pieces(keys)) {
    if (!piece.row) {
      rows.push_back(ui::Windowed::spacer(piece.gap));
      continue;
    }
    const Item* item = list[*piece.row];
    // No entry means that no file is known to be gone, either because all are there or because the
    // disk has not answered yet. The row then gets an empty vector.
    auto g = gone.find(item->id);
    rows.push_back(ui::component(LibraryRow,
                                 LibraryRowProps{.item = *item,
                                                 .absent = g == gone.end() ? std::vector<char>() : g->second,
                                                 .app = p.app,
                                                 .on_open = p.on_open,
                                                 .error = error,
                                                 .change = change},
                                 item->id));
  }

  // Tested on the rendered pieces, spacers included, so the frame stays while there is anything to
  // take up room in it.
  const char* list_class = rows.empty() ? "kestrum-lib-list kestrum-lib-none" : "kestrum-lib-list";
  return ui::fragment({ui::style_sheet(STYLESHEET),
                       ui::div({ui::cls(drop_over.get() ? "kestrum-library kestrum-drop-over" : "kestrum-library"),
                                ui::on_dragover([drop_over] { drop_over.set(true); }),
                                ui::on_dragleave([drop_over] { drop_over.set(false); }), ui::on_drop(on_drop)},
                               std::move(bar), form ? idea_form(idea, *form, submit) : ui::Element(),
                               err ? ui::p({ui::cls("kestrum-lib-error")}, *err) : ui::Element(), std::move(empty),
                               ui::div({ui::cls(list_class), window.list()}, std::move(rows)),
                               ui::p({ui::cls("kestrum-lib-hint")}, kHint))});
}

}  // namespace kestrum::ui::library
