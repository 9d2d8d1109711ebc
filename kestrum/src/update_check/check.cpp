/*
 * Looks for a newer release once a day and hands what it finds to the caller's sinks. run_task
 * drives Checker::pass, which calls check_via to fetch the manifest and lets newer_than judge it.
 * A failed fetch, an unusable manifest and an up-to-date program all end as nullopt, so callers
 * cannot tell them apart.
 */
#include <cstdlib>

#include "kestrum/endpoints.hpp"
#include "kestrum/http.hpp"
#include "kestrum/self_update.hpp"
#include "kestrum/telemetry.hpp"
#include "kestrum/update_check.hpp"
#include "platform/fs.hpp"
#include "platform/rt/timer.hpp"

namespace kestrum::update_check {

namespace {

constexpr std::chrono::seconds kFetchTimeout{5};

bool is_https(std::string_view address) {
  if (address.size() < 8) return false;
  std::string head(address.substr(0, 8));
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return head == "https://";
}

}  // namespace

std::string manifest_address(const app::App& app) {
  // An override that fails either test is dropped silently and the default address is used.
  if (const char* set = std::getenv("ORVENDEL_UPDATE_URL");
      set && platform::fs::is_utf8(set) && endpoints::acceptable_override(set))
    return set;
  return endpoints::website() + "/downloads/" + app.id + "/latest/latest.json";
}

std::string page_address(const app::App& app) { return endpoints::website() + "/en/apps/" + app.id; }

platform::rt::Task<std::optional<UpdateInfo>> check() { return check_via(app::get()); }

platform::rt::Task<std::optional<UpdateInfo>> check_via(const app::App* app) {
  // Presence alone switches the check off, even with an empty value.
  if (std::getenv("DISABLE_UPDATE_CHECK") != nullptr) co_return std::nullopt;
  if (!app) co_return std::nullopt;
  const std::string address = manifest_address(*app);
  // A redirect elsewhere (https to http above all) is not followed: the digest
  // below is trusted for the manifest's address only.
  auto answer = co_await http::send_via(app, address, kFetchTimeout, "updater", {}, std::nullopt, false,
                                        /*same_origin=*/true);
  if (!answer) co_return std::nullopt;
  auto info = newer_than(answer->body, app->version, "linux", "x86_64", page_address(*app));
  // A digest that came over plain http proves nothing: offer the download only.
  if (info && !is_https(address)) info->sha256.clear();
  co_return info;
}

platform::rt::Task<void> Checker::pass(const app::App* app, bool telemetry,
                                       const std::function<void(const std::string&)>& on_update_offered,
                                       const OfferSink& sink) {
  auto found = co_await check_via(app);
  if (!found) co_return;
  // Only the latest offer is remembered: a repeated version stays quiet, but a different one in
  // between makes it count as new again.
  if (last_offered_ && *last_offered_ == found->version) co_return;
  last_offered_ = found->version;
  // A callback replaces the telemetry record; the two are not both used.
  if (on_update_offered) {
    on_update_offered(found->version);
  } else if (telemetry) {
    telemetry::record(telemetry::Event::update_offered(found->version));
  }
  // Must run before set_offer, which moves the found update away.
  if (sink.set_installable) sink.set_installable(self_update::installable(*found));
  if (sink.set_offer) sink.set_offer(std::move(found));
}

bool day_passed(std::chrono::system_clock::time_point last_end, std::chrono::system_clock::time_point now) {
  // A clock set back would otherwise stretch the wait, so it counts as a day passed.
  if (now < last_end) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - last_end).count() >= 86'400;
}

platform::rt::Task<void> run_task(bool telemetry, std::function<void(const std::string&)> on_update_offered,
                                  OfferSink sink) {
  co_await platform::rt::sleep(std::chrono::seconds(3));
  // Lives outside the loop because it carries the last offered version from pass to pass.
  Checker checker;
  while (true) {
    co_await checker.pass(app::get(), telemetry, on_update_offered, sink);
    const auto last_end = std::chrono::system_clock::now();
    // Waking hourly to compare wall-clock time notices a clock change within about an hour, not
    // after one long sleep.
    do {
      co_await platform::rt::sleep(std::chrono::hours(1));
    } while (!day_passed(last_end, std::chrono::system_clock::now()));
  }
}

}  // namespace kestrum::update_check
