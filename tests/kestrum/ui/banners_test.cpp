/*
 * Drives the Banners component headlessly through the states a user can meet: update offer,
 * maker's notice, install progress and failure, and the question about usage statistics. A test
 * builds a Fixture, which points the data directory, the addresses and the app record at test
 * values, then puts answers into its Site, mounts the component and moves time on until the
 * background tasks have run. Answers must be in place before the tasks ask for them. The checks
 * look at the rendered page, the callbacks and the files left in the data directory.
 */
#include "kestrum/ui/banners.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>
#include <kestrum/http.hpp>
#include <kestrum/notice.hpp>
#include <kestrum/telemetry.hpp>

#include <atomic>
#include <map>

#include "platform/fs.hpp"
#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::ui::banners {
namespace {

namespace ui = platform::ui;
using namespace std::chrono_literals;
using self_update::Stage;
using Env = test_support::ScopedEnv;
namespace stdfs = std::filesystem;

// Serves as both the update address in the environment and the key of the answer in Site; the two
// must agree for an offer to be found.
constexpr const char* kManifest = "https://maker.test/latest.json";

// The maker's answers by address, through the app's hook; everything else is a transport failure.
struct Site {
  std::map<std::string, std::string> answers;
};

// The arguments are pasted in unescaped, so they must not hold quotes or backslashes.
std::string manifest(const std::string& version, const std::string& url) {
  return R"({"version":")" + version + R"(","tag":"v)" + version + R"(","platforms":{"linux":{"tarball":{"url":")" +
         url + R"(","sha256":"00ff"}}}})";
}

// The login shell is asked once per process; asked here, it can't read the environment while a test changes it.
bool login_env_filled = [] {
  kestrum::telemetry::fill_login_env({});
  return true;
}();

// Member order matters: the variables are set before the app record and the headless page exist,
// and h, declared last, is destroyed first, while the record, the environment and the temporary
// directory it may use are still there.
struct Fixture {
  test_support::TempDir tmp;
  Env data{"XDG_DATA_HOME", (tmp.path() / "data").string()};
  Env website{"ORVENDEL_WEBSITE_URL", "https://maker.test"};
  Env update{"ORVENDEL_UPDATE_URL", kManifest};
  // Opt-outs set on the machine running the tests would otherwise hide the update offer or the
  // question.
  Env e1{"DISABLE_UPDATE_CHECK", std::nullopt}, e2{"DO_NOT_TRACK", std::nullopt},
      e3{"ORVENDEL_NO_TELEMETRY", std::nullopt}, e4{"QUILLARY_NO_TELEMETRY", std::nullopt};
  // Shared with the hook below, so answers added after the record is built are still seen by it.
  std::shared_ptr<Site> site = std::make_shared<Site>();
  // id appears in the notice address and names the record of a failed update, data_key names the
  // telemetry directory; with two different values, mixing them up shows.
  app::ScopedRecord record{app::App{.id = "quillary",
                                    .name = "Quillary",
                                    .version = "0.1.61",
                                    .data_key = "scrivanto",
                                    .http = [s = site](http::Request r) -> platform::rt::Task<http::Answer> {
                                      auto it = s->answers.find(r.address);
                                      if (it == s->answers.end()) co_return std::nullopt;
                                      co_return http::Response{200, it->second};
                                    }}};
  ui::Headless h;

  void offer(const std::string& version, const std::string& url = "https://maker.test/dl/quillary.tar.gz") {
    site->answers[kManifest] = manifest(version, url);
  }
  void notice(const std::string& json) { site->answers["https://maker.test/downloads/quillary/notice.json"] = json; }
  void mount(BannersProps p) { h.mount(Banners, std::move(p)); }
  // The update check's first pass comes 3 s in, the notice 4 s in.
  void wait_for_tasks() { h.advance(5s); }
  std::string strip() const { return h.find(".kestrum-banners").html(); }
  std::string banner_text(const char* selector = ".kestrum-banner") const {
    return h.find(std::string(selector) + " .kestrum-banner-text").text();
  }
  // Must match the path the program derives from XDG_DATA_HOME and data_key, or checks for an
  // absent file would pass without meaning.
  stdfs::path telemetry_dir() const { return tmp.path() / "data" / "orvendel" / "telemetry" / "scrivanto"; }
};

TEST(Banners, NothingToShowLeavesTheStyleAndAnEmptyStrip) {
  Fixture f;
  f.mount(BannersProps::builder(false).build());
  f.wait_for_tasks();
  EXPECT_EQ(f.h.html().rfind("<style>", 0), 0u);
  EXPECT_EQ(f.strip(), "<div class=\"kestrum-banners\"></div>");
  EXPECT_FALSE(f.h.find(".kestrum-consent"));
}

TEST(Banners, UpdateBannerComesFirstThenTheNoticeThenTheAppsOwn) {
  Fixture f;
  f.offer("0.2.0");
  f.notice(R"({"id":"n1","text":"Maintenance <b>tonight</b> for {app}"})");
  f.mount(BannersProps::builder(false).children(ui::div({ui::cls("kestrum-banner mine")}, "Mine")).build());
  f.wait_for_tasks();
  const auto all = f.h.find_all(".kestrum-banners .kestrum-banner");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].attr("role"), "status");
  EXPECT_EQ(f.banner_text(), "Quillary 0.2.0 is available (you have 0.1.61).");
  EXPECT_NE(all[0].html().find("<strong>0.2.0</strong>"), std::string::npos);
  EXPECT_TRUE(all[1].has_class("kestrum-notice"));
  // The notice is text: its markup shows as written.
  EXPECT_EQ(f.banner_text(".kestrum-notice"), "Maintenance <b>tonight</b> for Quillary");
  EXPECT_EQ(f.h.find(".kestrum-notice b").exists(), false);
  EXPECT_TRUE(all[2].has_class("mine"));
}

TEST(Banners, NoticeButtons) {
  struct Case {
    const char* json;
    std::optional<std::string> link;  // the link button's label, none: no link button
  };
  // The url alone decides whether there is a link button: without a link_text it reads Open, and a
  // link_text without a url shows no button.
  const Case cases[] = {
      {R"({"id":"a","text":"t","url":"https://maker.test/x","link_text":"Read more"})", "Read more"},
      {R"({"id":"b","text":"t","url":"https://maker.test/x"})", "Open"},
      {R"({"id":"c","text":"t","link_text":"Read more"})", std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.notice(c.json);
    f.mount(BannersProps::builder(false).build());
    f.wait_for_tasks();
    auto link = f.h.find(".kestrum-notice .kestrum-banner-link");
    EXPECT_EQ(link.exists(), c.link.has_value()) << c.json;
    if (c.link) {
      EXPECT_EQ(link.text(), *c.link);
    }
    auto close = f.h.find(".kestrum-notice .kestrum-banner-close");
    EXPECT_EQ(close.attr("title"), "Don't show this message again");
    EXPECT_EQ(close.attr("aria-label"), "Dismiss the message");
  }
}

TEST(Banners, DismissingTheNoticeRemembersItsId) {
  Fixture f;
  f.notice(R"({"id":"spring-sale","text":"Sale"})");
  f.mount(BannersProps::builder(false).build());
  f.wait_for_tasks();
  ASSERT_TRUE(f.h.find(".kestrum-notice .kestrum-banner-close").click());
  f.h.settle();
  EXPECT_FALSE(f.h.find(".kestrum-notice"));
  EXPECT_EQ(kestrum::notice::dismissed_ids(), std::vector<std::string>{"spring-sale"});
}

TEST(Banners, DownloadWhenTheOfferCantReplaceThisCopy) {
  Fixture f;
  f.offer("0.2.0", "https://maker.test/dl/quillary|no-browser.deb");  // refused by the opener
  std::vector<std::string> clicks;
  f.mount(BannersProps::builder(true)
              .on_update_clicked(ui::Callback<std::string>([&](std::string v) { clicks.push_back(v); }))
              .build());
  f.wait_for_tasks();
  EXPECT_FALSE(f.h.find_text("button", "Install & restart"));
  auto download = f.h.find_text(".kestrum-banner-link", "Download");
  ASSERT_TRUE(download);
  EXPECT_FALSE(download.attr("title"));
  download.click();
  // The callback gets the version even though the opener refuses the address, which keeps the test
  // from opening a browser.
  EXPECT_EQ(clicks, std::vector<std::string>{"0.2.0"});
  const auto events = platform::fs::read(f.telemetry_dir() / "events.jsonl");
  // The events file need not exist; this fails only when it can be read and holds update_clicked.
  EXPECT_FALSE(events.ok() && events->find("update_clicked") != std::string::npos);
  auto close = f.h.find(".kestrum-banners .kestrum-banner-close");
  EXPECT_EQ(close.attr("title"), "Hide until the next launch");
  EXPECT_EQ(close.attr("aria-label"), "Hide the update notice");
  close.click();
  f.h.settle();
  EXPECT_FALSE(f.h.find(".kestrum-banners .kestrum-banner"));
}

// An install whose progress the test moves on by hand.
struct FakeInstall {
  std::atomic<int> step{0};  // 0: wait, 1: fail, 2: succeed
  std::atomic<int> calls{0};
  std::atomic<bool> waiting{false};
  std::atomic<bool> may_report{false};  // set by the test once it has seen the first frame
  // Sleeps until the test acts, so the component has to call it away from the test's thread, and
  // the fields they share are atomic. One run goes through fixed steps: wait for may_report,
  // report 2,345,678 bytes, set waiting, wait for step, return. The flags are cleared on the way,
  // so a second run waits for fresh signals.
  platform::Done run(const self_update::Report& report) {
    calls++;
    while (!may_report) std::this_thread::sleep_for(5ms);
    may_report = false;
    report(Stage::downloading(2'345'678));
    waiting = true;
    while (step == 0) std::this_thread::sleep_for(5ms);
    waiting = false;
    // Reads the verdict and resets it in one operation; a value left at 1 would make the next run
    // fail at once.
    const int how = step.exchange(0);
    if (how == 1) return platform::fail("the download failed (timed out)");
    return {};
  }
};

TEST(Banners, InstallShowsProgressThenTheFailureWithTheButtonsBack) {
  Fixture f;
  f.offer("0.2.0");
  auto fake = std::make_shared<FakeInstall>();
  int prepared = 0, quit = 0;
  // prepare runs before the install and may veto it by returning a reason; an empty result lets it
  // go ahead. The installer's own copy of the pointer keeps the fake alive.
  auto hooks = std::make_shared<const InstallHooks>(InstallHooks{
      .prepare = [&]() -> std::optional<std::string> {
        ++prepared;
        return std::nullopt;
      },
      .quit = [&] { ++quit; },
      .installer = [fake](const update_check::UpdateInfo&, const self_update::Report& r) { return fake->run(r); }});
  f.mount(BannersProps::builder(false).install(hooks).build());
  f.wait_for_tasks();
  auto install = f.h.find_text(".kestrum-banner-link", "Install & restart");
  ASSERT_TRUE(install) << f.strip();
  EXPECT_EQ(install.attr("title"),
            "Download 0.2.0, check it, install it in place of this version and restart Quillary");
  install.click();
  f.h.settle();
  EXPECT_EQ(prepared, 1);
  // The fake is still held at may_report, so the first frame can be checked before any byte count
  // arrives.
  EXPECT_EQ(f.banner_text(), "Downloading Quillary 0.2.0\u2026 0.0 MB");
  EXPECT_FALSE(f.h.find(".kestrum-banner button"));  // no buttons at all while it runs
  fake->may_report = true;

  ASSERT_TRUE(f.h.run_until([&] { return fake->waiting.load(); }));
  // The report comes from another thread and the banner may show it only on a later update, so
  // each try advances the clock by 200 ms. 2,345,678 bytes round to 2.3 MB.
  EXPECT_TRUE(f.h.run_until([&] {
    f.h.advance(200ms);
    return f.banner_text() == "Downloading Quillary 0.2.0\u2026 2.3 MB";
  })) << f.banner_text();

  fake->step = 1;
  ASSERT_TRUE(f.h.run_until([&] {
    f.h.advance(200ms);
    return f.h.find(".kestrum-banner button").exists();
  }));
  EXPECT_EQ(f.banner_text(), "Couldn't install Quillary 0.2.0: the download failed (timed out).");
  EXPECT_TRUE(f.h.find(".kestrum-banner-close"));

  // A new click clears the message and starts over; success ends the program through the hook.
  f.h.find_text(".kestrum-banner-link", "Install & restart").click();
  f.h.settle();
  EXPECT_EQ(f.banner_text(), "Downloading Quillary 0.2.0\u2026 0.0 MB");
  fake->may_report = true;
  // waiting went back to false before the first run returned, so true can only come from the
  // second.
  ASSERT_TRUE(f.h.run_until([&] { return fake->waiting.load(); }));
  fake->step = 2;
  ASSERT_TRUE(f.h.run_until([&] {
    f.h.advance(200ms);
    return quit == 1;
  }));
  EXPECT_EQ(fake->calls, 2);
}

TEST(Banners, InstallRefusedByTheAppShowsWhyAndStartsNothing) {
  Fixture f;
  f.offer("0.2.0");
  auto fake = std::make_shared<FakeInstall>();
  auto hooks = std::make_shared<const InstallHooks>(InstallHooks{
      .prepare = [] { return std::optional<std::string>("wait until the deploy has finished, then try again"); },
      .quit = {},
      .installer = [fake](const update_check::UpdateInfo&, const self_update::Report& r) { return fake->run(r); }});
  f.mount(BannersProps::builder(false).install(hooks).build());
  f.wait_for_tasks();
  // The reason from prepare stops the install before the installer is called; the button stays for
  // another try.
  f.h.find_text(".kestrum-banner-link", "Install & restart").click();
  f.h.settle();
  EXPECT_EQ(f.banner_text(), "Couldn't install Quillary 0.2.0: wait until the deploy has finished, then try again.");
  EXPECT_TRUE(f.h.find_text(".kestrum-banner-link", "Install & restart"));
  EXPECT_EQ(fake->calls, 0);
}

TEST(Banners, AnEarlierRunsFailureShowsOnlyWithAnOffer) {
  for (bool offered : {false, true}) {
    Fixture f;
    // An earlier run leaves its failure here, the version on the first line and the reason on the
    // second; the banner adds the closing full stop.
    const auto record = f.tmp.path() / "data" / "orvendel" / "updates" / "quillary.txt";
    stdfs::create_directories(record.parent_path());
    ASSERT_TRUE(platform::fs::replace(record, "0.2.0\nthe new version couldn't take the old one's place\n").ok());
    if (offered) f.offer("0.2.0");
    f.mount(BannersProps::builder(false).build());
    f.wait_for_tasks();
    if (!offered) {
      EXPECT_FALSE(f.h.find(".kestrum-banner"));
    } else {
      EXPECT_EQ(f.banner_text(), "Couldn't install Quillary 0.2.0: the new version couldn't take the old one's place.");
    }
  }
}

TEST(Banners, TheUsageQuestionAnswersAreKept) {
  for (bool ok : {true, false}) {
    Fixture f;
    f.mount(BannersProps::builder(true).build());
    // The question comes from a background task that may still be looking up the environment, so
    // the test waits for it to appear instead of for a fixed time.
    ASSERT_TRUE(f.h.run_until([&] { return f.h.find(".kestrum-consent").exists(); }));
    EXPECT_EQ(f.h.find(".kestrum-consent .kestrum-banner-text").text(),
              "Quillary shares anonymous usage statistics. Whether it is installed and opened, and its version and "
              "operating system \u2014 never your files, data, accounts or anything you type.");
    // Shown is informed.
    EXPECT_TRUE(telemetry::load_state(f.telemetry_dir()).informed);
    f.h.find_text(".kestrum-consent .kestrum-banner-link", ok ? "OK" : "Turn off").click();
    f.h.settle();
    EXPECT_FALSE(f.h.find(".kestrum-consent"));
    // Consent is stored for both answers; an empty value would mean that no answer was given,
    // which differs from a refusal.
    EXPECT_EQ(telemetry::load_state(f.telemetry_dir()).consent, std::optional<bool>(ok));
  }
}

// The app lays its screen out above the question by the frame's class: it comes with the question and goes with it.
TEST(Banners, TheScreenSharesAFrameWithTheQuestionMarkedAskingWhileItShows) {
  Fixture f;
  f.mount(BannersProps::builder(true).screen(ui::div({ui::cls("screen")}, "Screen")).build());
  ASSERT_TRUE(f.h.run_until([&] { return f.h.find(".kestrum-consent").exists(); }));
  EXPECT_TRUE(f.h.find(".kestrum-frame").has_class("kestrum-asking"));
  EXPECT_TRUE(f.h.find(".kestrum-frame .kestrum-consent"));
  EXPECT_EQ(f.h.find(".kestrum-frame .screen").text(), "Screen");
  // The screen belongs to the frame and must not end up among the banners, unlike children, which
  // do.
  EXPECT_FALSE(f.h.find(".kestrum-banners .screen"));
  f.h.find_text(".kestrum-consent .kestrum-banner-link", "OK").click();
  f.h.settle();
  EXPECT_FALSE(f.h.find(".kestrum-consent"));
  EXPECT_FALSE(f.h.find(".kestrum-frame").has_class("kestrum-asking"));
  EXPECT_EQ(f.h.find(".kestrum-frame .screen").text(), "Screen");
}

TEST(Banners, WithoutTelemetryNothingIsAskedOrRecorded) {
  Fixture f;
  f.offer("0.2.0", "https://maker.test/dl/quillary|no-browser.deb");  // refused by the opener
  f.mount(BannersProps::builder(false).build());
  f.wait_for_tasks();
  // The condition is never met, so this just spends 300 ms in which a wrongly asked question could
  // appear; its result doesn't matter.
  f.h.run_until([] { return false; }, 300ms);
  EXPECT_FALSE(f.h.find(".kestrum-consent"));
  f.h.find_text(".kestrum-banner-link", "Download").click();
  EXPECT_FALSE(stdfs::exists(f.telemetry_dir()));
}

// Renders the banners with the first or the second callback, as its cell says.
struct SwitchProps {
  // A copy of the cell shares its value with the test's own, so setting that one changes what
  // Switch reads here.
  ui::Cell<bool> second;
  ui::Callback<std::string> a, b;
  bool operator==(const SwitchProps&) const = default;
};
ui::Element Switch(ui::Scope&, const SwitchProps& p) {
  return ui::component(Banners, BannersProps::builder(true).on_update_offered(p.second.get() ? p.b : p.a).build());
}

TEST(Banners, OfferedCallbackGetsTheVersionAndLaterPropsReplaceIt) {
  Fixture f;
  f.offer("0.2.0");
  std::vector<std::string> first, second;
  ui::Cell<bool> use_second(false);
  f.h.mount(Switch, SwitchProps{use_second, [&](std::string v) { first.push_back(v); },
                                [&](std::string v) { second.push_back(v); }});
  // Switched before the check's first pass at 3 s, so the offer arrives with the new callback in
  // place; a callback kept from the mount would fill first instead.
  use_second.set(true);
  f.h.settle();
  f.wait_for_tasks();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, std::vector<std::string>{"0.2.0"});
  // The file's existence is tested first, since the read result is dereferenced without a check.
  EXPECT_FALSE(stdfs::exists(f.telemetry_dir() / "events.jsonl") &&
               platform::fs::read(f.telemetry_dir() / "events.jsonl")->find("update_offered") != std::string::npos);
}

TEST(Banners, Megabytes) {
  // A megabyte is 1,000,000 bytes, rounded to one decimal: 49,999 gives 0.0, 50,001 gives 0.1, and
  // 123,456,789 becomes 123.5.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.0 MB"}, {49'999, "0.0 MB"}, {50'001, "0.1 MB"}, {1'000'000, "1.0 MB"}, {123'456'789, "123.5 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(megabytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace kestrum::ui::banners
