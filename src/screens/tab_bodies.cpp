// The tabs' bodies, one function a tab.
#include <kestrum/ui/library/view.hpp>

#include "screens/channels/compose.hpp"
#include "screens/channels/list.hpp"
#include "screens/channels/preview.hpp"
#include "screens/main_layout.hpp"
#include "screens/panels/center.hpp"
#include "screens/panels/preview.hpp"
#include "screens/posts/post_list.hpp"
#include "state/app_config.hpp"
#include "views/board.hpp"
#include "views/calendar.hpp"

namespace quillary::screens {

namespace {

// The divider between the list and the centre; the panels' own handlers carry out its drag.
ui::Element resizer(const TabContext& t) {
  // Takes its drag flag and width from the TabContext, so the blog and social tabs, which both
  // place this divider after their list, work on the same two values.
  return ui::component(panels::PanelResizer, panels::PanelResizerProps{t.dragging, t.left_width, t.root.site.settings});
}

}  // namespace

// Lays out list, divider, centre and preview in that order. The three panels are handed the same
// site.selected, which ties them to one post; the editor goes to the centre panel alone. The
// folder is the key, so the group's identity changes with the project.
ui::Element blog_tab(const TabContext& t) {
  const auto& site = t.root.site;
  return ui::keyed(
      t.folder, ui::div({ui::cls("panel-group")},
                        ui::component(posts::PostList, posts::PostListProps{site.settings, site.posts, site.selected,
                                                                            t.shown_lang, t.status, t.command_ask}),
                        resizer(t),
                        ui::component(panels::CenterPanel,
                                      panels::CenterPanelProps{site.settings, site.posts, site.selected, site.editor}),
                        ui::component(panels::PreviewPanel,
                                      panels::PreviewPanelProps{site.selected, site.settings, t.root.tab, t.compose})));
}

ui::Element social_tab(const TabContext& t, state::Channel channel) {
  const auto& site = t.root.site;
  // One function serves each channel, so the channel's key has to be part of this one: with the
  // folder alone, two channels of a project would have the same key.
  return ui::keyed(
      t.folder + "-" + std::string(channel.key()),
      ui::div({ui::cls("panel-group")},
              ui::component(channels::SocialList,
                            channels::SocialListProps{channel, site.settings, site.posts, t.root.selected_social}),
              resizer(t),
              ui::component(channels::compose::SocialCenterPanel,
                            channels::compose::SocialCenterPanelProps{channel, site.settings, site.posts,
                                                                      t.root.selected_social, t.compose}),
              ui::component(channels::SocialPreviewPanel,
                            channels::SocialPreviewPanelProps{channel, site.settings, site.posts,
                                                              t.root.selected_social, t.status, t.background})));
}

// A single component needs no panel group, so the folder is passed as the component's own key
// instead of through ui::keyed.
ui::Element board_tab(const TabContext& t) {
  const auto& r = t.root;
  return ui::component(
      views::Board,
      views::BoardProps{r.site.settings, r.site.posts, r.site.selected, r.site.editor, r.tab, t.shown_lang, t.status},
      t.folder);
}

// Besides what the board gets, apart from the status, this view takes the social selection and the
// library items, the same items that library_tab lists.
ui::Element calendar_tab(const TabContext& t) {
  const auto& r = t.root;
  return ui::component(views::Calendar,
                       views::CalendarProps{r.site.settings, r.site.posts, r.site.selected, r.site.editor, r.tab,
                                            t.shown_lang, r.selected_social, t.library_items},
                       t.folder);
}

// Reads nothing from the site and has no folder key, unlike the other tabs. Opening an item is
// left to t.open_path.
ui::Element library_tab(const TabContext& t) {
  return ui::div({ui::cls("library-pane")},
                 ui::component(kestrum::ui::library::LibraryView,
                               kestrum::ui::library::LibraryViewProps{
                                   .app = "quillary", .items = t.library_items, .on_open = t.open_path}));
}

}  // namespace quillary::screens
