#include "screens/app.hpp"

#include <kestrum/ui/banners.hpp>
#include <kestrum/ui/theme.hpp>

#include <cstdint>
#include <memory>

#include "library/sync.hpp"
#include "platform/rt/pool.hpp"
#include "screens/layout/outside_changes.hpp"
#include "screens/main_layout.hpp"
#include "screens/services.hpp"
#include "screens/setup.hpp"

namespace quillary::screens {

namespace {

// The posts loader: each call supersedes the ones before; a result is kept only while its site is still open.
LoadPosts make_loader(ui::Scope& s, ui::Cell<state::AppConfig> settings, ui::Cell<state::ProjectPosts> posts) {
  auto latest = s.cell_with([] { return std::make_shared<uint64_t>(0); }).peek();
  return s.callback<std::string>([spawner = s.spawner(), settings, posts, latest](const std::string& folder) {
    const uint64_t mine = ++*latest;
    if (folder.empty()) {
      posts.set(state::ProjectPosts{});
      return;
    }
    auto mark = std::make_shared<layout::LoadMark>(folder);
    spawner.spawn([settings, posts, latest, mine, folder, mark]() -> platform::rt::Task<> {
      // The fingerprint taken before the read spares the outside-changes loop reading the posts again.
      auto job = platform::rt::blocking([folder] { return layout::load_with_fingerprint(folder); });
      auto loaded = co_await std::move(job);
      auto current = [&] { return *latest == mine && settings.peek().project_path.value_or("") == folder; };
      if (!current()) co_return;
      posts.set(std::move(loaded.posts));
      // The library is brought up to date with the load at once, while the titles show; the copy it is made
      // from goes with it. The outside-changes loop's first pass waits for it, the mark being still held.
      // Should that fail, the first pass brings it up to date instead.
      std::shared_ptr<const state::ProjectPosts> listed = std::move(loaded.listed);
      bool synced = false;
      try {
        auto sync = platform::rt::blocking([folder, listed] { library::sync(folder, *listed); });
        co_await std::move(sync);
        synced = true;
      } catch (...) {
        synced = false;
      }
      if (current()) layout::note_loaded(folder, std::move(loaded.print), synced ? nullptr : listed);
      layout::give_back_memory({std::move(listed), std::move(loaded.print)});
    });
  });
}

// Before an update restarts the program: the editor's edits are saved and running work finishes first.
std::shared_ptr<const kestrum::ui::banners::InstallHooks> install_hooks() {
  static const auto hooks = std::make_shared<const kestrum::ui::banners::InstallHooks>(
      kestrum::ui::banners::InstallHooks{
          .prepare = [] { return prepare_restart(); }, .quit = [] { quit_window(); }, .installer = {}});
  return hooks;
}

}  // namespace

ui::Element App(ui::Scope& s) {
  auto settings = s.cell_with([] { return state::AppConfig::load(); });
  auto posts = s.cell(state::ProjectPosts{});
  auto selected = s.cell<std::optional<state::Post>>(std::nullopt);
  auto editor = s.cell(false);
  auto settings_open = s.cell(false);
  auto tab = s.cell_with([&] { return ContentMode::from_key(settings.peek().last_tab); });
  auto selected_social = s.cell<std::optional<state::SocialPost>>(std::nullopt);
  auto theme = kestrum::ui::theme::use_theme(s);
  const SiteCells site{settings, posts, selected, editor, make_loader(s, settings, posts)};

  // The open site's posts are read on the pool: the first frame does not wait for them.
  if (s.once()) reload_posts(site, settings.peek().project_path.value_or(""));

  s.effect([tab, settings] {
    const std::string key(tab.get().key());
    if (settings.peek().last_tab == key) return;
    auto change = [key](state::AppConfig& c) { c.last_tab = key; };
    settings.update(change);
    (void)state::AppConfig::update(change);
  });

  ui::Element screen;
  if (settings.get().project_path) {
    screen = ui::component(MainLayout, MainLayoutProps{site, settings_open, tab, selected_social, theme});
  } else {
    screen = ui::component(SetupScreen, SetupScreenProps{site});
  }
  // The screen goes in the banners' frame, which tells the stylesheet while the usage question shows under it.
  auto banners = ui::component(
      kestrum::ui::banners::Banners,
      kestrum::ui::banners::BannersProps::builder(true).install(install_hooks()).screen(std::move(screen)).build());
  return ui::fragment({ui::style_sheet(font_sheet()), ui::style_sheet(kStylesheet), ui::style_sheet(kBlogStylesheet),
                       ui::style_sheet(kSocialStylesheet), std::move(banners)});
}

}  // namespace quillary::screens
