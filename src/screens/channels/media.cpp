/*
 * Turns a post's media names into entries the screen can draw, builds the request for picking
 * more, and carries out a change to the list. A change takes the whole new list, does its disk
 * work on the pool and comes back with an error or with freshly read posts, which are then written
 * to the cells. The `changing` cell keeps a second change out until the first has returned. A
 * refused change leaves the posts and the selection as they were.
 */
#include "screens/channels/media.hpp"

#include "api/media.hpp"
#include "api/files.hpp"
#include "library/sync.hpp"
#include "platform/media.hpp"
#include "platform/rt/pool.hpp"
#include "screens/channels/social.hpp"
#include "screens/panels/local_images.hpp"

namespace quillary::screens::channels {

using state::Channel;
namespace pick = kestrum::library::pick;
using kestrum::library::Role;

// Tests run from worst to best known: no regular file gives Missing, a name of a video kind gives
// File, and the rest are tried as an inline picture. Each name yields exactly one entry, so the
// grid keeps the order and the duplicates of the post's list.
std::vector<Shown> shown(const state::SocialPost& post) {
  std::vector<Shown> out;
  for (const auto& name : post.media) {
    auto file = beside(post.path, name);
    std::error_code ec;
    // With the error code passed in, `is_regular_file` answers false instead of throwing, so a
    // path that can't be examined, or a folder of that name, also ends up as Missing.
    if (!file || !std::filesystem::is_regular_file(*file, ec)) {
      out.push_back({Shown::Missing{name}});
      continue;
    }
    auto kind = api::media::Media::of(name);
    // Decided by name before `local_image` is asked, so a video isn't read in as a picture.
    if (kind && *kind == api::media::Media::Video) {
      out.push_back({Shown::File{name, *file}});
      continue;
    }
    // When no picture data comes back the file is still there, so it falls to a File entry that
    // can be opened.
    if (auto data = panels::local_image(name, post.path, {}, "", ""))
      out.push_back({Shown::Image{name, std::move(*data)}});
    else out.push_back({Shown::File{name, *file}});
  }
  return out;
}

namespace {

const char* media_kinds(Channel channel) {
  return channel == Channel::Instagram ? "Photos and videos" : "Images or one video";
}

}  // namespace

// Builds the request from the post itself: its channel sets the wording and the order of roles,
// its body is what the files should be about, and its present files are left out.
pick::Want media_want(const state::SocialPost& post) {
  const Channel channel = post.channel;
  // Both branches name the same four roles, so the channel changes their order alone: stills first
  // for LinkedIn and X, clips first for the others.
  std::vector<Role> roles;
  if (channel == Channel::LinkedIn || channel == Channel::X)
    roles = {Role::Image, Role::Thumbnail, Role::Clip, Role::Video};
  else roles = {Role::Clip, Role::Video, Role::Image, Role::Thumbnail};
  std::vector<std::filesystem::path> listed;
  for (const auto& name : post.media)
    if (auto file = beside(post.path, name)) listed.push_back(*file);
  // Only the kinds set_media takes: a webp would be refused after it was chosen.
  auto want = pick::Want::make(
                  "quillary", std::string(media_kinds(channel)) + " for this " + std::string(channel.label()) + " post")
                  .with_roles(std::move(roles))
                  .with_extensions({"png", "jpg", "jpeg", "gif", "mp4", "mov", "webm", "mkv", "avi"})
                  .about(post.body)
                  .with_exclude(listed);
  // Several files can be chosen at once; the caller appends them to the present list in a single
  // change.
  want.many = true;
  return want;
}

namespace {

// The social post at `path` among `loaded`'s posts of that channel and language.
std::optional<state::SocialPost> find_social(const state::ProjectPosts& loaded, const std::filesystem::path& path,
                                             Channel channel, const std::string& lang) {
  const auto shelf = state::ProjectPosts::social(loaded, channel, lang);
  // Compares the stored paths as they are, unpublished posts first, and returns a copy, so the
  // result outlives `loaded`.
  for (const auto* list : {&shelf.unpublished, &shelf.published})
    for (const auto& post : *list)
      if (post.path == path) return post;
  return std::nullopt;
}

// What a change of media found on the pool: the refusal, or the posts read after it.
struct MediaChanged {
  // Empty means the change was made; `posts` is filled in that case alone.
  std::string error;
  state::ProjectPosts posts;
};

// Every file is checked before `set_media` is called, so one refusal ends the change with the
// post's list untouched. For {"a.png", "/other/b.mp4"} the bare name is passed over and the second
// file is read and checked.
MediaChanged change_media_on_disk(const std::filesystem::path& site, const state::SocialPost& post,
                                  const std::vector<std::filesystem::path>& files) {
  // A file taken in from elsewhere must be the image or video it claims to be, and never a link; those already
  // beside the post (by name alone or in its folder) stay as they are.
  for (const auto& file : files) {
    std::error_code ec;
    // A bare name has no parent path and is one already listed. `equivalent` compares the folders
    // themselves, not their spelling; on an error it gives false and the file goes on to the
    // check.
    if (!file.has_parent_path() || std::filesystem::equivalent(file.parent_path(), post.path.parent_path(), ec))
      continue;
    // A failed check refuses the file when its extension is one `platform::media` knows; other
    // extensions are left for `set_media` to judge.
    if (auto taken = platform::media::read_checked(file, api::files::kLargestTaken);
        !taken && platform::media::known(file.extension().string()))
      return {taken.error().full(), {}};
  }
  auto done = site.empty() ? api::media::set_media(post.path, post.channel, files)
                           : api::media::set_media(site, post.path, post.channel, files);
  if (!done) return {done.error().full(), {}};
  // Told after `set_media` has succeeded, so the library doesn't record a refused attachment.
  library::attached(post.path, post.channel, files);
  return {"", state::posts::load_posts(site)};
}

}  // namespace

// Does its reading in the calling thread, unlike `change_media`, and replaces both cells even when
// the post is gone, which clears the selection.
void reselect(const std::filesystem::path& path, Channel channel, const std::string& lang,
              const ui::Cell<state::AppConfig>& config, const ui::Cell<state::ProjectPosts>& posts,
              const ui::Cell<std::optional<state::SocialPost>>& selected) {
  const std::filesystem::path site = config.peek().project_path.value_or("");
  auto loaded = state::posts::load_posts(site);
  // Looked up before the next line moves `loaded` away.
  auto found = find_social(loaded, path, channel, lang);
  posts.set(std::move(loaded));
  selected.set(std::move(found));
}

void change_media(const state::SocialPost& post, const std::vector<std::filesystem::path>& files,
                  const MediaCells& cells) {
  // One change at a time: the next is made from the post as the last one left it.
  if (cells.changing.peek()) return;
  // Set before the task is spawned, so a second click that arrives before the task starts is
  // already turned away.
  cells.changing.set(true);
  const std::filesystem::path site = cells.config.peek().project_path.value_or("");
  // The task holds its own copies, since the caller's references may be gone by the time it
  // resumes.
  cells.spawner.spawn([cells, site, post, files]() -> platform::rt::Task<> {
    auto job = platform::rt::blocking([site, post, files] { return change_media_on_disk(site, post, files); });
    MediaChanged out = co_await std::move(job);
    // Released before the error is looked at, so both ways out let the next change in.
    cells.changing.set(false);
    if (!out.error.empty()) {
      cells.status.set(std::move(out.error));
      co_return;
    }
    cells.status.set("");
    // The search has to come before `out.posts` is moved into its cell.
    auto found = find_social(out.posts, post.path, post.channel, post.lang);
    cells.posts.set(std::move(out.posts));
    cells.selected.set(std::move(found));
  });
}

ui::Element media_grid(Channel channel, const std::vector<Shown>& list, ui::Callback<std::string> remove) {
  if (list.empty()) return {};
  const char* suffix = channel == Channel::Instagram ? " media-ig" : channel == Channel::TikTok ? " media-tt" : "";
  std::vector<ui::Element> cells;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& entry = list[i].entry;
    std::string name;
    ui::Element item;
    if (const auto* image = std::get_if<Shown::Image>(&entry)) {
      name = image->name;
      item = ui::img({ui::cls("li-media-item"), ui::src(image->data), ui::alt(name), ui::title(name)});
    } else if (const auto* file = std::get_if<Shown::File>(&entry)) {
      name = file->name;
      item = ui::button({ui::cls("li-media-item li-media-file"), ui::title("Open " + name),
                         ui::on_click([path = file->path] { open_file(path); })},
                        ui::span({ui::cls("li-media-play")}, "▶"), ui::span({}, name));
    } else {
      name = std::get<Shown::Missing>(entry).name;
      item = ui::div(
          {ui::cls("li-media-item li-media-file missing"), ui::title("Listed in the post's media, but not beside it")},
          ui::span({}, name), ui::span({}, "missing"));
    }
    // The index keeps keys distinct when a name is listed twice: "0:a.png" and "1:a.png". The
    // remove button passes the name alone, so it can't tell such entries apart.
    cells.push_back(
        ui::keyed(std::to_string(i) + ":" + name,
                  ui::div({ui::cls("li-media-cell")}, std::move(item),
                          ui::button({ui::cls("li-media-remove"),
                                      ui::title("Take it off the post (its copy next to the post is deleted)"),
                                      ui::on_click([remove, name] { remove(name); })},
                                     "✕"))));
  }
  // One entry on Instagram gives "li-media single media-ig", two give "li-media media-ig".
  return ui::div({ui::cls(std::string(list.size() == 1 ? "li-media single" : "li-media") + suffix)}, std::move(cells));
}

}  // namespace quillary::screens::channels
