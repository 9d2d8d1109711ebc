/*
 * Builds small site trees in temporary folders and checks which preset is detected, which language
 * folders are found, and which settings a preset then fills in. Detection goes by marker files and
 * folders in a fixed order, and falls back to looking at the posts themselves. Applying a preset
 * reads the same tree again for languages, front matter format and file extension, with defaults
 * where the tree gives no hint. Each tree is deleted after use, so the results have to stand on
 * their own.
 */
#include "state/detect.hpp"

#include <gtest/gtest.h>

#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

using detect::detect_preset;
using test_support::TempDir;
using test_support::write_tree;
using Tree = std::vector<std::pair<std::string, std::string>>;

// The smallest text that counts as a post: a YAML head followed by a body.
const char* const kPost = "---\ntitle: x\n---\nbody\n";

// Turns the result into a word, so a failed comparison prints a readable name and the table can
// say "none".
std::string show(std::optional<Preset> p) { return p ? std::string(p->key()) : "none"; }

// Several rows hold the marks of two generators at once, to pin which is tested first: base_url in
// config.toml wins over hugo.toml, for instance. Others show that a mark can be too weak alone:
// config.toml without a content folder gives "none". For plain post folders the first post
// decides, so a headless a.md is not rescued by a good b.md.
TEST(DetectPreset, RulesInOrder) {
  struct Case {
    const char* what;
    // A path ending in a slash stands for an empty folder; the others are files with the given
    // text.
    Tree tree;
    const char* want;
  } cases[] = {
      {"own script", {{"scripts/generate-blog-data.js", ""}, {"hugo.toml", ""}}, "quillary"},
      {"own queue folder", {{"content/en/queue/", ""}, {"hugo.toml", ""}}, "quillary"},
      {"own draft folder", {{"content/de/drafts/", ""}, {"_config.yml", ""}}, "quillary"},
      {"zola.toml", {{"zola.toml", ""}}, "zola"},
      {"base_url beats hugo.toml", {{"config.toml", "base_url = \"x\"\n"}, {"hugo.toml", ""}}, "zola"},
      {"hugo.yaml", {{"hugo.yaml", ""}}, "hugo"},
      {"hugo.json", {{"hugo.json", "{}"}}, "hugo"},
      {"config.toml and content", {{"config.toml", "title = 'x'\n"}, {"content/", ""}}, "hugo"},
      {"archetypes and content", {{"archetypes/", ""}, {"content/", ""}}, "hugo"},
      {"config.toml without content", {{"config.toml", "title = 'x'\n"}}, "none"},
      {"_config.yaml", {{"_config.yaml", ""}}, "jekyll"},
      {"_posts alone", {{"_posts/", ""}}, "jekyll"},
      {"astro", {{"astro.config.mts", ""}, {"next.config.js", ""}}, "astro"},
      {"docusaurus", {{"docusaurus.config.ts", ""}, {".eleventy.js", ""}}, "docusaurus"},
      {"eleventy", {{"eleventy.config.cjs", ""}, {"next.config.mjs", ""}}, "eleventy"},
      {"next", {{"next.config.ts", ""}}, "next"},
      {"own blog folder without queue", {{"content/en/blog/a.md", kPost}}, "quillary"},
      {"own folder with an empty blog", {{"content/de/blog/", ""}}, "none"},
      {"generic posts", {{"posts/a.md", kPost}}, "generic"},
      {"generic articles", {{"articles/a.mdx", kPost}}, "generic"},
      {"first post without head", {{"posts/a.md", "no head"}, {"posts/b.md", kPost}}, "none"},
      {"only index files", {{"blog/index.md", kPost}, {"blog/_index.md", kPost}}, "none"},
      {"empty folder", {}, "none"},
      {"hugo new site",
       {{"archetypes/default.md", "+++\ndate = '{{ .Date }}'\ndraft = true\ntitle = ''\n+++\n"},
        {"assets/", ""},
        {"content/", ""},
        {"data/", ""},
        {"i18n/", ""},
        {"layouts/", ""},
        {"static/", ""},
        {"themes/", ""},
        {"hugo.toml", "baseURL = 'https://example.org/'\nlanguageCode = 'en-us'\ntitle = 'My New Hugo Site'\n"}},
       "hugo"},
      {"jekyll new",
       {{"_config.yml", "title: Your awesome title\nbaseurl: \"\"\nurl: \"\"\ntheme: minima\n"},
        {"_posts/2024-01-02-welcome-to-jekyll.markdown", "---\nlayout: post\ntitle: \"Welcome to Jekyll!\"\n---\n"},
        {"404.html", ""},
        {"about.markdown", ""},
        {"index.markdown", ""},
        {"Gemfile", ""}},
       "jekyll"},
  };
  for (const auto& c : cases) {
    // A new folder for each row, since leftovers from one tree would change the result of the
    // next.
    TempDir site;
    write_tree(site.path(), c.tree);
    EXPECT_EQ(show(detect_preset(site.path())), c.want) << c.what;
  }
}

TEST(DetectPreset, DanglingLinkDoesNotExist) {
  TempDir site;
  // The link is listed in the folder but its target is missing, so the existence check has to
  // follow links.
  std::filesystem::create_symlink(site.path() / "nowhere", site.path() / "hugo.toml");
  EXPECT_EQ(detect_preset(site.path()), std::nullopt);
}

TEST(DetectLayout, OwnLayoutFolders) {
  TempDir site;
  // Five folders with different flaws: de has only an empty blog, EN is in capitals, and
  // xx-toolong is not a language code. Only en and fr remain.
  write_tree(site.path(), {{"content/en/drafts/", ""},
                           {"content/en/posts/a.md", kPost},
                           {"content/de/blog/", ""},
                           {"content/fr/blog/a.md", kPost},
                           {"content/EN/queue/", ""},
                           {"content/xx-toolong/queue/", ""}});
  auto got = detect::detect_quillary_layout(site.path());
  ASSERT_EQ(got.size(), 2u);
  // The folders found are taken as they are, so drafts and posts stand in for the usual queue and
  // blog.
  EXPECT_EQ(got.at("en"), (LangPaths{"content/en/drafts", "content/en/posts", ""}));
  // fr has no folder for drafts, so the default queue is named although it does not exist.
  EXPECT_EQ(got.at("fr"), (LangPaths{"content/fr/queue", "content/fr/blog", ""}));
  // Looks at the names only, so de counts here even though its blog is empty.
  EXPECT_EQ(detect::lang_dirs(site.path() / "content"), (std::vector<std::string>{"de", "en", "fr"}));
  // c.md has no language tag, EN is in capitals and f.de.txt is not Markdown, so these three add
  // nothing. The order is that of first appearance, not alphabetical.
  EXPECT_EQ(detect::file_languages({"a/b.fr.md", "c.md", "d.pt-BR.mdx", "e.EN.md", "f.de.txt", "g.de.md"}),
            (std::vector<std::string>{"fr", "pt-BR", "de"}));
}

// Takes the start settings by value and returns the changed copy, so the caller's own settings
// stay as they were. The site folder is gone by the time the result is checked.
ProjectConfig applied(const Tree& tree, Preset preset, bool keep_paths = false, ProjectConfig start = {}) {
  TempDir site;
  write_tree(site.path(), tree);
  ProjectConfig::apply_preset(start, preset, site.path(), keep_paths);
  return start;
}

TEST(ApplyPreset, HugoPerLanguageFolders) {
  auto s = applied(
      {{"hugo.toml", ""}, {"content/en/posts/a.md", "+++\ntitle = 'a'\n+++\n"}, {"content/fr/posts/b.md", kPost}},
      Preset::hugo);
  // Drafts and posts share one folder per language, because here a draft is told by a flag in its
  // head and not by its place.
  EXPECT_EQ(s.content_paths->langs,
            (std::map<std::string, LangPaths>{{"en", {"content/en/posts", "content/en/posts", ""}},
                                              {"fr", {"content/fr/posts", "content/fr/posts", ""}}}));
  EXPECT_EQ(s.post_url, "{site_url}/posts/{slug}/");
  // The two posts disagree, TOML in en and YAML in fr, and the en one decides.
  EXPECT_EQ(s.front_matter, frontmatter::Format::toml);
  EXPECT_EQ(s.drafts, Drafts::flag);
  EXPECT_EQ(s.linkedin_dir, ".quillary/linkedin");
  EXPECT_FALSE(s.title_heading);
}

TEST(ApplyPreset, JekyllDatedPosts) {
  auto s = applied({{"_posts/2024-01-02-hello.md", kPost}}, Preset::jekyll);
  // Nothing in the tree names a language, so "en" is assumed. The _drafts folder is named although
  // it does not exist.
  EXPECT_EQ(s.content_paths->langs, (std::map<std::string, LangPaths>{{"en", {"_drafts", "_posts", ""}}}));
  // Taken together with the dated name of the only post, 2024-01-02-hello.md.
  EXPECT_TRUE(s.date_in_filename);
  EXPECT_EQ(s.drafts, Drafts::folder);
  EXPECT_EQ(s.front_matter, frontmatter::Format::yaml);
}

TEST(ApplyPreset, OneFolderSharedByLanguages) {
  Tree posts = {{"posts/a.md", "---\nlang: FR\n---\n"}, {"posts/b.fr.md", kPost}, {"posts/c.de.md", kPost}};
  auto with_config = posts;
  // The setting is indented, quoted and in capitals, and must still be read as "en".
  with_config.push_back({"config.yaml", "title: x\n  default_language: \"EN\"\n"});
  auto s = applied(with_config, Preset::generic);
  // With one folder for all languages, the suffix tells the files apart. The default language has
  // an empty one, so a.md belongs to en and c.de.md to de.
  EXPECT_EQ(s.content_paths->langs,
            (std::map<std::string, LangPaths>{
                {"de", {"posts", "posts", "de"}}, {"en", {"posts", "posts", ""}}, {"fr", {"posts", "posts", "fr"}}}));
  // Without a generator file the first post's "lang" decides.
  auto from_post = applied(posts, Preset::generic);
  // Now fr is the default, read from "lang: FR" in a.md, so it loses its suffix even though
  // b.fr.md exists.
  EXPECT_EQ(from_post.content_paths->langs.at("fr").suffix, "");
  EXPECT_EQ(from_post.content_paths->langs.at("de").suffix, "de");
  EXPECT_EQ(from_post.content_paths->langs.count("en"), 0u);
  // A key that only begins like the setting yields nothing; the next line counts.
  auto subdir = applied(
      {{"hugo.toml", "defaultContentLanguageInSubdir = true\ndefaultContentLanguage = 'de'\n"}, {"posts/a.md", kPost}},
      Preset::generic);
  // The first line also starts with defaultContentLanguage, but its value is true. Taking it would
  // hide the 'de' on the second line.
  EXPECT_EQ(subdir.content_paths->langs.count("de"), 1u);
}

TEST(ApplyPreset, OwnLayoutAndKeepPaths) {
  auto own = applied({{"scripts/generate-blog-data.js", ""}}, Preset::quillary);
  // The script alone is there, so both folders are the defaults.
  EXPECT_EQ(own.content_paths->langs,
            (std::map<std::string, LangPaths>{{"en", {"content/en/queue", "content/en/blog", ""}}}));
  EXPECT_EQ(own.publish_command, "node scripts/generate-blog-data.js");
  EXPECT_EQ(own.post_url, "{site_url}/{lang}/blog/{slug}");

  ProjectConfig start;
  start.content_paths = ContentPaths{{{"de", {"q", "b", ""}}}};
  start.publish_command = "make";
  start.linkedin_dir = "social";
  // keep_paths protects the content folders only. The publish command and the LinkedIn folder are
  // reset, and the command stays empty because this tree has no script to run.
  auto kept = applied({}, Preset::quillary, true, start);
  EXPECT_EQ(kept.content_paths, start.content_paths);
  EXPECT_EQ(kept.publish_command, "");
  EXPECT_EQ(kept.linkedin_dir, "");

  start.publish_command = "make";
  // Without keep_paths the old command goes too. The single post supplies the rest: its extension
  // is mdx, and being an index file in its own folder x makes the site one of bundles.
  auto docusaurus = applied({{"blog/x/index.mdx", kPost}}, Preset::docusaurus, false, start);
  EXPECT_EQ(docusaurus.publish_command, "");
  EXPECT_EQ(docusaurus.linkedin_dir, ".quillary/linkedin");
  EXPECT_EQ(docusaurus.extension, "mdx");
  EXPECT_TRUE(docusaurus.bundles);
}

TEST(ApplyPreset, NoCandidateFolder) {
  auto s = applied({}, Preset::astro);
  // With no folder to find, the preset's default is used for both drafts and posts.
  EXPECT_EQ(s.content_paths->langs,
            (std::map<std::string, LangPaths>{{"en", {"src/content/blog", "src/content/blog", ""}}}));
  // No post can be examined either, so the format and extension are the defaults.
  EXPECT_EQ(s.front_matter, frontmatter::Format::yaml);
  EXPECT_EQ(s.extension, "md");
}

TEST(PresetKeys, ExactWordsOnly) {
  EXPECT_EQ(Preset::from_key("hugo"), Preset::hugo);
  // Keys are compared as they stand: no change of case and no trimming.
  EXPECT_EQ(Preset::from_key("Hugo"), std::nullopt);
  EXPECT_EQ(Preset::from_key("hugo "), std::nullopt);
  // Walks the values from 0 up to generic, so it relies on them having no gaps and on generic
  // being last. A preset added after it would not be tested here.
  for (int i = 0; i <= Preset::generic; ++i) {
    Preset p(static_cast<Preset::Value>(i));
    // The way there and back also fails if two presets share a key, since one of them would come
    // back as the other.
    EXPECT_EQ(Preset::from_key(p.key()), p);
  }
}

}  // namespace
}  // namespace quillary::state
