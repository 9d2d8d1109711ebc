/*
 * Draws the right panel for the selected post: its text or an editor for it, its media, and the
 * ways to send it out. Two effects drive the state: one follows a post whose file has moved, the
 * other resets the card's cells whenever the selection is set. Edits and media changes go to disk
 * first and come back through a fresh read of the posts that sets the selection again. Posting by
 * hand uses the clipboard and the browser; direct posting runs as a task that reports through the
 * status cells.
 */
#include "screens/channels/preview.hpp"

#include <kestrum/browser.hpp>
#include <kestrum/launch.hpp>
#include <kestrum/ui/picker/picker.hpp>

#include "api/generate_links.hpp"
#include "api/queue.hpp"
#include "screens/channels/media.hpp"
#include "screens/channels/origin.hpp"
#include "screens/channels/social.hpp"
#include "state/text.hpp"

namespace quillary::screens::channels {

using state::Channel;

namespace {

// What differs between the channels' cards. The fields point at string literals, so a copy owns
// nothing.
struct Look {
  const char* icon_cls;
  const char* icon;
  const char* card_cls;
  const char* kinds;
};

Look look(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return {"social-icon", "in", "social-card", "Images or one video"};
    case Channel::X: return {"social-icon social-icon-x", "𝕏", "social-card", "Images or one video"};
    case Channel::Instagram:
      return {"social-icon social-icon-ig", "ig", "social-card media-first", "Photos and videos"};
    case Channel::TikTok: return {"social-icon social-icon-tt", "♪", "social-card media-first", "Images or one video"};
  }
  // Reached for a value outside the four cases: a plain card with no icon text.
  return {"social-icon", "", "social-card", ""};
}

// Changes ASCII letters alone, whatever the locale, so "en" becomes "EN" and the bytes of other
// UTF-8 characters pass through intact.
std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Both halves of an account are needed, and a value of nothing but white space counts as missing.
bool filled(const std::string& a, const std::string& b) {
  return !state::text::trim(a).empty() && !state::text::trim(b).empty();
}

std::string trimmed(std::string_view s) { return std::string(state::text::trim(s)); }

}  // namespace

// The address carries no text of the post; `post_now` has put that on the clipboard before the
// page is opened.
std::string new_post_page(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return "https://www.linkedin.com/feed/?shareActive=true";
    case Channel::X: return "https://x.com/compose/post";
    case Channel::Instagram: return "https://www.instagram.com/";
    case Channel::TikTok: return "https://www.tiktok.com/tiktokstudio/upload";
  }
  return "";
}

// Returns the line that tells the user what to do next. It changes nothing in the post: marking it
// as posted remains a separate step.
std::string post_now(const state::SocialPost& post, const std::function<void(std::string)>& copy) {
  const std::string label(post.channel.label());
  // Copied before the browser is tried, so the text can still be pasted when the page doesn't
  // open.
  copy(trimmed(post.body));
  if (!kestrum::browser::open(new_post_page(post.channel)))
    return "Text copied. Open " + label + " in your browser and paste it.";
  if (!post.media.empty()) {
    // Revealing the first file is enough to open the folder, as the media are kept next to the
    // post. When there is no path or the reveal fails, control falls to the messages below.
    auto file = beside(post.path, post.media.front());
    if (file && kestrum::launch::reveal(*file))
      return "Text copied and " + label + " opened: paste the text, drag in the " +
             (post.media.size() == 1 ? "file" : "files") + " selected in its folder, post, then Mark as posted.";
  }
  if (post.channel == Channel::LinkedIn || post.channel == Channel::X)
    return "Text copied and " + label + " opened: paste it, post, then Mark as posted.";
  return "Text copied and " + label + " opened, but the post has no photo or video yet.";
}

// The networks that can be posted to from here: offered for X posts alone, Bluesky before
// Mastodon. A handle with a blank password offers nothing.
std::vector<social::Network> direct_networks(Channel channel, const crosspost::Accounts& a) {
  std::vector<social::Network> out;
  if (channel != Channel::X) return out;
  if (filled(a.bluesky_handle, a.bluesky_password)) out.push_back(social::Network::Bluesky);
  if (filled(a.mastodon_instance, a.mastodon_token)) out.push_back(social::Network::Mastodon);
  return out;
}

// The arguments are taken by value because the coroutine goes on using them after its caller has
// returned. `line` is the card's own message; `status` also names the topic, as it can be read
// away from the card.
platform::rt::Task<> direct_post(social::Network network, crosspost::Accounts accounts, std::string text,
                                 std::string topic, ui::Cell<std::string> line, ui::Cell<bool> posting,
                                 ui::Cell<std::string> status) {
  auto sending = social::post(network, std::move(accounts), std::move(text));
  auto address = co_await sending;
  const std::string name(social::name(network));
  if (address) {
    line.set("On " + name + ": " + *address);
    status.set("Posted “" + topic + "” on " + name + ": " + *address);
  } else {
    line.set("Couldn't post on " + name + ": " + address.error().full());
    status.set("Couldn't post “" + topic + "” on " + name + ": " + address.error().full());
  }
  // Cleared last, on success and failure alike, so the next send can't start before this one's
  // outcome is written.
  posting.set(false);
}

// Finds where the selected post went, by its name on the same channel and language shelf. No
// shelf, no post of that name, or a post still at the old path all give none.
std::optional<state::SocialPost> moved_post(const state::ProjectPosts& posts, const state::SocialPost& selected) {
  const auto* shelf = posts.social_shelf(selected.channel, selected.lang);
  if (shelf == nullptr) return std::nullopt;
  const state::SocialPost* moved = nullptr;
  for (const auto* list : {&shelf->unpublished, &shelf->published})
    for (const auto& post : *list) {
      // The old path decides over a name match, so the loops run on after a candidate is found: if
      // the first list holds another post of that name and the second holds the selected path, the
      // answer is still none.
      if (post.path == selected.path) return std::nullopt;
      if (moved == nullptr && post.name == selected.name) moved = &post;
    }
  if (moved == nullptr) return std::nullopt;
  // Copied out, since the pointer refers into the caller's posts.
  return *moved;
}

ui::Element SocialPreviewPanel(ui::Scope& s, const SocialPreviewPanelProps& p) {
  auto copied = s.cell(false);
  auto card_status = s.cell(std::string());
  auto edit = s.cell<std::optional<std::string>>(std::nullopt);
  auto posting_status = s.cell(std::string());
  auto picking = s.cell(false);
  auto posting = s.cell(false);
  auto media = s.cell(std::vector<Shown>{});
  auto* services = &s.services();
  auto spawner = s.spawner();
  // The unnamed cell is the `changing` flag. `card_status` takes the place of the status cell, so
  // a refused media change is reported on this card.
  const MediaCells media_cells{p.config, p.posts, p.selected, card_status, s.cell(false), spawner};

  // A post moved by another screen (Mark as posted) is followed to its new file.
  s.effect([posts = p.posts, sel = p.selected] {
    // The posts are read with `get` and the selection with `peek`, so it is a change of posts that
    // brings this effect back.
    const auto& all = posts.get();
    // The selection is set only when the post really moved. Setting it on each reload would run
    // the effect below and throw away an open edit.
    if (const auto& now = sel.peek())
      if (auto moved = moved_post(all, *now)) sel.set(std::move(*moved));
  });

  // A new selection (or the same post read again) starts the card afresh.
  s.effect([sel = p.selected, copied, card_status, edit, posting_status, media] {
    const auto& now = sel.get();
    card_status.set("");
    posting_status.set("");
    // Drops a draft that wasn't saved, so text typed for one post can't be saved into another.
    edit.set(std::nullopt);
    copied.set(false);
    // `shown` reads files, so its result is kept in a cell for the selection instead of being made
    // again on every draw.
    media.set(now ? shown(*now) : std::vector<Shown>{});
  });

  const auto& sel = p.selected.get();
  // A post of another channel counts as no selection on this tab.
  if (!sel || sel->channel != p.channel)
    return ui::div(
        {ui::cls("panel panel-right")},
        ui::div({ui::cls("preview-empty")}, ui::p({}, "Select a post or write a new one to preview it here.")));
  const state::SocialPost& post = *sel;
  const Look l = look(p.channel);
  const std::string label(p.channel.label());
  const auto& editing = edit.get();
  auto copy = [services](std::string text) { (void)services->write_clipboard(std::move(text)); };

  // Header buttons.
  std::vector<ui::Element> buttons;
  // `edit` holding a value is what makes the card an editor, even when that value is an empty
  // text. The draft starts from the trimmed body.
  if (!editing)
    buttons.push_back(ui::button({ui::cls("btn-copy"), ui::title("Change the text"),
                                  ui::on_click([edit, body = post.body] { edit.set(trimmed(body)); })},
                                 "Edit"));
  buttons.push_back(ui::button({ui::cls("btn-copy"), ui::title(std::string(l.kinds) + ", copied next to the post"),
                                ui::on_click([picking] { picking.set(true); })},
                               "Add media…"));
  // Copies the body as last saved, also while a draft is open.
  buttons.push_back(ui::button({ui::cls("btn-copy"), ui::on_click([copy, copied, body = post.body] {
                                  copy(trimmed(body));
                                  copied.set(true);
                                })},
                               copied.get() ? "Copied ✓" : "Copy"));
  if (post.status != "published")
    buttons.push_back(ui::button(
        {ui::cls("btn-copy"),
         ui::title("Copies the text, opens " + label + " in your browser and shows the media to attach in its folder"),
         ui::on_click([post, copy, posting_status] { posting_status.set(post_now(post, copy)); })},
        "Post now"));

  // The text, or its editor.
  ui::Element body;
  if (editing) {
    auto save = [p, post, edit, card_status, copied, posting_status] {
      // Taken from the cell at the click, so it is the latest draft and not the one this render
      // saw.
      const std::string text = trimmed(edit.peek().value_or(""));
      const std::filesystem::path site = p.config.peek().project_path.value_or("");
      auto done = api::queue::set_body(site, post.path, text);
      // Returning here keeps `edit` set, so the typed text stays in the editor beside the error.
      if (!done) {
        card_status.set(done.error().full());
        return;
      }
      edit.set(std::nullopt);
      card_status.set("");
      posting_status.set("");
      copied.set(false);
      // Reads the posts back from disk, so the card shows what was written. If the post can't be
      // found by its path any more, the selection is cleared.
      reselect(post.path, post.channel, post.lang, p.config, p.posts, p.selected);
    };
    body = ui::div(
        {ui::cls("social-edit")},
        ui::textarea({ui::cls("social-text"), ui::attr("rows", p.channel == Channel::X ? "6" : "12"), ui::autofocus(),
                      ui::on_input([edit](const ui::Event& e) { edit.set(e.value()); })},
                     *editing),
        ui::div({ui::cls("social-edit-bar")}, ui::component(CharCount, CharCountProps{p.channel, *editing}),
                ui::button({ui::cls("btn-micro"), ui::on_click([edit] { edit.set(std::nullopt); })}, "Cancel"),
                ui::button({ui::cls("btn-micro btn-publish"), ui::flag("disabled", trimmed(*editing).empty()),
                            ui::on_click(save)},
                           "Save")));
  } else {
    // Links become anchors and the rest plain text, in the order the split returns them.
    std::vector<ui::Element> runs;
    for (const auto& run : api::generate::split_links(trimmed(post.body))) {
      if (run.link)
        runs.push_back(
            ui::a({ui::cls("social-link"), ui::href(run.text), ui::title("Open in your browser")}, run.text));
      else runs.push_back(ui::text(run.text));
    }
    body = ui::fragment(
        {ui::p({ui::cls("social-card-body")}, std::move(runs)),
         ui::div({ui::cls("social-card-foot")}, ui::component(CharCount, CharCountProps{p.channel, post.body}))});
  }

  std::vector<ui::Element> advice;
  for (const auto& line : notes(post)) advice.push_back(ui::p({ui::cls("social-note")}, line));

  // Hands over the names that stay. Being bare names, they skip the check for files taken in from
  // elsewhere. From {a.png, b.png, a.png}, removing a.png leaves {b.png}: equal names go together.
  auto remove = s.callback<std::string>([post, media_cells](const std::string& name) {
    std::vector<std::filesystem::path> files;
    for (const auto& m : post.media)
      if (m != name) files.emplace_back(m);
    change_media(post, files, media_cells);
  });
  ui::Element grid = post.media.empty() ? ui::Element() : media_grid(p.channel, media.get(), remove);

  std::optional<ui::Element> share;
  const auto offered = direct_networks(p.channel, p.config.get().crosspost);
  // Hidden during an edit, because the buttons send the saved body and not the draft.
  if (!offered.empty() && !editing) {
    std::vector<ui::Element> row;
    const bool busy = posting.get();
    for (social::Network network : offered) {
      const std::string name(social::name(network));
      auto click = [network, name, text = trimmed(post.body), topic = post.topic, accounts = p.config.peek().crosspost,
                    posting, posting_status, status = p.status, background = p.background, spawner] {
        // Turns away a click that lands before the buttons are redrawn as disabled. The flag is
        // shared by the networks, so one send runs at a time.
        if (posting.peek()) return;
        posting.set(true);
        posting_status.set("Posting on " + name + "…");
        // Everything is copied in, as the task may run after this render's variables are gone.
        std::function<platform::rt::Task<>()> task = [=] {
          return direct_post(network, accounts, text, topic, posting_status, posting, status);
        };
        // The background runner is preferred when the owner gives one; otherwise the task goes to
        // this panel's own spawner.
        if (background) background(std::move(task));
        else spawner.spawn(std::move(task));
      };
      row.push_back(ui::button({ui::cls("btn-copy"), ui::flag("disabled", busy),
                                ui::title("Post this text on " + name + " now"), ui::on_click(click)},
                               "Post on " + name));
    }
    share = ui::div({ui::cls("social-share")}, std::move(row));
  }

  std::optional<ui::Element> card_line, posting_line, origin, picker;
  if (!card_status.get().empty()) card_line = ui::p({ui::cls("status-msg")}, card_status.get());
  if (!posting_status.get().empty()) posting_line = ui::p({ui::cls("status-msg")}, posting_status.get());
  // The box gets its own copy of the origin, and a post without one has no box.
  if (post.origin) origin = ui::component(Origin, OriginProps{*post.origin});
  if (picking.get()) {
    auto on_pick = s.callback<std::vector<std::filesystem::path>>(
        [post, picking, media_cells](std::vector<std::filesystem::path> chosen) {
          // The owner closes the picker here, before the change starts, so a refusal shows on the
          // card and not behind a dialog.
          picking.set(false);
          std::vector<std::filesystem::path> files;
          // `change_media` replaces the whole list, so the present names go in first and the picks
          // follow. With a.png listed and /pics/b.png picked it receives {a.png, /pics/b.png}, and
          // a picked file from outside the post's folder goes through the check.
          for (const auto& m : post.media) files.emplace_back(m);
          for (auto& c : chosen) files.push_back(std::move(c));
          change_media(post, files, media_cells);
        });
    auto on_close = s.callback<>([picking] { picking.set(false); });
    picker = ui::component(
        kestrum::ui::picker::FilePicker,
        kestrum::ui::picker::FilePickerProps{.want = media_want(post), .on_pick = on_pick, .on_close = on_close});
  } else {
    // Same hook order on every render.
    (void)s.callback<std::vector<std::filesystem::path>>([](std::vector<std::filesystem::path>) {});
    (void)s.callback<>([] {});
  }

  return ui::div(
      {ui::cls("panel panel-right")},
      ui::div({ui::cls("preview-meta")}, ui::span({ui::cls("preview-lang-badge")}, upper(post.lang)),
              ui::span({ui::cls("preview-date")}, date_label(post)),
              ui::span({ui::cls(post.status == "published" ? "status-badge published" : "status-badge draft")},
                       post.status)),
      std::move(origin),
      ui::div({ui::cls(l.card_cls)},
              ui::div({ui::cls("social-card-header")}, ui::span({ui::cls(l.icon_cls)}, l.icon), ui::span({}, label),
                      ui::div({ui::cls("social-card-actions")}, std::move(buttons))),
              std::move(body), std::move(card_line), std::move(advice), std::move(grid), std::move(share),
              std::move(posting_line)),
      std::move(picker));
}

}  // namespace quillary::screens::channels
