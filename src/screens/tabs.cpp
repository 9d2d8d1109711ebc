/*
 * Converts tabs to and from their stored keys and works out which ones a site gets. The list from
 * all() sets the order: from_key() searches it and shown() filters it, so a tab missing there
 * could be neither restored nor offered. A restored tab may be one the site lacks, which
 * displayed() settles against the result of shown().
 */
#include "screens/tabs.hpp"

#include <algorithm>
#include <cmath>

namespace quillary::screens {

std::string_view ContentMode::key() const {
  switch (kind_) {
    case Kind::Blog: return "blog";
    case Kind::Social: return channel_.key();
    case Kind::Board: return "board";
    case Kind::Calendar: return "calendar";
    case Kind::Library: return "library";
  }
  return "blog";
}

std::string_view ContentMode::label() const {
  switch (kind_) {
    case Kind::Blog: return "Blog";
    case Kind::Social: return channel_.label();
    case Kind::Board: return "Board";
    case Kind::Calendar: return "Calendar";
    case Kind::Library: return "Library";
  }
  return "Blog";
}

ContentMode ContentMode::from_key(const std::optional<std::string>& key) {
  if (!key) return blog();
  // The first match wins, and channels come before Board, Calendar and Library, so a channel key
  // must not equal one of theirs.
  for (const auto& tab : all())
    if (tab.key() == *key) return tab;
  return blog();
}

std::vector<ContentMode> ContentMode::all() {
  std::vector<ContentMode> tabs{blog()};
  for (auto c : state::kChannels) tabs.push_back(social(c));
  tabs.push_back(board());
  tabs.push_back(calendar());
  tabs.push_back(library());
  return tabs;
}

std::vector<ContentMode> ContentMode::shown(const state::ProjectConfig& site) {
  const auto networks = state::ProjectConfig::networks(site);
  std::vector<ContentMode> out;
  for (const auto& tab : all()) {
    switch (tab.kind()) {
      case Kind::Blog:
      case Kind::Board:
        if (site.blog) out.push_back(tab);
        break;
      case Kind::Social:
        // The dereference relies on channel() holding a value, which it does for Kind::Social
        // alone.
        if (std::find(networks.begin(), networks.end(), *tab.channel()) != networks.end()) out.push_back(tab);
        break;
      case Kind::Calendar:
      case Kind::Library: out.push_back(tab); break;
    }
  }
  return out;
}

ContentMode ContentMode::displayed(const ContentMode& current, const std::vector<ContentMode>& offered) {
  // An empty list returns current, since front() needs an element.
  if (std::find(offered.begin(), offered.end(), current) != offered.end() || offered.empty()) return current;
  return offered.front();
}

// 700 gives 640 and 320.5 gives 321.
double dragged_width(double x) { return std::round(std::clamp(x, 200.0, 640.0)); }

}  // namespace quillary::screens
