/*
 * Runs the update check end to end: a local HTTP server hands out a JSON manifest, environment
 * variables point the check at it, and a fake app record carries the HTTP hook that fetches it.
 * Checker::pass reports through a callback, given the version, and through a sink whose writes are
 * logged in order; check_via is called directly where only the found update matters. The
 * environment guards must stay alive while a check runs, since the manifest address and the off
 * switch are set through them. The last two tests need no server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fake_site.hpp"
#include "support/http_server.hpp"
#include "kestrum/update_check.hpp"
#include "platform/rt/block_on.hpp"

namespace {

using kestrum::update_check::Checker;
using kestrum::update_check::OfferSink;
using kestrum::update_check::UpdateInfo;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// Only the version varies. The single entry is a linux tarball, so expectations on the download
// address and the digest hold only when the check runs for linux.
std::string manifest(const std::string& version) {
  return R"({"version":")" + version +
         R"(","tag":"t","platforms":{"linux":{"tarball":{"url":"https://dl.test/quillary.tar.gz","sha256":"ab"}}}})";
}

// A fake site serving whatever manifest the test sets.
struct Site {
  // Guards body, which the request handler reads and set() replaces, possibly from different
  // threads.
  std::mutex mu;
  std::string body = manifest("0.2.0");
  // Declared after mu and body, so both exist before the handler can run and outlast the server on
  // destruction.
  HttpServer server;
  explicit Site(bool https)
      : server(
            [this](const HttpRequest&) {
              std::lock_guard lock(mu);
              return HttpResponse::json(200, body);
            },
            {.https = https}) {}
  void set(std::string b) {
    std::lock_guard lock(mu);
    body = std::move(b);
  }
};

// What the pass wrote, in order.
struct Cells {
  std::vector<std::string> log;
  std::optional<UpdateInfo> offer;
  // Both lambdas hold this, so the Cells object must outlive every pass that was given its sink.
  OfferSink sink() {
    return {[this](std::optional<UpdateInfo> o) {
              // The log entry is built before o is moved from, while the version can still be
              // read.
              log.push_back("offer " + (o ? o->version : std::string("none")));
              offer = std::move(o);
            },
            [this](bool i) { log.push_back(std::string("installable ") + (i ? "yes" : "no")); }};
  }
};

// One Checker serves all four passes, so what it remembers carries over. The app runs 0.1.61:
// 0.2.0 is offered, the repeated 0.2.0 and the older 0.1.0 write nothing, and 0.3.0 is offered in
// turn.
TEST(UpdateCheck, OffersEachNewVersionOnceOverHttps) {
  Site site(true);
  fake_site::Env url("ORVENDEL_UPDATE_URL", site.server.url("/m/latest.json"));
  fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
  fake_site::Env website("ORVENDEL_WEBSITE_URL", "https://site.test");
  auto app = fake_site::app(site.server.ca_file().string());
  Checker checker;
  Cells cells;
  std::vector<std::string> offered;
  auto callback = [&](const std::string& v) { offered.push_back(v); };

  platform::rt::block_on(checker.pass(&app, true, callback, cells.sink()));
  ASSERT_TRUE(cells.offer);
  EXPECT_EQ(cells.offer->sha256, "ab");
  EXPECT_EQ(cells.offer->download_url, "https://dl.test/quillary.tar.gz?src=updater");
  // Must stop the test on failure, because the next line indexes the second entry.
  ASSERT_EQ(cells.log.size(), 2u);
  EXPECT_EQ(cells.log[1], "offer 0.2.0");  // installable is set before the offer

  // The same version again: nothing at all happens.
  platform::rt::block_on(checker.pass(&app, true, callback, cells.sink()));
  EXPECT_EQ(cells.log.size(), 2u);

  // Nothing newer: the earlier offer stays.
  site.set(manifest("0.1.0"));
  platform::rt::block_on(checker.pass(&app, true, callback, cells.sink()));
  EXPECT_EQ(cells.log.size(), 2u);

  site.set(manifest("0.3.0"));
  platform::rt::block_on(checker.pass(&app, true, callback, cells.sink()));
  EXPECT_EQ(cells.log.back(), "offer 0.3.0");
  EXPECT_EQ(offered, (std::vector<std::string>{"0.2.0", "0.3.0"}));
  // Each pass fetched the manifest, so the two silent ones come from comparing versions and not
  // from skipping the request.
  ASSERT_EQ(site.server.requests().size(), 4u);
  EXPECT_EQ(site.server.requests()[0].path, "/m/latest.json");
  EXPECT_EQ(site.server.requests()[0].header("User-Agent"), "quillary/0.1.61 (updater)");
}

// The manifest carries the digest "ab" here too, but over plain HTTP it comes back empty. The
// version is still reported, so the pass writes "installable no" and then the offer.
TEST(UpdateCheck, ManifestOverPlainHttpOffersNothingToInstall) {
  Site site(false);
  fake_site::Env url("ORVENDEL_UPDATE_URL", site.server.url("/latest.json"));
  fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
  auto app = fake_site::app();
  auto found = platform::rt::block_on(kestrum::update_check::check_via(&app));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "0.2.0");
  EXPECT_EQ(found->sha256, "");

  Checker checker;
  Cells cells;
  platform::rt::block_on(checker.pass(&app, false, {}, cells.sink()));
  EXPECT_EQ(cells.log, (std::vector<std::string>{"installable no", "offer 0.2.0"}));
}

// The secure server's handler refers to plain, which is therefore declared first and destroyed
// last. /away leads to another origin and /same stays on the secure one.
TEST(UpdateCheck, ARedirectLeavingTheManifestsOriginIsNotFollowed) {
  Site plain(false);
  HttpServer secure(
      [&](const HttpRequest& req) {
        if (req.path == "/same") return HttpResponse::redirect(302, "/latest.json");
        if (req.path == "/away") return HttpResponse::redirect(302, plain.server.url("/latest.json"));
        return HttpResponse::json(200, manifest("0.4.0"));
      },
      {.https = true});
  fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
  auto app = fake_site::app(secure.ca_file().string());
  {
    fake_site::Env url("ORVENDEL_UPDATE_URL", secure.url("/away"));
    EXPECT_FALSE(platform::rt::block_on(kestrum::update_check::check_via(&app)));
    // The plain server saw no request, so the redirect is refused before it is followed, not after
    // its answer arrives.
    EXPECT_TRUE(plain.server.requests().empty());
  }
  fake_site::Env url("ORVENDEL_UPDATE_URL", secure.url("/same"));
  auto found = platform::rt::block_on(kestrum::update_check::check_via(&app));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, "0.4.0");
  EXPECT_EQ(found->sha256, "ab");
}

TEST(UpdateCheck, SettingsThatStopOrBreakTheFetch) {
  Site site(true);
  auto app = fake_site::app(site.server.ca_file().string());
  {
    // Each block scopes its own variables, so the off switch of the first is undone before the
    // second tries its address.
    fake_site::Env url("ORVENDEL_UPDATE_URL", site.server.url("/latest.json"));
    fake_site::Env disable("DISABLE_UPDATE_CHECK", "");
    EXPECT_FALSE(platform::rt::block_on(kestrum::update_check::check_via(&app)));
  }
  {
    fake_site::Env url("ORVENDEL_UPDATE_URL", "");
    fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
    EXPECT_FALSE(platform::rt::block_on(kestrum::update_check::check_via(&app)));
  }
  EXPECT_TRUE(site.server.requests().empty());
  fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
  // A null app record gives no update instead of being dereferenced.
  EXPECT_FALSE(platform::rt::block_on(kestrum::update_check::check_via(nullptr)));
}

TEST(UpdateCheck, ManifestAddressDefaultsToTheWebsite) {
  fake_site::Env url("ORVENDEL_UPDATE_URL", std::nullopt);
  fake_site::Env website("ORVENDEL_WEBSITE_URL", "https://site.test");
  auto app = fake_site::app();
  EXPECT_EQ(kestrum::update_check::manifest_address(app), "https://site.test/downloads/quillary/latest/latest.json");
  EXPECT_EQ(kestrum::update_check::page_address(app), "https://site.test/en/apps/quillary");
}

// The limit is inclusive: 86,399 seconds after the last check is too early and 86,400 is due. A
// clock one second behind t0 is due as well, so a stored time lying in the future cannot hold
// checks back.
TEST(UpdateCheck, ADayMustPassOrTheClockGoBack) {
  using std::chrono::seconds;
  const auto t0 = std::chrono::system_clock::time_point{} + seconds(1'000'000);
  struct Case {
    std::chrono::system_clock::time_point now;
    bool due;
  };
  for (const Case& c : {Case{t0 + seconds(3600), false}, Case{t0 + seconds(86'399), false},
                        Case{t0 + seconds(86'400), true}, Case{t0 - seconds(1), true}, Case{t0, false}}) {
    EXPECT_EQ(kestrum::update_check::day_passed(t0, c.now), c.due);
  }
}

}  // namespace
