/*
 * Lists one network's posts in two groups, queued and posted, and lets a queued one be recorded as
 * posted or deleted. Rows do not edit the list in memory: an action works on the site, and on
 * success the posts are loaded again into the shared cell the list is drawn from. The selection is
 * shared too: a click on a row stores its post, and the list finds the selected row by path.
 */
#include "screens/channels/list.hpp"

#include "api/publish.hpp"
#include "api/queue.hpp"
#include "platform/dates.hpp"
#include "plan/when.hpp"
#include "screens/channels/social.hpp"
#include "screens/shared.hpp"
#include "state/text.hpp"

namespace quillary::screens::channels {

using state::Channel;

namespace {

// With no site open this gives an empty path.
std::filesystem::path site_of(const state::AppConfig& config) { return config.project_path.value_or(""); }

}  // namespace

// Returns nothing on success and the error's text otherwise. An unreadable time is not refused
// here but passed on as an empty one; the form guards against that by disabling its Save button.
std::optional<std::string> mark_posted(const std::filesystem::path& site, const state::SocialPost& post,
                                       std::string_view when, std::string_view address) {
  const auto settings = state::ProjectConfig::load(site);
  const auto time = plan::When::parse(when);
  auto done = api::publish::publish_social_post(site, settings, post.channel, post.lang, post.name, time);
  if (!done) return done.error().full();
  const std::string url(state::text::trim(address));
  if (url.starts_with("http")) {
    // The post is addressed by its name in the published folder, so this has to follow the publish
    // call. The result is dropped on purpose: the post is already recorded, and a failure to note
    // its address does not turn that into an error.
    const auto published = state::ProjectConfig::resolve_social_paths(settings, site, post.channel, post.lang).second;
    (void)api::queue::set_url(site, published / post.name, url);
  }
  return std::nullopt;
}

// Each row has its own form cells, so opening the form on one post leaves the others alone. A
// queued row shows either its two buttons or the form, depending on form_open; a posted row shows
// neither.
ui::Element SocialItem(ui::Scope& s, const SocialItemProps& p) {
  auto form_open = s.cell(false);
  auto when = s.cell(std::string());
  auto status = s.cell(std::string());
  auto address = s.cell(std::string());
  const auto& post = p.post;
  const std::string label(post.channel.label());

  std::vector<ui::Element> date_parts;
  date_parts.push_back(ui::text(date_label(post)));
  if (auto badge = media_label(post.media)) {
    date_parts.push_back(ui::span({ui::cls("post-item-media"), ui::title("Attached to the post")}, *badge));
  } else if (post.channel == Channel::Instagram || post.channel == Channel::TikTok) {
    // Only Instagram and TikTok rows carry this warning; a LinkedIn or X post without media simply
    // has no badge.
    date_parts.push_back(ui::span(
        {ui::cls("post-item-media missing"), ui::title(label + " needs a photo or a video: add one from its preview")},
        "no media"));
  }
  std::optional<ui::Element> planned;
  if (post.publish_at)
    planned = ui::div({ui::cls("post-item-date"), ui::title("Planned on the calendar")},
                      "⏱ " + when_label(*post.publish_at));

  std::optional<ui::Element> actions;
  if (p.queued && form_open.get()) {
    auto save = [p, when, address, status, form_open] {
      const auto site = site_of(p.config.peek());
      // On an error the form stays open with the typed time and address, and the message appears
      // under them.
      if (auto error = mark_posted(site, p.post, when.peek(), address.peek())) {
        status.set(*error);
        return;
      }
      // The form is put away before the posts are replaced, since after the reload this post
      // belongs among the posted ones.
      address.set("");
      form_open.set(false);
      p.posts.set(state::posts::load_posts(site));
    };
    // Uses the same parser as mark_posted, so Save is enabled only for a time that function can
    // read.
    const bool readable = plan::When::parse(when.get()).has_value();
    std::optional<ui::Element> message;
    if (!status.get().empty()) message = ui::div({ui::cls("status-msg")}, status.get());
    // The empty handler is there for its stop_propagation: without it, a click in one of the
    // fields would bubble up to the row and select the post.
    actions = ui::div(
        {ui::cls("post-item-actions mark-posted"), ui::on_click([] {}, {.stop_propagation = true})},
        ui::input({ui::type("datetime-local"), ui::title("When it went out on " + label), ui::value(when.get()),
                   ui::on_input([when](const ui::Event& e) { when.set(e.value()); })}),
        ui::input({ui::type("url"), ui::cls("posted-url"), ui::placeholder("Its address (optional)"),
                   ui::title("Where the post is on " + label + ", to open it from the library"),
                   ui::value(address.get()), ui::on_input([address](const ui::Event& e) { address.set(e.value()); })}),
        ui::button({ui::cls("btn-micro btn-publish"), ui::flag("disabled", !readable),
                    ui::on_click(save, {.stop_propagation = true})},
                   "Save"),
        ui::button(
            {ui::cls("btn-micro"), ui::on_click([form_open] { form_open.set(false); }, {.stop_propagation = true})},
            "Cancel"),
        std::move(message));
  } else if (p.queued) {
    // Opening sets the time to now and drops an old error, but an address typed before a Cancel is
    // still there.
    auto open = [when, status, form_open] {
      // A datetime-local input takes its value in this form, so five past nine in the evening ends
      // in "T21:05"; a browser shows the field empty for a value it can't read.
      when.set(platform::dates::format(platform::dates::now_local(), "%Y-%m-%dT%H:%M"));
      status.set("");
      form_open.set(true);
    };
    auto remove = [p] {
      const auto site = site_of(p.config.peek());
      auto done = api::queue::delete_social_queued(site, state::ProjectConfig::load(site), p.post.channel, p.post.lang,
                                                   p.post.name);
      // The list is loaded again only after a deletion that worked.
      if (done) p.posts.set(state::posts::load_posts(site));
    };
    // Both buttons sit inside the clickable row, so they stop the click there; otherwise deleting
    // a post would also select it.
    actions = ui::div({ui::cls("post-item-actions")},
                      ui::button({ui::cls("btn-micro btn-publish"),
                                  ui::title("Record it as posted, on the date and time it went out on " + label),
                                  ui::on_click(open, {.stop_propagation = true})},
                                 "Mark as posted…"),
                      ui::button({ui::cls("btn-micro btn-delete"), ui::title("Delete"),
                                  ui::on_click(remove, {.stop_propagation = true})},
                                 "✕"));
  }

  // Captures a copy of the post, so the handler does not depend on the props it was built from.
  auto select = [sel = p.selected, post] { sel.set(post); };
  // The role and tabindex let the keyboard focus reach a plain div and have it announced as a
  // button.
  return ui::div({ui::cls(p.is_selected ? "post-item selected" : "post-item"), ui::attr("role", "button"),
                  ui::attr("tabindex", "0"), ui::on_click(select)},
                 ui::div({ui::cls("post-item-title")}, post.topic),
                 ui::div({ui::cls("post-item-date")}, std::move(date_parts)), std::move(planned), std::move(actions));
}

ui::Element SocialList(ui::Scope& s, const SocialListProps& p) {
  auto chosen = s.cell(std::string());
  const auto& posts = p.posts.get();
  const std::vector<std::string> languages = posts.languages;
  // The chosen cell starts empty, so the language shown is settled from it together with the
  // site's languages.
  const std::string lang = shown_lang(chosen.get(), languages);
  const auto shelf = state::ProjectPosts::social(posts, p.channel, lang);
  const auto& sel = p.selected.get();

  auto rows = [&](const std::vector<state::SocialPost>& list, bool queued) {
    // The path is the key, so a row is known by its post and not by its place, which matters
    // because rows hold form state of their own.
    return ui::each(
        list, [](const state::SocialPost& post) { return post.path.string(); },
        [&](const state::SocialPost& post) {
          // Paths are compared, not whole posts: after a reload the selected copy may differ from
          // the fresh one in other fields. With nothing selected, no row is marked.
          return ui::component(SocialItem, SocialItemProps{.post = post,
                                                           .config = p.config,
                                                           .posts = p.posts,
                                                           .selected = p.selected,
                                                           .is_selected = sel && sel->path == post.path,
                                                           .queued = queued});
        });
  };
  // Shown only when both groups are empty: with none queued and one posted, the headings read
  // "Queue (0)" and "Posted (1)" and there is no hint.
  std::optional<ui::Element> hint;
  if (shelf.unpublished.empty() && shelf.published.empty())
    hint = ui::p({ui::cls("empty-hint")}, "No " + std::string(p.channel.label()) +
                                              " posts yet: write one, and it waits here until you post it.");
  return ui::div({ui::cls("panel panel-left")}, ui::component(LangTabs, LangTabsProps{languages, chosen}),
                 ui::div({ui::cls("section-label")}, "Queue (" + std::to_string(shelf.unpublished.size()) + ")"),
                 rows(shelf.unpublished, true),
                 ui::div({ui::cls("section-label section-label-published")},
                         "Posted (" + std::to_string(shelf.published.size()) + ")"),
                 rows(shelf.published, false), std::move(hint));
}

}  // namespace quillary::screens::channels
