// The board mounted headless on a small site written into a temporary folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/headless.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "views/board.hpp"

namespace quillary::views {

// The settings file of a site in one language, its queue and blog under content/en.
inline constexpr const char* kEnglishSite =
    "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
    "content/en/queue\n      blog: content/en/blog\n";

class BoardSite {
 public:
  // Writes `files` into the site's folder, reads its posts and mounts the board; `lang` is the post list's.
  explicit BoardSite(const std::vector<std::pair<std::string, std::string>>& files, std::string lang = "") {
    test_support::write_tree(site(), files);
    state::AppConfig config;
    config.project_path = site().string();
    p_.config.set(config);
    p_.posts.set(state::posts::load_posts(site()));
    p_.lang.set(std::move(lang));
    h_.mount(Board, p_);
  }
  BoardSite(const BoardSite&) = delete;
  BoardSite& operator=(const BoardSite&) = delete;

  stdfs::path site() const { return temp_.path() / "site"; }
  // The column whose text starts with `title`, or nothing.
  ui::Found column(const std::string& title) const {
    for (auto& c : h_.find_all(".board-column"))
      if (c.text().starts_with(title)) return c;
    return {};
  }
  // The card whose text starts with `title`, or nothing.
  ui::Found card(const std::string& title) const {
    for (auto& c : h_.find_all(".board-card"))
      if (c.text().starts_with(title)) return c;
    return {};
  }
  ui::Headless& h() { return h_; }
  const ui::Headless& h() const { return h_; }
  BoardProps& props() { return p_; }

 private:
  test_support::TempDir temp_;
  BoardProps p_{.config = ui::Cell<state::AppConfig>(state::AppConfig{}),
                .posts = ui::Cell<state::ProjectPosts>(state::ProjectPosts{}),
                .selected = ui::Cell<std::optional<state::Post>>(std::nullopt),
                .editor = ui::Cell<bool>(false),
                .tab = ui::Cell<screens::ContentMode>(screens::ContentMode::board()),
                .lang = ui::Cell<std::string>(""),
                .status = ui::Cell<std::string>("")};
  ui::Headless h_;
};

}  // namespace quillary::views
