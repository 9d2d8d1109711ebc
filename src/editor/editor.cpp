#include "editor/editor.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "editor/flush.hpp"
#include "frontmatter/frontmatter.hpp"
#include "editor/format.hpp"
#include "editor/images.hpp"
#include "editor/parts/checks.hpp"
#include "editor/parts/crosspost_row.hpp"
#include "editor/parts/schedule.hpp"
#include "editor/translate.hpp"
#include "kestrum/ui/picker/picker.hpp"
#include "checks/checks.hpp"
#include "platform/dates.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "platform/ui/newest.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::editor {

namespace {

std::filesystem::path site_of(const EditorCells& c) { return c.config.peek().project_path.value_or(""); }

// The open file as it is on disk, read by the walk its saves take, so a link swapped in is not followed.
platform::Result<std::string> read_on_disk(const EditorCells& c, const std::filesystem::path& path) {
  const auto site = site_of(c);
  return site.empty() ? platform::fs::read(path) : state::posts::read_post_file(site, path);
}

constexpr std::string_view kCouldntSave = "Couldn't save: ";
const char* const kNothingOpen = "No post is open. Pick one in the list, or start one with + New post.";
const char* const kHeadLocked = ". The fields are read-only until it does: mend it in the text below.";

bool raw(const EditorCells& c) { return !c.head_error.peek().empty(); }

std::string composed(const EditorCells& c, const state::ProjectConfig& settings) {
  // A head that doesn't read is never rewritten field by field: the text area holds the whole file.
  if (raw(c)) return c.body.peek();
  return compose(c.loaded_text.peek(), c.loaded_meta.peek(), c.meta.peek(), c.body.peek(), settings.front_matter);
}

// Takes `text` as the editor's copy of the file at `path`.
void load(const EditorCells& c, const std::filesystem::path& path, const std::string& text) {
  c.loaded_path.set(path);
  c.loaded_text.set(text);
  Meta m = Meta::of(text);
  c.loaded_meta.set(m);
  c.meta.set(std::move(m));
  auto fault = frontmatter::head_error(text);
  c.body.set(fault ? text : editable_body(text));
  c.head_error.set(fault.value_or(""));
  c.on_disk.set(text);
  c.hold.set(Hold::none);
  c.save_failed.set(false);
  c.kept_at.set(std::nullopt);
}

// The file as it is on disk now in place of the editor's copy; the selected post's live copy follows.
void take_in(const EditorCells& c, const std::filesystem::path& path, const std::string& text) {
  load(c, path, text);
  c.saved.set(c.edits.peek());
  if (const auto& sel = c.selected.peek(); sel && sel->path == path) {
    state::Post fresh = *sel;
    fresh.text = text;
    fresh.title = c.meta.peek().title;
    c.selected.set(std::move(fresh));
  }
}

// Nothing open: after the post was deleted, published away or the selection cleared.
void unload(const EditorCells& c) {
  c.loaded_path.set(std::nullopt);
  c.loaded_text.set("");
  c.loaded_meta.set(Meta{});
  c.meta.set(Meta{});
  c.body.set("");
  c.head_error.set("");
  c.on_disk.set("");
  c.hold.set(Hold::none);
  c.save_failed.set(false);
  c.kept_at.set(std::nullopt);
  c.edits.set(0);
  c.saved.set(0);
  c.link_findings.set({});
}

// Keeps the held edits, which a save could not write, in the user's state folder: a new copy the first time, the
// same copy brought up to date after that. The copy, or none when it could not be written.
std::optional<std::filesystem::path> keep_held(const EditorCells& c) {
  const auto& path = c.loaded_path.peek();
  if (!path) return std::nullopt;
  const auto site = site_of(c);
  const std::string text = composed(c, state::ProjectConfig::load(site));
  if (const auto& at = c.kept_at.peek()) {
    if (auto updated = update_unsaved(*at, text)) return *at;
  }
  auto kept = keep_unsaved(site, *path, text);
  if (!kept) {
    g_warning("edits to %s were not saved, nor kept: %s", path->c_str(), kept.error().full().c_str());
    return std::nullopt;
  }
  c.kept_at.set(*kept);
  return *kept;
}

std::string kept_note(const std::filesystem::path& post, const std::filesystem::path& copy) {
  return "Edits to " + post.filename().string() + " that couldn't be saved are kept in " + copy.string();
}

// Leaving the post (another post, the editor going with its tab, site or window): what the save cannot write is
// kept in a copy in the user's state folder rather than dropped. Says where, when it did.
std::string leave(const EditorCells& c) {
  if (!c.has_unsaved_edits() || save(c)) return "";
  const auto& path = c.loaded_path.peek();
  if (!path) return "";
  auto kept = keep_held(c);
  if (!kept) return "";
  c.saved.set(c.edits.peek());
  g_message("edits to %s that could not be saved are in %s", path->c_str(), kept->c_str());
  return kept_note(*path, *kept);
}

platform::rt::Task<> autosave(EditorCells c, std::uint64_t n) {
  co_await platform::rt::sleep(kAutosaveDelay);
  if (c.edits.peek() != n) co_return;
  save(c);
}

std::string joined(std::string a, const std::string& b) {
  if (a.empty()) return b;
  if (!b.empty()) a += ". " + b;
  return a;
}

// Selecting another post saves the one being left, then loads the new one; a fresh copy of the same file (the
// live copy, a reload) keeps the editor's fields. With no post selected the editor holds none.
void follow_selection(const EditorCells& c) {
  const auto& sel = c.selected.get();
  if (!sel) {
    std::string note = leave(c);
    unload(c);
    c.status_text.set(std::move(note));
    return;
  }
  const auto& loaded = c.loaded_path.peek();
  if (loaded && loaded->lexically_normal() == sel->path.lexically_normal()) return;
  std::string note = leave(c);
  // The file as it is now: the list's copy may be older than a change made meanwhile.
  auto now = read_on_disk(c, sel->path);
  load(c, sel->path, now ? *now : sel->text);
  c.edits.set(0);
  c.saved.set(0);
  // Edits an earlier leave could not write are offered where the user looks.
  const auto copy = unsaved_copy(site_of(c), sel->path);
  c.status_text.set(
      joined(std::move(note), copy ? "Edits that couldn't be saved earlier are in " + copy->string() : ""));
  c.link_findings.set({});
}

// The posts were read again (the outside-changes loop, a publish, any write of this program's): the open file is
// compared with what the editor holds as its disk state. Taken in when nothing is held; otherwise the conflict
// shows at once.
void follow_disk(const EditorCells& c) {
  c.posts.get();
  const auto& path = c.loaded_path.peek();
  if (!path) return;
  // The file itself, not the list's copy: a read that started before the editor's own last write is older.
  auto now = read_on_disk(c, *path);
  if (!now || *now == c.on_disk.peek()) return;
  if (!c.has_unsaved_edits()) {
    const bool same = Meta::of(*now) == c.meta.peek() && editable_body(*now) == editable_body(c.loaded_text.peek());
    take_in(c, *path, *now);
    if (!same) c.status_text.set("Reloaded from disk");
    return;
  }
  if (c.hold.peek() != Hold::none) return;
  c.hold.set(Hold::changed_on_disk);
  c.status_text.set(std::string(kChangedOnDisk));
  keep_held(c);
}

ui::Element field(const char* cls, const char* label, ui::Element control) {
  return ui::div({ui::cls(cls)}, ui::label({}, label), std::move(control));
}

// A text this long is gone through on the pool while it is typed into.
constexpr std::size_t kLongText = 64 * 1024;

// A post's checks, asked for by the editor and made on the pool.
struct CheckRequest {
  state::Post post;
  std::filesystem::path site;
  state::ProjectConfig settings;
};

// The parts of the editor that follow the body, each rendered on its own so a key typed in it leaves the rest.
struct BodyProps {
  EditorCells c;
  bool operator==(const BodyProps& o) const { return c.body == o.c.body; }
};

// A text to count the words of, and the post it is of.
struct CountRequest {
  std::optional<std::filesystem::path> post;
  std::string text;
};

ui::Element EditorStats(ui::Scope& s, const BodyProps& p) {
  // Derived, so a key that leaves the count as it was renders nothing again. A long text is counted on the pool.
  auto count = s.cell_with([&] { return word_count(p.c.body.peek()); });
  auto counting = s.cell_with([count] {
                     return ui::NewestJob<CountRequest, std::size_t>::make(
                         [](CountRequest r) { return word_count(r.text); }, [count](std::size_t n) { count.set(n); },
                         [pause = TypingPause()](const CountRequest& r) mutable {
                           return pause(r.post.value_or(""), r.text.size());
                         });
                   }).peek();
  // The text counted as the count was made needs no job. Made on the first render only: made again on a later
  // one, it would take a text typed since the last count for counted.
  auto counted = s.cell_with([&] { return std::make_shared<std::uint64_t>(p.c.body.version()); }).peek();
  s.effect([body = p.c.body, post = p.c.loaded_path, count, counting, counted, spawner = s.spawner()] {
    const std::string& text = body.get();
    if (std::exchange(*counted, body.version()) == body.version()) return;
    if (text.size() < kLongText) {
      counting->drop();
      count.set(word_count(text));
      return;
    }
    counting->ask(spawner, CountRequest{post.peek(), text});
  });
  const size_t words = count.get();
  return ui::span({ui::cls("editor-stats")},
                  std::to_string(words) + " words · " + std::to_string(reading_minutes(words)) + " min read");
}

ui::Element EditorChecks(ui::Scope&, const BodyProps& p) {
  const auto& c = p.c;
  const auto& head = c.head.get();
  const Findings& findings = c.findings.get();
  static const std::vector<checks::Issue> kNone;
  return parts::checks(
      head && findings.post == head->path ? findings.issues : kNone,
      parts::LinkCheckCells{c.body, c.link_findings, c.checking_links, c.status_text, c.loaded_path, c.spawner, {}});
}

struct AreaProps {
  EditorCells c;
  ImageCells images;
  bool operator==(const AreaProps& o) const { return c.body == o.c.body; }
};

ui::Element EditorArea(ui::Scope&, const AreaProps& p) {
  return ui::textarea({ui::id("md-editor"), ui::cls("md-editor"), ui::attr("spellcheck", "false"),
                       ui::on_input([c = p.c](const ui::Event& e) {
                         c.body.set(e.value());
                         note_change(c);
                       }),
                       ui::on_dragover([] {}), ui::on_drop([images = p.images](const ui::Event& e) {
                         std::vector<std::filesystem::path> paths;
                         for (const auto& f : e.files()) paths.emplace_back(f);
                         insert_images(images, paths);
                       })},
                      p.c.body.get());
}

// A save that stopped says why; otherwise unsaved edits are shown as such.
ui::Element EditorFooter(ui::Scope& s, const BodyProps& p) {
  const auto& c = p.c;
  // Derived, so each key counted as one more edit renders nothing again while edits stay unsaved.
  auto unsaved_now = s.cell_with([&] { return c.has_unsaved_edits(); });
  s.effect([c, unsaved_now] { unsaved_now.set(c.saved.get() < c.edits.get()); });
  const bool unsaved = unsaved_now.get();
  const Hold hold = c.hold.get();
  const bool failed = c.save_failed.get();
  const std::string& status = c.status_text.get();
  const auto& kept_at = c.kept_at.get();
  const bool show_status = (hold == Hold::none && failed) || !unsaved;
  ui::Element kept;
  if (kept_at && unsaved) kept = ui::p({ui::cls("status-kept")}, "Your edits are kept in " + kept_at->string());
  return ui::div(
      {ui::cls("editor-footer")},
      ui::div({ui::cls("editor-footer-text")},
              ui::p({ui::cls(hold == Hold::none && failed ? "status-msg error" : "status-msg")},
                    show_status ? status : std::string("Unsaved changes…")),
              std::move(kept)),
      ui::button({ui::cls("btn-primary"), ui::flag("disabled", !unsaved), ui::on_click([c] { save(c); })}, "Save"));
}

}  // namespace

std::chrono::milliseconds TypingPause::operator()(const std::filesystem::path& post, std::size_t bytes) {
  const bool typing_into_long = bytes >= kLongText && post == last_;
  last_ = post;
  return typing_into_long ? std::chrono::milliseconds(300) : std::chrono::milliseconds{};
}

bool save(const EditorCells& c, SaveOptions options) {
  const auto& path = c.loaded_path.peek();
  if (!path) return true;
  if (!options.overwrite && !c.has_unsaved_edits()) return true;
  if (c.hold.peek() != Hold::none && !options.overwrite) {
    keep_held(c);
    return false;
  }
  const auto site = site_of(c);
  const auto settings = state::ProjectConfig::load(site);
  // Overwriting a file changed meanwhile writes the user's edits over it and keeps the rest of its change.
  if (options.overwrite && c.hold.peek() == Hold::changed_on_disk && !raw(c)) {
    if (auto now = read_on_disk(c, *path)) {
      Copy moved = rebase({c.loaded_text.peek(), c.loaded_meta.peek(), c.meta.peek(), c.body.peek()}, *now);
      c.loaded_text.set(std::move(moved.loaded_text));
      c.loaded_meta.set(std::move(moved.loaded_meta));
      c.meta.set(std::move(moved.meta));
      c.body.set(std::move(moved.body));
    }
  }
  std::string text = composed(c, settings);
  auto written = write_post(*path, c.on_disk.peek(), text, options.overwrite, site);
  switch (written.kind) {
    case Written::Kind::changed_on_disk:
      c.hold.set(Hold::changed_on_disk);
      c.status_text.set(std::string(kChangedOnDisk));
      keep_held(c);
      return false;
    case Written::Kind::missing:
      c.hold.set(Hold::gone);
      c.status_text.set(std::string(kGoneFromDisk));
      keep_held(c);
      return false;
    case Written::Kind::failed:
      c.save_failed.set(true);
      c.status_text.set("Couldn't save: " + written.error);
      keep_held(c);
      return false;
    case Written::Kind::written: break;
  }
  c.on_disk.set(text);
  c.hold.set(Hold::none);
  c.save_failed.set(false);
  c.saved.set(c.edits.peek());
  // The copy kept for edits that are written now.
  if (const auto& at = c.kept_at.peek()) {
    std::error_code ec;
    std::filesystem::remove(*at, ec);
    c.kept_at.set(std::nullopt);
  }
  c.status_text.set("Saved at " + platform::dates::format(platform::dates::now_local(), "%H:%M"));
  // A head mended in the raw text: the post opens with its fields again.
  if (raw(c) && !frontmatter::head_error(text)) {
    load(c, *path, text);
    c.status_text.set("Saved; the front matter reads again");
  }
  c.posts.set(state::posts::load_posts(site));
  return true;
}

void note_change(const EditorCells& c) {
  const std::uint64_t n = c.edits.peek() + 1;
  c.edits.set(n);
  if (const auto& sel = c.selected.peek()) {
    // Built from the parts, not copied whole: the old text would only be thrown away.
    state::Post live = state::posts::without_text(*sel);
    live.text = composed(c, c.settings.peek());
    live.title = c.meta.peek().title;
    c.selected.set(std::move(live));
  }
  c.spawner.spawn([c, n] { return autosave(c, n); });
}

void reload(const EditorCells& c) {
  const auto& path = c.loaded_path.peek();
  if (!path) return;
  auto text = read_on_disk(c, *path);
  if (!text) {
    c.status_text.set("Couldn't reload: " + text.error().full());
    return;
  }
  take_in(c, *path, *text);
  c.status_text.set("Reloaded from disk");
  c.posts.set(state::posts::load_posts(site_of(c)));
}

const char* const kInsertBlockScript = R"JS(const el = document.getElementById('md-editor');
if (!el) return null;
el.focus();
const before = el.value.slice(0, el.selectionStart), after = el.value.slice(el.selectionEnd);
const lead = before === '' || before.endsWith('\n\n') ? '' : before.endsWith('\n') ? '\n' : '\n\n';
const tail = after.startsWith('\n\n') ? '' : after.startsWith('\n') ? '\n' : '\n\n';
el.setRangeText(lead + args.text + tail, el.selectionStart, el.selectionEnd, 'end');
el.dispatchEvent(new Event('input', {bubbles: true}));
return null;)JS";

void insert_block(ui::Page page, std::string text) {
  page.run(kInsertBlockScript, ui::Json{{"text", std::move(text)}});
}

ui::Element PostEditor(ui::Scope& s, const PostEditorProps& p) {
  EditorCells c{
      .config = p.config,
      .posts = p.posts,
      .selected = p.selected,
      .loaded_path = s.cell(std::optional<std::filesystem::path>()),
      .loaded_text = s.cell(std::string()),
      .loaded_meta = s.cell(Meta{}),
      .meta = s.cell(Meta{}),
      .body = s.cell(std::string()),
      .edits = s.cell(std::uint64_t{0}),
      .saved = s.cell(std::uint64_t{0}),
      .status_text = s.cell(std::string()),
      .on_disk = s.cell(std::string()),
      .hold = s.cell(Hold::none),
      .save_failed = s.cell(false),
      .translating = s.cell(false),
      .link_findings = s.cell(std::vector<std::string>()),
      .sending = s.cell(std::optional<crosspost::Target>()),
      .checking_links = s.cell(false),
      .kept_at = s.cell(std::optional<std::filesystem::path>()),
      .head_error = s.cell(std::string()),
      .head = s.cell(std::optional<state::Post>()),
      .settings = s.cell(state::ProjectConfig{}),
      .findings = s.cell(Findings{}),
      .spawner = s.spawner(),
  };
  // The settings are read when the site or its posts are (a settings change reads the posts again), not with
  // every key.
  s.effect([c] {
    c.posts.get();
    c.settings.set(state::ProjectConfig::load(c.config.get().project_path.value_or("")));
  });
  s.effect([c] { follow_selection(c); });
  s.effect([c] { follow_disk(c); });
  s.effect([c] { c.head.set(state::posts::without_text(c.selected.get())); });
  // The checks follow the live copy on the pool, the newest text winning; a post just opened shows its own at once.
  auto checking = s.cell_with([findings = c.findings] {
                     return ui::NewestJob<CheckRequest, Findings>::make(
                         [](CheckRequest r) {
                           auto issues = checks::check(r.post, r.site, r.settings);
                           return Findings{std::move(r.post.path), std::move(issues)};
                         },
                         [findings](Findings f) { findings.set(std::move(f)); },
                         [pause = TypingPause()](const CheckRequest& r) mutable {
                           return pause(r.post.path, r.post.text.size());
                         });
                   }).peek();
  s.effect([c, checking] {
    const auto& sel = c.selected.get();
    const auto& settings = c.settings.get();
    const std::filesystem::path site = c.config.get().project_path.value_or("");
    if (!sel) {
      checking->drop();
      return;
    }
    if (c.findings.peek().post != sel->path) {
      checking->drop();
      c.findings.set(Findings{sel->path, checks::check(*sel, site, settings)});
      return;
    }
    checking->ask(c.spawner, CheckRequest{*sel, site, settings});
  });
  auto picking = s.cell(false);
  const ImageCells images{c.config, c.loaded_path, c.status_text, s.page()};
  use_pasted_images(s, images);
  // Leaving the screen (another post, tab or site, the window closing) saves what is pending.
  auto flusher = s.cell_with([c] {
    return add_flusher([c]() -> std::optional<std::string> {
      if (save(c)) return std::nullopt;
      // The status holds the refusal: "Couldn't save: {why}".
      std::string why = c.status_text.peek();
      if (why.rfind(kCouldntSave, 0) == 0) why.erase(0, kCouldntSave.size());
      return why;
    });
  });
  s.on_unmount([c, id = flusher.peek()] {
    remove_flusher(id);
    leave(c);
  });

  // What follows the body (the stats, the text area, the footer, the checks) renders in parts of its own.
  const bool open = c.loaded_path.get().has_value();
  const std::string& head_error = c.head_error.get();
  const bool head_locked = !head_error.empty();
  const Meta& meta = c.meta.get();
  const Hold hold = c.hold.get();
  const auto& sel = c.head.get();
  const bool draft = sel && sel->is_draft();

  auto edit_meta = [c](std::string Meta::*part) {
    return ui::on_input([c, part](const ui::Event& e) {
      Meta m = c.meta.peek();
      m.*part = e.value();
      c.meta.set(std::move(m));
      note_change(c);
    });
  };

  ui::Element schedule;
  if (draft) {
    parts::ChangeSchedule change = [sel = c.selected, config = c.config, status = c.status_text,
                                    posts = c.posts](const parts::EntryChange& ch) {
      parts::change_schedule(sel, config, status, posts, ch);
    };
    schedule = parts::schedule_row(sel->stage, sel->publish_at.value_or(""), change);
  }

  auto saver = [c] { return save(c); };
  auto unsaved_edits = [c] { return c.has_unsaved_edits(); };
  const auto& posts = c.posts.get();
  auto translations = translate_buttons(TranslateCells{c.config, c.selected, c.posts, c.status_text, c.translating,
                                                       c.loaded_path, unsaved_edits, saver, c.spawner},
                                        posts.languages, sel ? sel->lang : std::string());

  ui::Element crossposting;
  if (!draft)
    crossposting = parts::crosspost_row(parts::CrosspostCells{
        c.config, c.selected, c.sending, c.status_text, c.loaded_path, unsaved_edits, saver, c.spawner, {}, c.head});

  // The picker never closes itself: both answers lower the flag.
  auto on_pick = s.callback<kestrum::ui::picker::Paths>([picking, images](const kestrum::ui::picker::Paths& paths) {
    picking.set(false);
    insert_images(images, paths);
  });
  auto on_close = s.callback<>([picking] { picking.set(false); });
  ui::Element picker;
  if (picking.get())
    picker = ui::component(
        kestrum::ui::picker::FilePicker,
        kestrum::ui::picker::FilePickerProps{.want = image_want(sel), .on_pick = on_pick, .on_close = on_close});

  if (!open) {
    const std::string& status = c.status_text.get();
    return ui::div({ui::cls("editor-wrap editor-empty")}, ui::p({ui::cls("editor-empty-text")}, kNothingOpen),
                   status.empty() ? ui::Element() : ui::p({ui::cls("status-msg")}, status));
  }

  // A held save shows at the top, where it stays in view while the text scrolls.
  ui::Element conflict;
  if (hold != Hold::none) {
    conflict = ui::div(
        {ui::cls("editor-conflict")}, ui::p({ui::cls("status-msg error")}, c.status_text.get()),
        hold == Hold::changed_on_disk
            ? ui::button({ui::cls("btn-small"), ui::title("Drop the edits and take the file as it is on disk"),
                          ui::on_click([c] { reload(c); })},
                         "Reload")
            : ui::Element(),
        ui::button({ui::cls("btn-small"), ui::title("Write the edits over what is on disk"),
                    ui::on_click([c] { save(c, {.overwrite = true}); })},
                   "Overwrite"));
  }
  ui::Element head_fault;
  if (head_locked)
    head_fault = ui::p({ui::cls("editor-head-error")}, "The front matter doesn't read: " + head_error + kHeadLocked);
  auto locked = [head_locked] { return ui::flag("readonly", head_locked); };

  return ui::div(
      {ui::cls("editor-wrap")}, std::move(conflict), std::move(head_fault),
      field("field", "Title", ui::input({ui::value(meta.title), locked(), edit_meta(&Meta::title)})),
      field("field field-area", "Description",
            ui::textarea({ui::attr("rows", "2"), locked(), edit_meta(&Meta::description)}, meta.description)),
      ui::div({ui::cls("meta-row")},
              field("field", "Date",
                    ui::input({ui::placeholder("2026-01-31"), ui::value(meta.date), locked(), edit_meta(&Meta::date)})),
              field("field meta-tags", "Tags",
                    ui::input({ui::placeholder("comma, separated"), ui::value(meta.tags), locked(),
                               edit_meta(&Meta::tags)}))),
      std::move(schedule),
      ui::div({ui::cls("editor-toolbar")},
              ui::button({ui::cls("btn-small"),
                          ui::title("Copy an image into the site and link it where the cursor is. You can also drop "
                                    "images on the text."),
                          ui::on_click([picking] { picking.set(true); })},
                         "Image…"),
              std::move(translations), ui::component(EditorStats, BodyProps{c})),
      std::move(crossposting), ui::component(EditorChecks, BodyProps{c}),
      format_bar(s.page(), c.spawner, c.status_text), ui::component(EditorArea, AreaProps{c, images}),
      ui::component(EditorFooter, BodyProps{c}), std::move(picker));
}

}  // namespace quillary::editor
