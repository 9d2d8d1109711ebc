/*
 * Draws the screen for choosing a site and carries out the choice. Recent sites and the blog
 * folder picker go straight to change_site, while both social choices go through
 * start_social_site, which prepares the folder's settings before opening it. A failure there comes
 * back as text, goes into the message cell and is shown at the bottom of the card. The pickers run
 * as spawned tasks because their answer comes later, after the click handler has returned.
 */
#include "screens/setup.hpp"

#include "platform/dirs.hpp"
#include "state/config.hpp"
#include "state/names.hpp"
#include "state/text.hpp"

namespace quillary::screens {

namespace {

constexpr const char* kSubtitle =
    "Select your site's folder, or keep your LinkedIn, X, Instagram and TikTok posts on their own. You can "
    "configure the LLM provider afterwards.";
constexpr const char* kPickSiteTitle = "Select blog project folder";
constexpr const char* kPickSocialTitle = "Pick a folder for your social posts";

// The click handler keeps its own copies of the cells and the path, because it runs long after
// this call and the caller's loop variable are gone.
ui::Element site_button(const SiteCells& cells, const std::string& site) {
  return ui::button({ui::cls("setup-site"), ui::title(site),
                     ui::on_click([cells, site] { change_site(cells, SiteChange::open(site)); })},
                    ui::span({ui::cls("setup-site-name")}, state::site_label(site)),
                    ui::span({ui::cls("setup-site-path")}, site));
}

}  // namespace

std::optional<std::filesystem::path> default_social_folder() {
  auto docs = platform::dirs::documents();
  // Without a documents folder there is no default, and SetupScreen then leaves out the "Just
  // social posts" button and words the picker link as the main choice. Nothing is created on disk
  // here.
  if (!docs) return std::nullopt;
  return *docs / "Quillary";
}

// An empty result means success. The settings are made before the site is opened, so a failure
// leaves the current site and the recent list as they were.
std::optional<std::string> start_social_site(const SiteCells& cells, const std::filesystem::path& folder) {
  const std::string text = state::text::lossy(folder);
  if (auto made = state::ProjectConfig::start_social_only(text); !made) {
    // When the folder itself could not be made, the error names it already.
    auto reason = made.error().full();
    // Keeps the folder from being named twice. With text "/docs/Quillary" and the error
    // "/docs/Quillary: denied", the path and the two characters ": " are cut, leaving "denied",
    // and the user reads "Couldn't make /docs/Quillary: denied". Searching back from position 0
    // matches only at the start, so a path further inside the error stays.
    if (reason.rfind(text + ": ", 0) == 0) reason.erase(0, text.size() + 2);
    return "Couldn't make " + text + ": " + reason;
  }
  change_site(cells, SiteChange::open(text));
  return std::nullopt;
}

ui::Element SetupScreen(ui::Scope& s, const SetupScreenProps& p) {
  auto message = s.cell<std::string>("");
  const auto sites = state::AppConfig::sites(p.site.settings.get());
  const auto social = default_social_folder();
  // The handlers below take the spawner, the cells and the services pointer instead of the scope,
  // which is passed in for this call.
  const auto spawner = s.spawner();
  const auto cells = p.site;
  auto* services = &s.services();

  auto open_site = [cells, spawner, services] {
    spawner.spawn([cells, services]() -> platform::rt::Task<> {
      auto pick = services->pick_folder(kPickSiteTitle);
      auto folder = co_await std::move(pick);
      // A cancelled picker gives no folder, and then nothing changes.
      if (folder) change_site(cells, SiteChange::open(state::text::lossy(*folder)));
    });
  };
  auto just_social = [cells, message, social] {
    if (!social) return;
    if (auto failed = start_social_site(cells, *social)) message.set(*failed);
  };
  // Differs from open_site in that the picked folder is first given social-only settings, which
  // can fail, so this handler also needs the message cell.
  auto pick_social = [cells, message, spawner, services] {
    spawner.spawn([cells, message, services]() -> platform::rt::Task<> {
      auto pick = services->pick_folder(kPickSocialTitle);
      auto folder = co_await std::move(pick);
      if (!folder) co_return;
      if (auto failed = start_social_site(cells, *folder)) message.set(*failed);
    });
  };

  // The optional parts stay unset when they have nothing to show, so an empty list doesn't leave a
  // bordered box behind.
  std::optional<ui::Element> recent;
  if (!sites.empty()) {
    std::vector<ui::Element> buttons;
    for (const auto& site : sites) buttons.push_back(site_button(cells, site));
    recent = ui::div({ui::cls("setup-sites")}, std::move(buttons));
  }
  std::optional<ui::Element> social_button;
  if (social)
    social_button = ui::button(
        {ui::cls("btn-small"), ui::title("Makes " + state::text::lossy(*social) + " if it isn't there"),
         ui::on_click(just_social)},
        "Just social posts");
  std::optional<ui::Element> failure;
  if (!message.get().empty()) failure = ui::p({ui::cls("status-msg")}, message.get());

  return ui::div(
      {ui::cls("setup-screen")},
      ui::div({ui::cls("setup-card")}, ui::h1({}, "Quillary"), ui::p({ui::cls("setup-subtitle")}, kSubtitle),
              std::move(recent),
              ui::p({ui::cls("setup-hint")},
                    "Hugo, Jekyll, Astro, Eleventy, Zola, Docusaurus and Next.js sites are recognised, as is a plain "
                    "folder of markdown posts or ",
                    ui::code({}, "content/{lang}/{queue,blog}"), ". Where it guessed wrong, change it in Settings."),
              ui::button({ui::cls("btn-primary"), ui::on_click(open_site)}, "Open a site's folder"),
              ui::div({ui::cls("setup-social")},
                      ui::p({ui::cls("setup-hint")},
                            "No website? Write, plan and keep your social posts in a folder of their own."),
                      std::move(social_button),
                      ui::button({ui::cls("btn-link"), ui::on_click(pick_social)},
                                 social ? "…in another folder" : "Pick a folder for social posts"),
                      std::move(failure))));
}

}  // namespace quillary::screens
