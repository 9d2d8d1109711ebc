// One site's settings, kept in quillary.yaml in the site folder, and the operations
// that turn them into folders, addresses and names.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontmatter/frontmatter.hpp"
#include "platform/result.hpp"
#include "state/channel.hpp"

namespace quillary::state {

namespace stdfs = std::filesystem;

// A site layout. Used like an enumeration: Preset::hugo, switch (preset), comparisons.
class Preset {
 public:
  enum Value { quillary, hugo, jekyll, astro, eleventy, zola, docusaurus, next, generic };
  constexpr Preset(Value v) : v_(v) {}             // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  // The word of the preset in the settings file ("quillary", "hugo", ...).
  std::string_view key() const;
  // Exactly one of the nine words (case matters); anything else gives none.
  static std::optional<Preset> from_key(std::string_view key);

 private:
  Value v_;
};

enum class Drafts { folder, flag };

struct LangPaths {
  std::string queue;   // site-relative folder text of unpublished posts
  std::string blog;    // site-relative folder text of published posts (all posts in flag mode)
  std::string suffix;  // language mark in file names when languages share folders; empty: none

  bool operator==(const LangPaths&) const = default;
};

struct ContentPaths {
  std::map<std::string, LangPaths> langs;  // language code -> folders, byte order

  bool operator==(const ContentPaths&) const = default;
};

inline constexpr std::string_view kDefaultSystemPrompt =
    "You write clear, engaging, well-structured blog posts. Use concrete examples, short paragraphs and "
    "descriptive section headings. Avoid jargon, filler and clich\xc3\xa9s.";

struct ProjectConfig {
  std::string site_name;
  std::string site_url;
  std::string author;
  std::vector<std::string> default_tags;
  std::string system_prompt{kDefaultSystemPrompt};
  bool social_enabled = true;
  std::optional<ContentPaths> content_paths;
  std::optional<Preset> preset;
  Drafts drafts = Drafts::folder;
  frontmatter::Format front_matter = frontmatter::Format::yaml;
  std::string extension = "md";
  bool bundles = false;
  bool title_heading = true;
  bool date_in_filename = false;
  std::string publish_command;
  std::string post_url;
  std::string linkedin_dir;
  std::string deploy_command;
  bool deploy_after_publish = false;
  std::string images_dir;
  std::string images_url;
  bool blog = true;
  std::vector<std::string> hidden_networks;

  bool operator==(const ProjectConfig&) const = default;

  // --- the settings file ---

  // Reads the site's settings; never fails. Completes and saves the settings of a
  // site whose layout is not yet recorded; a file that exists but cannot be read
  // gives neutral settings and is never written.
  static ProjectConfig load(const stdfs::path& site);
  // Writes the settings file atomically. Failures are dropped; an existing file
  // that cannot be read is never replaced.
  static void save(const ProjectConfig& settings, const stdfs::path& site);
  // The same save for a change the user started: its failure is returned.
  static platform::Done save_reporting(const ProjectConfig& settings, const stdfs::path& site);
  // The default settings, `site_name` set to the folder's name.
  static ProjectConfig neutral(const stdfs::path& site);

  // --- layout presets ---

  // Fills the layout-dependent settings for `preset`; `keep_paths` leaves `content_paths` alone.
  static void apply_preset(ProjectConfig& settings, Preset preset, const stdfs::path& site, bool keep_paths);

  // --- paths, addresses and names ---

  // (queue folder, blog folder) of a language.
  static std::pair<stdfs::path, stdfs::path> resolve_paths(const ProjectConfig& settings, const stdfs::path& site,
                                                           std::string_view lang);
  // (queue folder, published folder) of a network's social posts in a language.
  static std::pair<stdfs::path, stdfs::path> resolve_social_paths(const ProjectConfig& settings,
                                                                  const stdfs::path& site, Channel channel,
                                                                  std::string_view lang);
  // The content languages in byte order; "en" alone when none are set.
  static std::vector<std::string> languages(const ProjectConfig& settings);
  // The channels, in channel order, not listed in `hidden_networks`.
  static std::vector<Channel> networks(const ProjectConfig& settings);
  static void rename_language(ProjectConfig& settings, std::string_view old_code, std::string_view new_code);
  // Makes `folder` a site of social posts only; never overwrites existing settings.
  static platform::Done start_social_only(const stdfs::path& folder);
  // The file name the same post has in language `other`.
  static std::string counterpart(const ProjectConfig& settings, std::string_view lang, std::string_view name,
                                 std::string_view other);
  // (images folder text, address prefix), the folder site-relative.
  static std::pair<std::string, std::string> images(const ProjectConfig& settings, const stdfs::path& site);
  // A post's public address from the template. (Named apart from the field `post_url`,
  // the template itself.)
  static std::string post_url_of(const ProjectConfig& settings, std::string_view lang, std::string_view name);
  // The same, honouring a front-matter "slug" in the file's text.
  static std::string address(const ProjectConfig& settings, std::string_view lang, std::string_view name,
                             std::string_view file_text);
};

// The settings file of a site: quillary.yaml, or scrivanto.yaml while only that one exists.
stdfs::path config_path(const stdfs::path& site);

// A site-relative folder text ("/" or "\" between names) as a relative path: empty
// pieces are dropped, so a leading separator is ignored. None when a piece is ".."
// (the folder would leave the site).
std::optional<stdfs::path> native(std::string_view folder_text);

// Whether a language code may stand as one folder name: not "." or "..", no "/" or "\".
bool is_path_piece(std::string_view code);

// The trimmed "site_name" of a settings file when it is a non-blank text; read
// without loading (nothing detected or written).
std::optional<std::string> site_name_in_settings(const stdfs::path& settings_file);

// The settings in the file's YAML form, all 23 keys in order.
std::string to_yaml(const ProjectConfig& settings);
// Reads the file's YAML form; any deviation from the reading rules is an error.
platform::Result<ProjectConfig> from_yaml(std::string_view text);

}  // namespace quillary::state
