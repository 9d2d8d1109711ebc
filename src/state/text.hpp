// Text helpers the site model shares: Unicode trimming, lossy UTF-8, code points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary::state::text {

// White space at both ends removed (Unicode white space).
std::string_view trim(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// A path's text with invalid UTF-8 replaced.
std::string lossy(const std::filesystem::path& path);
// Full Unicode lower-casing of valid UTF-8.
std::string lower(std::string_view s);
std::string ascii_lower(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// Every occurrence of `from` replaced.
std::string replace_all(std::string s, std::string_view from, std::string_view to);

}  // namespace quillary::state::text
