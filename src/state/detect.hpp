// Recognising a site folder's layout. Only looks at the file system.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/config.hpp"

namespace quillary::state::detect {

// The layout the folder shows, by the marker rules in order; none when no rule holds.
std::optional<Preset> detect_preset(const stdfs::path& site);

// The program's own layout: content/L with a queue folder or a blog folder of posts.
std::map<std::string, LangPaths> detect_quillary_layout(const stdfs::path& site);

// Sub-folders of `folder` whose names are language codes, ascending.
std::vector<std::string> lang_dirs(const stdfs::path& folder);

// The language marks of post file names (hello.fr.md gives fr), in order, repeats kept.
std::vector<std::string> file_languages(const std::vector<stdfs::path>& paths);

}  // namespace quillary::state::detect
