// The front-matter code's names for the platform's Unicode trimming.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace quillary::frontmatter::detail {

// These wrappers hold no white-space rule of their own: each passes its argument straight to
// platform::text, so a change to the trimming there also changes which lines split accepts as
// delimiters.
inline std::string_view trim_start(std::string_view s) { return platform::text::trim_unicode_start(s); }
inline std::string_view trim_end(std::string_view s) { return platform::text::trim_unicode_end(s); }
inline std::string_view trim(std::string_view s) { return platform::text::trim_unicode(s); }
inline bool is_blank(std::string_view s) { return platform::text::is_unicode_blank(s); }
inline std::vector<std::string_view> words(std::string_view s) { return platform::text::unicode_words(s); }

}  // namespace quillary::frontmatter::detail
