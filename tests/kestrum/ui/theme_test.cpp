#include "kestrum/ui/theme.hpp"

#include <gtest/gtest.h>

#include "kestrum/ui/settings.hpp"
#include "platform/ui/headless.hpp"

namespace kestrum::ui::theme {
namespace {

namespace ui = platform::ui;

Theme* g_theme = nullptr;
ui::Element Root(ui::Scope& s) {
  static Theme keep;
  keep = use_theme(s);
  g_theme = &keep;
  return ui::component(settings::SettingsGeneral, settings::SettingsGeneralProps{keep});
}

std::string last_body_class_script(const ui::Headless& h) {
  return h.script_matching("document.body.classList.toggle").js;
}

// The script setting the look `pick` names: the page's own preference, or a look the user chose.
std::string look_script(const std::string& pick) {
  return "{ const light = " + pick +
         "; document.body.classList.toggle('light', light); const scheme = light ? 'light' : 'dark'; "
         "if (document.documentElement.style.colorScheme !== scheme) "
         "document.documentElement.style.colorScheme = scheme; }";
}
const std::string kDesktopLook = "matchMedia('(prefers-color-scheme: light)').matches";

TEST(Theme, FollowsTheDesktopUntilTheUserChooses) {
  ui::Headless h;
  h.mount(Root);
  ASSERT_TRUE(g_theme);
  // The first frame is already in the desktop's look: the page reads it before the program hears of it.
  EXPECT_EQ(last_body_class_script(h), look_script(kDesktopLook));
  const auto scheme = h.script_matching("prefers-color-scheme: light");

  h.send(scheme.id, true);  // the desktop prefers light
  EXPECT_TRUE(g_theme->light.peek());
  EXPECT_EQ(last_body_class_script(h), look_script(kDesktopLook));
  EXPECT_TRUE(h.find_text(".kestrum-set-seg button", "Light").has_class("kestrum-on"));

  // Clicking the look already shown is no choice: the desktop still rules.
  h.find_text(".kestrum-set-seg button", "Light").click();
  EXPECT_FALSE(g_theme->chosen.peek());
  h.send(scheme.id, false);
  EXPECT_FALSE(g_theme->light.peek());

  h.find_text(".kestrum-set-seg button", "Light").click();
  EXPECT_TRUE(g_theme->chosen.peek());
  EXPECT_TRUE(g_theme->light.peek());
  EXPECT_EQ(last_body_class_script(h), look_script("true"));
  h.send(scheme.id, false);  // ignored once chosen
  EXPECT_TRUE(g_theme->light.peek());
  EXPECT_EQ(last_body_class_script(h), look_script("true"));
  EXPECT_EQ(h.find_text(".kestrum-set-seg button", "Dark").attr("class"), "");
}

TEST(Theme, ToggleFromDarkGivesLightAndMarksChosen) {
  Theme t;
  t.toggle();
  EXPECT_TRUE(t.light.peek());
  EXPECT_TRUE(t.chosen.peek());
}

TEST(Theme, AValueThatIsNotABooleanEndsTheTask) {
  ui::Headless h;
  h.mount(Root);
  const auto scheme = h.script_matching("prefers-color-scheme: light");
  h.send(scheme.id, "light");
  h.send(scheme.id, true);
  EXPECT_FALSE(g_theme->light.peek());
}

}  // namespace
}  // namespace kestrum::ui::theme
