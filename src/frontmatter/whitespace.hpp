// Trimming by Unicode white space (the White_Space property) over UTF-8 text.
#pragma once

#include <string_view>
#include <vector>

namespace quillary::frontmatter::detail {

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }
bool is_blank(std::string_view s);
// The runs of characters between white space.
std::vector<std::string_view> words(std::string_view s);

}  // namespace quillary::frontmatter::detail
