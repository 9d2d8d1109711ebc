/*
 * Draws the repurpose dialog and drives one run at a time from a recording and its transcript to
 * saved drafts. The form's choices live in cells; `start` copies them into a RunInput, spawns the
 * run and sets a timer beside it. The run ends by itself, through Cancel or at the time limit, and
 * each way clears `busy` and fills `outcome`, from which the result area and the footer are drawn.
 * `stop`, `start`, the timer and the unmount handler share one Running, whose handle and number
 * must be changed together.
 */
#include "screens/repurpose/modal.hpp"

#include <kestrum/library/pick.hpp>
#include <kestrum/library/store.hpp>
#include <kestrum/ui/picker/picker.hpp>

#include "platform/rt/spawn.hpp"
#include "platform/rt/timer.hpp"
#include "repurpose/transcript.hpp"
#include "state/text.hpp"

namespace quillary::repurpose::window {

namespace stdfs = std::filesystem;
namespace pick = kestrum::library::pick;
using kestrum::library::Role;

namespace {

// Which file the picker is open for; `none` means it is closed. One picker serves both fields, so
// this value also tells the pick handler where the result goes.
enum class Picking { none, recording, transcript };

// Text for display only, since the conversion may lose characters. A path that ends in a
// separator, such as "/videos/", has an empty filename and shows the `none` text, just as a
// missing path does.
std::string name_of(const std::optional<stdfs::path>& path, const char* none) {
  if (!path || path->filename().empty()) return none;
  return state::text::lossy(path->filename());
}

// Changes ASCII letters only: "de" becomes "DE", and the bytes of other characters stay as they
// are. The option's value keeps the original code, so this affects just the label.
std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The run under way, so Cancel and the time limit can stop it.
struct Running {
  // Replaced by each start; cancelled by `stop` and when the dialog is unmounted.
  platform::rt::JoinHandle<> handle;
  // Raised by every start and every stop, so a timer that remembers an older number knows its run
  // is no longer the current one.
  std::uint64_t number = 0;
};

// Reads decimal digits with an optional leading plus: "+7" gives 7, while "", "+", "-3" and "5 "
// give nothing. The limit of nine characters after the plus keeps the largest result at 999999999,
// so the multiplication can't overflow even a 32-bit size.
std::optional<std::size_t> unsigned_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// Holds a single body element. The Transcript block below needs several under one label and
// therefore builds the same markup itself.
ui::Element field(const char* label, ui::Element body) {
  return ui::div({ui::cls("settings-field")}, ui::label({}, label), std::move(body));
}

}  // namespace

// The minutes come from kRunLimit, so the text follows when the limit is changed; at 10 it reads
// "longer than 10 minutes".
std::string too_long_text() {
  return "The run took longer than " + std::to_string(kRunLimit.count()) +
         " minutes and was stopped. Try again, or with a shorter transcript.";
}

ui::Element RepurposeModal(ui::Scope& s, const RepurposeModalProps& p) {
  auto recording = s.cell_with([&] { return p.handoff ? std::optional<stdfs::path>(p.handoff->media) : std::nullopt; });
  // A transcript named in the handoff wins; otherwise the one `sidecar` finds for the media is
  // used, if there is one. Without a handoff both file fields start empty.
  auto transcript = s.cell_with([&]() -> std::optional<stdfs::path> {
    if (!p.handoff) return std::nullopt;
    if (p.handoff->transcript) return p.handoff->transcript;
    return sidecar(p.handoff->media);
  });
  auto pasted = s.cell(std::string());
  auto picking = s.cell(Picking::none);
  const std::string folder = p.config.get().project_path.value_or("");
  // Used for the first values of the cells below and for deciding which selects are shown. The
  // cells keep the user's choices afterwards.
  const auto settings = state::ProjectConfig::load(folder);
  const auto languages = state::ProjectConfig::languages(settings);
  const auto networks = state::ProjectConfig::networks(settings);
  // front() needs at least one language in the list. With exactly one no select is drawn, and this
  // first value is what the run gets.
  auto lang = s.cell_with([&] { return languages.front(); });
  auto clips = s.cell<std::size_t>(5);
  // With the blog turned off its select is never drawn, so the cell has to start at `none` for the
  // run to be told that no blog text is wanted.
  auto blog = s.cell_with([&] { return settings.blog ? BlogKind(BlogKind::draft) : BlogKind(BlogKind::none); });
  auto busy = s.cell(false);
  auto outcome = s.cell<std::optional<Outcome>>(std::nullopt);
  // A shared pointer, because the timer and the handlers keep copies of it and must all see the
  // same handle and number.
  const std::shared_ptr<Running> running = s.cell_with([] { return std::make_shared<Running>(); }).peek();
  s.on_unmount([running] { running->handle.cancel(); });
  auto& ex = s.executor();
  auto spawner = s.spawner();

  const bool is_busy = busy.get();
  const bool done = outcome.get() && std::holds_alternative<Done>(*outcome.get());
  // Used by the backdrop and the × button. Both do nothing during a run, which leaves Cancel as
  // the way to end it from the dialog.
  auto close = [open = p.open, busy] {
    if (!busy.peek()) open.set(false);
  };

  // Ends the current run with `why` as the message shown; called by Cancel and by the time limit.
  auto stop = [running, busy, outcome, posts = p.posts, folder](std::string why) {
    running->handle.cancel();
    // Makes the stopped run's timer stale. If run 1 is stopped the number becomes 2 and the next
    // start makes it 3, so the first timer, still holding 1, can't stop the new run.
    ++running->number;
    busy.set(false);
    outcome.set(Outcome{Failed{std::move(why)}});
    // Drafts saved before the stop are on disk: show them.
    posts.set(state::posts::load_posts(folder));
  };

  auto start = [&ex, spawner, running, stop, recording, transcript, pasted, lang, clips, blog, busy, outcome,
                status = p.status, posts = p.posts, folder, networks,
                title = p.handoff ? p.handoff->title : std::string()] {
    // A second click during a run is ignored here too, not just by the disabled button. The need
    // for a transcript is checked in `ready` alone, so another caller of `start` would have to
    // check it first.
    const auto media = recording.peek();
    if (!media || busy.peek()) return;
    // A snapshot of the form: what is changed in the cells after this point doesn't reach the run.
    // A chosen file and pasted text are both passed on, as text pasted earlier stays in its cell
    // when a file is chosen.
    RunInput input{.site = folder,
                   .media = *media,
                   .transcript_file = transcript.peek(),
                   .pasted = pasted.peek(),
                   .lang = lang.peek(),
                   .title = title,
                   .clips = clips.peek(),
                   .blog = blog.peek(),
                   .networks = networks};
    busy.set(true);
    // Clears the previous result, so an old error isn't shown beside the running state.
    outcome.set(std::nullopt);
    const std::uint64_t number = ++running->number;
    // The lambda captures nothing and takes everything as parameters. A coroutine's parameters are
    // copied or moved into its frame, while captures would stay in the lambda object, which is
    // gone when `start` returns and the run may still be suspended.
    auto task = [](RunInput input, std::string folder, ui::Cell<bool> busy, ui::Cell<std::string> status,
                   ui::Cell<state::ProjectPosts> posts,
                   ui::Cell<std::optional<Outcome>> outcome) -> platform::rt::Task<> {
      auto running = run(std::move(input));
      auto ran = co_await std::move(running);
      busy.set(false);
      // The status line and the post list change only on success; a failed run reports through
      // `outcome` alone.
      if (ran) {
        status.set(status_text(ran->saved.size()));
        posts.set(state::posts::load_posts(folder));
      }
      outcome.set(outcome_of(ran));
    };
    running->handle = platform::rt::spawn(ex, task(std::move(input), folder, busy, status, posts, outcome));
    spawner.spawn([running, number, stop]() -> platform::rt::Task<> {
      co_await platform::rt::sleep(kRunLimit);
      // Both checks are needed. A run that finished normally leaves the number as it was, so
      // done() keeps the timer from replacing its result with an error; the number covers the case
      // where a newer run is using the handle.
      if (running->number == number && !running->handle.done()) stop(too_long_text());
    });
  };

  // The form.
  std::vector<ui::Element> transcript_row;
  transcript_row.push_back(
      ui::span({ui::cls("repurpose-file")}, name_of(transcript.get(), "None chosen: choose a file or paste it below")));
  if (transcript.get())
    transcript_row.push_back(ui::button({ui::cls("btn-small"), ui::flag("disabled", is_busy),
                                         ui::on_click([transcript] { transcript.set(std::nullopt); })},
                                        "Remove"));
  transcript_row.push_back(ui::button({ui::cls("btn-small repurpose-choose-transcript"), ui::flag("disabled", is_busy),
                                       ui::on_click([picking] { picking.set(Picking::transcript); })},
                                      "Choose…"));
  std::optional<ui::Element> paste;
  // Shown only while no file is chosen. The text stays in `pasted`, so Remove brings it back.
  if (!transcript.get())
    paste = ui::textarea(
        {ui::cls("repurpose-paste"), ui::attr("rows", "5"), ui::placeholder("Or paste the transcript here"),
         ui::flag("disabled", is_busy), ui::on_input([pasted](const ui::Event& e) { pasted.set(e.value()); })},
        pasted.get());

  std::vector<ui::Element> selects;
  if (languages.size() >= 2) {
    std::vector<ui::Element> options;
    for (const auto& code : languages)
      options.push_back(ui::option({ui::value(code), ui::flag("selected", code == lang.get())}, upper(code)));
    selects.push_back(field("Language", ui::select({ui::cls("repurpose-lang"), ui::flag("disabled", is_busy),
                                                    ui::on_change([lang](const ui::Event& e) { lang.set(e.value()); })},
                                                   std::move(options))));
  }
  bool short_videos = false;
  // The clip count matters to the form only when one of these two networks is set up. Otherwise
  // the select is left out and the initial 5 still goes into the RunInput.
  for (auto n : networks) short_videos = short_videos || n == state::Channel::Instagram || n == state::Channel::TikTok;
  if (short_videos) {
    std::vector<ui::Element> options;
    for (std::size_t n = 3; n <= 8; ++n)
      options.push_back(
          ui::option({ui::value(std::to_string(n)), ui::flag("selected", n == clips.get())}, std::to_string(n)));
    selects.push_back(field("Clips", ui::select({ui::cls("repurpose-clips"), ui::flag("disabled", is_busy),
                                                 ui::on_change([clips](const ui::Event& e) {
                                                   // A value that can't be read leaves the count alone.
                                                   // The range 3 to 8 comes from the options, not from
                                                   // this check.
                                                   if (auto n = unsigned_number(e.value())) clips.set(*n);
                                                 })},
                                                std::move(options))));
  }
  if (settings.blog) {
    std::vector<ui::Element> options;
    for (BlogKind kind : {BlogKind(BlogKind::draft), BlogKind(BlogKind::outline), BlogKind(BlogKind::none)})
      options.push_back(ui::option({ui::value(std::string(kind.key())), ui::flag("selected", kind == blog.get())},
                                   std::string(kind.label())));
    selects.push_back(field("Blog", ui::select({ui::cls("repurpose-blog"), ui::flag("disabled", is_busy),
                                                ui::on_change([blog](const ui::Event& e) {
                                                  // An unknown key leaves the earlier choice in place.
                                                  if (auto kind = BlogKind::from_key(e.value())) blog.set(*kind);
                                                })},
                                               std::move(options))));
  }

  std::optional<ui::Element> result;
  if (const auto& o = outcome.get()) {
    if (const auto* d = std::get_if<Done>(&*o)) {
      std::vector<ui::Element> items;
      // Keyed by file path, which tells apart two drafts with the same topic. A draft without a
      // kind is labelled as the blog one.
      for (const auto& saved : d->drafts)
        items.push_back(ui::keyed(
            saved.path.string(),
            ui::li({}, ui::span({ui::cls("repurpose-kind")}, saved.kind ? std::string(saved.kind->label()) : "Blog"),
                   " " + saved.topic)));
      std::vector<ui::Element> hints;
      for (const auto& note : d->notes) hints.push_back(ui::p({ui::cls("settings-hint")}, note));
      result = ui::div({ui::cls("repurpose-result")},
                       ui::p({ui::cls("settings-saved")}, std::to_string(d->drafts.size()) + " drafts queued"),
                       ui::ul({}, std::move(items)), std::move(hints));
    } else {
      // Anything other than Done is taken to be Failed; std::get throws if the outcome ever holds
      // another alternative.
      result = ui::p({ui::cls("repurpose-error")}, std::get<Failed>(*o).message);
    }
  }

  // Pasted text counts only if something is left after trimming, so a few spaces or line breaks
  // don't enable the button.
  const bool ready = recording.get() && (transcript.get() || !state::text::trim(pasted.get()).empty()) && !is_busy;
  ui::Element footer;
  // After success the only choice is to close. After a failure or a stop the Repurpose button
  // returns with the form as it was, ready for another try.
  if (done) {
    footer = ui::button({ui::cls("btn-primary"), ui::on_click([open = p.open] { open.set(false); })}, "Done");
  } else {
    std::optional<ui::Element> cancel;
    if (is_busy)
      cancel = ui::button({ui::cls("btn-small repurpose-cancel"), ui::on_click([stop] { stop(kCancelledText); })},
                          "Cancel");
    footer = ui::fragment(
        {cancel ? std::move(*cancel) : ui::Element(),
         ui::button({ui::cls("btn-primary repurpose-run"), ui::flag("disabled", !ready), ui::on_click(start)},
                    is_busy ? "Writing the drafts…" : "Repurpose")});
  }

  std::optional<ui::Element> picker;
  if (picking.get() != Picking::none) {
    const bool for_recording = picking.get() == Picking::recording;
    pick::Want want;
    if (for_recording) {
      want = pick::Want::make("quillary", "Choose a recording to repurpose")
                 .with_roles({Role::Video, Role::Audio, Role::Clip, Role::Source})
                 .with_extensions({"mp4", "mov", "m4v", "webm", "mkv", "mp3", "wav", "m4a", "aac", "flac", "ogg"});
    } else {
      want = pick::Want::make("quillary", "Choose the transcript")
                 .with_roles({Role::Captions, Role::Text, Role::Other})
                 .with_extensions({"srt", "vtt", "txt", "md"});
      // Points the picker at the chosen recording. With no recording the request goes out without
      // that hint.
      if (recording.peek()) want = std::move(want).with_near(*recording.peek());
    }
    auto on_pick = s.callback<std::vector<stdfs::path>>(
        [picking, recording, transcript](std::vector<stdfs::path> paths) {
          // Must be read before the next line resets it; afterwards every pick would be taken for
          // a transcript.
          const bool was_recording = picking.peek() == Picking::recording;
          picking.set(Picking::none);
          // An empty pick closes the picker and changes neither file. Of several paths only the
          // first is used.
          if (paths.empty()) return;
          const stdfs::path first = paths.front();
          if (!was_recording) {
            transcript.set(first);
            return;
          }
          // A transcript chosen earlier is kept when the recording changes. Otherwise `sidecar` is
          // tried first and the library is loaded only if it finds nothing; if both fail the field
          // stays empty and the paste box remains.
          if (!transcript.peek()) {
            auto found = sidecar(first);
            if (!found) found = pick::companion(kestrum::library::load_all(), first, Role::Captions);
            transcript.set(found);
          }
          recording.set(first);
        });
    auto on_close = s.callback<>([picking] { picking.set(Picking::none); });
    picker = ui::component(
        kestrum::ui::picker::FilePicker,
        kestrum::ui::picker::FilePickerProps{.want = std::move(want), .on_pick = on_pick, .on_close = on_close});
  }

  return ui::fragment(
      {ui::div({ui::cls("modal-backdrop"), ui::on_click(close)}),
       ui::div(
           {ui::cls("modal repurpose-modal"), ui::attr("role", "dialog")},
           ui::div({ui::cls("modal-head")}, ui::h2({}, "Repurpose a recording"),
                   ui::button({ui::cls("modal-close"), ui::title("Close"), ui::on_click(close)}, "×")),
           ui::div(
               {ui::cls("modal-body")},
               ui::p({ui::cls("settings-hint")},
                     "A finished Glazereel video or Splicewick recording, and its transcript, become short clips "
                     "to cut, carousel slides, a post for each network and a blog draft. Everything is queued "
                     "as a draft: edit, reorder or delete what you don't want before you post it."),
               field("Recording",
                     ui::div({ui::cls("repurpose-pick")},
                             ui::span({ui::cls("repurpose-file")}, name_of(recording.get(), "None chosen")),
                             ui::button({ui::cls("btn-small repurpose-choose-recording"), ui::flag("disabled", is_busy),
                                         ui::on_click([picking] { picking.set(Picking::recording); })},
                                        "Choose…"))),
               ui::div({ui::cls("settings-field")}, ui::label({}, "Transcript"),
                       ui::div({ui::cls("repurpose-pick")}, std::move(transcript_row)), std::move(paste),
                       ui::p({ui::cls("settings-hint")},
                             "Subtitles (.srt or .vtt) give each clip its start and end; plain text only says "
                             "which passage to cut.")),
               selects.empty() ? ui::Element() : ui::div({ui::cls("repurpose-row")}, std::move(selects)),
               std::move(result)),
           ui::div({ui::cls("modal-footer")}, std::move(footer))),
       picker ? std::move(*picker) : ui::Element()});
}

}  // namespace quillary::repurpose::window
