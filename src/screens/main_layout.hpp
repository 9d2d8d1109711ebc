// The window's main screen while a site is open: header, toolbar (site switcher, tabs, Repurpose, reload, deploy),
// the shown tab's body, and the dialogs.
#pragma once

#include <kestrum/library/item.hpp>
#include <kestrum/ui/theme.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "repurpose/run.hpp"
#include "screens/compose.hpp"
#include "screens/layout/trust_prompt.hpp"
#include "screens/site.hpp"
#include "screens/tabs.hpp"

namespace quillary::screens {

struct MainLayoutProps {
  SiteCells site;  // the settings, the posts, the selected post, the editor flag, the posts loader
  ui::Cell<bool> settings_open{false};
  ui::Cell<ContentMode> tab{ContentMode::blog()};
  ui::Cell<std::optional<state::SocialPost>> selected_social{std::nullopt};
  ::kestrum::ui::theme::Theme theme;
  bool operator==(const MainLayoutProps&) const = default;
};
ui::Element MainLayout(ui::Scope& s, const MainLayoutProps& p);

// What a tab's body is handed: the root's cells, the layout's own, and this render's site settings.
struct TabContext {
  MainLayoutProps root;
  ui::Cell<bool> mcp_open{false};
  ui::Cell<bool> repurpose_open{false};
  ui::Cell<std::optional<repurpose::window::Handoff>> handoff{std::nullopt};
  ui::Cell<std::optional<Compose>> compose{std::nullopt};  // a share from the blog preview, for a composer
  ui::Cell<std::string> shown_lang{std::string()};
  ui::Cell<std::string> status{std::string()};
  ui::Cell<std::optional<layout::CommandAsk>> command_ask{std::nullopt};  // the site's commands asked about
  ui::Cell<std::vector<::kestrum::library::Item>> library_items{std::vector<::kestrum::library::Item>{}};
  ui::Cell<double> left_width{kDefaultLeftWidth};
  ui::Cell<bool> dragging{false};
  ui::Callback<std::string> open_path;  // opens a post by its file path
  // Runs a task on the layout, so it finishes when its tab is left (a direct post).
  ui::Callback<std::function<platform::rt::Task<>()>> background;
  std::string folder;         // the open site
  state::ProjectConfig site;  // read on this render
};

// One body per tab. The screens that fill them replace these functions; until then each shows an empty panel.
ui::Element blog_tab(const TabContext& t);
ui::Element social_tab(const TabContext& t, state::Channel channel);
ui::Element board_tab(const TabContext& t);
ui::Element calendar_tab(const TabContext& t);
ui::Element library_tab(const TabContext& t);

// "--left-width: {}px"
std::string left_width_style(double width);

}  // namespace quillary::screens
