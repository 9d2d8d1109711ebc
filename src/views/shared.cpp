#include "views/shared.hpp"

#include <kestrum/library/item.hpp>

#include <algorithm>

#include "plan/when.hpp"

namespace quillary::views {

std::string shown_lang(std::string_view wanted, const std::vector<std::string>& languages) {
  if (std::find(languages.begin(), languages.end(), wanted) != languages.end()) return std::string(wanted);
  return languages.empty() ? "en" : languages.front();
}

std::string when_label(std::string_view text) {
  auto at = plan::parse_when(text);
  return at ? platform::dates::format(*at, "%b %-d, %H:%M") : std::string(text);
}

ui::Element lang_tabs(const std::vector<std::string>& languages, ui::Cell<std::string> chosen) {
  if (languages.size() < 2) return {};
  const std::string active = shown_lang(chosen.get(), languages);
  std::vector<ui::Element> tabs;
  for (const auto& code : languages) {
    std::string label = code;
    for (auto& c : label)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    tabs.push_back(ui::button({ui::cls(code == active ? "lang-tab active" : "lang-tab"),
                               ui::on_click([chosen, code] { chosen.set(code); })},
                              label));
  }
  return ui::div({ui::cls("lang-tabs")}, std::move(tabs));
}

std::optional<std::string> media_label(const std::vector<std::string>& media) {
  if (media.empty()) return std::nullopt;
  if (media.size() == 1 && kestrum::library::Kind::of(media.front()) == kestrum::library::Kind::Video)
    return "🎞 video";
  return "🖼 " + std::to_string(media.size());
}

}  // namespace quillary::views
