/*
 * Rules for names: which texts are language codes, what a file name says about its language and
 * slug, how many hashtags a text has, and what to call a site or a language. is_lang_code
 * underlies both language_mark and slug_of, so changing it changes which files count as
 * translations and which addresses posts get. The functions keep no state, and site_label alone
 * consults a settings file.
 */
#include "state/names.hpp"

#include <glib.h>

#include <array>
#include <utility>

#include "platform/fs.hpp"
#include "state/config.hpp"
#include "state/text.hpp"

namespace quillary::state {

namespace {

bool lower_ascii(char c) { return c >= 'a' && c <= 'z'; }
bool alnum_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kLanguages = {{
    {"en", "English"},    {"fr", "French"},  {"de", "German"},  {"es", "Spanish"},    {"it", "Italian"},
    {"pt", "Portuguese"}, {"nl", "Dutch"},   {"sv", "Swedish"}, {"da", "Danish"},     {"no", "Norwegian"},
    {"nb", "Norwegian"},  {"pl", "Polish"},  {"cs", "Czech"},   {"ro", "Romanian"},   {"hu", "Hungarian"},
    {"el", "Greek"},      {"tr", "Turkish"}, {"ru", "Russian"}, {"uk", "Ukrainian"},  {"fi", "Finnish"},
    {"th", "Thai"},       {"ar", "Arabic"},  {"he", "Hebrew"},  {"fa", "Persian"},    {"hi", "Hindi"},
    {"ja", "Japanese"},   {"ko", "Korean"},  {"zh", "Chinese"}, {"id", "Indonesian"}, {"vi", "Vietnamese"},
}};

}  // namespace

std::string language_mark(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (!platform::fs::is_utf8(name)) return {};
  // These views point into the local `name`, so the mark is copied into a new string on return.
  std::string_view rest = name;
  if (rest.ends_with(".md")) rest.remove_suffix(3);
  else if (rest.ends_with(".mdx")) rest.remove_suffix(4);
  else return {};
  auto dot = rest.rfind('.');
  if (dot == std::string_view::npos) return {};
  auto mark = rest.substr(dot + 1);
  if (!is_lang_code(mark)) return {};
  return std::string(mark);
}

bool is_post_url(std::string_view text) { return text.size() > 3 && text.starts_with("http"); }

// "fr", "pt-BR" and "zh-Hans" pass; "FR", "en_US" and "zh-Hans-CN" do not, the last because
// everything after the first dash is one tail of at most four characters.
bool is_lang_code(std::string_view text) {
  auto dash = text.find('-');
  auto head = text.substr(0, dash);
  if (head.size() < 2 || head.size() > 3) return false;
  for (char c : head)
    if (!lower_ascii(c)) return false;
  if (dash == std::string_view::npos) return true;
  auto tail = text.substr(dash + 1);
  if (tail.size() < 2 || tail.size() > 4) return false;
  for (char c : tail)
    if (!alnum_ascii(c)) return false;
  return true;
}

// Also accepts an underscore, so "pt_BR" is looked up as "pt". A code not in the table comes back
// exactly as given, case included.
std::string language_name(std::string_view code) {
  auto cut = code.find_first_of("-_");
  auto base = text::ascii_lower(code.substr(0, cut));
  if (base.size() == 2)
    for (const auto& [c, name] : kLanguages)
      if (c == base) return std::string(name);
  return std::string(code);
}

// A "#" counts only at the start of a word: "#one a#b ## #2" gives 2.
std::size_t hashtags(std::string_view s) {
  std::size_t count = 0;
  // GLib's UTF-8 stepping functions require valid input, so the text goes through lossy first.
  std::string valid = text::lossy(s);
  const char* p = valid.c_str();
  const char* end = p + valid.size();
  bool word_start = true;
  while (p < end) {
    gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    // The listed code points, such as the no-break space 0xA0, end a word whatever
    // g_unichar_isspace says about them.
    if (g_unichar_isspace(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
        c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000) {
      word_start = true;
    } else {
      if (word_start && c == '#' && next < end) {
        gunichar second = g_utf8_get_char(next);
        if (g_unichar_isalnum(second)) ++count;
      }
      word_start = false;
    }
    p = next;
  }
  return count;
}

std::string site_label(const std::filesystem::path& site) {
  if (auto name = site_name_in_settings(config_path(site))) return *name;
  auto trimmed = site;
  // A path ending in a separator has an empty last component; its parent is the same folder
  // without the separator. A root path is left alone.
  if (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.root_path())
    trimmed = trimmed.parent_path();
  auto last = trimmed.filename();
  if (last.empty() || last == "..") return text::lossy(site);
  return text::lossy(last);
}

namespace posts {

// "2024-03-05-hello.fr.md" gives "hello": extension, mark and date go in that order. For
// "my-trip/index.md" the folder name is returned untouched, so a date prefix on a bundle folder
// stays in the slug.
std::string slug_of(std::string_view name) {
  auto slash = name.find('/');
  if (slash != std::string_view::npos) return std::string(name.substr(0, slash));
  std::string stem = text::lossy(std::filesystem::path(std::string(name)).stem());
  for (std::string_view ext : {".md", ".mdx"}) {
    if (!name.ends_with(ext)) continue;
    auto rest = name.substr(0, name.size() - ext.size());
    auto dot = rest.rfind('.');
    if (dot == std::string_view::npos) break;
    auto mark = rest.substr(dot + 1);
    std::string ending = "." + std::string(mark);
    // The mark comes from the raw name while the stem went through lossy, so the ending is checked
    // before it is cut.
    if (is_lang_code(mark) && stem.ends_with(ending)) stem.resize(stem.size() - ending.size());
    break;
  }
  // Only the shape is tested, digits and dashes, not whether the date exists.
  if (stem.size() >= 11 && digit(stem[0]) && digit(stem[1]) && digit(stem[2]) && digit(stem[3]) && stem[4] == '-' &&
      digit(stem[5]) && digit(stem[6]) && stem[7] == '-' && digit(stem[8]) && digit(stem[9]) && stem[10] == '-') {
    stem.erase(0, 11);
  }
  return stem;
}

}  // namespace posts
}  // namespace quillary::state
