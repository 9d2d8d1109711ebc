/*
 * Suggests files from the library for something being made. A Want is built by chained calls that
 * describe what is accepted and what the work is about; candidates scores each item once, filters
 * its files, adds a bonus for role and sorts the result. Both the Want's text and the item's title
 * and tags pass through words, so they can be compared directly. Files no longer on disk are not
 * offered.
 */
#include "kestrum/library/pick.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "kestrum/library/ops.hpp"
#include "library/unicode.hpp"
#include "platform/fs.hpp"

namespace kestrum::library::pick {

namespace {

// Entries must be lower case and at least three characters long, because words compares them after
// lower-casing and after dropping shorter pieces.
constexpr std::array<std::string_view, 24> kStopWords = {"with", "your", "this", "that", "from", "pour", "avec", "dans",
                                                         "the",  "and",  "for",  "you",  "are",  "was",  "how",  "les",
                                                         "des",  "une",  "est",  "qui",  "que",  "sur",  "par",  "pas"};

bool file_exists(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The text is a view, so it must point at something lasting, such as a literal.
struct Reason {
  std::string_view text;
  int weight;
};

constexpr std::string_view kFromAnotherApp = "From another app";

}  // namespace

Want Want::make(std::string app, std::string title) {
  Want w;
  w.title = std::move(title);
  w.app = std::move(app);
  return w;
}

// Order matters: candidates gives roles nearer the front a larger bonus. An empty list accepts
// every role.
Want Want::with_roles(std::vector<Role> preferred) && {
  roles = std::move(preferred);
  return std::move(*this);
}

// Replaces the list, lower-cased to match the comparison in candidates. Extensions go in without a
// dot, since accept adds one: "mp4" and "mov" give ".mp4,.mov".
Want Want::with_extensions(const std::vector<std::string>& accepted) && {
  extensions.clear();
  for (const std::string& e : accepted) extensions.push_back(unicode::lower(e));
  return std::move(*this);
}

// Adds to what earlier calls gathered, without repeats. The pick:: prefix is needed because the
// member words hides the function.
Want Want::about(std::string_view text) && {
  for (std::string& w : pick::words(text))
    if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
  return std::move(*this);
}

Want Want::with_near(stdfs::path recording) && {
  near = std::move(recording);
  return std::move(*this);
}

Want Want::with_exclude(const std::vector<stdfs::path>& paths) && {
  exclude.insert(exclude.end(), paths.begin(), paths.end());
  return std::move(*this);
}

std::string Want::accept() const {
  std::string out;
  for (const std::string& e : extensions) {
    if (!out.empty()) out += ',';
    out += "." + e;
  }
  return out;
}

// "How to film Paris, Paris" gives "film" and "paris": "how" is a stop word, "to" is too short and
// the repeat is dropped. Length is counted in code points, not bytes.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::u32string piece;
  auto take = [&]() {
    if (piece.size() >= 3) {
      std::string w;
      for (char32_t c : piece) w += unicode::encode(c);
      bool stop = std::find(kStopWords.begin(), kStopWords.end(), w) != kStopWords.end();
      if (!stop && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(std::move(w));
    }
    piece.clear();
  };
  for (char32_t c : unicode::decode(unicode::lower(text))) {
    if (unicode::is_alphanumeric(c)) piece.push_back(c);
    else take();
  }
  // The text may end inside a word, which no separator would flush.
  take();
  return out;
}

// Each word of the query must occur somewhere in the title, meta, app or file name, as a substring
// and ignoring case. A blank query matches.
bool Candidate::matches(std::string_view query) const {
  std::string hay = title + " " + meta + " " + app + " " + lossy_utf8(file_name(path).value_or(""));
  hay = unicode::lower(hay);
  for (const std::string& piece : unicode::split_whitespace(unicode::lower(query)))
    if (hay.find(piece) == std::string::npos) return false;
  return true;
}

std::vector<Candidate> candidates(const std::vector<Item>& items, const Want& want, std::uint64_t now) {
  std::vector<Candidate> out;
  for (const Item& item : items) {
    bool same_recording = false;
    if (want.near)
      same_recording = std::any_of(item.files.begin(), item.files.end(),
                                   [&](const File& f) { return same_file(f.path, *want.near); });

    // Reasons that depend on the item alone.
    std::vector<std::string> item_words;
    std::vector<Reason> reasons;
    if (same_recording) reasons.push_back({"Same recording", 100});
    if (!want.words.empty()) {
      std::string joined = item.title + " ";
      for (size_t i = 0; i < item.tags.size(); ++i) joined += (i ? " " : "") + item.tags[i];
      item_words = words(joined);
      int count = 0;
      for (const std::string& w : want.words)
        if (std::find(item_words.begin(), item_words.end(), w) != item_words.end()) ++count;
      // Three shared words give 36; from the fourth on it stays at 48, so a long text can't
      // outweigh being the same recording.
      if (count > 0) reasons.push_back({"Matches this post", 12 * std::min(count, 4)});
    }
    if (item.links.empty() && item.status < Status::Posted) reasons.push_back({"Not used yet", 15});
    // The times are unsigned, so a stamp ahead of now would wrap to a huge age; it counts as new
    // instead.
    std::uint64_t age = item.updated > now ? 0 : now - item.updated;
    if (age < 86400) reasons.push_back({"Made today", 14});
    else if (age < 604800) reasons.push_back({"This week", 8});
    if (item.status == Status::Ready) reasons.push_back({"Ready", 10});
    if (!want.app.empty() && item.app != want.app && item.app != "library") reasons.push_back({kFromAnotherApp, 5});

    int reason_score = 0;
    const Reason* main = nullptr;
    for (const Reason& r : reasons) {
      reason_score += r.weight;
      // main points into reasons, so nothing may be added to that list after this loop.
      if (!main || r.weight >= main->weight) main = &r;
    }
    std::optional<std::string> reason;
    // Coming from another app still adds its 5 points but isn't shown as the reason. A Ready item
    // with no links, changed an hour ago, has 15 + 14 + 10 = 39 and shows "Not used yet".
    if (main && main->text != kFromAnotherApp) reason = std::string(main->text);

    std::string title_trimmed(unicode::trim(item.title));
    for (const File& file : item.files) {
      if (!want.extensions.empty()) {
        auto ext = extension(file.path);
        if (!ext || !platform::fs::is_utf8(*ext)) continue;
        std::string lowered = unicode::lower(*ext);
        if (std::find(want.extensions.begin(), want.extensions.end(), lowered) == want.extensions.end()) continue;
      }
      auto role_at = std::find(want.roles.begin(), want.roles.end(), file.role);
      if (!want.roles.empty() && role_at == want.roles.end()) continue;
      // The recording itself isn't offered, while the other files of its item are, with the 100
      // points from above.
      if (want.near && same_components(file.path, *want.near)) continue;
      if (std::any_of(want.exclude.begin(), want.exclude.end(),
                      [&](const stdfs::path& p) { return same_file(p, file.path); }))
        continue;
      if (!file_exists(file.path)) continue;

      // With Video and Clip wanted in that order, a video gets 12 and a clip 6.
      int bonus = want.roles.empty() ? 0 : 6 * static_cast<int>(want.roles.end() - role_at);
      Candidate c;
      c.path = file.path;
      c.id = item.id;
      c.app = item.app;
      c.kind = item.kind;
      c.status = item.status;
      c.role = file.role;
      c.day = item.day();
      for (const Link& l : item.links) c.used_in.push_back(l.label);
      c.reason = reason;
      c.score = bonus + reason_score;

      // A file that shares its role with another in the item gets its stem added, as in "Trip ·
      // take2", to tell them apart. A blank title leaves just the stem.
      long same_role = std::count_if(item.files.begin(), item.files.end(),
                                     [&](const File& f) { return f.role == file.role; });
      std::string file_stem = lossy_utf8(stem(file.path).value_or(""));
      if (title_trimmed.empty()) c.title = file_stem;
      else if (same_role == 1) c.title = item.title;
      else c.title = item.title + " · " + file_stem;

      c.meta = std::string(file.role.label());
      if (item.network) c.meta += " · " + *item.network;
      if (!item.tags.empty()) {
        c.meta += " · ";
        for (size_t i = 0; i < item.tags.size(); ++i) c.meta += (i ? ", " : "") + item.tags[i];
      }
      out.push_back(std::move(c));
    }
  }
  // Equal scores go by the later day, which string order gives for year-month-day dates. The
  // stable sort leaves remaining ties in the order of items.
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.day > b.day;
  });
  return out;
}

// Only the first item holding path is searched. If it has no file of that role on disk, the result
// is empty and later items aren't tried.
std::optional<stdfs::path> companion(const std::vector<Item>& items, const stdfs::path& path, Role role) {
  for (const Item& item : items) {
    bool holds = std::any_of(item.files.begin(), item.files.end(),
                             [&](const File& f) { return same_file(f.path, path); });
    if (!holds) continue;
    for (const File& f : item.files)
      if (f.role == role && file_exists(f.path)) return f.path;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kestrum::library::pick
