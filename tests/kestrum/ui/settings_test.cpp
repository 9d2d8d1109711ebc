/*
 * Mounts the general settings in a headless UI and checks that the version row depends on the app
 * record and that the look buttons write to the theme passed in.
 */
#include "kestrum/ui/settings.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>

#include "platform/ui/headless.hpp"

namespace kestrum::ui::settings {
namespace {

namespace ui = platform::ui;

TEST(SettingsGeneral, VersionRowOnlyOnceTheAppIsKnown) {
  {
    // The inner scope ends this empty record and its UI before the real record is set up, so the
    // two don't overlap.
    kestrum::app::ScopedRecord none(std::nullopt);
    ui::Headless h;
    h.mount(SettingsGeneral, SettingsGeneralProps{theme::Theme{}});
    EXPECT_FALSE(h.find_text(".kestrum-set-label", "Version"));
  }
  kestrum::app::ScopedRecord app(kestrum::app::App{
      .id = "quillary", .name = "Quillary", .version = "0.1.61", .data_key = "scrivanto", .http = nullptr});
  ui::Headless h;
  h.mount(SettingsGeneral, SettingsGeneralProps{theme::Theme{}});
  EXPECT_TRUE(h.find_text(".kestrum-set-label", "Version"));
  EXPECT_EQ(h.find(".kestrum-set-muted").text(), "Quillary v0.1.61");
}

// The theme starts dark. `t` is read after each click to show that the component changes the
// caller's theme, and `peek` reads a value outside any component.
TEST(SettingsGeneral, DarkAndLightSwitchTheLook) {
  theme::Theme t;
  ui::Headless h;
  h.mount(SettingsGeneral, SettingsGeneralProps{t});
  EXPECT_TRUE(h.find_text("button", "Dark").has_class("kestrum-on"));
  h.find_text("button", "Dark").click();  // already dark: no choice
  EXPECT_FALSE(t.chosen.peek());
  h.find_text("button", "Light").click();
  EXPECT_TRUE(t.light.peek());
  EXPECT_TRUE(h.find_text("button", "Light").has_class("kestrum-on"));
  h.find_text("button", "Dark").click();
  EXPECT_FALSE(t.light.peek());
}

}  // namespace
}  // namespace kestrum::ui::settings
