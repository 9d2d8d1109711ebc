// Which files of a posts folder are blog posts, and the names they go by.
// A post is a Markdown file directly in the folder or a bundle: a sub-folder
// holding an index file. Nothing here writes or fails; unlistable folders are empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillary::state::posts {

namespace stdfs = std::filesystem;

// The folder's post files, sorted by path (component by component, bytes):
// its .md/.mdx files except index.* and _index.*, and the index files of its
// sub-folders (one level down only).
std::vector<stdfs::path> post_files(const stdfs::path& folder);
// One listing of a posts folder.
struct Listing {
  std::vector<std::string> posts;              // post_files() relative to the folder: "a.md", "b/index.md"
  std::unordered_set<std::string> companions;  // the names ending ".social.json" directly inside it
};
Listing list_folder(const stdfs::path& folder);
// The same listing of a folder of `site`, opened by the confined walk from the site: a
// folder, or a bundle folder in it, that leads outside it where the user didn't allow
// is left out (the folder as a whole lists nothing).
Listing list_folder(const stdfs::path& site, const stdfs::path& folder);
// The same listing through `fd`, the folder already opened by that walk.
Listing list_folder(const stdfs::path& site, const stdfs::path& folder, int fd);
// The index files (index.md, index.fr.mdx, ...) directly inside a bundle folder, sorted.
std::vector<stdfs::path> bundle_files(const stdfs::path& folder);
// `path` relative to `folder`, "/"-joined, invalid UTF-8 as U+FFFD; none when
// the path does not lie under the folder.
std::optional<std::string> post_name(const stdfs::path& folder, const stdfs::path& path);
// At least 6 bytes, starting "index.", ending ".md" or ".mdx".
bool is_bundle_index(std::string_view file_name);
// Whether a file directly in a posts folder is a post by its name: its extension (from the last dot, unless
// that dot starts the name) is ".md" or ".mdx", and it starts neither "index." nor "_index.".
bool is_post_file_name(std::string_view file_name);
// Whether a file of a social posts folder is a social post by its name: its extension is ".md" or ".mdx".
bool is_social_file_name(std::string_view file_name);
// One entry of a listed folder: whether it is itself a link, and what it is with links followed.
struct Entry {
  std::string name;
  bool link = false;
  bool folder = false;
  bool file = false;
};
// The entries of the open folder `dir_fd`, "." and ".." left out, in listing order; none when it cannot be listed.
std::vector<Entry> entries_at(int dir_fd);
// Whether the folder's first post file (in path order) reads as text with a front-matter head.
bool dir_has_posts(const stdfs::path& folder);

}  // namespace quillary::state::posts
