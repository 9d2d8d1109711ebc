/*
 * Judges names by their bytes alone, without touching the disk, before callers join them to a
 * folder. Both slashes count as separators on every platform, so a backslash is refused in a plain
 * name too.
 */
#include "api/names.hpp"

#include <string>

#include "api/text.hpp"

namespace quillary::api {

platform::Done inside_folder(std::string_view name) {
  auto refuse = [&] { return platform::fail(std::string(name) + " is not a name inside its folder"); };
  if (name.empty() || name.front() == '/' || name.front() == '\\') return refuse();
  std::size_t start = 0;
  // A trailing slash leaves an empty last piece: "a/" gives "a", then "" at start 2, and is
  // refused.
  while (true) {
    std::size_t end = name.find_first_of("/\\", start);
    std::string_view piece = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.empty() || piece == "." || piece == "..") return refuse();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool media_name(std::string_view name) {
  if (!plain_file_name(name)) return false;
  std::string low = text::lower(name);
  return !(low.ends_with(".md") || low.ends_with(".mdx"));
}

bool is_index_name(std::string_view name) {
  return name.size() >= 6 && name.starts_with("index.") && (name.ends_with(".md") || name.ends_with(".mdx"));
}

}  // namespace quillary::api
