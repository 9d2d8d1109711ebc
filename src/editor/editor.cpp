#include "editor/editor.hpp"

#include <glib.h>

#include <algorithm>

#include "editor/flush.hpp"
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
#include "platform/rt/timer.hpp"
#include "state/config.hpp"

namespace quillary::editor {

namespace {

std::filesystem::path site_of(const EditorCells& c) { return c.config.peek().project_path.value_or(""); }

std::string composed(const EditorCells& c, const state::ProjectConfig& settings) {
  return compose(c.loaded_text.peek(), c.loaded_meta.peek(), c.meta.peek(), c.body.peek(), settings.front_matter);
}

// Takes `text` as the editor's copy of the file at `path`.
void load(const EditorCells& c, const std::filesystem::path& path, const std::string& text) {
  c.loaded_path.set(path);
  c.loaded_text.set(text);
  Meta m = Meta::of(text);
  c.loaded_meta.set(m);
  c.meta.set(std::move(m));
  c.body.set(editable_body(text));
  c.on_disk.set(text);
  c.hold.set(Hold::none);
  c.save_failed.set(false);
}

// Leaving the post (another post, the editor going with its tab, site or window): what the save cannot write,
// held back by a change on disk or a file gone, is kept in a copy beside the post rather than dropped.
void leave(const EditorCells& c) {
  if (!c.has_unsaved_edits() || save(c)) return;
  const auto& path = c.loaded_path.peek();
  if (!path) return;
  const auto site = site_of(c);
  auto kept = keep_unsaved(*path, composed(c, state::ProjectConfig::load(site)), site);
  if (!kept) {
    g_warning("edits to %s were not saved, nor kept: %s", path->c_str(), kept.error().full().c_str());
    return;
  }
  c.saved.set(c.edits.peek());
  g_message("edits to %s that could not be saved are in %s", path->c_str(), kept->c_str());
}

platform::rt::Task<> autosave(EditorCells c, std::uint64_t n) {
  co_await platform::rt::sleep(kAutosaveDelay);
  if (c.edits.peek() != n) co_return;
  save(c);
}

// Selecting another post saves the one being left, then loads the new one; a fresh copy of the same file (the
// live copy, a reload) keeps the editor's fields.
void follow_selection(const EditorCells& c) {
  const auto& sel = c.selected.get();
  if (!sel) {
    leave(c);
    return;
  }
  const auto& loaded = c.loaded_path.peek();
  if (loaded && loaded->lexically_normal() == sel->path.lexically_normal()) return;
  leave(c);
  // The file as it is now: the list's copy may be older than a change made meanwhile.
  auto now = platform::fs::read(sel->path);
  load(c, sel->path, now ? *now : sel->text);
  c.edits.set(0);
  c.saved.set(0);
  // Edits an earlier leave could not write are offered where the user looks.
  const auto copy = unsaved_copy(sel->path);
  c.status_text.set(copy ? "Edits that couldn't be saved earlier are in " + copy->filename().string() : "");
  c.link_findings.set({});
}

ui::Element field(const char* cls, const char* label, ui::Element control) {
  return ui::div({ui::cls(cls)}, ui::label({}, label), std::move(control));
}

}  // namespace

bool save(const EditorCells& c, SaveOptions options) {
  const auto& path = c.loaded_path.peek();
  if (!path) return true;
  if (c.hold.peek() != Hold::none && !options.overwrite) return !c.has_unsaved_edits();
  const auto site = site_of(c);
  const auto settings = state::ProjectConfig::load(site);
  std::string text = composed(c, settings);
  auto written = write_post(*path, c.on_disk.peek(), text, options.overwrite, site);
  switch (written.kind) {
    case Written::Kind::changed_on_disk:
      c.hold.set(Hold::changed_on_disk);
      c.status_text.set(std::string(kChangedOnDisk));
      return false;
    case Written::Kind::missing:
      c.hold.set(Hold::gone);
      c.status_text.set(std::string(kGoneFromDisk));
      return false;
    case Written::Kind::failed:
      c.save_failed.set(true);
      c.status_text.set("Couldn't save: " + written.error);
      return false;
    case Written::Kind::written: break;
  }
  c.on_disk.set(std::move(text));
  c.hold.set(Hold::none);
  c.save_failed.set(false);
  c.saved.set(c.edits.peek());
  c.status_text.set("Saved at " + platform::dates::format(platform::dates::now_local(), "%H:%M"));
  c.posts.set(state::posts::load_posts(site));
  return true;
}

void note_change(const EditorCells& c) {
  const std::uint64_t n = c.edits.peek() + 1;
  c.edits.set(n);
  const auto settings = state::ProjectConfig::load(site_of(c));
  if (const auto& sel = c.selected.peek()) {
    state::Post live = *sel;
    live.text = composed(c, settings);
    live.title = c.meta.peek().title;
    c.selected.set(std::move(live));
  }
  c.spawner.spawn([c, n] { return autosave(c, n); });
}

void reload(const EditorCells& c) {
  const auto& path = c.loaded_path.peek();
  if (!path) return;
  auto text = platform::fs::read(*path);
  if (!text) {
    c.status_text.set("Couldn't reload: " + text.error().full());
    return;
  }
  load(c, *path, *text);
  c.saved.set(c.edits.peek());
  c.status_text.set("Reloaded from disk");
  if (const auto& sel = c.selected.peek(); sel && sel->path == *path) {
    state::Post fresh = *sel;
    fresh.text = *text;
    fresh.title = c.meta.peek().title;
    c.selected.set(std::move(fresh));
  }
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
      .spawner = s.spawner(),
  };
  s.effect([c] { follow_selection(c); });
  auto picking = s.cell(false);
  const ImageCells images{c.config, c.loaded_path, c.status_text, s.page()};
  use_pasted_images(s, images);
  // Leaving the screen (another post, tab or site, the window closing) saves what is pending.
  auto flusher = s.cell_with([c] { return add_flusher([c] { return save(c); }); });
  s.on_unmount([c, id = flusher.peek()] {
    remove_flusher(id);
    leave(c);
  });

  const Meta& meta = c.meta.get();
  const std::string& body = c.body.get();
  const auto edits = c.edits.get();
  const auto saved = c.saved.get();
  const Hold hold = c.hold.get();
  const bool failed = c.save_failed.get();
  const std::string& status = c.status_text.get();
  const auto& sel = c.selected.get();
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
        c.config, c.selected, c.sending, c.status_text, c.loaded_path, unsaved_edits, saver, c.spawner, {}});

  std::vector<checks::Issue> findings;
  if (sel) {
    const std::filesystem::path site = c.config.get().project_path.value_or("");
    findings = checks::check(*sel, site, state::ProjectConfig::load(site));
  }
  auto checks_panel = parts::checks(
      findings,
      parts::LinkCheckCells{c.body, c.link_findings, c.checking_links, c.status_text, c.loaded_path, c.spawner, {}});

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

  const size_t words = word_count(body);
  std::string stats = std::to_string(words) + " words · " + std::to_string(reading_minutes(words)) + " min read";

  // A save that stopped says why; otherwise unsaved edits are shown as such.
  const bool unsaved = saved < edits;
  const bool show_status = hold != Hold::none || failed || !unsaved;
  ui::Element hold_actions;
  if (hold != Hold::none) {
    hold_actions = ui::fragment(
        {hold == Hold::changed_on_disk
             ? ui::button({ui::cls("btn-small"), ui::title("Drop the edits and take the file as it is on disk"),
                           ui::on_click([c] { reload(c); })},
                          "Reload")
             : ui::Element(),
         ui::button({ui::cls("btn-small"), ui::title("Write the edits over what is on disk"),
                     ui::on_click([c] { save(c, {.overwrite = true}); })},
                    "Overwrite")});
  }

  return ui::div(
      {ui::cls("editor-wrap")}, field("field", "Title", ui::input({ui::value(meta.title), edit_meta(&Meta::title)})),
      field("field", "Description",
            ui::textarea({ui::attr("rows", "2"), edit_meta(&Meta::description)}, meta.description)),
      ui::div({ui::cls("meta-row")},
              field("field", "Date",
                    ui::input({ui::placeholder("2026-01-31"), ui::value(meta.date), edit_meta(&Meta::date)})),
              field("field meta-tags", "Tags",
                    ui::input({ui::placeholder("comma, separated"), ui::value(meta.tags), edit_meta(&Meta::tags)}))),
      std::move(schedule),
      ui::div({ui::cls("editor-toolbar")},
              ui::button({ui::cls("btn-small"),
                          ui::title("Copy an image into the site and link it where the cursor is. You can also drop "
                                    "images on the text."),
                          ui::on_click([picking] { picking.set(true); })},
                         "Image…"),
              std::move(translations), ui::span({ui::cls("editor-stats")}, stats)),
      std::move(crossposting), std::move(checks_panel), format_bar(s.page(), c.spawner, c.status_text),
      ui::textarea({ui::id("md-editor"), ui::cls("md-editor"), ui::attr("spellcheck", "false"),
                    ui::on_input([c](const ui::Event& e) {
                      c.body.set(e.value());
                      note_change(c);
                    }),
                    ui::on_dragover([] {}), ui::on_drop([images](const ui::Event& e) {
                      std::vector<std::filesystem::path> paths;
                      for (const auto& f : e.files()) paths.emplace_back(f);
                      insert_images(images, paths);
                    })},
                   body),
      ui::div({ui::cls("editor-footer")},
              ui::p({ui::cls(hold != Hold::none || failed ? "status-msg error" : "status-msg")},
                    show_status ? status : std::string("Unsaved changes…")),
              std::move(hold_actions),
              ui::button({ui::cls("btn-primary"), ui::flag("disabled", edits <= saved), ui::on_click([c] { save(c); })},
                         "Save")),
      std::move(picker));
}

}  // namespace quillary::editor
