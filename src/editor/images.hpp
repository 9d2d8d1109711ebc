// Images taken into a post: chosen in the picker, dropped on the text or pasted into it. Each is copied into the
// site and linked where the cursor is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/library/pick.hpp"
#include "platform/result.hpp"
#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::editor {

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

struct ImageCells {
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::optional<stdfs::path>> loaded_path;
  ui::Cell<std::string> status_text;
  ui::Page page;
};

// The alt text of an image file: its stem with hyphens and underscores as blanks.
std::string alt_text(const stdfs::path& file);
// The extension of a pasted image by its media type: gif, svg, jpg, webp, else png.
std::string pasted_extension(const ui::Json& type);

// What the "Image…" button asks the library's picker for (several files); its topic words come from the post's
// title and tags.
::kestrum::library::pick::Want image_want(const std::optional<state::Post>& post);

// Copies each image into the site, in order, and inserts a Markdown image for each at the cursor; every
// outcome goes to the status text (the last one stays).
void insert_images(const ImageCells& c, const std::vector<stdfs::path>& paths);

// The per-user folder pasted images wait in until they are copied into the site: the session's runtime folder,
// else the user's cache, created private (0700). Refuses a folder that is a link or not the user's own.
platform::Result<stdfs::path> pasted_folder();
// Keeps one paste message's image in a new file of that folder (never over an existing one); none when the
// message has no usable data.
std::optional<platform::Result<stdfs::path>> keep_pasted(const ui::Json& message);

// Evaluates the editor script once and takes its paste messages while the editor is shown: each image is kept,
// copied into the site, inserted, and its waiting file removed.
void use_pasted_images(ui::Scope& s, const ImageCells& c);

}  // namespace quillary::editor
