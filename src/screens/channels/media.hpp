// The media side of the social preview: the listed files as shown, the picker request, and the one change
// (set_media, the library told, the posts reloaded with the post selected again).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <kestrum/library/pick.hpp>

#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

struct Shown {
  struct Image {
    std::string name;
    std::string data;  // a data address
    bool operator==(const Image&) const = default;
  };
  struct File {
    std::string name;
    std::filesystem::path path;
    bool operator==(const File&) const = default;
  };
  struct Missing {
    std::string name;
    bool operator==(const Missing&) const = default;
  };
  std::variant<Image, File, Missing> entry;
  bool operator==(const Shown&) const = default;
};

// One entry per media name, in order: a picture inline, a video or unknown file to open, a missing one.
std::vector<Shown> shown(const state::SocialPost& post);

// What "Add media…" asks the picker for.
kestrum::library::pick::Want media_want(const state::SocialPost& post);

// Reads the site's posts and selects the post with that path again (none when it has gone).
void reselect(const std::filesystem::path& path, state::Channel channel, const std::string& lang,
              const ui::Cell<state::AppConfig>& config, const ui::Cell<state::ProjectPosts>& posts,
              const ui::Cell<std::optional<state::SocialPost>>& selected);

// What a change of a post's media reads and writes.
struct MediaCells {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;
  ui::Cell<std::string> status;
  ui::Cell<bool> changing;  // a change is being made; others wait for it
  ui::Spawner spawner;
};

// Makes `files` the post's media, checking and copying them on the pool; a failure shows in `status` and changes
// nothing on screen. Does nothing while another change is being made.
void change_media(const state::SocialPost& post, const std::vector<std::filesystem::path>& files,
                  const MediaCells& cells);

// The grid for the shown list; `remove` takes a name off the post.
ui::Element media_grid(state::Channel channel, const std::vector<Shown>& list, ui::Callback<std::string> remove);

}  // namespace quillary::screens::channels
