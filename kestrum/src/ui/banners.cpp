/*
 * Draws the strip of banners for updates and notices, and the bar that asks about usage
 * statistics. Banners keeps its data in cells: background tasks fill the offer, the notice and the
 * consent question, and button handlers clear them or start an installation. Handlers and tasks
 * outlive the render that created them, so they read the current props through one shared Latest
 * object. The texts and the set of buttons follow from the cells in each render.
 */
#include "kestrum/ui/banners.hpp"

#include <cstdio>

#include "kestrum/app.hpp"
#include "kestrum/browser.hpp"
#include "kestrum/notice.hpp"
#include "kestrum/telemetry.hpp"
#include "kestrum/update_check.hpp"

namespace kestrum::ui::banners {

namespace ui = platform::ui;
using self_update::Stage;
using update_check::UpdateInfo;

// The strip itself ignores the pointer, so clicks beside or between banners reach the page below,
// and each banner switches the pointer on again for its own area. Colours, font and top offset
// come from custom properties with fallback values.
const char* const STYLESHEET =
    R"CSS(.kestrum-banners { position: fixed; top: var(--kestrum-header-h, 44px); left: 0; right: 0; z-index: 999; display: flex; flex-direction: column; pointer-events: none; }
.kestrum-banner { display: flex; flex-direction: row; align-items: center; gap: 14px; padding: 8px 16px; background: var(--kestrum-accent-bg, #1c71d8); color: var(--kestrum-accent-fg, #ffffff); font-family: var(--kestrum-font, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"); font-size: 13px; line-height: 1.4; box-shadow: 0 2px 6px rgba(0, 0, 0, 0.25); pointer-events: auto; }
.kestrum-banner + .kestrum-banner { border-top: 1px solid rgba(255, 255, 255, 0.25); }
.kestrum-banner-text { flex: 1; min-width: 0; }
.kestrum-banner-text strong { font-weight: 700; }
.kestrum-banner-link { flex-shrink: 0; padding: 4px 10px; margin: 0; border: 1px solid rgba(255, 255, 255, 0.45); border-radius: 5px; background: transparent; color: #fff; font: inherit; font-weight: 600; white-space: nowrap; cursor: pointer; }
.kestrum-banner-link:hover { background: rgba(255, 255, 255, 0.15); }
.kestrum-banner-close { flex-shrink: 0; padding: 0 4px; margin: 0; border: none; background: transparent; color: #fff; font-size: 20px; line-height: 1; opacity: 0.7; cursor: pointer; }
.kestrum-banner-close:hover { opacity: 1; }
.kestrum-consent { position: fixed; bottom: 0; left: 0; right: 0; z-index: 999; box-shadow: 0 -2px 6px rgba(0, 0, 0, 0.25); }
)CSS";

namespace {

// The props of the latest render, for tasks started by the first one and for handlers.
struct Latest {
  bool telemetry = false;
  std::optional<ui::Callback<std::string>> on_update_offered;
  std::optional<ui::Callback<std::string>> on_update_clicked;
  std::shared_ptr<const InstallHooks> install;
};

// A callback from the embedding app replaces the built-in event; both are never reported for one
// click.
void clicked(const Latest& latest, const std::string& version) {
  if (latest.on_update_clicked) {
    (*latest.on_update_clicked)(version);
  } else if (latest.telemetry) {
    telemetry::record(telemetry::Event::update_clicked(version));
  }
}

// The text around the version, which the banner puts between the two parts in bold.
struct Texts {
  std::string lead, tail;
};

Texts update_texts(const std::optional<Stage>& stage, const std::optional<std::string>& error, const std::string& name,
                   const std::string& version) {
  // Progress outranks an earlier error, and an error outranks the plain offer. While downloading,
  // the parts join up as "Downloading", the name, the version, an ellipsis and then a size such as
  // "3.4 MB".
  if (stage) {
    switch (stage->kind) {
      case Stage::Kind::Downloading: return {"Downloading " + name + " ", "\u2026 " + megabytes(stage->bytes)};
      case Stage::Kind::Checking: return {"Checking the download of " + name + " ", "\u2026"};
      case Stage::Kind::Installing: return {"Installing " + name + " ", ": it restarts in a moment."};
    }
  }
  if (error) return {"Couldn't install " + name + " ", ": " + *error + "."};
  return {name + " ", " is available (you have " + version + ")."};
}

}  // namespace

// Counts in millions of bytes, not in units of 1024 * 1024: 3,400,000 gives "3.4 MB". Even the
// largest 64-bit count needs fewer than 20 characters, well within the buffer.
std::string megabytes(std::uint64_t bytes) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1'000'000.0);
  return buf;
}

ui::Element Banners(ui::Scope& s, const BannersProps& p) {
  auto offer = s.cell<std::optional<UpdateInfo>>(std::nullopt);
  auto installable = s.cell(false);
  auto stage = s.cell<std::optional<Stage>>(std::nullopt);
  // Starts from the recorded failure, so an installation that went wrong earlier is explained as
  // soon as an offer is shown again.
  auto install_error = s.cell_with([] { return self_update::last_failure(); });
  auto notice = s.cell<std::optional<notice::Notice>>(std::nullopt);
  auto ask_consent = s.cell(false);

  // The pointer stays the same while its content is overwritten in each render, so a handler made
  // earlier still sees the newest callbacks and hooks.
  auto latest = s.cell_with([] { return std::make_shared<Latest>(); }).peek();
  *latest = Latest{p.telemetry, p.on_update_offered, p.on_update_clicked, p.install};

  const app::App* a = app::get();
  const std::string name = a ? a->name : std::string();
  const std::string version = a ? a->version : std::string();

  std::function<void(const std::string&)> offered;
  if (p.on_update_offered) {
    // The callback is looked up when an offer arrives and not captured here, because a later
    // render may have replaced or removed it. With none left, the built-in event is recorded if
    // telemetry is on.
    offered = [latest](const std::string& v) {
      if (latest->on_update_offered) {
        (*latest->on_update_offered)(v);
      } else if (latest->telemetry) {
        telemetry::record(telemetry::Event::update_offered(v));
      }
    };
  }
  s.spawn([telemetry = p.telemetry, offered, offer, installable]() {
    return update_check::run_task(
        telemetry, offered,
        update_check::OfferSink{[offer](std::optional<UpdateInfo> o) { offer.set(std::move(o)); },
                                [installable](bool yes) { installable.set(yes); }});
  });
  s.spawn(
      [notice] { return notice::run_task([notice](std::optional<notice::Notice> n) { notice.set(std::move(n)); }); });
  // Telemetry asks the login shell, which the page's first frame need not wait behind.
  s.spawn([telemetry = p.telemetry, ask_consent, svc = &s.services()]() -> platform::rt::Task<> {
    if (telemetry) {
      auto shown = svc->shown();
      co_await std::move(shown);
    }
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    std::function<void(bool)> ask = [ask_consent](bool yes) { ask_consent.set(yes); };
    auto task = telemetry::run_task(telemetry, std::move(ask));
    co_await std::move(task);
  });
  // Showing the question is what makes the user informed. From then on active() can be true
  // without an answer, while consent() stays empty, so the question returns at the next launch
  // until it is answered.
  s.effect([ask_consent] {
    if (ask_consent.get()) telemetry::mark_informed();
  });

  std::vector<ui::Element> strip;
  if (const auto& shown = offer.get()) {
    const auto& now = stage.get();
    const auto& error = install_error.get();
    const auto texts = update_texts(now, error, name, version);
    std::vector<ui::Element> kids;
    kids.push_back(ui::span({ui::cls("kestrum-banner-text")}, texts.lead, ui::strong({}, shown->version), texts.tail));
    // While an installation is running the banner has no buttons, so it can be neither started
    // again nor hidden.
    if (!now) {
      if (installable.get()) {
        auto install = [latest, offer, stage, install_error, spawner = s.spawner()] {
          // Covers a second click that arrives before the buttons are gone, and an offer withdrawn
          // since the render.
          if (stage.peek() || !offer.peek()) return;
          // A copy, because the offer cell may be cleared while the installation is still running.
          const UpdateInfo info = *offer.peek();
          // Reported before prepare is asked, so a click counts even if the installation is then
          // refused.
          clicked(*latest, info.version);
          const auto hooks = latest->install;
          if (hooks && hooks->prepare) {
            // A returned value is the reason for refusing. It takes the place of the offer text,
            // and since no stage is set, the buttons stay for another try.
            if (auto refused = hooks->prepare()) {
              install_error.set(std::move(refused));
              return;
            }
          }
          install_error.set(std::nullopt);
          // Set before the task is spawned, so that the check at the top already stops another
          // click.
          stage.set(Stage::downloading(0));
          // Carries the task's progress back into the cells. Setting an empty stage brings the
          // buttons back, together with the error text if one was set.
          self_update::InstallSink sink{
              [stage](std::optional<Stage> st) { stage.set(std::move(st)); },
              [install_error](std::optional<std::string> e) { install_error.set(std::move(e)); },
              hooks ? hooks->quit : std::function<void()>{}};
          // Without hooks the task gets a default-constructed installer and an empty quit
          // function.
          self_update::Installer installer = hooks ? hooks->installer : self_update::Installer{};
          spawner.spawn([info, sink, installer] { return self_update::install_task(info, sink, installer); });
        };
        kids.push_back(ui::button({ui::cls("kestrum-banner-link"), ui::type("button"),
                                   ui::title("Download " + shown->version +
                                             ", check it, install it in place of this "
                                             "version and restart " +
                                             name),
                                   ui::on_click(install)},
                                  "Install & restart"));
      } else {
        // Offered when this copy cannot be replaced in place: the browser opens the download and
        // the banner stays.
        auto download = [latest, offer] {
          if (!offer.peek()) return;
          clicked(*latest, offer.peek()->version);
          browser::open(offer.peek()->download_url);
        };
        kids.push_back(
            ui::button({ui::cls("kestrum-banner-link"), ui::type("button"), ui::on_click(download)}, "Download"));
      }
      // Clears the cell and stores nothing, which is why the offer can return at the next launch.
      kids.push_back(
          ui::button({ui::cls("kestrum-banner-close"), ui::type("button"), ui::title("Hide until the next launch"),
                      ui::aria_label("Hide the update notice"), ui::on_click([offer] { offer.set(std::nullopt); })},
                     "\u00d7"));
    }
    strip.push_back(ui::div({ui::cls("kestrum-banner"), ui::attr("role", "status")}, std::move(kids)));
  }
  if (const auto& n = notice.get()) {
    std::vector<ui::Element> kids;
    kids.push_back(ui::span({ui::cls("kestrum-banner-text")}, n->text));
    if (n->url) {
      kids.push_back(ui::button(
          {ui::cls("kestrum-banner-link"), ui::type("button"), ui::on_click([url = *n->url] { browser::open(url); })},
          n->link_text.value_or("Open")));
    }
    kids.push_back(
        ui::button({ui::cls("kestrum-banner-close"), ui::type("button"), ui::title("Don't show this message again"),
                    ui::aria_label("Dismiss the message"), ui::on_click([notice, id = n->id] {
                      // The id is captured by value, so the handler does not depend on the notice
                      // still being in its cell.
                      notice::dismiss(id);
                      notice.set(std::nullopt);
                    })},
                   "\u00d7"));
    strip.push_back(ui::div({ui::cls("kestrum-banner kestrum-notice"), ui::attr("role", "status")}, std::move(kids)));
  }
  if (!p.children.empty()) strip.push_back(p.children);

  std::optional<ui::Element> consent;
  if (ask_consent.get()) {
    // Builds the handler for one answer. The choice is stored first, and a refusal also deletes
    // the queued events; then the bar is taken away.
    auto answer = [ask_consent](bool yes) {
      return [ask_consent, yes] {
        telemetry::set_consent(yes);
        ask_consent.set(false);
      };
    };
    consent = ui::div(
        {ui::cls("kestrum-banner kestrum-consent"), ui::attr("role", "status")},
        ui::span({ui::cls("kestrum-banner-text")}, ui::strong({}, name + " shares anonymous usage statistics. "),
                 "Whether it is installed and opened, and its version and operating system \u2014 never your files, "
                 "data, accounts or anything you type."),
        ui::button({ui::cls("kestrum-banner-link"), ui::type("button"), ui::on_click(answer(true))}, "OK"),
        ui::button({ui::cls("kestrum-banner-link"), ui::type("button"), ui::on_click(answer(false))}, "Turn off"));
  }

  auto banners = ui::div({ui::cls("kestrum-banners")}, std::move(strip));
  // Without a screen to wrap, the consent bar follows the strip directly. Otherwise it goes into
  // the frame ahead of the screen, and the extra class lets styles react while the question is
  // open.
  if (p.screen.empty())
    return ui::fragment({ui::style_sheet(STYLESHEET), std::move(banners), consent.value_or(ui::Element{})});
  const char* frame = consent ? "kestrum-frame kestrum-asking" : "kestrum-frame";
  return ui::fragment({ui::style_sheet(STYLESHEET), std::move(banners),
                       ui::div({ui::cls(frame)}, consent.value_or(ui::Element{}), p.screen)});
}

}  // namespace kestrum::ui::banners
