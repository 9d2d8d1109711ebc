/*
 * Shows the blog posts as five columns of cards and carries out what the user does to them. Board
 * reads the shared posts cell, has board_columns() sort the posts into columns and draws a
 * BoardCard for each. A card's buttons go through change_plan() and a new idea through add_idea();
 * both change what is stored and then load the posts again into that cell, so the board isn't
 * edited in place. Refusals are put as text in the status cell, which Board shows in its bar.
 */
#include "views/board.hpp"

#include <algorithm>

#include "api/queue.hpp"
#include "plan/plan.hpp"
#include "state/config.hpp"
#include "state/text.hpp"
#include "views/shared.hpp"

namespace quillary::views {

namespace {

constexpr std::size_t kPublishedShown = 12;

std::string_view stage_label(plan::Stage stage) {
  switch (stage) {
    case plan::Stage::idea: return "Idea";
    case plan::Stage::draft: return "Draft";
    case plan::Stage::review: return "Review";
  }
  // Reached only by a value outside the named stages.
  return "";
}

// Changes only the ASCII letters, so "en" becomes "EN": 'e' is 101, and 101 - 97 + 65 gives 69,
// 'E'. The bytes of other UTF-8 letters stay as they are.
std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A change of the plan entry, then the posts read again; a plan that cannot be read is left alone and said so.
void change_plan(const BoardCardProps& p, const std::function<void(plan::Entry&)>& change, const char* what) {
  const std::string site = p.config.peek().project_path.value_or("");
  auto done = plan::update(site, p.post.lang, p.post.name, change);
  if (!done.ok()) p.status.set(std::string("Couldn't ") + what + ": " + done.error().full());
  // Runs after a refusal too, so the cards show what is stored and not what was asked for.
  p.posts.set(state::posts::load_posts(site));
}

}  // namespace

std::vector<BoardColumn> board_columns(const state::ProjectPosts& posts) {
  // Copies, because the posts are moved and sorted below while the caller's shelves must stay as
  // they are.
  std::vector<state::Post> unpublished, published;
  for (const auto& code : posts.languages) {
    const auto* shelf = posts.blog_shelf(code);
    if (!shelf) continue;
    unpublished.insert(unpublished.end(), shelf->unpublished.begin(), shelf->unpublished.end());
    published.insert(published.end(), shelf->published.begin(), shelf->published.end());
  }
  // The code below picks columns by position, 0 for Ideas to 4 for Published, so a change of this
  // order has to be made there as well.
  std::vector<BoardColumn> columns = {
      {"Ideas", {}, "Titles to write about. Add one above."},
      {"Drafts", {}, "Being written."},
      {"Review", {}, "Written, to read again before it goes out."},
      {"Scheduled", {}, "Published automatically at their time. Set it in the editor."},
      {"Published", {}, "The latest out."},
  };
  for (auto& post : unpublished) {
    // A publishing time outweighs the stage: an idea with a time stands under Scheduled, not under
    // Ideas.
    if (post.publish_at) {
      columns[3].posts.push_back(std::move(post));
      continue;
    }
    // Ideas go to 0, reviews to 2 and any other stage to 1, the drafts.
    const int at = post.stage == plan::Stage::idea ? 0 : post.stage == plan::Stage::review ? 2 : 1;
    columns[at].posts.push_back(std::move(post));
  }
  // Every post in this column has passed the publish_at test above, so the comparison may
  // dereference it. Posts with equal times keep the order of the languages.
  std::stable_sort(columns[3].posts.begin(), columns[3].posts.end(),
                   [](const state::Post& a, const state::Post& b) { return *a.publish_at < *b.publish_at; });
  // Latest date text first; an empty date last.
  std::stable_sort(published.begin(), published.end(), [](const state::Post& a, const state::Post& b) {
    // If just one date is empty, the post that has a date goes first: "", "2024-05-01" and
    // "2024-06-01" come out as June, May and then the empty one.
    if (a.date.empty() != b.date.empty()) return b.date.empty();
    return a.date > b.date;
  });
  // Cut only after the sort, or the first posts met would stay in place of the latest.
  if (published.size() > kPublishedShown) published.resize(kPublishedShown);
  columns[4].posts = std::move(published);
  return columns;
}

// The stages form a line, idea, draft, review, and a post moves one step at a time. Only a draft
// has neighbours on both sides; the ends offer one move each.
std::vector<std::pair<plan::Stage, bool>> stage_moves(plan::Stage stage) {
  switch (stage) {
    case plan::Stage::idea: return {{plan::Stage::draft, true}};
    case plan::Stage::draft: return {{plan::Stage::idea, false}, {plan::Stage::review, true}};
    case plan::Stage::review: return {{plan::Stage::draft, false}};
  }
  return {};
}

// No value means there is nothing to report, which covers a blank title, where nothing is written,
// as well as success.
std::optional<std::string> add_idea(const stdfs::path& site, std::string_view title, std::string_view lang) {
  const auto text = state::text::trim(title);
  if (text.empty()) return std::nullopt;
  const auto settings = state::ProjectConfig::load(site);
  const std::string code = shown_lang(lang, state::ProjectConfig::languages(settings));
  auto saved = api::queue::save_to_queue(site, text, "", code, "", settings);
  if (!saved.ok()) return "Couldn't add the idea: " + saved.error().full();
  const auto queue = state::ProjectConfig::resolve_paths(settings, site, code).first;
  // The plan knows a post by its path below the queue folder, with forward slashes on every
  // platform: /s/queue/a.md in /s/queue becomes a.md.
  const std::string name = stdfs::path(*saved).lexically_relative(queue).generic_string();
  // The draft is written: a plan that refuses the stage leaves it among the drafts.
  (void)plan::update(site, code, name, [](plan::Entry& e) { e.stage = plan::Stage::idea; });
  return std::nullopt;
}

ui::Element BoardCard(ui::Scope&, const BoardCardProps& p) {
  const auto& post = p.post;
  // The handlers run after this function has returned, so they capture the props by value; a
  // reference to `p` could be gone by then.
  auto open_it = [p] { open(p.post, p.selected, p.editor, p.tab, p.lang); };

  std::optional<ui::Element> badge;
  if (p.multilingual) badge = ui::span({ui::cls("preview-lang-badge")}, upper(post.lang));
  // A scheduled post shows when it goes out in place of its date.
  const std::string when = post.publish_at ? "⏱ " + when_label(*post.publish_at) : post.date;

  std::optional<ui::Element> actions;
  // Other posts get no buttons, and `actions` stays without a value.
  if (post.status == "draft") {
    std::vector<ui::Element> buttons;
    // A scheduled card offers no stage moves, as its stage doesn't decide its column. Once the
    // time is removed, the post returns to the column of its stage.
    if (post.publish_at) {
      // The card has a click handler of its own that opens the post; without stop_propagation a
      // click on this button would open it as well. The stage buttons need the same.
      buttons.push_back(ui::button({ui::cls("btn-micro"), ui::on_click(
                                                              [p] {
                                                                change_plan(
                                                                    p, [](plan::Entry& e) { e.publish_at.reset(); },
                                                                    "unschedule it");
                                                              },
                                                              {.stop_propagation = true})},
                                   "Unschedule"));
    } else {
      // For a draft this gives "‹ Idea" and then "Review ›".
      for (auto [target, forward] : stage_moves(post.stage)) {
        const std::string label(stage_label(target));
        buttons.push_back(ui::button({ui::cls("btn-micro"), ui::title((forward ? "On to " : "Back to ") + label),
                                      ui::on_click(
                                          [p, target] {
                                            change_plan(
                                                p, [target](plan::Entry& e) { e.stage = target; }, "change its stage");
                                          },
                                          {.stop_propagation = true})},
                                     forward ? label + " ›" : "‹ " + label));
      }
    }
    actions = ui::div({ui::cls("board-card-actions")}, std::move(buttons));
  }

  return ui::div({ui::cls("board-card"), ui::on_click(open_it)}, ui::div({ui::cls("board-card-title")}, post.title),
                 ui::div({ui::cls("board-card-meta")}, std::move(badge), ui::span({}, when)), std::move(actions));
}

ui::Element Board(ui::Scope& s, const BoardProps& p) {
  auto idea = s.cell<std::string>("");
  auto board_lang = s.cell<std::string>("");

  const auto& posts = p.posts.get();
  const bool multilingual = posts.languages.size() > 1;

  auto add = [p, idea, board_lang] {
    // The button is disabled for a blank title, but the Enter key calls this directly, so the
    // check is needed here too.
    if (state::text::trim(idea.peek()).empty()) return;
    const std::string site = p.config.peek().project_path.value_or("");
    if (auto failed = add_idea(site, idea.peek(), board_lang.peek())) {
      p.status.set(*failed);
      // Leaves before the field is cleared, so a title that couldn't be saved is still there to
      // try again.
      return;
    }
    idea.set("");
    p.posts.set(state::posts::load_posts(site));
  };

  std::optional<ui::Element> tabs, notice;
  // With a single language there is nothing to choose, and `board_lang` stays empty, which leaves
  // the choice to add_idea().
  if (multilingual) tabs = ui::component(screens::LangTabs, screens::LangTabsProps{posts.languages, board_lang});
  if (!p.status.get().empty()) notice = ui::span({ui::cls("board-notice")}, p.status.get());
  auto bar = ui::div({ui::cls("board-bar")},
                     ui::input({ui::id("board-idea"), ui::placeholder("A new idea: its title"), ui::value(idea.get()),
                                ui::on_input([idea](const ui::Event& e) { idea.set(e.value()); }),
                                ui::on_keydown([add](const ui::Event& e) {
                                  if (e.key() == "Enter") add();
                                })}),
                     std::move(tabs),
                     ui::button({ui::cls("btn-primary"), ui::flag("disabled", state::text::trim(idea.get()).empty()),
                                 ui::on_click(add)},
                                "Add idea"),
                     std::move(notice));

  // Captures by reference, which holds because it is called only while Board is running and isn't
  // stored in a handler.
  auto cards = [&](const std::vector<state::Post>& list) {
    std::vector<ui::Element> out;
    for (const auto& post : list)
      out.push_back(ui::component(BoardCard,
                                  BoardCardProps{.post = post,
                                                 .config = p.config,
                                                 .posts = p.posts,
                                                 .selected = p.selected,
                                                 .editor = p.editor,
                                                 .tab = p.tab,
                                                 .lang = p.lang,
                                                 .multilingual = multilingual,
                                                 .status = p.status},
                                  post.path.string()));
    return out;
  };
  std::vector<ui::Element> columns;
  for (auto& column : board_columns(posts)) {
    std::optional<ui::Element> empty;
    if (column.posts.empty()) empty = ui::p({ui::cls("board-empty")}, column.hint);
    // Counts the cards shown, so the number for Published stops at kPublishedShown however many
    // posts are out.
    const auto count = std::to_string(column.posts.size());
    columns.push_back(
        ui::div({ui::cls("board-column")},
                ui::div({ui::cls("board-column-head")}, column.title + " ", ui::span({ui::cls("board-count")}, count)),
                std::move(empty), cards(column.posts)));
  }
  return ui::fragment({ui::style_sheet(kStylesheet), ui::div({ui::cls("board")}, std::move(bar),
                                                             ui::div({ui::cls("board-columns")}, std::move(columns)))});
}

}  // namespace quillary::views
