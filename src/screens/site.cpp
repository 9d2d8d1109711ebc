/*
 * Moves the window from one site to another and offers that choice in the toolbar. The switcher
 * turns a picked option into a SiteChange, and change_site applies it to a copy of the settings,
 * merges that with the settings on disk, then publishes the result to the shared cells and loads
 * the posts. The order inside change_site matters, because screens read those cells separately.
 */
#include "screens/site.hpp"

#include <algorithm>

#include "screens/services.hpp"
#include "state/names.hpp"
#include "state/text.hpp"

namespace quillary::screens {

namespace {
constexpr const char* kOpenTitle = "Open a site's folder";
}

void reload_posts(const SiteCells& cells, const std::string& folder) {
  if (cells.load) {
    cells.load(folder);
  } else {
    // Without a loader the read happens here, and the caller waits for it.
    cells.posts.set(folder.empty() ? state::ProjectPosts{} : state::posts::load_posts(folder));
  }
}

void change_site(const SiteCells& cells, const SiteChange& change) {
  // The editor's unsaved text belongs to the site being left.
  flush_pending_edits();
  cells.selected.set(std::nullopt);
  cells.editor.set(false);

  auto apply = [&change](state::AppConfig& c) {
    if (const auto* open = std::get_if<SiteChange::Open>(&change.action)) {
      state::AppConfig::open_project(c, open->path);
    } else {
      state::AppConfig::forget_project(c, std::get<SiteChange::Forget>(change.action).path);
    }
  };
  // The change is made on a copy, so the cell keeps the old site until everything is ready to be
  // published.
  auto settings = cells.settings.peek();
  apply(settings);
  const auto* forget = std::get_if<SiteChange::Forget>(&change.action);
  // This window's list, then the sites other windows added meanwhile; the open site is this window's.
  auto written = state::AppConfig::update([&](state::AppConfig& c) {
    // With A, B here and B, C on disk, the result is A, B, C. A site being forgotten is skipped,
    // or the copy on disk would bring it straight back. This window's entries come first, so the
    // cut at kMaxRecent drops the other windows' sites before its own.
    auto recent = settings.recent_projects;
    for (const auto& other : c.recent_projects)
      if (std::find(recent.begin(), recent.end(), other) == recent.end() && !(forget && forget->path == other))
        recent.push_back(other);
    if (recent.size() > state::AppConfig::kMaxRecent) recent.resize(state::AppConfig::kMaxRecent);
    c.recent_projects = std::move(recent);
    c.project_path = settings.project_path;
  });
  // If the write failed, the window still makes the change with its own list, and only the merge
  // is lost.
  if (written) settings.recent_projects = written->recent_projects;

  // Copied out now because settings is moved into its cell before the posts are loaded.
  const std::string folder = settings.project_path.value_or("");
  cells.posts.set(state::ProjectPosts{});
  cells.settings.set(std::move(settings));
  reload_posts(cells, folder);
}

std::vector<SiteOption> site_options(const state::AppConfig& settings) {
  const std::string open = settings.project_path.value_or("");
  const auto sites = state::AppConfig::sites(settings);
  std::vector<SiteOption> out;
  for (const auto& site : sites) out.push_back({site, state::site_label(site), site == open});
  out.push_back({kOpenValue, "Open another site…", false});
  // Removal is offered only while another site would remain in the list.
  if (sites.size() >= 2) out.push_back({kForgetValue, "Remove this site from the list", false});
  return out;
}

ui::Element SiteSwitcher(ui::Scope& s, const SiteSwitcherProps& p) {
  auto key = s.cell<uint32_t>(0);
  const auto& settings = p.site.settings.get();
  const std::string open = settings.project_path.value_or("");
  const auto spawner = s.spawner();
  auto* services = &s.services();

  auto after_change = [p] {
    p.shown_lang.set("");
    p.status.set("");
  };
  auto on_pick = [p, key, spawner, services, after_change](const ui::Event& e) {
    // Every pick changes the key, so the select is built anew and shows the site that is really
    // open. Otherwise a cancelled folder picker would leave "Open another site…" showing as the
    // choice.
    key.set(key.peek() + 1);
    const std::string value = e.value();
    if (value == kForgetValue) {
      change_site(p.site, SiteChange::forget(p.site.settings.peek().project_path.value_or("")));
      after_change();
    } else if (value == kOpenValue) {
      spawner.spawn([p, services, after_change]() -> platform::rt::Task<> {
        auto pick = services->pick_folder(kOpenTitle);
        auto folder = co_await std::move(pick);
        // Cancelling leaves the language and the status text alone; they are reset only after a
        // real change.
        if (!folder) co_return;
        change_site(p.site, SiteChange::open(state::text::lossy(*folder)));
        after_change();
      });
    } else {
      change_site(p.site, SiteChange::open(value));
      after_change();
    }
  };

  std::vector<ui::Element> options;
  for (const auto& o : site_options(settings))
    options.push_back(ui::option({ui::value(o.value), ui::flag("selected", o.selected)}, o.text));
  return ui::keyed(std::to_string(key.get()),
                   ui::select({ui::cls("site-switcher"), ui::title(open), ui::on_change(on_pick)}, std::move(options)));
}

}  // namespace quillary::screens
