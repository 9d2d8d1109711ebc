/*
 * Keeps the telemetry state and the event queue on disk, one folder per app, and converts between
 * seconds, day counts and dates. The state is a single JSON object replaced as a whole; the queue
 * holds one JSON object per line, to which append adds at the end. next_batch drops stale and
 * unreadable lines and copies the oldest remaining ones into a batch, and forget_sent later
 * removes that many from the front. The two must be used in that order with no other batch taken
 * in between.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "kestrum/telemetry.hpp"
#include "platform/crypto.hpp"
#include "platform/dirs.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/owned.hpp"

namespace kestrum::telemetry {

namespace {

using platform::json::Json;
using platform::json::Ordered;

constexpr const char* kState = "telemetry.json";
constexpr const char* kQueue = "events.jsonl";

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The newline ends a line instead of separating two, so "a\n" gives one piece and "a\n\nb" gives
// three, the middle one empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The width counts digits without the sign: pad(-5, 2) gives "-05".
std::string pad(std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Howard Hinnant's civil-from-days; every u64 second count fits.
Civil civil_from_days(std::int64_t z) {
  // Moves day zero to 1 March of year 0, so that a leap day falls at the end of a year. For z = 0
  // this gives 719468, era 4 and day 135080 of that era; yoe is then 369, doy 306 and mp 10, which
  // comes out as 1 January.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(z - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // Years are counted from March here, so January and February belong to the next calendar year:
  // 1969 becomes 1970 in the example above.
  return {y + (m <= 2), m, d};
}

std::string civil_text(const Civil& c) { return pad(c.year, 4) + "-" + pad(c.month, 2) + "-" + pad(c.day, 2); }

std::optional<std::int64_t> read_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  __int128 value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // One more than the largest value is let through for now, because the smallest int64 has that
    // magnitude. The range check after the sign is applied refuses it when positive. Stopping here
    // also keeps the 128-bit sum from overflowing on long input.
    if (value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::optional<std::string> read_queue(const stdfs::path& folder) {
  auto text = platform::fs::read_text(folder / kQueue);
  if (!text.ok()) return std::nullopt;
  return std::move(*text);
}

std::vector<Line> parsable_lines(std::string_view text) {
  std::vector<Line> lines;
  for (auto raw : split_lines(text)) {
    if (auto line = parse_line(raw)) lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace

// Held around each read-change-write of the state or queue. save_state, append and rewrite do not
// take it themselves, so their callers must. std::mutex is not recursive: next_batch, forget_sent,
// set_consent_in and mark_informed_in must not be called with it held.
std::mutex& io_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<stdfs::path> dir() { return dir_for(app::get()); }

// Without a known data home the folder is relative to the working directory. The path is just
// computed here; save_state and append create it.
std::optional<stdfs::path> dir_for(const app::App* app) {
  if (!app) return std::nullopt;
  stdfs::path base = platform::dirs::data_home().value_or(stdfs::path("."));
  return base / "orvendel" / "telemetry" / app->data_key;
}

std::string state_json(const State& state) {
  Ordered o = Ordered::object();
  // An unanswered question is written as null, which load_state reads back as no answer and not as
  // a refusal.
  o["consent"] = state.consent ? Ordered(*state.consent) : Ordered(nullptr);
  o["informed"] = state.informed;
  o["install_id"] = state.install_id;
  o["first_seen"] = state.first_seen;
  if (!state.milestones.empty()) o["milestones"] = state.milestones;
  return platform::json::pretty(o);
}

State load_state(const stdfs::path& folder) {
  State state;
  auto text = platform::fs::read(folder / kState);
  if (!text.ok()) return state;
  auto parsed = platform::json::parse(*text);
  if (!parsed.ok() || !parsed->duplicates.empty() || !parsed->value.is_object()) return state;
  const Json& j = parsed->value;
  // Values are collected in a second object, so one member of the wrong type yields a default
  // state and not a half-filled one. Missing members keep their defaults.
  State read;
  try {
    if (auto it = j.find("consent"); it != j.end() && !it->is_null()) read.consent = it->get<bool>();
    if (auto it = j.find("informed"); it != j.end()) read.informed = it->get<bool>();
    if (auto it = j.find("install_id"); it != j.end()) read.install_id = it->get<std::string>();
    if (auto it = j.find("first_seen"); it != j.end()) read.first_seen = it->get<std::string>();
    if (auto it = j.find("milestones"); it != j.end()) read.milestones = it->get<std::vector<std::string>>();
  } catch (const Json::exception&) {
    return state;
  }
  return read;
}

// Failures are not reported: the caller goes on as if the state had been stored, and the next
// load_state shows what is really on disk.
void save_state(const stdfs::path& folder, const State& state) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  (void)write_atomic(folder / kState, state_json(state));
}

std::string line_json(const Line& line) {
  Ordered o = Ordered::object();
  o["n"] = line.n;
  o["t"] = line.t;
  o["l"] = line.l;
  o["av"] = line.av;
  if (!line.p.empty()) {
    Ordered p = Ordered::object();
    for (const auto& [k, v] : line.p) p[k] = v;
    o["p"] = std::move(p);
  }
  return platform::json::compact(o);
}

// Strict on purpose of the callers, which treat a refused line as one to drop: n, l and av must be
// strings, t an unsigned integer, and p, if present, an object of strings. A negative or
// fractional t refuses the whole line, as does a duplicate key. Other members are ignored and
// disappear when the line is written again.
std::optional<Line> parse_line(std::string_view text) {
  // split_lines cuts at the newline alone, so a line ended by CR LF still carries its CR.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (is_blank(text)) return std::nullopt;
  auto parsed = platform::json::parse(text);
  if (!parsed.ok() || !parsed->duplicates.empty() || !parsed->value.is_object()) return std::nullopt;
  const Json& j = parsed->value;
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Line line;
  auto n = text_of("n"), l = text_of("l"), av = text_of("av");
  auto t = j.find("t");
  if (!n || !l || !av || t == j.end() || !t->is_number_unsigned()) return std::nullopt;
  line.n = std::move(*n);
  line.l = std::move(*l);
  line.av = std::move(*av);
  line.t = t->get<std::uint64_t>();
  if (auto p = j.find("p"); p != j.end()) {
    if (!p->is_object()) return std::nullopt;
    for (const auto& [k, v] : p->items()) {
      if (!v.is_string()) return std::nullopt;
      line.p[k] = v.get<std::string>();
    }
  }
  return line;
}

void append(const stdfs::path& folder, const std::vector<Line>& lines) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  const stdfs::path path = folder / kQueue;
  // O_APPEND places each write at the current end of the file, even if another process has added
  // to it since the open.
  platform::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return;
  for (const auto& line : lines) {
    const std::string text = line_json(line) + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      // An interrupted write is retried, and a short one continues from the bytes already written.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
}

// An empty queue is represented by no file at all, not by an empty one.
void rewrite(const stdfs::path& folder, const std::vector<Line>& lines) {
  if (lines.empty()) {
    std::error_code ec;
    stdfs::remove(folder / kQueue, ec);
    return;
  }
  std::string text;
  for (const auto& line : lines) text += line_json(line) + "\n";
  (void)write_atomic(folder / kQueue, text);
}

std::optional<Batch> next_batch(const stdfs::path& folder, std::uint64_t now) {
  std::lock_guard lock(io_lock());
  auto text = read_queue(folder);
  if (!text) return std::nullopt;
  size_t non_blank = 0;
  std::vector<Line> kept;
  for (auto raw : split_lines(*text)) {
    if (!is_blank(raw)) ++non_blank;
    auto line = parse_line(raw);
    if (!line) continue;
    // The sum is capped at the largest value. Without that, a timestamp close to the limit would
    // wrap to a small number and the line would look expired. A line is still kept when its age
    // equals kMaxAge exactly.
    const std::uint64_t until = line->t > std::numeric_limits<std::uint64_t>::max() - kMaxAge
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : line->t + kMaxAge;
    if (until >= now) kept.push_back(std::move(*line));
  }
  // Blank lines never parse, so equal counts mean that nothing was dropped and the file can stay
  // as it is. Otherwise it is rewritten, which also lets forget_sent count the same lines from the
  // front as this batch does.
  if (kept.size() != non_blank) rewrite(folder, kept);
  State state = load_state(folder);
  if (kept.empty() || state.install_id.empty()) return std::nullopt;
  Batch batch{{}, state.install_id};
  size_t total = 0;
  for (auto& line : kept) {
    if (batch.lines.size() >= kBatchLines) break;
    const size_t size = line_json(line).size() + 1;
    // The first line is taken whatever its size; otherwise one larger than kBatchBytes would block
    // the queue for good. The size includes the newline that the line has in the file.
    if (!batch.lines.empty() && total + size > kBatchBytes) break;
    total += size;
    batch.lines.push_back(std::move(line));
  }
  return batch;
}

// Reads the file afresh, since events may have been added while the batch was being sent. With
// three lines queued, two sent and one added meanwhile, the third and the new one remain. A count
// at or beyond the number of lines empties the queue.
void forget_sent(const stdfs::path& folder, std::size_t count) {
  std::lock_guard lock(io_lock());
  auto text = read_queue(folder);
  if (!text) return;
  auto lines = parsable_lines(*text);
  if (count >= lines.size()) {
    lines.clear();
  } else {
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
  }
  rewrite(folder, lines);
}

platform::Done write_atomic(const stdfs::path& path, std::string_view bytes) {
  return platform::fs::replace(path, bytes);
}

// Sixteen random bytes give 32 hex digits. An empty string means that no randomness was available,
// on which record_for gives up instead of storing an empty id.
std::string random_hex() {
  auto bytes = platform::crypto::random_bytes(16);
  if (!bytes.ok()) return {};
  return platform::encoding::hex_encode(*bytes);
}

// The result is UTC: 90061 seconds are one day, one hour, one minute and one second, giving
// "1970-01-02T01:01:01Z".
std::string timestamp_of(std::uint64_t seconds) {
  const auto days = static_cast<std::int64_t>(seconds / 86'400);
  const std::uint64_t rest = seconds % 86'400;
  return civil_text(civil_from_days(days)) + "T" + pad(static_cast<std::int64_t>(rest / 3600), 2) + ":" +
         pad(static_cast<std::int64_t>(rest / 60 % 60), 2) + ":" + pad(static_cast<std::int64_t>(rest % 60), 2) + "Z";
}

std::string date_of(std::uint64_t seconds) {
  return civil_text(civil_from_days(static_cast<std::int64_t>(seconds / 86'400)));
}

// Allows at most 20 ASCII letters, digits, dots and hyphens. "1.2.3-beta" passes unchanged, while
// "1.0+5" becomes "unknown"; nothing is cut or replaced piecemeal.
std::string sanitise_version(std::string_view text) {
  if (text.empty() || text.size() > 20) return "unknown";
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return "unknown";
  }
  return std::string(text);
}

// Undoes date_of: "1970-01-02" gives 1. Text with a leading minus is refused, because the part
// before the first dash is then empty.
std::optional<std::int64_t> days_of(std::string_view text) {
  auto first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto y = read_i64(text.substr(0, first));
  auto m = read_i64(text.substr(first + 1, second - first - 1));
  auto d = read_i64(text.substr(second + 1));
  if (!y || !m || !d) return std::nullopt;
  // Hinnant's days-from-civil in 128 bits; a result outside 64 bits is refused.
  const __int128 year = static_cast<__int128>(*y) - (*m <= 2 ? 1 : 0);
  const __int128 month = *m;
  // Division truncates towards zero, so negative years are shifted first to round down: year -1
  // belongs to era -1, not 0, and yoe stays within 0 to 399.
  const __int128 era = (year >= 0 ? year : year - 399) / 400;
  const __int128 yoe = year - era * 400;
  // Months count from March, so March is 0 and January 10. 1 January gives (153 * 10 + 2) / 5 + 1
  // - 1 = 306, the value that civil_from_days starts from in reverse.
  const __int128 doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + *d - 1;
  const __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const __int128 days = era * 146097 + doe - 719468;
  if (days < std::numeric_limits<std::int64_t>::min() || days > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return static_cast<std::int64_t>(days);
}

const std::string& launch_id() {
  // Created at the first call and shared by all lines of this process; the language makes that
  // first call thread-safe.
  static const std::string id = random_hex();
  return id;
}

}  // namespace kestrum::telemetry
