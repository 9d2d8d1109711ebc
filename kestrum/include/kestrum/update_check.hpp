// The maker's release manifest, the choice of the download for this machine,
// and the background task that looks for a newer release.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kestrum/app.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::update_check {

struct Artifact {
  std::string url;
  std::string sha256;
  bool operator==(const Artifact&) const = default;
};

// Kind name to artifact, sorted by key in byte order.
using Artifacts = std::map<std::string, Artifact>;

struct Platforms {
  Artifacts macos;
  Artifacts windows;
  Artifacts linux;
  bool operator==(const Platforms&) const = default;
};

struct LatestJson {
  std::string version;
  std::string tag;
  Platforms platforms;
  bool operator==(const LatestJson&) const = default;
};

// A newer release for this machine.
struct UpdateInfo {
  std::string version;  // as the manifest writes it
  std::string tag;
  std::string download_url;  // the artifact's url plus the updater marker, or the app page
  std::string sha256;        // empty when no artifact was chosen
  bool operator==(const UpdateInfo&) const = default;
};

// A version as major.minor.patch with an optional pre-release (build metadata
// and parts after the third are ignored).
struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string pre;  // empty: a release
};

// Leading lower-case "v"s dropped; none when the text is no version.
std::optional<Version> parse_version(std::string_view text);
// SemVer precedence: -1, 0 or 1.
int compare(const Version& a, const Version& b);
// Both read and `latest` has the higher precedence (1.2.3-rc1 < 1.2.3).
bool is_newer(std::string_view latest, std::string_view current);

// None when the text is no usable manifest.
std::optional<LatestJson> parse_manifest(std::string_view text);
// The artifact for the os and architecture, or none.
std::optional<Artifact> choose(const LatestJson& manifest, std::string_view os, std::string_view arch);
// The offer when the manifest names a version newer than `current`.
std::optional<UpdateInfo> newer_than(std::string_view manifest, std::string_view current, std::string_view os,
                                     std::string_view arch, std::string_view page);

// `url` with the marker that tells the maker's site the updater asked.
std::string with_updater_marker(std::string_view url);

// ORVENDEL_UPDATE_URL when set and valid text, else the maker's manifest
// address for the app.
std::string manifest_address(const app::App& app);
// The app's page on the maker's website.
std::string page_address(const app::App& app);

// One pass: fetch and compare. Nothing while DISABLE_UPDATE_CHECK is present,
// the app is unnamed, or nothing newer is found. A manifest not fetched over
// https gives an offer without digest, which is never installable.
platform::rt::Task<std::optional<UpdateInfo>> check();
platform::rt::Task<std::optional<UpdateInfo>> check_via(const app::App* app);

// What the task writes into the banner's cells.
struct OfferSink {
  std::function<void(std::optional<UpdateInfo>)> set_offer;
  std::function<void(bool)> set_installable;
};

// The task's memory between passes.
class Checker {
 public:
  // Runs one pass and hands a newly found version on: the callback (or the
  // UpdateOffered event when telemetry is on), then installable, then offer.
  platform::rt::Task<void> pass(const app::App* app, bool telemetry,
                                const std::function<void(const std::string&)>& on_update_offered,
                                const OfferSink& sink);
  const std::optional<std::string>& last_offered() const { return last_offered_; }

 private:
  std::optional<std::string> last_offered_;
};

// Whether the hourly wake-up runs a pass: the wall clock went back, or a whole
// day has passed since the last pass ended.
bool day_passed(std::chrono::system_clock::time_point last_end, std::chrono::system_clock::time_point now);

// The banner's update-check task: 3 s, a pass, then hourly wake-ups that run
// a pass once a day. Never ends.
platform::rt::Task<void> run_task(bool telemetry, std::function<void(const std::string&)> on_update_offered,
                                  OfferSink sink);

}  // namespace kestrum::update_check
