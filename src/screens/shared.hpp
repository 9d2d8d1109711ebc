// Small pieces the blog screens share: the language tabs, which language to show, schedule labels, a post's
// HTML.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"

namespace quillary::screens {

namespace ui = platform::ui;

// The wanted code when the site has it, else the site's first language, else "en".
std::string shown_lang(std::string_view wanted, const std::vector<std::string>& languages);

// "Mar 7, 09:05" for a time parse_when reads; any other text as written.
std::string when_label(std::string_view text);

// The body after the front matter as CommonMark with tables and strikethrough.
std::string md_to_html(std::string_view file_text);

struct LangTabsProps {
  std::vector<std::string> languages;
  ui::Cell<std::string> chosen;
  bool operator==(const LangTabsProps&) const = default;
};
// One tab per language (none with fewer than two); a click chooses that code.
ui::Element LangTabs(ui::Scope& s, const LangTabsProps& p);

}  // namespace quillary::screens
