/*
 * Decides whether usage events may be recorded and turns them into queued lines. An event goes
 * from record to record_for, which checks active_for, gives the installation an id on first use,
 * builds lines with make_line_for and appends them to the queue in the app's folder. Permission
 * combines the stored state with opt-out variables, read from the process first and then from the
 * login shell's answer, which fill_login_env sets once. Until that call, a variable missing from
 * the process counts as an opt-out, so start must run before events can be expected to get
 * through.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "kestrum/telemetry.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace kestrum::telemetry {

namespace {

// Null until the login shell has answered. The map is never changed or freed once published, so
// readers may keep the plain pointer without a lock.
std::atomic<const std::map<std::string, std::string>*> g_login{nullptr};

std::string lower_trimmed(std::string_view s) { return platform::text::lower_ascii(platform::text::trim_ascii(s)); }

std::optional<std::string> process_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value || !platform::fs::is_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// A queue file that cannot be examined, such as one not yet created, counts as not full.
bool queue_full(const stdfs::path& folder) {
  struct stat st {};
  if (::stat((folder / "events.jsonl").c_str(), &st) != 0) return false;
  return static_cast<std::uintmax_t>(st.st_size) > kQueueLimit;
}

// Properties are stored as strings, since parse_line refuses a line with any other kind of
// property value.
std::string value_text(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "yes" : "no";
  return std::to_string(std::get<std::uint32_t>(v));
}

}  // namespace

std::vector<std::string> opt_out_vars() { return opt_out_vars_for(app::get()); }

// The app's own name is derived from its id: "my-app.x" gives "MY_APP_X_NO_TELEMETRY". Without an
// app the three shared names remain.
std::vector<std::string> opt_out_vars_for(const app::App* app) {
  std::vector<std::string> names{"DISABLE_UPDATE_CHECK", "DO_NOT_TRACK", "ORVENDEL_NO_TELEMETRY"};
  if (app) {
    std::string id = app->id;
    for (char& c : id) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '-' || c == '.') c = '_';
    }
    names.push_back(id + "_NO_TELEMETRY");
  }
  return names;
}

bool fill_login_env(std::map<std::string, std::string> values) {
  auto* fresh = new std::map<std::string, std::string>(std::move(values));
  const std::map<std::string, std::string>* expected = nullptr;
  // The first caller wins. A later one finds a non-null pointer, frees its own copy and returns
  // false, so a map already handed out by login_env stays valid.
  if (g_login.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

const std::map<std::string, std::string>* login_env() { return g_login.load(std::memory_order_acquire); }

// A value in the process outranks the login shell's. DISABLE_UPDATE_CHECK blocks by being set at
// all, even to "0" or nothing; the other names block unless the trimmed, lower-cased value is
// empty, "0", "no" or "false", so " False " does not block.
bool blocks(const std::vector<std::string>& names,
            const std::function<std::optional<std::string>(const std::string&)>& process,
            const std::map<std::string, std::string>* login) {
  for (const auto& name : names) {
    std::optional<std::string> value = process(name);
    if (!value) {
      // Until the login shell has answered, assume the user opted out.
      if (!login) {
        value = "1";
      } else if (auto it = login->find(name); it != login->end()) {
        value = it->second;
      }
    }
    if (!value) continue;
    if (name == "DISABLE_UPDATE_CHECK") return true;
    const std::string v = lower_trimmed(*value);
    if (!(v.empty() || v == "0" || v == "no" || v == "false")) return true;
  }
  return false;
}

bool env_blocks() { return env_blocks_for(app::get()); }

bool env_blocks_for(const app::App* app) { return blocks(opt_out_vars_for(app), process_value, login_env()); }

// No value means either that there is no app folder or that the user has not answered yet.
std::optional<bool> consent() {
  auto folder = dir();
  if (!folder) return std::nullopt;
  return load_state(*folder).consent;
}

bool active() { return active_for(app::get()); }

bool active_for(const app::App* app) {
  auto folder = dir_for(app);
  if (!folder) return false;
  const State state = load_state(*folder);
  // An explicit answer outweighs the informed flag; without one, having been shown the notice is
  // enough. The environment can still veto both.
  const bool base = state.consent ? *state.consent : state.informed;
  return base && !env_blocks_for(app);
}

Line make_line(const Event& event, std::uint64_t time) { return make_line_for(app::get(), event, time); }

Line make_line_for(const app::App* app, const Event& event, std::uint64_t time) {
  Line line;
  line.t = time;
  line.l = launch_id();
  line.av = app ? app->version : "unknown";
  switch (event.kind) {
    case Event::Kind::AppStarted: line.n = "app_started"; break;
    case Event::Kind::AppInstalled: line.n = "app_installed"; break;
    case Event::Kind::UpdateOffered:
      line.n = "update_offered";
      line.p["to"] = sanitise_version(event.text);
      break;
    case Event::Kind::UpdateClicked:
      line.n = "update_clicked";
      line.p["to"] = sanitise_version(event.text);
      break;
    case Event::Kind::Named:
      line.n = event.text;
      for (const auto& property : event.properties) line.p[property.key] = value_text(property.value);
      break;
    case Event::Kind::Milestone: line.n = event.text; break;
  }
  return line;
}

void record(Event event) { record_for(app::get(), std::move(event)); }

void record_for(const app::App* app, Event event) {
  try {
    auto folder = dir_for(app);
    if (!folder) return;
    const bool on = active_for(app);
    const std::uint64_t now = now_seconds();
    if (!on) return;
    std::lock_guard lock(io_lock());
    State state = load_state(*folder);
    std::vector<Line> lines;
    // The first recorded event creates the installation id, and app_installed is queued ahead of
    // the event that triggered it.
    if (state.install_id.empty()) {
      std::string id = random_hex();
      if (id.empty()) return;
      state.install_id = std::move(id);
      state.first_seen = date_of(now);
      save_state(*folder, state);
      if (queue_full(*folder)) return;
      lines.push_back(make_line_for(app, Event::app_installed(), now));
    } else if (queue_full(*folder)) {
      return;
    }
    if (event.kind == Event::Kind::Milestone) {
      for (const auto& done : state.milestones) {
        if (done == event.text) {
          // The milestone was reached before, but lines may already hold app_installed, which
          // still has to be written.
          append(*folder, lines);
          return;
        }
      }
      state.milestones.push_back(event.text);
      // Saved before the line is appended, so an interruption between the two loses the milestone
      // instead of counting it twice.
      save_state(*folder, state);
      Line line = make_line_for(app, event, now);
      std::int64_t days = 0;
      auto today = days_of(date_of(now));
      auto first = days_of(state.first_seen);
      if (today && first) {
        const __int128 diff = static_cast<__int128>(*today) - *first;
        // A clock set back, or a first_seen that does not parse, leaves days at 0. First seen on
        // 2024-03-01 and reached on 2024-03-04 gives 3.
        if (diff > 0 && diff <= std::numeric_limits<std::int64_t>::max()) days = static_cast<std::int64_t>(diff);
      }
      line.p["days"] = std::to_string(days);
      lines.push_back(std::move(line));
    } else {
      lines.push_back(make_line_for(app, event, now));
    }
    append(*folder, lines);
  } catch (...) {
    // Recording never disturbs its caller.
  }
}

}  // namespace kestrum::telemetry
