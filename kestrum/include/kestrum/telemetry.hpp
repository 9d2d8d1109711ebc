// Usage telemetry: the store on disk (state file and event queue), the events,
// whether telemetry is active, the user's answer and the sending of batches to
// the maker's website.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrum/app.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::telemetry {

namespace stdfs = std::filesystem;

// "telemetry.json": the answer, whether the question was shown, the install.
struct State {
  std::optional<bool> consent;
  bool informed = false;
  std::string install_id;
  std::string first_seen;  // YYYY-MM-DD, UTC
  std::vector<std::string> milestones;
  bool operator==(const State&) const = default;
};

// One line of "events.jsonl".
struct Line {
  std::string n;
  std::uint64_t t = 0;
  std::string l;
  std::string av;
  std::map<std::string, std::string> p;
  bool operator==(const Line&) const = default;
};

struct Batch {
  std::vector<Line> lines;
  std::string install_id;
  bool operator==(const Batch&) const = default;
};

inline constexpr std::uint64_t kMaxAge = 604'800;  // seconds a queued line is kept
inline constexpr std::size_t kBatchBytes = 4'000;  // line text per batch beyond the first line
inline constexpr std::size_t kBatchLines = 200;
inline constexpr std::uintmax_t kQueueLimit = 262'143;  // bytes; a larger queue takes no more events

// ---- store ----

// The app's telemetry folder; none while the app is unnamed.
std::optional<stdfs::path> dir();
std::optional<stdfs::path> dir_for(const app::App* app);

State load_state(const stdfs::path& folder);
void save_state(const stdfs::path& folder, const State& state);
std::string state_json(const State& state);

std::string line_json(const Line& line);
std::optional<Line> parse_line(std::string_view text);

void append(const stdfs::path& folder, const std::vector<Line>& lines);
// An empty list deletes the queue.
void rewrite(const stdfs::path& folder, const std::vector<Line>& lines);
// Drops stale and unparsable lines, then takes a batch from the front.
std::optional<Batch> next_batch(const stdfs::path& folder, std::uint64_t now);
// Removes the first `count` parsable lines.
void forget_sent(const stdfs::path& folder, std::size_t count);

platform::Done write_atomic(const stdfs::path& path, std::string_view bytes);
std::string random_hex();
// YYYY-MM-DDTHH:MM:SSZ
std::string timestamp_of(std::uint64_t seconds);
// YYYY-MM-DD
std::string date_of(std::uint64_t seconds);
std::string sanitise_version(std::string_view text);
// Days since 1970-01-01; none for a malformed date or one out of range.
std::optional<std::int64_t> days_of(std::string_view text);
const std::string& launch_id();

// Held around every read-modify-write of the two files.
std::mutex& io_lock();

// ---- events ----

using Value = std::variant<std::string, bool, std::uint32_t>;

struct Property {
  std::string key;
  Value value;
};

struct Event {
  enum class Kind { AppStarted, AppInstalled, UpdateOffered, UpdateClicked, Named, Milestone };
  Kind kind = Kind::AppStarted;
  std::string text;  // the version, or the name of a Named or Milestone event
  std::vector<Property> properties;

  static Event app_started() { return {Kind::AppStarted, {}, {}}; }
  static Event app_installed() { return {Kind::AppInstalled, {}, {}}; }
  static Event update_offered(std::string version) { return {Kind::UpdateOffered, std::move(version), {}}; }
  static Event update_clicked(std::string version) { return {Kind::UpdateClicked, std::move(version), {}}; }
  static Event named(std::string name, std::vector<Property> properties) {
    return {Kind::Named, std::move(name), std::move(properties)};
  }
  static Event milestone(std::string name) { return {Kind::Milestone, std::move(name), {}}; }
};

// Queues the event when telemetry is active; never fails.
void record(Event event);
void record_for(const app::App* app, Event event);

Line make_line(const Event& event, std::uint64_t time);
Line make_line_for(const app::App* app, const Event& event, std::uint64_t time);

std::vector<std::string> opt_out_vars();
std::vector<std::string> opt_out_vars_for(const app::App* app);

// The variables the user's login shell sets; filled once per process.
// Answers whether this call filled it.
bool fill_login_env(std::map<std::string, std::string> values);
const std::map<std::string, std::string>* login_env();

// The decision itself: `process` gives the process's value of a name (none
// when unset or not valid text); `login` is null while not yet filled.
bool blocks(const std::vector<std::string>& names,
            const std::function<std::optional<std::string>(const std::string&)>& process,
            const std::map<std::string, std::string>* login);
bool env_blocks();
bool env_blocks_for(const app::App* app);

std::optional<bool> consent();
bool active();
bool active_for(const app::App* app);

// ---- consent and sending ----

void set_consent(bool yes);
void set_consent_in(const stdfs::path& folder, bool yes);
void mark_informed();
void mark_informed_in(const stdfs::path& folder);

// The maker's website followed by "/ping".
std::string ping_address();
// The batch object as compact JSON, keys sorted at every level.
std::string batch_json(std::string_view app_id, const Batch& batch, std::uint64_t now);
// `address` with "b=" and the URL-safe, unpadded Base64 of the batch text.
std::string ping_url(std::string_view address, std::string_view batch_text);

// Fills the login environment (on the pool) and records AppStarted once per process.
platform::rt::Task<void> start();
// Sends one batch; true when it went out and was accepted.
platform::rt::Task<bool> flush_to(const stdfs::path& folder, std::string address, std::uint64_t now);
platform::rt::Task<bool> flush_to_via(const app::App* app, const stdfs::path& folder, std::string address,
                                      std::uint64_t now);
// Up to ten batches, stopping at the first that is not accepted.
platform::rt::Task<void> flush(const stdfs::path& folder, std::uint64_t now);
platform::rt::Task<void> flush_via(const app::App* app, const stdfs::path& folder, std::string address,
                                   std::uint64_t now);
platform::rt::Task<void> flush_forever();

// The banner's telemetry task: start, the question, 10 s, then sending for ever.
platform::rt::Task<void> run_task(bool telemetry, std::function<void(bool)> set_ask_consent);

}  // namespace kestrum::telemetry
