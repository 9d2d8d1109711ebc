// The Blog tab's left panel: one language's drafts and published posts, with search, a tag filter, the status
// line, and Publish and delete on every draft.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/ui.hpp"
#include "screens/layout/trust_prompt.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::posts {

namespace ui = platform::ui;

using Held = std::optional<std::pair<state::Post, std::vector<std::string>>>;

struct PostListProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::string> language;
  ui::Cell<std::string> status;
  // Where the commands a publish skipped are asked about; none leaves the skip line alone.
  std::optional<ui::Cell<std::optional<layout::CommandAsk>>> ask{};
  bool operator==(const PostListProps&) const = default;
};
ui::Element PostList(ui::Scope& s, const PostListProps& p);

struct PostItemProps {
  state::Post post;  // without its text
  bool is_selected = false;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::string> status;
  ui::Cell<Held> held;
  bool queued = false;
  // Starts publish_now on the list's own task group, so it outlives the row.
  ui::Callback<state::Post> publish;
  bool operator==(const PostItemProps&) const = default;
};
ui::Element PostItem(ui::Scope& s, const PostItemProps& p);

// Whether the post has the tag (when one is chosen) and every word of the lower-cased search text occurs in its
// title, description, tags or body.
bool matches_filter(const state::Post& post, std::string_view search, std::string_view tag);

// Every tag of the posts once, ordered without regard to case (first met first among equals).
std::vector<std::string> tag_list(const std::vector<const state::Post*>& posts);

// Publishes the post on the pool, reports in the status text and reloads the posts. The open editor's edits are
// saved first (publishing stops when they can't be); a selection of the post follows it to its published file.
// With `ask`, the site's commands it skipped because they were never allowed are asked about there.
void publish_now(const ui::Spawner& spawner, const std::filesystem::path& site, const state::Post& post,
                 const ui::Cell<std::string>& status, const ui::Cell<state::ProjectPosts>& posts,
                 const ui::Cell<std::optional<state::Post>>& selected,
                 const std::optional<ui::Cell<std::optional<layout::CommandAsk>>>& ask = std::nullopt);

// How many rows of each section are rendered at first, and added by "Show more".
inline constexpr std::size_t kRowsShown = 200;
// How many of them, at most, until the window has drawn its first frame: more than a screen holds.
inline constexpr std::size_t kRowsAtFirstFrame = 30;

}  // namespace quillary::screens::posts
