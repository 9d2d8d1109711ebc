// Markdown to HTML: CommonMark with the GitHub table and strikethrough extensions.
#pragma once

#include <string>
#include <string_view>

namespace platform::markdown {

// The renderer's HTML output as it is. Raw HTML in the text passes through:
// the text is the user's own post, not outside input.
std::string to_html(std::string_view markdown);

}  // namespace platform::markdown
