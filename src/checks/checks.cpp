/*
 * Examines a post's front matter and body and lists what is missing or odd: title, description,
 * tags, length, heading steps, leftover placeholder words and images. check() gathers the findings
 * in that order and finally sorts them by level. Headings, placeholder words and links see the
 * body through one line walker that leaves out fenced code, so a sample in a code block raises
 * none of them. The word count is taken from the whole body, fenced code included.
 */
#include "checks/checks.hpp"

#include <algorithm>
#include <system_error>

#include "api/queue.hpp"
#include "api/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/text.hpp"

namespace quillary::checks {

namespace fm = quillary::frontmatter;
namespace text = quillary::api::text;
namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kTitleMost = 70;
constexpr std::size_t kDescriptionLeast = 50;
constexpr std::size_t kDescriptionMost = 160;
constexpr std::size_t kWordsLeast = 150;

// The text's lines outside fenced code (fence lines included in the skipping).
template <class F>
void for_each_prose_line(std::string_view body, F&& visit) {
  bool fenced = false;
  std::size_t start = 0;
  // The bound includes the end of the text, so an empty body is visited as one empty line, and
  // "a\n" as "a" and then an empty line.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    bool last = end == std::string_view::npos;
    std::string_view line = body.substr(start, last ? std::string_view::npos : end - start);
    // Takes off the carriage return of a CRLF ending, which would otherwise end up in the prose.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A fence opens or closes when the line, after its leading white space, begins with three backticks.
    std::size_t lead = 0;
    while (lead < line.size()) {
      std::size_t at = lead;
      if (!text::is_space(text::next(line, at))) break;
      lead = at;
    }
    if (line.substr(lead).starts_with("```")) {
      // Opening and closing fences aren't told apart, so a fence that is never closed hides all
      // the lines after it.
      fenced = !fenced;
    } else if (!fenced) {
      visit(line);
    }
    if (last) break;
    start = end + 1;
  }
}

// Accepts tags as a comma-separated string or as a list. Blank pieces of the string are dropped,
// so "a, , b" gives two tags; list items that aren't strings are passed over.
std::vector<std::string> tags_of(const fm::Fields& fields) {
  std::vector<std::string> tags;
  auto it = fields.find("tags");
  if (it == fields.end()) return tags;
  if (it->second.is_string()) {
    std::string_view all = it->second.get_ref<const std::string&>();
    std::size_t start = 0;
    while (start <= all.size()) {
      std::size_t end = all.find(',', start);
      if (end == std::string_view::npos) end = all.size();
      std::string_view piece = text::trim(all.substr(start, end - start));
      if (!piece.empty()) tags.emplace_back(piece);
      start = end + 1;
    }
  } else if (it->second.is_array()) {
    for (const auto& item : it->second)
      if (item.is_string()) tags.push_back(item.get<std::string>());
  }
  return tags;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_file(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::is_regular_file(path, ec);
}

// Whether a local image target names a file of the site; remote targets are not asked.
bool image_missing(std::string_view target, const state::Post& post, const stdfs::path& site,
                   const state::ProjectConfig& settings) {
  if (target.empty() || target.find("://") != std::string_view::npos || target.starts_with("data:")) return false;
  auto [folder_text, prefix] = state::ProjectConfig::images(settings, site);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Drops a query or fragment, which is no part of the file name: "a.png?v=2" becomes "a.png".
  // Without either, find_first_of gives npos and the whole target stays.
  target = target.substr(0, target.find_first_of("?#"));
  // A target under the public image prefix is looked up in the image folder. With prefix "/img"
  // and folder "static/img", "/img/a.png" is sought at static/img/a.png within the site.
  if (target.starts_with(prefix) && target.starts_with("/")) {
    // The slashes left at the front must go, because joining a path with an absolute one discards
    // the left side and the lookup would leave the site folder.
    std::string_view rest = target.substr(prefix.size());
    while (rest.starts_with("/")) rest.remove_prefix(1);
    auto folder = state::native(folder_text);
    if (!folder) return true;
    return !is_file(site / *folder / rest);
  }
  // Other root-relative targets can't be mapped to a folder here, so they aren't reported.
  if (target.starts_with("/")) return false;
  // Relative targets are resolved from the folder the post lies in.
  stdfs::path base = post.path.has_parent_path() ? post.path.parent_path() : site;
  return !is_file(base / target);
}

}  // namespace

std::string_view level_name(Level level) { return level == Level::problem ? "problem" : "warning"; }

std::vector<Issue> check(const state::Post& post, const stdfs::path& site, const state::ProjectConfig& settings) {
  std::vector<Issue> found;
  auto problem = [&](std::string m) { found.push_back({std::move(m), Level::problem}); };
  auto warning = [&](std::string m) { found.push_back({std::move(m), Level::warning}); };

  fm::Fields fields = fm::fields(post.text);
  std::string_view body = post.text;
  if (auto parts = fm::split(post.text)) {
    body = parts->body;
    while (!body.empty() && (body.front() == '\r' || body.front() == '\n')) body.remove_prefix(1);
  }
  std::string title = fm::text(fields, "title").value_or("");
  std::string description_text = fm::text(fields, api::queue::description_key(post.text)).value_or("");
  std::string_view description = text::trim(description_text);

  if (text::trim(title).empty()) {
    problem("It has no title.");
  } else if (std::size_t n = text::chars(title); n > kTitleMost) {
    warning("The title is " + std::to_string(n) + " characters; search results cut it after about " +
            std::to_string(kTitleMost) + ".");
  }

  std::size_t described = text::chars(description);
  // An empty description is tested first, so it gets this message and not also the one about being
  // short. The limits themselves pass: 50 and 160 raise nothing.
  if (description.empty()) {
    warning("It has no description: search results and link previews will make one up.");
  } else if (described < kDescriptionLeast) {
    warning("The description is short (" + std::to_string(described) + " characters); " +
            std::to_string(kDescriptionLeast) + "\u2013" + std::to_string(kDescriptionMost) +
            " reads best in search results.");
  } else if (described > kDescriptionMost) {
    warning("The description is " + std::to_string(described) + " characters; search results cut it after about " +
            std::to_string(kDescriptionMost) + ".");
  }

  // Missing tags matter only in a project that sets default tags.
  if (tags_of(fields).empty() && !settings.default_tags.empty()) warning("It has no tags.");

  std::size_t words = platform::text::count_unicode_words(body);
  if (words == 0) {
    problem("It has no text.");
  } else if (words < kWordsLeast) {
    warning("It is " + std::to_string(words) + " words long.");
  }

  std::string prose;
  bool first_line = true;
  int previous_level = 0;
  for_each_prose_line(body, [&](std::string_view line) {
    if (!first_line) prose += '\n';
    prose += line;
    first_line = false;
    std::size_t hashes = line.find_first_not_of('#');
    // A heading is one to six hashes at the very start of the line followed by a space: "## Setup"
    // is level 2, while "#tag" and a line of hashes alone are not headings.
    if (hashes == std::string_view::npos || hashes == 0 || hashes > 6 || line[hashes] != ' ') return;
    int level = static_cast<int>(hashes);
    // Only steps down by more than one level are reported: 2 to 4 warns, 4 to 2 doesn't. The first
    // heading may have any level.
    if (previous_level != 0 && level > previous_level + 1) {
      warning("\u201c" + std::string(text::trim(line.substr(hashes))) + "\u201d jumps from a level-" +
              std::to_string(previous_level) + " heading to level " + std::to_string(level) + ".");
    }
    // Updated after a warning too, so the levels 2, 4, 4 are reported once and not twice.
    previous_level = level;
  });

  // Lowered once for all the words: a long post's prose takes longer to lower than to search.
  const std::string lowered_prose = text::lower(prose), lowered_title = text::lower(title);
  // These must be in lower case, since they are searched for in lowered text. The title is
  // searched separately because the prose comes from the body alone.
  for (std::string_view word : {"todo", "fixme", "lorem ipsum", "xxx"}) {
    if (has_lowered_word(lowered_prose, word) || has_lowered_word(lowered_title, word))
      problem("It still says \u201c" + upper_ascii(word) + "\u201d.");
  }

  for (const Link& link : links(body)) {
    if (!link.image) continue;
    if (text::trim(link.text).empty())
      warning("The image " + link.target + " has no description (alt text) for screen readers.");
    if (image_missing(link.target, post, site, settings)) problem("The image " + link.target + " isn't in the site.");
  }

  // The sort is stable, so findings of one level stay in the order in which the checks made them.
  std::stable_sort(found.begin(), found.end(), [](const Issue& a, const Issue& b) { return a.level < b.level; });
  return found;
}

// The pointers lead into the caller's vector, so they hold only while it exists and isn't changed.
std::vector<const Issue*> problems(const std::vector<Issue>& issues) {
  std::vector<const Issue*> out;
  for (const auto& issue : issues)
    if (issue.level == Level::problem) out.push_back(&issue);
  return out;
}

// Finds inline links and images that lie wholly on one line. For ![Cat](/img/cat.png "A cat") it
// gives an image with the text "Cat" and the target "/img/cat.png".
std::vector<Link> links(std::string_view markdown) {
  std::vector<Link> out;
  for_each_prose_line(markdown, [&](std::string_view line) {
    std::size_t pos = 0;
    while (true) {
      std::size_t open = line.find('[', pos);
      if (open == std::string_view::npos) return;
      bool image = open > 0 && line[open - 1] == '!';
      std::size_t close = line.find("](", open + 1);
      if (close == std::string_view::npos) return;
      std::size_t paren = line.find(')', close + 2);
      if (paren == std::string_view::npos) return;
      std::string_view inside = line.substr(close + 2, paren - close - 2);
      std::size_t start = 0;
      while (start < inside.size()) {
        std::size_t at = start;
        if (!text::is_space(text::next(inside, at))) break;
        start = at;
      }
      std::size_t end = start;
      // The target ends at the first white space, which leaves out a quoted title after it.
      while (end < inside.size()) {
        std::size_t at = end;
        if (text::is_space(text::next(inside, at))) break;
        end = at;
      }
      out.push_back({image, std::string(line.substr(open + 1, close - open - 1)),
                     std::string(inside.substr(start, end - start))});
      // The search goes on behind the closing parenthesis, so several links on one line are found
      // in turn.
      pos = paren + 1;
    }
  });
  return out;
}

// Only the haystack is lowered; the word has to be passed in lower case.
bool has_word(std::string_view haystack, std::string_view word) {
  return has_lowered_word(text::lower(haystack), word);
}

bool has_lowered_word(std::string_view lowered, std::string_view word) {
  // An empty word would be found at every position, so it is answered here.
  if (word.empty()) return false;
  std::size_t from = 0;
  while (true) {
    std::size_t at = lowered.find(word, from);
    if (at == std::string::npos) return false;
    bool clear_before = at == 0 || !text::is_alnum(text::before(lowered, at));
    std::size_t after = at + word.size();
    bool clear_after = after >= lowered.size() || !text::is_alnum(text::next(lowered, after));
    if (clear_before && clear_after) return true;
    // A rejected hit moves the search on by one byte, not by the word's length, so an overlapping
    // occurrence is still tried.
    from = at + 1;
  }
}

}  // namespace quillary::checks
