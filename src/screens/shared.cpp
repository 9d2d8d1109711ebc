/*
 * Turns stored values into what the blog screens display: a language choice into a valid code, a
 * schedule time into a short label, and a post file into HTML. LangTabs relies on shown_lang, so
 * the highlighted tab follows the same fallback as any screen that calls it.
 */
#include "screens/shared.hpp"

#include <algorithm>
#include <cctype>

#include "frontmatter/frontmatter.hpp"
#include "plan/when.hpp"
#include "platform/markdown.hpp"

namespace quillary::screens {

std::string shown_lang(std::string_view wanted, const std::vector<std::string>& languages) {
  if (languages.empty()) return "en";
  if (std::find(languages.begin(), languages.end(), wanted) != languages.end()) return std::string(wanted);
  return languages.front();
}

std::string when_label(std::string_view text) {
  auto at = plan::parse_when(text);
  if (!at) return std::string(text);
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Keeps the table index within 0 to 11 whatever month was parsed; a 13 would read as "Dec".
  int month = std::clamp(at->date.month, 1, 12);
  return std::string(kMonths[month - 1]) + " " + std::to_string(at->date.day) + ", " +
         platform::dates::format(*at, "%H:%M");
}

std::string md_to_html(std::string_view file_text) { return platform::markdown::to_html(frontmatter::body(file_text)); }

ui::Element LangTabs(ui::Scope&, const LangTabsProps& p) {
  if (p.languages.size() < 2) return {};
  // With "fr" chosen and only "en" and "de" present, "en" is highlighted, but the cell keeps "fr"
  // until a tab is clicked.
  const std::string shown = shown_lang(p.chosen.get(), p.languages);
  std::vector<ui::Element> tabs;
  tabs.reserve(p.languages.size());
  for (const auto& code : p.languages) {
    std::string upper = code;
    // Taking unsigned char matters, since toupper is undefined for negative values. Only the label
    // is upper-cased; the click stores the code as written.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    tabs.push_back(ui::button(
        {ui::cls(code == shown ? "tab active" : "tab"), ui::on_click([chosen = p.chosen, code] { chosen.set(code); })},
        upper));
  }
  return ui::div({ui::cls("lang-tabs")}, std::move(tabs));
}

}  // namespace quillary::screens
