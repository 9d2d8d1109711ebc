/*
 * Draws one language's posts as two sections, drafts and published, narrowed by a search text and
 * a tag, and runs what their buttons ask for. A row's Publish saves the editor first, then checks
 * the post; problems put it in the held notice, otherwise it goes on to a claim and a background
 * job that publishes and reads the posts again. Rows, notice and job meet in shared cells: posts,
 * selection and status. The editor's save must come before the file is checked, moved or deleted,
 * and the re-read posts are set before the selection that points into them.
 */
#include "screens/posts/post_list.hpp"

#include <algorithm>
#include <memory>
#include <tuple>

#include "api/files.hpp"
#include "api/publish.hpp"
#include "checks/checks.hpp"
#include "editor/flush.hpp"
#include "frontmatter/whitespace.hpp"
#include "plan/plan.hpp"
#include "platform/rt/pool.hpp"
#include "screens/layout/in_flight.hpp"
#include "screens/shared.hpp"
#include "state/config.hpp"
#include "state/text.hpp"

namespace quillary::screens::posts {

namespace {

namespace text = state::text;

using AskCell = ui::Cell<std::optional<screens::layout::CommandAsk>>;

// With no project set this is an empty path, which callers pass on as it is.
std::filesystem::path site_of(const state::AppConfig& config) { return config.project_path.value_or(""); }

// Compares the spelling of the paths without asking the disk: "blog/./a.md" equals "blog/a.md",
// but a link and its target, or a relative and an absolute path to one file, count as different.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

// Judged by path, because the selected copy may carry edits that the list's copy of the same post
// lacks. With nothing selected the answer is false.
bool is_selected_post(const ui::Cell<std::optional<state::Post>>& selected, const state::Post& post) {
  const auto& sel = selected.peek();
  return sel && same_file(sel->path, post.path);
}

// Saves the editor's edits before an action moves or removes the selected post's file. False (with the reason
// in the status text) when they could not be saved.
bool flush_before(const char* action, const state::Post& post, const ui::Cell<std::optional<state::Post>>& selected,
                  const ui::Cell<std::string>& status) {
  // The save is asked for before the selection is looked at, so it happens whichever post is acted
  // on. A refusal stops the action only when that post is the selected one; unsaved edits to
  // another post do not block it.
  auto refused = editor::flush_refusal();
  if (!refused || !is_selected_post(selected, post)) return true;
  status.set(std::string("Couldn't ") + action + ": the editor's changes to it aren't saved: " + *refused);
  return false;
}

// The post at `path` among the posts, or none.
std::optional<state::Post> find_post(const state::ProjectPosts& posts, const std::filesystem::path& path) {
  // Looks through every language's shelves, since the caller has just a path. The result is a
  // copy, so it outlives the posts being moved or replaced afterwards.
  for (const auto& [lang, shelf] : posts.blog_shelves) {
    for (const auto* list : {&shelf.unpublished, &shelf.published})
      for (const auto& post : *list)
        if (same_file(post.path, path)) return post;
  }
  return std::nullopt;
}

// The post of `lang` at `path` as the posts list it, with its text; none when it is no longer listed.
std::optional<state::Post> listed_post(const state::ProjectPosts& posts, const std::string& lang,
                                       const std::filesystem::path& path) {
  // The posts' own lookup goes first; the walk below catches a path that is spelled differently
  // but normalizes to the same one.
  if (const auto* exact = posts.blog_post(lang, path)) return *exact;
  const auto* shelf = posts.blog_shelf(lang);
  if (!shelf) return std::nullopt;
  for (const auto* list : {&shelf->unpublished, &shelf->published})
    for (const auto& post : *list)
      if (same_file(post.path, path)) return post;
  return std::nullopt;
}

// Everything is taken by value: a coroutine keeps its parameters in its own frame, while
// references to a caller's objects could dangle once it suspends. publish_now starts it with the
// claim already held.
platform::rt::Task<> publishing(std::filesystem::path site, std::string lang, std::string name,
                                std::filesystem::path old_path, ui::Cell<std::string> status,
                                ui::Cell<state::ProjectPosts> posts, ui::Cell<std::optional<state::Post>> selected,
                                std::shared_ptr<screens::layout::PublishClaim> claim, std::optional<AskCell> ask) {
  // Three endings are told apart: no outcome means something threw and `broke` says what, an
  // outcome holding an error means publishing was refused, and an outcome holding a value means it
  // was done.
  std::optional<platform::Result<api::publish::Published>> outcome;
  std::string broke;
  state::ProjectPosts fresh;
  std::vector<std::string> skipped;
  try {
    // Publishing and reading the posts again both touch the disk: the pool does both.
    auto work = platform::rt::blocking([site, lang, name, claim = std::move(claim)] {
      auto settings = state::ProjectConfig::load(site);
      auto done = api::publish::publish_post(site, lang, name, settings, std::nullopt);
      // Released by hand as soon as publishing ends, so the claim does not last through the
      // re-read. Other shared pointers to it are still alive, so dropping this one would not
      // release it.
      claim->release();
      std::vector<std::string> left_out;
      if (done) left_out = screens::layout::skipped_commands(site.string(), settings, *done);
      return std::make_tuple(std::move(done), state::posts::load_posts(site), std::move(left_out));
    });
    auto [done, reread, left] = co_await work;
    outcome.emplace(std::move(done));
    fresh = std::move(reread);
    skipped = std::move(left);
  } catch (const std::exception& e) {
    broke = e.what();
    // C++ does not allow co_await inside a handler, so this re-read runs in place. The list then
    // shows what the disk holds, even after a publish that broke off partway.
    fresh = state::posts::load_posts(site);
  }
  std::optional<std::filesystem::path> now_at;
  if (!outcome) {
    status.set("Couldn't publish: " + broke);
  } else if (*outcome && ask && !skipped.empty()) {
    // The skipped commands are asked about right here, beside the line.
    status.set(api::publish::Published::summary(**outcome, true));
    ask->set(screens::layout::CommandAsk{site.string(), std::move(skipped)});
    now_at = (*outcome)->file;
  } else if (*outcome) {
    // Also reached when commands were skipped but the caller gave no cell to ask through; the
    // summary is then the one notice of them.
    status.set(api::publish::Published::summary(**outcome));
    now_at = (*outcome)->file;
  } else {
    status.set("Couldn't publish: " + outcome->error().full());
  }
  // A selection of the post follows it to where it is now, or is cleared when it is gone.
  if (is_selected_post(selected, state::Post{.path = old_path})) {
    // The selection is tested after the wait, so a post the user has moved on to meanwhile is left
    // alone. A failed publish has no new place, so the old path is looked up. The search must come
    // before `fresh` is moved from.
    auto moved = find_post(fresh, now_at.value_or(old_path));
    posts.set(std::move(fresh));
    selected.set(std::move(moved));
  } else {
    posts.set(std::move(fresh));
  }
}

}  // namespace

// `search` must already be lower-case, as PostList passes it: the post's text is lowered here, the
// words are not. Words match as substrings in any order, so "dra cat" finds "Cat drawings", and
// every one must occur. The tag must match exactly, case included; an empty tag or a search
// without words does not narrow.
bool matches_filter(const state::Post& post, std::string_view search, std::string_view tag) {
  if (!tag.empty() && std::find(post.tags.begin(), post.tags.end(), tag) == post.tags.end()) return false;
  const auto words = frontmatter::detail::words(search);
  if (words.empty()) return true;
  // The blanks between fields keep a word from matching across a border, such as the end of the
  // title joined to the start of the description.
  std::string hay = post.title + " " + post.description + " ";
  for (size_t t = 0; t < post.tags.size(); ++t) {
    if (t) hay += ' ';
    hay += post.tags[t];
  }
  hay += ' ';
  hay += post.body();
  hay = text::lower(hay);
  return std::all_of(words.begin(), words.end(), [&](std::string_view w) { return hay.find(w) != std::string::npos; });
}

// Drops exact repeats, then sorts without regard to case. "Go" and "go" both stay, as they are
// different tags to matches_filter, and the stable sort leaves them in the order they were met.
std::vector<std::string> tag_list(const std::vector<const state::Post*>& posts) {
  std::vector<std::string> met;
  for (const auto* post : posts)
    for (const auto& tag : post->tags)
      if (std::find(met.begin(), met.end(), tag) == met.end()) met.push_back(tag);
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(met.size());
  // std::move is just a cast here: the lowered copy is finished before emplace_back takes the
  // text, whichever argument is evaluated first.
  for (auto& tag : met) keyed.emplace_back(text::lower(tag), std::move(tag));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [_, tag] : keyed) out.push_back(std::move(tag));
  return out;
}

// The way to publishing for both a row that passed its checks and "Publish anyway"; it runs no
// checks itself. It saves the editor again because edits may have been made while the held notice
// was up.
void publish_now(const ui::Spawner& spawner, const std::filesystem::path& site, const state::Post& post,
                 const ui::Cell<std::string>& status, const ui::Cell<state::ProjectPosts>& posts,
                 const ui::Cell<std::optional<state::Post>>& selected, const std::optional<AskCell>& ask) {
  if (!flush_before("publish", post, selected, status)) return;
  // The due-posts loop may be publishing this very post.
  auto claim = screens::layout::claim_publish(site.string(), plan::post_key(post.lang, post.name));
  if (!claim) {
    status.set(screens::layout::already_publishing(post.name));
    return;
  }
  status.set("Publishing " + post.title + "…");
  // Shared, so that the closure, the coroutine and the pool's job refer to one claim and the job
  // can release it for all of them.
  auto held = std::make_shared<screens::layout::PublishClaim>(std::move(*claim));
  spawner.spawn([site, lang = post.lang, name = post.name, path = post.path, status, posts, selected, held, ask] {
    return publishing(site, lang, name, path, status, posts, selected, held, ask);
  });
}

ui::Element PostItem(ui::Scope&, const PostItemProps& p) {
  const auto& post = p.post;
  // The row holds the post without its text: a click takes the listed post, text and all.
  auto select = [selected = p.selected, posts = p.posts, lang = post.lang, path = post.path] {
    if (auto listed = listed_post(posts.peek(), lang, path)) selected.set(std::move(*listed));
  };

  ui::Element badges;
  std::vector<ui::Element> date_parts;
  date_parts.push_back(ui::text(post.date));
  // Drafts get no badge, being the ordinary case in this section; any stage other than draft and
  // idea reads "Review".
  if (p.queued && post.stage != plan::Stage::draft)
    date_parts.push_back(ui::span({ui::cls("stage-badge")}, post.stage == plan::Stage::idea ? "Idea" : "Review"));
  if (post.publish_at)
    date_parts.push_back(ui::span({ui::cls("schedule-badge"), ui::title("Published automatically then")},
                                  "⏱ " + when_label(*post.publish_at)));

  ui::Element actions;
  if (p.queued) {
    auto publish = [p] {
      const auto site = site_of(p.config.peek());
      if (!flush_before("publish", p.post, p.selected, p.status)) return;
      // The editor's save may have rewritten the file: judge the post as it is now.
      state::Post now = find_post(p.posts.peek(), p.post.path).value_or(p.post);
      auto issues = checks::check(now, site, state::ProjectConfig::load(site));
      std::vector<std::string> problems;
      for (const auto* issue : checks::problems(issues)) problems.push_back(issue->message);
      if (!problems.empty()) {
        // Publishing stops here. The notice in PostList takes over with the post and its messages,
        // replacing an earlier held post if there was one.
        p.held.set(std::make_pair(now, std::move(problems)));
        return;
      }
      p.publish(now);
    };
    auto remove = [p] {
      const auto site = site_of(p.config.peek());
      if (!flush_before("delete", p.post, p.selected, p.status)) return;
      auto done = api::files::delete_queued(site, p.post.lang, p.post.name, state::ProjectConfig::load(site));
      if (!done) {
        p.status.set("Couldn't delete: " + done.error().full());
        return;
      }
      // Settled before the posts are replaced, so that nothing reacting to the new list can change
      // the answer.
      const bool was_selected = is_selected_post(p.selected, p.post);
      p.posts.set(state::posts::load_posts(site));
      // The editor must not keep a deleted file open: its next save would have nowhere to go.
      if (was_selected) p.selected.set(std::nullopt);
    };
    // Both buttons stop the click from reaching the row, whose own handler would otherwise select
    // the post being published or deleted.
    actions = ui::div(
        {ui::cls("post-item-actions")},
        ui::button({ui::cls("btn-micro btn-publish"), ui::on_click(publish, {.stop_propagation = true})}, "Publish"),
        ui::button(
            {ui::cls("btn-micro btn-delete"), ui::title("Delete"), ui::on_click(remove, {.stop_propagation = true})},
            "✕"));
  }

  return ui::div({ui::cls(p.is_selected ? "post-item selected" : "post-item"), ui::attr("role", "button"),
                  ui::attr("tabindex", "0"), ui::on_click(select)},
                 ui::div({ui::cls("post-item-title")}, post.title),
                 post.description.empty() ? ui::Element() : ui::div({ui::cls("post-item-desc")}, post.description),
                 post.head_error.empty()
                     ? ui::Element()
                     : ui::div({ui::cls("post-item-error")}, "front matter doesn't read: " + post.head_error),
                 ui::div({ui::cls("post-item-date")}, std::move(date_parts)), std::move(actions));
}

ui::Element PostList(ui::Scope& s, const PostListProps& p) {
  auto search = s.cell(std::string());
  auto tag = s.cell(std::string());
  auto held = s.cell(Held());
  // Rows rendered per section; the rest come with "Show more".
  auto limit = s.cell(kRowsShown);
  // The window's first frame shows a screenful of rows; the rest follow it, so that it need not wait for them.
  auto first_frame = s.cell(!s.services().drawn());
  s.spawn([first_frame, svc = &s.services()]() -> platform::rt::Task<> {
    auto shown = svc->shown();
    co_await std::move(shown);
    first_frame.set(false);
  });
  // The selected file, followed by an effect: the live copy the editor writes on every keystroke leaves the
  // path alone, so typing does not render the list again.
  auto selected_path = s.cell_with([sel = p.selected] {
    return sel.peek() ? std::optional<std::filesystem::path>(sel.peek()->path) : std::nullopt;
  });
  // Stored normalized because the rows compare it with their own normalized paths by plain
  // equality.
  s.effect([sel = p.selected, selected_path] {
    const auto& now = sel.get();
    selected_path.set(now ? std::optional<std::filesystem::path>(now->path.lexically_normal()) : std::nullopt);
  });
  auto spawner = s.spawner();
  auto publish = s.callback<state::Post>([spawner, p](state::Post post) {
    publish_now(spawner, site_of(p.config.peek()), post, p.status, p.posts, p.selected, p.ask);
  });

  const auto& all = p.posts.get();
  const std::vector<std::string> languages = all.languages;
  const std::string lang = shown_lang(p.language.get(), languages);
  // An empty shelf stands in when the language has none, so the code below needs no null case. It
  // is static because `shelf` keeps a pointer to it.
  static const state::Shelf<state::Post> kNone;
  const state::Shelf<state::Post>* shelf = all.blog_shelf(lang);
  if (!shelf) shelf = &kNone;

  // These pointers lead into the posts cell's value and are used during this render only;
  // replacing the posts would leave them dangling.
  std::vector<const state::Post*> every;
  every.reserve(shelf->unpublished.size() + shelf->published.size());
  for (const auto& post : shelf->unpublished) every.push_back(&post);
  for (const auto& post : shelf->published) every.push_back(&post);
  // Gathered from the whole shelf rather than the matches, so the choices do not shrink while the
  // user types.
  const auto tags = tag_list(every);

  const std::string& typed = search.get();
  const std::string chosen_tag = tag.get();
  const std::string lowered = text::lower(typed);
  // A search of blanks alone does not count as filtering, in line with matches_filter, so the
  // labels do not say "found" for it.
  const bool filtering = !text::trim(lowered).empty() || !chosen_tag.empty();
  const auto& sel_path = selected_path.get();
  const size_t shown_rows = first_frame.get() ? std::min(limit.get(), kRowsAtFirstFrame) : limit.get();

  // Counts every match but builds rows for the first `shown_rows`. With 2 allowed and 5 matching,
  // positions 0 and 1 become rows and 5 is returned, which is why the loop goes on instead of
  // breaking off: the labels and "Show more" need the full count.
  auto section = [&](const std::vector<state::Post>& list, bool queued, std::vector<ui::Element>& rows) {
    size_t found = 0;
    for (const auto& post : list) {
      if (filtering && !matches_filter(post, lowered, chosen_tag)) continue;
      if (found++ >= shown_rows) continue;
      PostItemProps props{.post = state::posts::without_text(post),
                          .is_selected = sel_path && *sel_path == post.path.lexically_normal(),
                          .config = p.config,
                          .posts = p.posts,
                          .selected = p.selected,
                          .status = p.status,
                          .held = held,
                          .queued = queued,
                          .publish = publish};
      rows.push_back(ui::component(PostItem, std::move(props), post.path.string()));
    }
    return found;
  };
  std::vector<ui::Element> drafts, published;
  const size_t draft_count = section(shelf->unpublished, true, drafts);
  const size_t published_count = section(shelf->published, false, published);
  auto label = [filtering](const char* what, size_t n) {
    return std::string(what) + " (" + std::to_string(n) + (filtering ? " found)" : ")");
  };
  // Both sections share one limit, so "Show more" under either lengthens both. With a limit of 50
  // and 120 matches it reads "70 not shown"; the early return also keeps the unsigned subtraction
  // from wrapping.
  auto more = [limit](size_t count) {
    if (count <= limit.peek()) return ui::Element();
    return ui::button({ui::cls("btn-link show-more"), ui::on_click([limit] { limit.set(limit.peek() + kRowsShown); })},
                      "Show more (" + std::to_string(count - limit.peek()) + " not shown)");
  };

  ui::Element tag_select;
  if (!tags.empty()) {
    std::vector<ui::Element> options;
    // The empty value is what matches_filter takes as no tag filter.
    options.push_back(ui::option({ui::value(""), ui::flag("selected", chosen_tag.empty())}, "All tags"));
    for (const auto& t : tags) options.push_back(ui::option({ui::value(t), ui::flag("selected", t == chosen_tag)}, t));
    tag_select = ui::select({ui::on_change([tag](const ui::Event& e) { tag.set(e.value()); })}, std::move(options));
  }

  ui::Element held_notice;
  if (const auto& h = held.get()) {
    std::vector<ui::Element> lines;
    for (const auto& problem : h->second) lines.push_back(ui::div({}, "· " + problem));
    // The post is copied out before the cell is cleared, since clearing destroys the pair that
    // peek() refers to. `anyway` below keeps the same order.
    auto fix = [held, selected = p.selected] {
      auto post = held.peek()->first;
      held.set(std::nullopt);
      selected.set(std::move(post));
    };
    // Goes straight to publish_now without checking again. The held copy supplies the language,
    // name, path and title; its text is not what gets published.
    auto anyway = [held, publish] {
      auto post = held.peek()->first;
      held.set(std::nullopt);
      publish(std::move(post));
    };
    held_notice = ui::div(
        {ui::cls("list-notice held")}, ui::strong({}, "“" + h->first.title + "” isn't ready:"), std::move(lines),
        ui::div({ui::cls("held-actions")}, ui::button({ui::cls("btn-micro"), ui::on_click(fix)}, "Fix it"),
                ui::button({ui::cls("btn-micro btn-delete"), ui::on_click(anyway)}, "Publish anyway")));
  }

  // One line shared by saving, deleting and publishing, so the latest message replaces the one
  // before.
  const std::string& status = p.status.get();
  return ui::div({ui::cls("panel panel-left")}, ui::component(LangTabs, LangTabsProps{languages, p.language}),
                 ui::div({ui::cls("list-filters")},
                         ui::input({ui::type("search"), ui::placeholder("Search posts…"), ui::value(typed),
                                    ui::on_input([search](const ui::Event& e) { search.set(e.value()); })}),
                         std::move(tag_select)),
                 status.empty() ? ui::Element() : ui::p({ui::cls("list-notice")}, status), std::move(held_notice),
                 ui::div({ui::cls("section-label")}, label("Drafts", draft_count)), std::move(drafts),
                 more(draft_count),
                 ui::div({ui::cls("section-label section-label-published")}, label("Published", published_count)),
                 std::move(published), more(published_count));
}

}  // namespace quillary::screens::posts
