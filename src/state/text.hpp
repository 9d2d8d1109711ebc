// The site model's names for the platform text helpers, and replace_all.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.hpp"

namespace quillary::state::text {

// Gives a view into `s` and no copy, so the trimmed text must outlive the result; callers that
// keep it make a string of it.
inline std::string_view trim(std::string_view s) { return platform::text::trim_unicode(s); }
inline std::string lossy(std::string_view bytes) { return platform::text::lossy_utf8(bytes); }
// The overload for paths lets a path be shown in a message without turning it into bytes first.
inline std::string lossy(const std::filesystem::path& path) { return platform::text::lossy_utf8(path); }
inline std::string lower(std::string_view s) { return platform::text::lower_unicode(s); }
inline std::string ascii_lower(std::string_view s) { return platform::text::lower_ascii(s); }
// Compares byte by byte, so case counts, and an empty prefix fits every text.
inline bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
inline bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
// Every occurrence of `from` replaced.
std::string replace_all(std::string s, std::string_view from, std::string_view to);

}  // namespace quillary::state::text
