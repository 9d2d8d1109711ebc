/*
 * Checks how a site's YAML settings become a ProjectConfig and go back to text. The first tests
 * work on strings alone, through from_yaml and to_yaml, and settle which spellings are accepted,
 * which are refused, and in what form everything is written. The later ones build a small site in
 * a temporary folder and go through ProjectConfig::load, save and save_reporting, comparing the
 * returned settings with what is left on disk. Load may write as well as read, so several tests
 * look at the file after it. Each test builds its own input and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "state/config.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using test_support::write_tree;

// Text fields keep the scalar as typed: 2024 stays "2024" and ~ stays "~", while a key with
// nothing after it gives an empty string. Repeats are tolerated for unknown keys and for a
// language under langs, unlike repeated known keys, which UnreadableAsAWhole expects to be
// refused.
TEST(SettingsYaml, ValuesAsWritten) {
  auto s = from_yaml(
      "# comment\n"
      "site_name: 2024\n"
      "site_url: 'https://example.com'\n"
      "author: ~\n"
      "system_prompt:\n"
      "default_tags: [a, \"b c\"]\n"
      "social_enabled: FALSE\n"
      "preset: \"hugo\"\n"
      "drafts: flag\n"
      "front_matter: toml\n"
      "content_paths:\n"
      "  other: [1, 2]\n"
      "  langs:\n"
      "    en: {queue: content/posts, blog: content/posts}\n"
      "    fr: {queue: a, blog: b, suffix: fr, note: x}\n"
      "    fr: {queue: c, blog: d}\n"
      "hidden_networks:\n"
      "unknown: {any: [thing]}\n"
      "unknown: again\n");
  ASSERT_TRUE(s) << s.error().full();
  EXPECT_EQ(s->site_name, "2024");
  EXPECT_EQ(s->site_url, "https://example.com");
  EXPECT_EQ(s->author, "~");
  EXPECT_EQ(s->system_prompt, "");
  EXPECT_EQ(s->default_tags, (std::vector<std::string>{"a", "b c"}));
  EXPECT_FALSE(s->social_enabled);
  EXPECT_EQ(s->preset, Preset::hugo);
  EXPECT_EQ(s->drafts, Drafts::flag);
  EXPECT_EQ(s->front_matter, frontmatter::Format::toml);
  ASSERT_TRUE(s->content_paths);
  EXPECT_EQ(s->content_paths->langs.at("en"), (LangPaths{"content/posts", "content/posts", ""}));
  // The second fr entry replaces the first whole. Nothing is merged, so the suffix "fr" of the
  // first is gone and the suffix is empty.
  EXPECT_EQ(s->content_paths->langs.at("fr"), (LangPaths{"c", "d", ""}));
  EXPECT_TRUE(s->hidden_networks.empty());
  // Absent from the text, so this is the default.
  EXPECT_TRUE(s->title_heading);
}

TEST(SettingsYaml, WhatLeavesSettingsUnset) {
  // With no known key in the document, parsing succeeds and equals a default ProjectConfig; a lone
  // ~ is a null document here, not text.
  for (const char* text : {"", "# only a comment\n", "---\n", "~\n", "unrelated: 1\n"}) {
    auto s = from_yaml(text);
    ASSERT_TRUE(s) << text;
    EXPECT_EQ(*s, ProjectConfig{}) << text;
  }
  // A null spelling unsets preset, whereas the text field author keeps ~ as its value.
  for (const char* preset : {"preset: null\n", "preset: ~\n", "preset:\n", "preset: NULL\n"}) {
    auto s = from_yaml(preset);
    ASSERT_TRUE(s) << preset;
    EXPECT_FALSE(s->preset) << preset;
  }
  // langs with no value counts as an empty map: content_paths is set but holds no language. That
  // differs from content_paths being absent, and from a content_paths without langs, which is
  // refused.
  auto none = from_yaml("content_paths:\n  langs:\n");
  ASSERT_TRUE(none && none->content_paths);
  EXPECT_TRUE(none->content_paths->langs.empty());
  auto empty_map = from_yaml("content_paths:\n  langs: {}\n");
  ASSERT_TRUE(empty_map && empty_map->content_paths);
}

TEST(SettingsYaml, UnreadableAsAWhole) {
  // One bad value refuses the whole text, not just its key. Booleans must be unquoted true or
  // false, not yes; preset names are case-sensitive, so Hugo fails where hugo passes; a language
  // needs both queue and blog, each given once; and a second document after --- is refused.
  const char* cases[] = {
      "site_name: [unclosed\n",
      "site_name: a\nsite_name: b\n",
      "social_enabled: yes\n",
      "social_enabled: \"true\"\n",
      "drafts: folders\n",
      "preset: Hugo\n",
      "front_matter: json\n",
      "site_name: [a]\n",
      "author: {a: b}\n",
      "default_tags: a\n",
      "default_tags: [[a]]\n",
      "content_paths: {}\n",
      "content_paths: content\n",
      "content_paths:\n  langs:\n    en: {queue: q}\n",
      "content_paths:\n  langs:\n    en: {queue: q, blog: b, blog: c}\n",
      "content_paths:\n  langs: {}\n  langs: {}\n",
      "content_paths:\n  langs:\n    en:\n",
      "- a list\n",
      "site_name: a\n---\nsite_name: b\n",
  };
  for (const char* text : cases) EXPECT_FALSE(from_yaml(text).ok()) << text;
}

TEST(SettingsYaml, RoundTripsEveryField) {
  ProjectConfig s;
  // Quotes, a colon followed by a space, and a space before # would each change the meaning of an
  // unquoted YAML value.
  s.site_name = "My \"blog\": notes # 1";
  s.site_url = "https://example.com/";
  // Line breaks, a tab, DEL, U+0085 and U+2028 must come back unchanged. The space after each hex
  // escape also ends it: without one, the e of "end" would be taken as another hex digit.
  s.author = "Zoë\nLine\ttab \x7f \xc2\x85 \xe2\x80\xa8 end";
  // Strings that YAML readers may take for booleans, null or a number, plus an empty one, which
  // must stay a list element.
  s.default_tags = {"yes", "no", "on", "~", "", "123"};
  s.system_prompt = "null";
  s.social_enabled = false;
  // The key "no" is a language here and must not turn into a boolean.
  s.content_paths = ContentPaths{
      {{"en", {"content/en/queue", "content/en/blog", ""}}, {"no", {"posts", "posts", "no"}}}};
  s.preset = Preset::docusaurus;
  s.drafts = Drafts::flag;
  s.front_matter = frontmatter::Format::toml;
  s.extension = "mdx";
  s.bundles = true;
  s.title_heading = false;
  s.date_in_filename = true;
  s.publish_command = "npm run build && echo 'done'";
  s.post_url = "{site_url}/{year}/{slug}";
  s.linkedin_dir = ".quillary/linkedin";
  s.deploy_command = "- not a list";
  s.deploy_after_publish = true;
  s.images_dir = "static/img";
  // YAML reserves @ at the start of a plain value, so this one has to be quoted.
  s.images_url = "@/img";
  s.blog = false;
  s.hidden_networks = {"x", "TikTok"};
  auto text = to_yaml(s);
  auto back = from_yaml(text);
  ASSERT_TRUE(back) << back.error().full() << "\n" << text;
  EXPECT_EQ(*back, s) << text;
  // An empty suffix is left out, which loses nothing because a missing suffix reads as empty.
  EXPECT_EQ(text.find("suffix: \"\""), std::string::npos) << text;
  // Writing what was read gives the same bytes, so repeated saves don't alter the file.
  EXPECT_EQ(to_yaml(*back), text);
  // Unset and empty values read back too.
  ProjectConfig plain;
  EXPECT_EQ(*from_yaml(to_yaml(plain)), plain);
  // Set but empty must not collapse into unset: the two compare as different settings.
  plain.content_paths = ContentPaths{};
  EXPECT_EQ(*from_yaml(to_yaml(plain)), plain);
}

TEST(SettingsYaml, KeysInTheFixedOrder) {
  auto text = to_yaml(ProjectConfig{});
  std::vector<std::string> keys;
  for (size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    auto line = text.substr(start, end - start);
    // Indented lines belong to a nested value, so only top-level keys are collected, each cut at
    // its first colon.
    if (!line.empty() && line[0] != ' ') keys.push_back(line.substr(0, line.find(':')));
    start = end + 1;
  }
  // Unset settings such as preset are written too, so a default config shows the complete list.
  EXPECT_EQ(keys, (std::vector<std::string>{"site_name",
                                            "site_url",
                                            "author",
                                            "default_tags",
                                            "system_prompt",
                                            "social_enabled",
                                            "content_paths",
                                            "preset",
                                            "drafts",
                                            "front_matter",
                                            "extension",
                                            "bundles",
                                            "title_heading",
                                            "date_in_filename",
                                            "publish_command",
                                            "post_url",
                                            "linkedin_dir",
                                            "deploy_command",
                                            "deploy_after_publish",
                                            "images_dir",
                                            "images_url",
                                            "blog",
                                            "hidden_networks"}));
}

TEST(SettingsLoad, HugoSiteIsDetectedAndWrittenOnce) {
  TempDir tmp;
  auto site = tmp.path() / "my-blog";
  // The two languages disagree on front matter, YAML in en and TOML in fr, so the result shows
  // which post decides.
  write_tree(site, {{"hugo.toml", "title = 'x'\n"},
                    {"content/en/posts/hello.md", "---\ntitle: Hello\n---\nbody\n"},
                    {"content/fr/posts/salut.md", "+++\ntitle = 'Salut'\n+++\n"}});
  auto first = ProjectConfig::load(site);
  EXPECT_EQ(first.site_name, "my-blog");
  EXPECT_EQ(first.preset, Preset::hugo);
  EXPECT_EQ(first.front_matter, frontmatter::Format::yaml);  // the en folder's first post
  auto written = read_file(site / "quillary.yaml");
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.find("preset: hugo"), std::string::npos);
  // Now the file exists. Reading it must give the settings that detection gave, and must leave its
  // bytes alone.
  auto second = ProjectConfig::load(site);
  EXPECT_EQ(second, first);
  EXPECT_EQ(read_file(site / "quillary.yaml"), written);
}

TEST(SettingsLoad, UnreadableFileStaysByteForByte) {
  const char* broken[] = {"site_name: [x\n", "site_name: a\nsite_name: b\n", "social_enabled: yes\n",
                          "drafts: folders\n", "site_name: \xff\xfe\n"};
  // An unreadable file doesn't stop loading: name and preset come from the folder instead, but the
  // result stays in memory so that the user's text isn't lost.
  for (const char* text : broken) {
    TempDir tmp;
    auto site = tmp.path() / "jekyll-site";
    write_tree(site, {{"_config.yml", "title: x\n"}, {"_posts/2024-01-02-hello.md", "---\ntitle: Hi\n---\n"}});
    write_file(site, "quillary.yaml", text);
    auto s = ProjectConfig::load(site);
    EXPECT_EQ(s.site_name, "jekyll-site") << text;
    EXPECT_EQ(s.preset, Preset::jekyll) << text;
    EXPECT_EQ(read_file(site / "quillary.yaml"), text);
    // A later save, automatic or started by the user, leaves it alone too.
    ProjectConfig::save(s, site);
    // save gives no result to check here, while save_reporting tells the caller that nothing was
    // written.
    EXPECT_FALSE(ProjectConfig::save_reporting(s, site));
    EXPECT_EQ(read_file(site / "quillary.yaml"), text);
  }
}

TEST(SettingsLoad, OutcomesByFile) {
  {  // Only site_name: the layout is detected and all keys are written back.
    TempDir site;
    write_tree(site.path(), {{"quillary.yaml", "site_name: Notes\n"}, {"content/en/queue/", ""}});
    auto s = ProjectConfig::load(site.path());
    EXPECT_EQ(s.site_name, "Notes");
    EXPECT_EQ(s.preset, Preset::quillary);
    // Reading the file back gives the detected preset as well, not just the name it began with.
    EXPECT_EQ(*from_yaml(read_file(site.path() / "quillary.yaml")), s);
  }
  {  // content_paths without preset: own layout, folders kept, no detection.
    TempDir site;
    // The hugo.toml is bait: had detection run, preset would be hugo.
    write_tree(site.path(),
               {{"quillary.yaml", "content_paths:\n  langs:\n    de: {queue: q, blog: b}\n"}, {"hugo.toml", ""}});
    auto s = ProjectConfig::load(site.path());
    EXPECT_EQ(s.preset, Preset::quillary);
    EXPECT_EQ(s.content_paths->langs.at("de"), (LangPaths{"q", "b", ""}));
    EXPECT_EQ(s.content_paths->langs.size(), 1u);
  }
  {  // Nothing recognised: neutral settings, never a file.
    TempDir site;
    auto s = ProjectConfig::load(site.path());
    EXPECT_FALSE(s.preset);
    EXPECT_FALSE(std::filesystem::exists(site.path() / "quillary.yaml"));
  }
  {  // The older name is read and written while the newer one is absent.
    TempDir site;
    write_tree(site.path(), {{"scrivanto.yaml", "site_name: Old\n"}, {"content/en/queue/", ""}});
    auto s = ProjectConfig::load(site.path());
    EXPECT_EQ(s.site_name, "Old");
    EXPECT_FALSE(std::filesystem::exists(site.path() / "quillary.yaml"));
    // The old file held no preset, so finding one proves that load wrote back to that same file.
    EXPECT_NE(read_file(site.path() / "scrivanto.yaml").find("preset: quillary"), std::string::npos);
    // With both names present, the newer file wins.
    write_file(site.path(), "quillary.yaml", "site_name: New\npreset: generic\n");
    EXPECT_EQ(ProjectConfig::load(site.path()).site_name, "New");
  }
}

TEST(SettingsSave, WritesOnlyIntoAnExistingFolder) {
  TempDir tmp;
  // Saving fails rather than creating the folder, so a mistyped or removed site path doesn't come
  // into being.
  EXPECT_FALSE(ProjectConfig::save_reporting(ProjectConfig{}, tmp.path() / "missing"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing"));
  ProjectConfig s;
  s.site_name = "A";
  ASSERT_TRUE(ProjectConfig::save_reporting(s, tmp.path()));
  EXPECT_EQ(from_yaml(read_file(tmp.path() / "quillary.yaml"))->site_name, "A");
}

}  // namespace
}  // namespace quillary::state
