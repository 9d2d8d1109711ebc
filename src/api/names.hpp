// Which names the writers accept before they join them to a folder.
#pragma once

#include <string_view>

#include "platform/result.hpp"

namespace quillary::api {

// A post or file name relative to its folder: not absolute, and no piece
// (between "/" or "\") that is empty, "." or "..". The error names it.
platform::Done inside_folder(std::string_view name);

// One plain file name: not empty, not "." or "..", without "/" or "\".
bool plain_file_name(std::string_view name);

// A name a post's media list may act on: a plain file name that is not a post
// file (.md or .mdx in any case), so a list can never move or delete a post.
bool media_name(std::string_view name);

// "index.*.md" / "index.*.mdx": at least 6 bytes, "index." first, ".md" or ".mdx" last.
bool is_index_name(std::string_view name);

}  // namespace quillary::api
