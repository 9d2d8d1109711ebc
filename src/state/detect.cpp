/*
 * Works out how a site folder is laid out and fills the layout-dependent settings to match.
 * detect_preset names a layout from marker files and folders; apply_preset takes a layout, copies
 * its defaults from table, lets search_content find the folder of each language, and then reads
 * the first post to settle syntax, extension and bundles. The disk is only read, and results live
 * in the settings object passed in. A file system error counts as absence, so a folder that cannot
 * be opened looks like a missing one.
 */
#include "state/detect.hpp"

#include <algorithm>
#include <system_error>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "state/names.hpp"
#include "state/post_files.hpp"
#include "state/text.hpp"

namespace quillary::state {

namespace {

using posts::dir_has_posts;
using posts::post_files;

// The error_code overloads in these helpers keep a permission or I/O error from throwing; it reads
// as false.
bool path_exists(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::exists(p, ec);  // follows links: a dangling link does not exist
}
bool is_dir(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}
bool is_file(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}
bool any_exists(const stdfs::path& site, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (path_exists(site / n)) return true;
  return false;
}

constexpr const char* kOwnScript = "scripts/generate-blog-data.js";

// One layout's defaults. The candidates are site-relative folders in order of preference:
// search_content takes the first one that matches and falls back to the first entry when none
// does.
struct PresetTable {
  std::vector<std::string> candidates;
  Drafts drafts;
  frontmatter::Format format;
  const char* post_url;
  bool date_in_filename;
};

PresetTable table(Preset p) {
  using F = frontmatter::Format;
  switch (p) {
    case Preset::hugo:
      return {
          {"content/posts", "content/post", "content/blog"}, Drafts::flag, F::toml, "{site_url}/posts/{slug}/", false};
    case Preset::jekyll:
      return {{"_posts"}, Drafts::folder, F::yaml, "{site_url}/{year}/{month}/{day}/{slug}.html", true};
    case Preset::astro:
      return {{"src/content/blog", "src/content/posts", "src/data/blog"},
              Drafts::flag,
              F::yaml,
              "{site_url}/blog/{slug}/",
              false};
    case Preset::eleventy:
      return {{"posts", "blog", "src/posts", "src/blog", "content/blog"},
              Drafts::flag,
              F::yaml,
              "{site_url}/blog/{slug}/",
              false};
    case Preset::zola:
      return {{"content/blog", "content/posts"}, Drafts::flag, F::toml, "{site_url}/blog/{slug}/", false};
    case Preset::docusaurus: return {{"blog"}, Drafts::flag, F::yaml, "{site_url}/blog/{slug}", false};
    case Preset::next:
      return {{"content/posts", "content/blog", "posts", "_posts", "src/content/blog", "blog"},
              Drafts::flag,
              F::yaml,
              "{site_url}/blog/{slug}",
              false};
    case Preset::generic:
      return {
          {"posts", "_posts", "blog", "articles", "content"}, Drafts::flag, F::yaml, "{site_url}/blog/{slug}", false};
    case Preset::quillary: break;
  }
  // The candidate list is empty here, and search_content calls front() on it, so this row must not
  // reach that function; apply_preset returns earlier for Preset::quillary.
  return {{}, Drafts::folder, F::yaml, "{site_url}/{lang}/blog/{slug}", false};
}

// The value of a "key = value" / "key: value" settings line, cleaned as generator files write it.
std::string setting_value(std::string_view rest) {
  rest = text::trim(rest);
  while (!rest.empty() && (rest.front() == '=' || rest.front() == ':')) rest.remove_prefix(1);
  // The second trim removes the blank after the separator, which would otherwise hide the opening
  // quote: ` = "FR"` becomes `"FR"`, then `fr`.
  rest = text::trim(rest);
  while (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'')) rest.remove_suffix(1);
  return text::lower(rest);
}

// Tries the settings files in list order, then the first post's front matter, then settles on
// "en". The settings files are scanned line by line, not parsed, so a key counts in whatever
// section it stands, and a value that is not a language code is passed over while the scan goes
// on.
std::string default_language(const stdfs::path& site, const stdfs::path& folder) {
  for (const char* name : {"hugo.toml", "config.toml", "zola.toml", "hugo.yaml", "hugo.yml", "config.yaml"}) {
    auto content = platform::fs::read_regular_text(site / name, kSettingsFileCap);
    if (!content) continue;
    std::string_view all = *content;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string_view::npos) end = all.size();
      auto line = all.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = text::trim(line);
      std::optional<std::string> value;
      // A prefix match is enough because the rest must still clean up to a language code:
      // `default_languages = "fr"` leaves a value starting with `s`, which is_lang_code refuses
      // below.
      for (std::string_view key : {"defaultContentLanguage", "default_language"})
        if (line.starts_with(key)) {
          value = setting_value(line.substr(key.size()));
          break;
        }
      if (value && is_lang_code(*value)) return *value;
      start = end + 1;
    }
  }
  auto files = post_files(folder);
  if (!files.empty()) {
    if (auto content = platform::fs::read_regular_text(files.front(), kPostFileCap)) {
      auto fields = frontmatter::fields(*content);
      std::optional<std::string> lang = frontmatter::text(fields, "lang");
      // "language" is consulted only when no "lang" field exists; a "lang" field without a usable
      // text does not fall through to it.
      if (!fields.count("lang")) lang = frontmatter::text(fields, "language");
      if (lang) {
        auto code = text::lower(*lang);
        if (is_lang_code(code)) return code;
      }
    }
  }
  return "en";
}

// Stops at the first candidate that yields anything. For content/posts it first looks for a
// language folder in between, such as content/fr/posts, and only then for content/posts itself,
// where languages share one folder and differ by file name mark.
std::map<std::string, LangPaths> search_content(const stdfs::path& site, const PresetTable& t) {
  // In flag mode unpublished posts sit among the published ones, so queue and blog are the same
  // folder.
  auto queue_of = [&](const std::string& x) { return t.drafts == Drafts::flag ? x : std::string("_drafts"); };
  std::map<std::string, LangPaths> out;
  for (const auto& p : t.candidates) {
    auto slash = p.find('/');
    if (slash != std::string::npos) {
      auto head = p.substr(0, slash), tail = p.substr(slash + 1);
      for (const auto& lang : detect::lang_dirs(site / head)) {
        if (!is_dir(site / head / lang / tail)) continue;
        auto folder = head + "/" + lang + "/" + tail;
        out[lang] = LangPaths{queue_of(folder), folder, ""};
      }
      // One language folder is enough to settle the layout: with content/fr/posts present, a plain
      // content/posts beside it is not looked at.
      if (!out.empty()) return out;
    }
    if (is_dir(site / p)) {
      auto files = post_files(site / p);
      auto marks = detect::file_languages(files);
      std::sort(marks.begin(), marks.end());
      marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
      // Unmarked files belong to the default language, which therefore gets an empty suffix. With
      // default en, hello.md and hello.fr.md give en with no suffix and fr with suffix "fr". The
      // test against `d` below keeps a marked file of the default language from replacing its
      // entry.
      auto d = default_language(site, site / p);
      out[d] = LangPaths{queue_of(p), p, ""};
      for (const auto& code : marks)
        if (code != d) out[code] = LangPaths{queue_of(p), p, code};
      return out;
    }
  }
  // Nothing matched, so this records a folder that need not exist yet; callers always get at least
  // one language.
  out["en"] = LangPaths{queue_of(t.candidates.front()), t.candidates.front(), ""};
  return out;
}

}  // namespace

namespace detect {

std::vector<std::string> lang_dirs(const stdfs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // A separate error code, so an entry that cannot be examined is skipped without ending the
    // walk.
    std::error_code ec2;
    if (!it->is_directory(ec2)) continue;
    auto name = text::lossy(it->path().filename());
    if (is_lang_code(name)) out.push_back(name);
  }
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> file_languages(const std::vector<stdfs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths)
    if (std::string mark = language_mark(p); !mark.empty()) out.push_back(std::move(mark));
  return out;
}

// A queue folder counts even when empty, but a blog folder must hold posts. Whichever half is
// absent gets its default name: content/fr with only a drafts folder gives content/fr/drafts and
// content/fr/blog.
std::map<std::string, LangPaths> detect_quillary_layout(const stdfs::path& site) {
  std::map<std::string, LangPaths> out;
  for (const auto& lang : lang_dirs(site / "content")) {
    auto base = site / "content" / lang;
    std::optional<std::string> queue, blog;
    for (const char* q : {"queue", "draft", "drafts"})
      if (is_dir(base / q)) {
        queue = q;
        break;
      }
    for (const char* b : {"blog", "published", "posts"})
      if (dir_has_posts(base / b)) {
        blog = b;
        break;
      }
    if (!queue && !blog) continue;
    auto folder = "content/" + lang;
    out[lang] = LangPaths{folder + "/" + queue.value_or("queue"), folder + "/" + blog.value_or("blog"), ""};
  }
  return out;
}

// The order of the tests decides between overlapping markers, so moving one changes results: a
// site with both _posts and next.config.js is jekyll, because that test comes first.
std::optional<Preset> detect_preset(const stdfs::path& site) {
  if (is_file(site / kOwnScript)) return Preset::quillary;
  auto own = detect_quillary_layout(site);
  // The queue text may be a filled-in default, so the folder is checked again. A real queue folder
  // settles the matter at once; a blog folder alone could belong to another generator, so that
  // evidence waits until the marker files have been tried.
  for (const auto& [lang, paths] : own)
    if (is_dir(site / paths.queue)) return Preset::quillary;
  if (path_exists(site / "zola.toml")) return Preset::zola;
  {
    auto config = platform::fs::read_regular(site / "config.toml", kSettingsFileCap);
    // Zola and Hugo can both use config.toml; Zola spells this key base_url while Hugo writes
    // baseURL, so the text tells them apart.
    if (config && config->find("base_url") != std::string::npos) return Preset::zola;
  }
  if (any_exists(site, {"hugo.toml", "hugo.yaml", "hugo.yml", "hugo.json"})) return Preset::hugo;
  // These names are not particular to Hugo, so a content folder is required as well.
  if (is_dir(site / "content") && any_exists(site, {"config.toml", "config.yaml", "archetypes"})) return Preset::hugo;
  if (any_exists(site, {"_config.yml", "_config.yaml", "_posts"})) return Preset::jekyll;
  if (any_exists(site, {"astro.config.mjs", "astro.config.js", "astro.config.ts", "astro.config.mts"}))
    return Preset::astro;
  if (any_exists(site, {"docusaurus.config.js", "docusaurus.config.ts", "docusaurus.config.mjs"}))
    return Preset::docusaurus;
  if (any_exists(site,
                 {".eleventy.js", ".eleventy.cjs", "eleventy.config.js", "eleventy.config.mjs", "eleventy.config.cjs"}))
    return Preset::eleventy;
  if (any_exists(site, {"next.config.js", "next.config.mjs", "next.config.ts"})) return Preset::next;
  if (!own.empty()) return Preset::quillary;
  for (const char* f : {"posts", "_posts", "blog", "articles", "content"})
    if (dir_has_posts(site / f)) return Preset::generic;
  return std::nullopt;
}

}  // namespace detect

// Overwrites earlier values of the fields it sets. The paths must be settled before the first post
// is sniffed, since resolve_paths finds that post through them; with keep_paths the sniffing uses
// the folders already set.
void ProjectConfig::apply_preset(ProjectConfig& s, Preset preset, const stdfs::path& site, bool keep_paths) {
  s.preset = preset;
  // With this left empty, as it stays for Preset::quillary, resolve_social_paths puts social posts
  // under content and the language.
  s.linkedin_dir.clear();
  s.date_in_filename = false;
  if (preset == Preset::quillary) {
    if (!keep_paths) {
      auto found = detect::detect_quillary_layout(site);
      if (found.empty()) found["en"] = LangPaths{"content/en/queue", "content/en/blog", ""};
      s.content_paths = ContentPaths{std::move(found)};
    }
    s.drafts = Drafts::folder;
    s.front_matter = frontmatter::Format::yaml;
    s.extension = "md";
    s.title_heading = true;
    // The command is set only when the script is present; otherwise it is empty.
    s.publish_command = is_file(site / kOwnScript) ? std::string("node ") + kOwnScript : std::string();
    s.post_url = "{site_url}/{lang}/blog/{slug}";
    return;
  }
  auto t = table(preset);
  s.drafts = t.drafts;
  s.post_url = t.post_url;
  s.date_in_filename = t.date_in_filename;
  s.linkedin_dir = ".quillary/linkedin";
  s.title_heading = false;
  s.publish_command.clear();
  if (!keep_paths) s.content_paths = ContentPaths{search_content(site, t)};

  // Sniff the syntax and shape of new posts from the site's first post.
  auto langs = languages(s);
  // languages never returns an empty list, so front() has an element: the first code in byte
  // order, not necessarily the site's default language.
  auto blog = resolve_paths(s, site, langs.front()).second;
  auto files = post_files(blog);
  // Defaults for a site without posts, set before the early return. A first post that opens with
  // neither +++ nor --- also keeps the preset's format.
  s.front_matter = t.format;
  s.extension = "md";
  s.bundles = false;
  if (files.empty()) return;
  const auto& first = files.front();
  if (auto content = platform::fs::read_regular_text(first, kPostFileCap)) {
    if ((*content).starts_with("+++")) s.front_matter = frontmatter::Format::toml;
    else if ((*content).starts_with("---")) s.front_matter = frontmatter::Format::yaml;
  }
  if (first.extension() == ".mdx") s.extension = "mdx";
  std::string name = first.filename().native();
  // A first post such as my-trip/index.md or my-trip/index.fr.md means each new post gets a folder
  // of its own.
  s.bundles = platform::fs::is_utf8(name) && name.starts_with("index.") &&
              (name.ends_with(".md") || name.ends_with(".mdx"));
}

}  // namespace quillary::state
