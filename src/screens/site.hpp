// The open site: the one way the window changes it (change_site), the posts loader behind it, and the site
// switcher in the toolbar.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens {

namespace ui = platform::ui;

// Reads a site's posts on the worker pool and puts them into the posts cell, unless another site was opened
// (or another load asked for) meanwhile. The empty folder text stands for no site: the posts become empty at
// once. Built by the root; an empty loader reads synchronously.
using LoadPosts = ui::Callback<std::string>;

// The root's cells that a change of site touches, and the loader.
struct SiteCells {
  ui::Cell<state::AppConfig> settings{state::AppConfig{}};
  ui::Cell<state::ProjectPosts> posts{state::ProjectPosts{}};
  ui::Cell<std::optional<state::Post>> selected{std::nullopt};
  ui::Cell<bool> editor{false};
  LoadPosts load;
  bool operator==(const SiteCells&) const = default;
};

struct SiteChange {
  struct Open {
    std::string path;
  };
  struct Forget {
    std::string path;
  };
  std::variant<Open, Forget> action;
  static SiteChange open(std::string path) { return {Open{std::move(path)}}; }
  static SiteChange forget(std::string path) { return {Forget{std::move(path)}}; }
};

// Saves the editor's pending edits, clears the selection, records the change in the user's settings (saved at
// once) and reads the posts of the site now open. The posts are emptied before the settings change, so no screen
// sees the new site with the old site's posts.
void change_site(const SiteCells& cells, const SiteChange& change);

// Puts the posts of `folder` (empty: none) into the cell, through the loader when there is one.
void reload_posts(const SiteCells& cells, const std::string& folder);

// The switcher's options: (value, text, selected), in order.
struct SiteOption {
  std::string value;
  std::string text;
  bool selected = false;
  bool operator==(const SiteOption&) const = default;
};
inline constexpr const char* kOpenValue = ":open";
inline constexpr const char* kForgetValue = ":forget";
std::vector<SiteOption> site_options(const state::AppConfig& settings);

struct SiteSwitcherProps {
  SiteCells site;
  ui::Cell<std::string> shown_lang{std::string()};
  ui::Cell<std::string> status{std::string()};
  bool operator==(const SiteSwitcherProps&) const = default;
};
ui::Element SiteSwitcher(ui::Scope& s, const SiteSwitcherProps& p);

}  // namespace quillary::screens
