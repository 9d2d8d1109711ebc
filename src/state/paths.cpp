/*
 * Derives folders, file names and public addresses from a site's settings. Configured folder texts
 * pass through native and language codes through lang_piece before they join a path, and anything
 * refused falls back to the default layout under content. Addresses come from fill_url, which both
 * post_url_of and address call. Two functions go beyond the settings: start_social_only creates a
 * folder and settings file, and images may look for a public folder.
 */
#include <algorithm>
#include <system_error>

#include "platform/dates.hpp"
#include "platform/fs.hpp"
#include "state/config.hpp"
#include "state/names.hpp"
#include "state/text.hpp"

namespace quillary::state {

namespace {

// A language code as one folder name below the site; a refused code is left out.
stdfs::path lang_piece(std::string_view lang) {
  // Appending an empty path adds no name, so a refused code yields content/queue instead of
  // content, code, queue.
  return is_path_piece(lang) ? stdfs::path(std::string(lang)) : stdfs::path();
}

// Null when no paths are set or the language is unknown. The pointer refers into the settings' map
// and must not outlive the entry.
const LangPaths* entry_of(const ProjectConfig& settings, std::string_view lang) {
  if (!settings.content_paths) return nullptr;
  auto it = settings.content_paths->langs.find(std::string(lang));
  return it == settings.content_paths->langs.end() ? nullptr : &it->second;
}

std::string suffix_of(const ProjectConfig& settings, std::string_view lang) {
  const auto* entry = entry_of(settings, lang);
  return entry ? entry->suffix : std::string();
}

bool is_folder(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

// A post file's name date prefix "YYYY-MM-DD-" (the last file name component), when valid.
std::optional<platform::dates::Date> name_date(std::string_view name) {
  auto slash = name.find('/');
  auto first = name.substr(0, slash);  // a bundle's folder carries the date, else the file name
  // The eleventh character must be a dash, so "2024-03-05-hello.md" has a date and "2024-03-05.md"
  // has none.
  if (first.size() < 11 || first[10] != '-') return std::nullopt;
  return platform::dates::parse_date(first.substr(0, 10), "%Y-%m-%d");
}

}  // namespace

std::pair<stdfs::path, stdfs::path> ProjectConfig::resolve_paths(const ProjectConfig& settings, const stdfs::path& site,
                                                                 std::string_view lang) {
  if (const auto* entry = entry_of(settings, lang)) {
    auto queue = native(entry->queue);
    auto blog = native(entry->blog);
    // Both folders are needed; if either is refused, both take their defaults, so configured and
    // default folders are never mixed.
    if (queue && blog) return {site / *queue, site / *blog};
  }
  auto base = site / "content" / lang_piece(lang);
  return {base / "queue", base / "blog"};
}

std::pair<stdfs::path, stdfs::path> ProjectConfig::resolve_social_paths(const ProjectConfig& settings,
                                                                        const stdfs::path& site, Channel channel,
                                                                        std::string_view lang) {
  stdfs::path folder;
  std::optional<stdfs::path> base;
  if (!settings.linkedin_dir.empty()) base = native(settings.linkedin_dir);
  // A setting made only of separators becomes an empty path and is treated like no setting.
  if (base && !base->empty()) {
    // The setting names LinkedIn's folder; other channels get a sibling named by their key. From
    // ".quillary/linkedin" they go under ".quillary", and from plain "linkedin" the parent is
    // empty, so they sit directly in the site folder.
    if (channel != Channel::LinkedIn) base = base->parent_path() / std::string(channel.key());
    folder = site / *base / lang_piece(lang);
  } else {
    folder = site / "content" / lang_piece(lang) / std::string(channel.key());
  }
  return {folder / "queue", folder / "published"};
}

// The order is that of the map's keys. The result is never empty, which apply_preset relies on
// when it takes front().
std::vector<std::string> ProjectConfig::languages(const ProjectConfig& settings) {
  std::vector<std::string> out;
  if (settings.content_paths)
    for (const auto& [code, paths] : settings.content_paths->langs) out.push_back(code);
  if (out.empty()) out.push_back("en");
  return out;
}

std::vector<Channel> ProjectConfig::networks(const ProjectConfig& settings) {
  std::vector<Channel> out;
  for (Channel c : kChannels) {
    // An entry in hidden_networks that matches no channel key has no effect.
    auto hidden = std::find(settings.hidden_networks.begin(), settings.hidden_networks.end(), c.key());
    if (hidden == settings.hidden_networks.end()) out.push_back(c);
  }
  return out;
}

// Changes only the map key: the folder texts and suffix stay as they were, and nothing on disk is
// moved. An empty, unchanged or unknown code leaves the settings alone.
void ProjectConfig::rename_language(ProjectConfig& settings, std::string_view old_code, std::string_view new_code) {
  std::string code = text::lower(text::trim(new_code));
  if (code.empty() || code == old_code || !settings.content_paths) return;
  auto& langs = settings.content_paths->langs;
  auto it = langs.find(std::string(old_code));
  if (it == langs.end()) return;
  // The value is moved out first because erasing the entry invalidates the iterator.
  LangPaths paths = std::move(it->second);
  langs.erase(it);
  // An entry already present under the new code is replaced.
  langs[code] = std::move(paths);
}

platform::Done ProjectConfig::start_social_only(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return platform::Error(folder.string() + ": " + ec.message());
  auto path = config_path(folder);
  // Existing settings count as success, so calling this twice is harmless.
  if (stdfs::exists(path, ec)) return {};
  ProjectConfig settings = neutral(folder);
  settings.content_paths = ContentPaths{{{"en", LangPaths{"content/en/queue", "content/en/blog", ""}}}};
  settings.preset = Preset::quillary;
  settings.blog = false;
  settings.linkedin_dir = "linkedin";
  // Exclusive create: never replaces settings that appeared meanwhile.
  bool exists = false;
  auto made = platform::fs::create_new(path, to_yaml(settings), &exists);
  // Losing the race to another creator has the same outcome as the early return above: the
  // settings that appeared are kept and success is reported.
  if (!made && exists) return {};
  return made;
}

std::string ProjectConfig::counterpart(const ProjectConfig& settings, std::string_view lang, std::string_view name,
                                       std::string_view other) {
  auto from = suffix_of(settings, lang);
  auto to = suffix_of(settings, other);
  // Without a suffix on either side the languages are told apart by folder, so the file name is
  // the same in both.
  if (from.empty() && to.empty()) return std::string(name);
  std::string stem(name);
  std::string ext = "md";
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) {
    stem = std::string(name.substr(0, dot));
    ext = std::string(name.substr(dot + 1));
  }
  // The extra 1 is the dot. From fr with suffix "fr" to en with none, "hello.fr.md" becomes
  // "hello.md"; the other way, "hello.md" becomes "hello.fr.md".
  if (!from.empty() && stem.ends_with("." + from)) stem.resize(stem.size() - from.size() - 1);
  if (to.empty()) return stem + "." + ext;
  return stem + "." + to + "." + ext;
}

// The user's own folder wins, then the preset's convention, then a guess from the disk. With a
// folder but no address, the address is the folder text with outer slashes trimmed and one put in
// front: "assets/pics/" gives "/assets/pics".
std::pair<std::string, std::string> ProjectConfig::images(const ProjectConfig& settings, const stdfs::path& site) {
  if (!settings.images_dir.empty()) {
    if (!settings.images_url.empty()) return {settings.images_dir, settings.images_url};
    std::string_view dir = settings.images_dir;
    while (!dir.empty() && dir.front() == '/') dir.remove_prefix(1);
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    return {settings.images_dir, "/" + std::string(dir)};
  }
  if (settings.preset) {
    switch (*settings.preset) {
      case Preset::hugo: return {"static/images", "/images"};
      case Preset::jekyll: return {"assets/images", "/assets/images"};
      case Preset::astro: return {"public/images", "/images"};
      case Preset::zola: return {"static/images", "/images"};
      case Preset::docusaurus: return {"static/img", "/img"};
      case Preset::next: return {"public/images", "/images"};
      // quillary, eleventy and generic have no fixed images folder and go on to the check for a
      // public folder.
      default: break;
    }
  }
  if (is_folder(site / "public")) return {"public/images/blog", "/images/blog"};
  return {"images", "/images"};
}

namespace {

// `name` gives the slug, `dated_name` the date prefix that fills {year}/{month}/{day}.
std::string fill_url(const ProjectConfig& settings, std::string_view lang, std::string_view name,
                     std::string_view dated_name) {
  // Templates put their own slash after {site_url}, so trailing slashes are removed to avoid a
  // double one.
  std::string_view site_url = settings.site_url;
  while (!site_url.empty() && site_url.back() == '/') site_url.remove_suffix(1);
  std::string url = settings.post_url.empty() ? "{site_url}/{lang}/blog/{slug}" : settings.post_url;
  url = text::replace_all(std::move(url), "{site_url}", site_url);
  url = text::replace_all(std::move(url), "{lang}", lang);
  url = text::replace_all(std::move(url), "{slug}", posts::slug_of(name));
  // The date is worked out only when the template asks for one, so other addresses do not depend
  // on the clock.
  bool wants_date = url.find("{year}") != std::string::npos || url.find("{month}") != std::string::npos ||
                    url.find("{day}") != std::string::npos;
  if (wants_date) {
    // A dated file name (as Jekyll names posts) gives the post's own date; else today.
    auto day = name_date(dated_name);
    if (!day) day = platform::dates::now_local().date;
    url = text::replace_all(std::move(url), "{year}", platform::dates::format(*day, "%Y"));
    url = text::replace_all(std::move(url), "{month}", platform::dates::format(*day, "%m"));
    url = text::replace_all(std::move(url), "{day}", platform::dates::format(*day, "%d"));
  }
  return url;
}

}  // namespace

std::string ProjectConfig::post_url_of(const ProjectConfig& settings, std::string_view lang, std::string_view name) {
  return fill_url(settings, lang, name, name);
}

std::string ProjectConfig::address(const ProjectConfig& settings, std::string_view lang, std::string_view name,
                                   std::string_view file_text) {
  auto fields = frontmatter::fields(file_text);
  if (auto slug = frontmatter::text(fields, "slug")) {
    auto trimmed = text::trim(*slug);
    // slug_of expects a file name and cuts its extension, so ".md" is added to keep a slug like
    // "v1.2" whole. The date still comes from the real name: slug "trip" in "2024-03-05-hello.md"
    // fills a Jekyll template as /2024/03/05/trip.html. A blank slug falls back to the file name.
    if (!trimmed.empty()) return fill_url(settings, lang, std::string(trimmed) + ".md", name);
  }
  return fill_url(settings, lang, name, name);
}

}  // namespace quillary::state
