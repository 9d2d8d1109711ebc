// The window's root: the shared window state, the page stylesheet, and the setup screen or the main layout.
#pragma once

#include "platform/ui/ui.hpp"

namespace quillary::screens {

// The root component. Its cells (created once, in this order): the settings, the posts, the selected post, the
// editor flag, the settings-open flag, the current tab, the selected social post; then the theme.
platform::ui::Element App(platform::ui::Scope& s);

// The interface's font list (the body's --kestrum-font), without the families this machine lacks.
const std::string& font_sheet();
// The page stylesheet: dark by default, light while the body has the class "light".
extern const char* const kStylesheet;
// The Blog tab's own rules.
extern const char* const kBlogStylesheet;
extern const char* const kSocialStylesheet;

}  // namespace quillary::screens
