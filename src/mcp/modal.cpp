/*
 * Fills the shared connect window with this program's two texts and ties its closing to the
 * caller's open flag.
 */
#include "mcp/modal.hpp"

#include <kestrum/ui/connect.hpp>

namespace quillary::mcp::modal {

namespace ui = platform::ui;

const char* const kWhat =
    "Ask Claude to write, edit and translate your drafts and your LinkedIn, X, Instagram and TikTok posts, and "
    "publish when you say so. It works on the same posts as this window, and the lists here follow.";
const char* const kTryIt =
    "\u201cWrite next week's post about remote interviews, in French and English, and queue both.\u201d";

ui::Element McpModal(ui::Scope& s, const McpModalProps& p) {
  // The callback captures the open cell itself, not the props, which are only a reference for the
  // length of this call.
  auto close = s.callback<>([open = p.open] { open.set(false); });
  return ui::component(kestrum::ui::connect::ConnectWindow,
                       kestrum::ui::connect::ConnectWindowProps{.what = kWhat, .try_it = kTryIt, .on_close = close});
}

}  // namespace quillary::mcp::modal
