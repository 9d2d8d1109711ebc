/*
 * Draws the composer for one network, gets a first text from the model on request, and saves the
 * result as a queued post. The panel, the draft box and the writing task share one set of cells,
 * so the model's answer lands straight in the text shown to the user. A draft only fills that
 * text; nothing is queued until the save handler runs. The busy flag links the two paths: while it
 * is up, both another draft and a save are refused.
 */
#include "screens/channels/compose.hpp"

#include "api/generate.hpp"
#include "api/generate_links.hpp"
#include "api/queue.hpp"
#include "platform/rt/pool.hpp"
#include "screens/channels/social.hpp"
#include "screens/shared.hpp"
#include "state/text.hpp"

namespace quillary::screens::channels::compose {

using state::Channel;

namespace {

// Returns an owned string, so the result can be kept or moved into a task after the cell's text
// has changed.
std::string trimmed(std::string_view s) { return std::string(state::text::trim(s)); }

// Cuts after the last slash of either kind: "queue/a.md" and "queue\a.md" both give "a.md".
// Without a slash the whole path comes back.
std::string file_name(const std::string& path) {
  auto at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The parameters are taken by value because the coroutine goes on after the click handler has
// returned, and references into that handler would not last across the awaits. The caller has
// already raised busy; this task lowers it.
platform::rt::Task<> write_draft(Channel channel, state::LlmProvider provider, std::filesystem::path site,
                                 std::string lang, std::string topic, std::string angle, std::string link, Cells c) {
  const std::string label(channel.label());
  c.status.set("Writing the " + label + " post…");
  // The key may come from the secret store, and the settings from disk: both off the UI thread.
  auto reading = platform::rt::blocking(
      [site] { return std::make_pair(api::generate::gateway_key(), state::ProjectConfig::load(site)); });
  auto [key, settings] = co_await std::move(reading);
  auto writing = api::generate::generate_social_post(provider, key, settings, channel, lang, topic, angle, link);
  auto written = co_await writing;
  if (written) {
    c.text.set(*written);
    c.status.set("Written: change what you like, then save it.");
  } else {
    // The text cell is not touched here, so a failed rewrite leaves the earlier text in the box.
    c.status.set("Error: " + written.error().message());
  }
  // Lowered last, so the buttons come back only once the text or the error is in the cells.
  c.busy.set(false);
}

}  // namespace

const char* placeholder(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return "What you want to tell your network: the news, why it matters, a link…";
    case Channel::X: return "Your post: one idea, short, a link if it has one…";
    case Channel::Instagram:
      return "The caption under your photo or video: a first line that stops the scroll, a few hashtags…";
    case Channel::TikTok: return "The caption under your video: a hook, one idea, a few hashtags…";
  }
  // Reached only by a value that matches none of the cases above; a new network needs its own
  // case, or its box shows no hint.
  return "";
}

// The box keeps no state of its own: its fields read and write the caller's cells, and the answer
// replaces the text in the caller's box.
ui::Element ai_draft(const ui::Spawner& spawner, const SocialCenterPanelProps& p, const Cells& c) {
  const bool busy = c.busy.get();
  const bool blank_topic = trimmed(c.topic.get()).empty();
  auto write = [spawner, p, c] {
    // The flag goes up here, so a second click before the task starts sends nothing.
    if (c.busy.peek() || trimmed(c.topic.peek()).empty()) return;
    c.busy.set(true);
    const std::string lang = shown_lang(c.lang.peek(), p.posts.peek().languages);
    const auto& config = p.config.peek();
    // Site, language, topic, angle and link are copied at the click, so typing or switching
    // language while the model works does not alter the request. The lambda only passes its
    // captures on to write_draft, whose own parameters then carry them. The cells go along to
    // receive the answer.
    spawner.spawn([channel = p.channel, provider = config.provider,
                   site = std::filesystem::path(config.project_path.value_or("")), lang,
                   topic = trimmed(c.topic.peek()), angle = trimmed(c.angle.peek()), link = c.link.peek(),
                   c] { return write_draft(channel, provider, site, lang, topic, angle, link, c); });
  };
  // A running draft decides first, then the text: an empty or all-blank box gives "Write it",
  // while "Hello" gives the label that warns of the replacement.
  const char* label = busy                            ? "Writing…"
                      : trimmed(c.text.get()).empty() ? "Write it"
                                                      : "Write it again (replaces the text)";
  return ui::div(
      {ui::cls("ai-box")},
      ui::div({ui::cls("ai-box-head")}, ui::span({}, "✨ Draft with AI"),
              ui::button({ui::cls("btn-micro"), ui::on_click([open = c.open] { open.set(false); })}, "Close")),
      ui::div({ui::cls("field")}, ui::label({}, "Topic"),
              ui::input({ui::cls("ai-topic"), ui::placeholder("e.g. The new export feature"), ui::value(c.topic.get()),
                         ui::on_input([t = c.topic](const ui::Event& e) { t.set(e.value()); })})),
      ui::div({ui::cls("field")}, ui::label({}, "Link (optional)"),
              ui::input({ui::type("url"), ui::cls("ai-link"), ui::placeholder("https://…"),
                         ui::title("Put in the post as it is, on a line of its own"), ui::value(c.link.get()),
                         ui::on_input([l = c.link](const ui::Event& e) { l.set(e.value()); })})),
      ui::div({ui::cls("field")}, ui::label({}, "Angle / key points"),
              ui::textarea({ui::cls("ai-angle"), ui::attr("rows", "3"),
                            ui::placeholder("What problem it solves, standout feature, who it's for…"),
                            ui::on_input([a = c.angle](const ui::Event& e) { a.set(e.value()); })},
                           c.angle.get())),
      ui::button(
          {ui::cls("btn-small ai-write"), ui::title("The text goes in the box above, for you to change before saving"),
           ui::flag("disabled", busy || blank_topic), ui::on_click(write)},
          label));
}

// An effect fills the panel's cells from a handed-over post, and the save handler empties them
// again once the post is stored.
ui::Element SocialCenterPanel(ui::Scope& s, const SocialCenterPanelProps& p) {
  // Designated initialisers must follow the members' declaration order and are evaluated in it, so
  // the cells are created in the order of the struct.
  Cells c{.text = s.cell(std::string()),
          .topic = s.cell(std::string()),
          .link = s.cell(std::string()),
          .angle = s.cell(std::string()),
          .lang = s.cell(std::string()),
          .open = s.cell(false),
          .busy = s.cell(false),
          .status = s.cell(std::string())};
  auto spawner = s.spawner();

  // A post handed over from the blog preview for this network.
  s.effect([pending = p.pending, channel = p.channel, c] {
    const auto& handed = pending.get();
    // A post meant for another network stays in the shared cell for that network's panel to take.
    if (!handed || handed->channel != channel) return;
    // Copied out before the cell is emptied below, so no field depends on a value that is about to
    // go.
    const Compose taken = *handed;
    c.text.set(taken.text);
    c.topic.set(taken.topic);
    c.link.set(taken.link);
    c.angle.set(taken.angle);
    c.lang.set(taken.lang);
    c.status.set("");
    // Emptying the cell makes the handover happen once: if the effect runs again, it stops at the
    // check above instead of overwriting what the user has typed since.
    pending.set(std::nullopt);
  });

  const auto& posts = p.posts.get();
  const std::string label(p.channel.label());
  const std::string& text = c.text.get();

  // Reads the cells at the click, stores the post, then loads the posts again so that the list and
  // the selection show what is on disk.
  auto save = [p, c] {
    const std::string body = trimmed(c.text.peek());
    if (body.empty() || c.busy.peek()) return;
    const std::string typed = trimmed(c.topic.peek());
    // A post needs a topic for its title in the list, so one is derived from the text when the
    // field is blank.
    const std::string topic = typed.empty() ? api::generate::topic_of(body) : typed;
    const std::string lang = shown_lang(c.lang.peek(), p.posts.peek().languages);
    const std::filesystem::path site = p.config.peek().project_path.value_or("");
    const auto settings = state::ProjectConfig::load(site);
    auto saved = api::queue::save_social_with(site, settings, p.channel, lang, topic, body, {});
    if (!saved) {
      // Returning here leaves every field as it was, so the user can try again without retyping.
      c.status.set("Save error: " + saved.error().message());
      return;
    }
    auto loaded = state::posts::load_posts(site);
    std::optional<state::SocialPost> found;
    // The new post is looked up by the path the save returned, in the same network and language it
    // was saved under. Without a match, found stays empty and the selection is cleared.
    for (const auto& post : state::ProjectPosts::social(loaded, p.channel, lang).unpublished)
      if (!found && post.path == std::filesystem::path(*saved)) found = post;
    // The move comes after the search, which still reads loaded; found holds its own copy of the
    // post and is unaffected.
    p.posts.set(std::move(loaded));
    p.selected.set(std::move(found));
    // The language is left alone, so the next post starts in the one just used.
    c.text.set("");
    c.topic.set("");
    c.link.set("");
    c.angle.set("");
    c.open.set(false);
    c.status.set("Saved to the queue: " + file_name(*saved));
  };

  std::optional<ui::Element> lang_row, status_line;
  // With fewer than two languages there is nothing to choose, so the row is left out.
  if (posts.languages.size() >= 2)
    lang_row = ui::div({ui::cls("field field-row")}, ui::label({}, "Language"),
                       ui::component(LangTabs, LangTabsProps{posts.languages, c.lang}));
  if (!c.status.get().empty()) status_line = ui::p({ui::cls("status-msg")}, c.status.get());
  // Closing the box only lowers the open flag; topic, link and angle stay in the panel's cells and
  // are there when it opens again.
  ui::Element draft = c.open.get()
                          ? ai_draft(spawner, p, c)
                          : ui::button({ui::cls("btn-link ai-open"),
                                        ui::title("Have the model write a first version from a topic and a few points"),
                                        ui::on_click([open = c.open] { open.set(true); })},
                                       "✨ Draft with AI");
  // "Save draft" is disabled on the two conditions the handler also checks, blank text and a
  // running draft.
  return ui::div({ui::cls("panel panel-center")},
                 ui::div({ui::cls("mode-tabs")}, ui::button({ui::cls("tab active")}, "+ New " + label + " post")),
                 ui::div({ui::cls("form")},
                         ui::div({ui::cls("field")},
                                 ui::div({ui::cls("field-head")}, ui::label({}, "Post"),
                                         ui::component(CharCount, channels::CharCountProps{p.channel, text})),
                                 ui::textarea({ui::cls("social-text"), ui::placeholder(placeholder(p.channel)),
                                               ui::attr("rows", p.channel == Channel::X ? "6" : "12"),
                                               ui::on_input([t = c.text](const ui::Event& e) { t.set(e.value()); })},
                                              text)),
                         std::move(draft), std::move(lang_row), std::move(status_line),
                         ui::button({ui::cls("btn-primary btn-generate"),
                                     ui::flag("disabled", c.busy.get() || trimmed(text).empty()), ui::on_click(save)},
                                    "Save draft")));
}

}  // namespace quillary::screens::channels::compose
