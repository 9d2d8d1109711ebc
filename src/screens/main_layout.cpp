#include "screens/main_layout.hpp"

#include <kestrum/region.hpp>
#include <kestrum/ui/header.hpp>
#include <kestrum/ui/library/watch.hpp>

#include "mcp/modal.hpp"
#include "screens/layout/deploy.hpp"
#include "screens/layout/outside_changes.hpp"
#include "screens/layout/publish_due.hpp"
#include "screens/layout/trust_prompt.hpp"
#include "screens/repurpose/modal.hpp"
#include "screens/settings/settings_modal.hpp"
#include "views/items.hpp"

namespace quillary::screens {

namespace header = kestrum::ui::header;

namespace {

constexpr const char* kBadgeTitle = "the model posts are written with — click to change it";

ui::Element settings_dialog(const TabContext& t) {
  return ui::component(settings::SettingsModal, settings::SettingsModalProps{t.root.site.settings, t.root.settings_open,
                                                                             t.root.site.posts, t.root.theme});
}

ui::Element tab_body(const TabContext& t, const ContentMode& shown) {
  switch (shown.kind()) {
    case ContentMode::Kind::Blog: return blog_tab(t);
    case ContentMode::Kind::Social: return social_tab(t, *shown.channel());
    case ContentMode::Kind::Board: return board_tab(t);
    case ContentMode::Kind::Calendar: return calendar_tab(t);
    case ContentMode::Kind::Library: return library_tab(t);
  }
  return {};
}

}  // namespace

std::string left_width_style(double width) { return "--left-width: " + ui::number(width) + "px"; }

ui::Element MainLayout(ui::Scope& s, const MainLayoutProps& p) {
  TabContext t{.root = p};
  t.mcp_open = s.cell(false);
  t.repurpose_open = s.cell(false);
  t.handoff = s.cell<std::optional<repurpose::window::Handoff>>(std::nullopt);
  t.compose = s.cell<std::optional<Compose>>(std::nullopt);
  t.shown_lang = s.cell<std::string>("");
  t.status = s.cell<std::string>("");
  // The library is read on the pool and watched for changes while the layout lives.
  t.library_items = kestrum::ui::library::use_library(s);

  const auto& settings = p.site.settings.get();
  t.folder = settings.project_path.value_or("");
  t.site = state::ProjectConfig::load(t.folder);
  const auto offered = ContentMode::shown(t.site);
  const auto shown = ContentMode::displayed(p.tab.get(), offered);
  t.left_width = s.cell(settings.left_panel_width.value_or(kDefaultLeftWidth));
  t.dragging = s.cell(false);
  auto deploying = s.cell(false);

  t.background = s.callback<std::function<platform::rt::Task<>()>>(
      [spawner = s.spawner()](std::function<platform::rt::Task<>()> task) { spawner.spawn(std::move(task)); });
  t.open_path = s.callback<std::string>([t](const std::string& path) {
    if (!views::open_post_at(path, t.root.site.posts, t.root.site.selected, t.root.site.editor, t.root.tab,
                             t.shown_lang, t.root.selected_social))
      t.status.set(path + " isn't among this site's posts: open its site first.");
  });
  // The two background loops live as long as the layout.
  t.command_ask = s.cell<std::optional<layout::CommandAsk>>(std::nullopt);
  layout::use_publish_due(s, {p.site.settings, p.site.posts, t.status, t.command_ask});
  layout::use_outside_changes(s, {p.site.settings, p.site.posts, t.repurpose_open, t.handoff, t.open_path});

  // The deploy task is the layout's: the control may leave the toolbar mid-run and the flag still comes down.
  auto start_deploy = s.callback<std::string, state::ProjectConfig, std::string>(
      [spawner = s.spawner(), deploying, status = t.status](std::string folder, state::ProjectConfig site,
                                                            std::string note) {
        layout::run_deploy(spawner, folder, site, deploying, status, std::move(note));
      });

  // Header.
  const auto region = kestrum::region::find(settings.provider.region);
  auto open_settings = s.callback<>([o = p.settings_open] { o.set(true); });
  auto badge = ui::component(
      header::ModelBadge,
      header::ModelBadgeProps{.label = region ? std::string(region->name) : "tovu",
                              .region = region ? std::optional<std::string>(std::string(region->id)) : std::nullopt,
                              .title = kBadgeTitle,
                              .onclick = open_settings});
  auto toggle_settings = s.callback<>([o = p.settings_open] { o.set(!o.peek()); });
  auto open_mcp = s.callback<>([o = t.mcp_open] { o.set(true); });
  auto head = ui::component(header::Header,
                            header::HeaderProps{.badge = badge, .on_settings = toggle_settings, .on_mcp = open_mcp});

  // Toolbar.
  std::vector<ui::Element> tabs;
  for (const auto& tab : offered)
    tabs.push_back(
        ui::keyed(std::string(tab.key()), ui::button({ui::cls(tab == shown ? "kestrum-tab kestrum-on" : "kestrum-tab"),
                                                      ui::on_click([cell = p.tab, tab] { cell.set(tab); })},
                                                     std::string(tab.label()))));
  auto repurpose = [handoff = t.handoff, open = t.repurpose_open] {
    handoff.set(std::nullopt);
    open.set(true);
  };
  auto reload = [site = p.site] { reload_posts(site, site.settings.peek().project_path.value_or("")); };
  auto bar = ui::component(
      header::Toolbar,
      header::ToolbarProps{ui::fragment(
          {ui::component(SiteSwitcher, SiteSwitcherProps{p.site, t.shown_lang, t.status}),
           ui::div({ui::cls("kestrum-tabs")}, std::move(tabs)), ui::span({ui::cls("kestrum-spacer")}),
           ui::button({ui::cls("kestrum-btn"),
                       ui::title("Turn a finished video or audio recording into clips, slides, posts and a blog draft"),
                       ui::on_click(repurpose)},
                      "Repurpose"),
           ui::button(
               {ui::cls("kestrum-btn kestrum-icon"), ui::title("Read the posts from disk again"), ui::on_click(reload)},
               "↻"),
           layout::deploy_button(t.site, p.site.settings, deploying, t.status, p.settings_open, start_deploy)})});

  // The divider's drag, over the whole panels area.
  auto release = [drag = t.dragging, width = t.left_width, settings = p.site.settings] {
    if (!drag.peek()) return;
    drag.set(false);
    auto change = [w = width.peek()](state::AppConfig& c) { c.left_panel_width = w; };
    settings.update(change);
    (void)state::AppConfig::update(change);
  };
  // A release over a disabled control reaches no handler: a move with the left button up ends the drag too.
  auto move = [drag = t.dragging, width = t.left_width, release](const ui::Event& e) {
    if (!drag.peek()) return;
    if ((e.buttons() & 1) == 0) return release();
    width.set(dragged_width(e.client_x()));
  };
  auto panels = ui::div(
      {ui::cls(t.dragging.get() ? "panels resizing" : "panels"), ui::style(left_width_style(t.left_width.get())),
       ui::on_mousemove(move), ui::on_mouseup(release), ui::on_mouseleave(release)},
      tab_body(t, shown));

  std::optional<ui::Element> settings_modal, mcp_modal, repurpose_modal;
  if (p.settings_open.get()) settings_modal = settings_dialog(t);
  if (t.mcp_open.get()) mcp_modal = ui::component(mcp::modal::McpModal, mcp::modal::McpModalProps{t.mcp_open});
  if (t.repurpose_open.get())
    repurpose_modal = ui::component(repurpose::window::RepurposeModal,
                                    repurpose::window::RepurposeModalProps{t.repurpose_open, p.site.settings,
                                                                           p.site.posts, t.status, t.handoff.get()});

  // Status line for the tabs whose screens do not show it themselves (the Blog tab's post list and the Board's
  // notice do).
  std::optional<ui::Element> status;
  const bool shown_by_tab = shown.kind() == ContentMode::Kind::Blog || shown.kind() == ContentMode::Kind::Board;
  if (!shown_by_tab && !t.status.get().empty()) status = ui::div({ui::cls("status-bar")}, t.status.get());

  // The site's commands and links that wait for the user's approval; a part of its own per site.
  auto reload_site = s.callback<>(
      [site = p.site] { reload_posts(site, site.settings.peek().project_path.value_or("")); });
  auto trust = ui::keyed(
      "trust:" + t.folder,
      ui::component(layout::TrustPrompt, layout::TrustPromptProps{t.command_ask, t.status, t.folder, reload_site}));

  return ui::div({ui::cls("layout")}, std::move(head), std::move(bar), std::move(trust), std::move(panels),
                 std::move(status), std::move(settings_modal), std::move(mcp_modal), std::move(repurpose_modal));
}

}  // namespace quillary::screens
