// A network tab's right panel: the selected post as a card styled for its network, its text editable in place,
// its media, its advice, "Post now", and on the X tab direct posting to Bluesky and Mastodon.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/accounts.hpp"
#include "platform/rt/task.hpp"
#include "platform/ui/ui.hpp"
#include "social/direct.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

// Starts a task on something that outlives the tab (the main layout), so it finishes when the tab is left.
using Background = ui::Callback<std::function<platform::rt::Task<>()>>;

struct SocialPreviewPanelProps {
  state::Channel channel;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;
  ui::Cell<std::string> status;  // the window's status line: where a direct post's outcome also goes
  Background background;         // runs direct posts; without one they run on the panel
  bool operator==(const SocialPreviewPanelProps&) const = default;
};
ui::Element SocialPreviewPanel(ui::Scope& s, const SocialPreviewPanelProps& p);

// Where the selected post went when the posts were read again: the post of the same network, language and name
// in another folder (marked as posted, put back in the queue); none while its file is still where it was or it
// is gone.
std::optional<state::SocialPost> moved_post(const state::ProjectPosts& posts, const state::SocialPost& selected);

// The network's page for a new post.
std::string new_post_page(state::Channel channel);
// Copies the post's text, opens the network's page and the folder of its first media file; the line to show.
// `copy` puts the text on the clipboard.
std::string post_now(const state::SocialPost& post, const std::function<void(std::string)>& copy);

// The networks a post on this tab can go to straight away (X only): those whose account is filled in.
std::vector<social::Network> direct_networks(state::Channel channel, const crosspost::Accounts& accounts);

// Posts `text` on the network and reports on the panel's line and in the window's status line, naming `topic`.
platform::rt::Task<> direct_post(social::Network network, crosspost::Accounts accounts, std::string text,
                                 std::string topic, ui::Cell<std::string> line, ui::Cell<bool> posting,
                                 ui::Cell<std::string> status);

}  // namespace quillary::screens::channels
