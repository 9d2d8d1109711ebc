// The board of stages: the open site's blog posts in five columns, with a bar to add ideas.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/app_config.hpp"
#include "views/items.hpp"

namespace quillary::views {

struct BoardProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<bool> editor;
  ui::Cell<screens::ContentMode> tab;
  ui::Cell<std::string> lang;
  ui::Cell<std::string> status;
  bool operator==(const BoardProps&) const = default;
};
ui::Element Board(ui::Scope& s, const BoardProps& p);

struct BoardCardProps {
  state::Post post;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<bool> editor;
  ui::Cell<screens::ContentMode> tab;
  ui::Cell<std::string> lang;
  bool multilingual = false;
  ui::Cell<std::string> status;  // where a refused change says why
  bool operator==(const BoardCardProps&) const = default;
};
ui::Element BoardCard(ui::Scope& s, const BoardCardProps& p);

struct BoardColumn {
  std::string title;
  std::vector<state::Post> posts;
  std::string hint;
};
// Ideas, Drafts, Review, Scheduled and Published (the latest 12), from every language of the site.
std::vector<BoardColumn> board_columns(const state::ProjectPosts& posts);

// The stage moves a card offers: (target, forward) pairs, back first.
std::vector<std::pair<plan::Stage, bool>> stage_moves(plan::Stage stage);

// Writes a new queued draft titled `title` (trimmed) in `lang` (or the site's first language) and plans it as an
// idea. The error is the text to show.
std::optional<std::string> add_idea(const stdfs::path& site, std::string_view title, std::string_view lang);

// Styles of the board and the calendar, put in their pages beside the window's stylesheet.
extern const char* const kStylesheet;

}  // namespace quillary::views
