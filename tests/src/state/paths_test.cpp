/*
 * Checks how the settings become queue and blog folders, social folders, image prefixes and post
 * addresses. Most checks build a ProjectConfig in memory and compare the joined paths under a
 * made-up root. Temporary folders are used where the result depends on what is on disk, or where
 * settings are written and read back.
 */
#include <gtest/gtest.h>

#include "platform/dates.hpp"
#include "state/config.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

using test_support::TempDir;

// No test creates this folder; results under it are compared as paths only.
const stdfs::path kSite = "/srv/site";

// Fills in the languages and leaves the other settings at their defaults. The three texts of a
// LangPaths are queue, blog and suffix, in that order.
ProjectConfig with_langs(std::map<std::string, LangPaths> langs) {
  ProjectConfig s;
  s.content_paths = ContentPaths{std::move(langs)};
  return s;
}

// Both kinds of slash separate, and leading ones are dropped, so "/srv/blog/posts" turns into a
// path below the site. Any ".." piece refuses the whole text, even one that stays inside, as
// "a\..\b" does. An empty path and no value are different results: the first is an accepted text,
// the second a refused one.
TEST(Native, FolderTexts) {
  struct Case {
    const char* text;
    std::optional<stdfs::path> want;
  } cases[] = {
      {"content/en/queue", "content/en/queue"},
      {"content\\en\\queue", "content/en/queue"},
      {"/content//en/queue/", "content/en/queue"},
      {"/srv/blog/posts", "srv/blog/posts"},
      {"", ""},
      {"//\\", ""},
      {"./posts", "./posts"},
      {"../outside", std::nullopt},
      {"content/../../etc", std::nullopt},
      {"a\\..\\b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(native(c.text), c.want) << c.text;
}

TEST(ResolvePaths, EntriesDefaultsAndRefusedTexts) {
  // For "de" only the queue climbs out of the site, yet both folders fall back to the defaults:
  // the entry's good "posts" is given up with it.
  auto s = with_langs({{"en", {"/abs/queue/", "posts", ""}}, {"de", {"../up", "posts", ""}}});
  using P = std::pair<stdfs::path, stdfs::path>;
  EXPECT_EQ(ProjectConfig::resolve_paths(s, kSite, "en"), (P{kSite / "abs/queue", kSite / "posts"}));
  EXPECT_EQ(ProjectConfig::resolve_paths(s, kSite, "fr"), (P{kSite / "content/fr/queue", kSite / "content/fr/blog"}));
  // A folder text that climbs out of the site falls back to the default folders.
  EXPECT_EQ(ProjectConfig::resolve_paths(s, kSite, "de"), (P{kSite / "content/de/queue", kSite / "content/de/blog"}));
  // A code that is no single folder name never becomes a path piece.
  for (const char* bad : {"..", ".", "../../etc", "a\\b"}) {
    // An empty config is used so that the language code itself would have to become part of the
    // default path. A bad code is left out, which turns content/<code>/queue into content/queue.
    auto [queue, blog] = ProjectConfig::resolve_paths(ProjectConfig{}, kSite, bad);
    EXPECT_EQ(queue, kSite / "content/queue") << bad;
  }
  EXPECT_EQ(ProjectConfig::resolve_paths(ProjectConfig{}, kSite, "zh-Hant").first, kSite / "content/zh-Hant/queue");
}

TEST(ResolveSocialPaths, Table) {
  struct Case {
    const char* linkedin_dir;
    Channel channel;
    const char* lang;
    stdfs::path queue;
    stdfs::path published;
  } cases[] = {
      {"", Channel::X, "en", "content/en/x/queue", "content/en/x/published"},
      {"linkedin", Channel::LinkedIn, "en", "linkedin/en/queue", "linkedin/en/published"},
      {"linkedin", Channel::TikTok, "en", "tiktok/en/queue", "tiktok/en/published"},
      {".quillary/linkedin", Channel::Instagram, "en", ".quillary/instagram/en/queue",
       ".quillary/instagram/en/published"},
      {"social/linkedin", Channel::X, "fr", "social/x/fr/queue", "social/x/fr/published"},
      {"../linkedin", Channel::X, "en", "content/en/x/queue", "content/en/x/published"},
  };
  // The setting names the folder of one network, and the others are placed beside it:
  // "social/linkedin" with X and "fr" gives "social/x/fr/queue". An empty or climbing text gives
  // the default instead, where the language comes before the network.
  for (const auto& c : cases) {
    ProjectConfig s;
    s.linkedin_dir = c.linkedin_dir;
    auto [queue, published] = ProjectConfig::resolve_social_paths(s, kSite, c.channel, c.lang);
    EXPECT_EQ(queue, kSite / c.queue) << c.linkedin_dir;
    EXPECT_EQ(published, kSite / c.published) << c.linkedin_dir;
  }
}

TEST(Languages, NetworksAndRename) {
  EXPECT_EQ(ProjectConfig::languages(with_langs({})), std::vector<std::string>{"en"});
  // The languages come out in the map's sorted order, not in the order they were given.
  EXPECT_EQ(ProjectConfig::languages(with_langs({{"fr", {}}, {"en", {}}})), (std::vector<std::string>{"en", "fr"}));

  ProjectConfig hidden;
  // Only exact keys hide a network: "x" does, while "TikTok" is no key because of its capitals and
  // "myspace" is unknown, so both are passed over.
  hidden.hidden_networks = {"x", "TikTok", "myspace"};
  EXPECT_EQ(ProjectConfig::networks(hidden),
            (std::vector<Channel>{Channel::LinkedIn, Channel::Instagram, Channel::TikTok}));

  auto s = with_langs({{"en", {"q", "b", ""}}, {"de", {"old", "old", ""}}});
  // The new code is trimmed and put in small letters first. "  EN " is then "en" again and changes
  // nothing, and renaming "fr", which has no entry, adds none. "De" becomes "de", where the moved
  // entry replaces the one already there.
  ProjectConfig::rename_language(s, "en", "  EN ");
  EXPECT_EQ(s.content_paths->langs.count("en"), 1u);
  ProjectConfig::rename_language(s, "fr", "it");
  EXPECT_EQ(s.content_paths->langs.size(), 2u);
  ProjectConfig::rename_language(s, "en", "De");
  EXPECT_EQ(s.content_paths->langs, (std::map<std::string, LangPaths>{{"de", {"q", "b", ""}}}));
}

// The target language's suffix decides the result: going to "fr" puts ".fr" before the extension,
// going back takes it off. ".mdx" is kept, and a name without an extension gets ".md".
TEST(Counterpart, MovesOnlyTheLanguageMark) {
  auto none = with_langs({{"en", {}}, {"fr", {}}});
  EXPECT_EQ(ProjectConfig::counterpart(none, "en", "hello.md", "fr"), "hello.md");
  auto s = with_langs({{"en", {"", "", ""}}, {"fr", {"", "", "fr"}}});
  EXPECT_EQ(ProjectConfig::counterpart(s, "en", "hello.md", "fr"), "hello.fr.md");
  EXPECT_EQ(ProjectConfig::counterpart(s, "fr", "hello.fr.md", "en"), "hello.md");
  EXPECT_EQ(ProjectConfig::counterpart(s, "fr", "notes", "en"), "notes.md");
  EXPECT_EQ(ProjectConfig::counterpart(s, "en", "a.mdx", "fr"), "a.fr.mdx");
}

TEST(Images, FolderAndPrefix) {
  TempDir site;
  ProjectConfig s;
  s.images_dir = "/static/img/";
  using P = std::pair<std::string, std::string>;
  // The folder comes back as written, while the prefix loses its closing slash. An images_url then
  // replaces the prefix.
  EXPECT_EQ(ProjectConfig::images(s, site.path()), (P{"/static/img/", "/static/img"}));
  s.images_url = "https://cdn.example.com/img";
  EXPECT_EQ(ProjectConfig::images(s, site.path()).second, "https://cdn.example.com/img");
  ProjectConfig eleventy;
  eleventy.preset = Preset::eleventy;
  EXPECT_EQ(ProjectConfig::images(eleventy, site.path()), (P{"images", "/images"}));
  // The default for this preset depends on the disk: once "public" exists, images go below it, and
  // "public" itself is not part of the address. The check above therefore has to run before the
  // folder is made.
  std::filesystem::create_directories(site.path() / "public");
  EXPECT_EQ(ProjectConfig::images(eleventy, site.path()), (P{"public/images/blog", "/images/blog"}));
  ProjectConfig jekyll;
  jekyll.preset = Preset::jekyll;
  EXPECT_EQ(ProjectConfig::images(jekyll, site.path()), (P{"assets/images", "/assets/images"}));
}

TEST(PostUrl, TemplateFilling) {
  ProjectConfig s;
  // Closing slashes of the site address are dropped, so joining does not double them. With no
  // template set, the address is the site, the language, "blog" and the slug.
  s.site_url = "https://example.com//";
  EXPECT_EQ(ProjectConfig::post_url_of(s, "en", "hello.md"), "https://example.com/en/blog/hello");
  EXPECT_EQ(ProjectConfig::post_url_of(s, "en", "trip/index.fr.md"), "https://example.com/en/blog/trip");
  s.post_url = "https://fixed.example.com/page";
  EXPECT_EQ(ProjectConfig::post_url_of(s, "en", "hello.md"), "https://fixed.example.com/page");
  // A dated name gives the post's own date, as Jekyll lays addresses out.
  s.post_url = "{site_url}/{year}/{month}/{day}/{slug}.html";
  EXPECT_EQ(ProjectConfig::post_url_of(s, "en", "2024-01-02-hello.md"), "https://example.com/2024/01/02/hello.html");
  // A name without a date takes today's local date, so the expected text is built at run time.
  auto today = platform::dates::now_local().date;
  EXPECT_EQ(ProjectConfig::post_url_of(s, "en", "hello.md"),
            "https://example.com/" + platform::dates::format(today, "%Y/%m/%d") + "/hello.html");
}

TEST(Address, FrontMatterSlug) {
  ProjectConfig s;
  s.site_url = "https://example.com";
  // The slug in the head wins over the file name once trimmed. A blank one counts as absent. In
  // the third case the text is cut at the slash, but its date stays, unlike a date in a file name.
  EXPECT_EQ(ProjectConfig::address(s, "en", "hello.md", "---\nslug: \"  launch-day \"\n---\n"),
            "https://example.com/en/blog/launch-day");
  EXPECT_EQ(ProjectConfig::address(s, "en", "hello.md", "---\nslug: \"   \"\n---\n"),
            "https://example.com/en/blog/hello");
  EXPECT_EQ(ProjectConfig::address(s, "en", "hello.md", "---\nslug: 2026-01-01-new/part\n---\n"),
            "https://example.com/en/blog/2026-01-01-new");
  s.post_url = "{site_url}/{year}/{slug}";
  // The two sources mix: the year comes from the file name and the slug from the head.
  EXPECT_EQ(ProjectConfig::address(s, "en", "2023-05-06-x.md", "---\nslug: y\n---\n"), "https://example.com/2023/y");
}

TEST(StartSocialOnly, WritesOnceAndNeverOverwrites) {
  TempDir tmp;
  auto folder = tmp.path() / "a/b/social";
  // The missing parent folders are created along the way. The settings are loaded and checked
  // before the file is broken on purpose below.
  ASSERT_TRUE(ProjectConfig::start_social_only(folder));
  auto s = ProjectConfig::load(folder);
  EXPECT_EQ(s.site_name, "social");
  EXPECT_FALSE(s.blog);
  EXPECT_EQ(s.preset, Preset::quillary);
  EXPECT_EQ(ProjectConfig::resolve_social_paths(s, folder, Channel::X, "en").first, folder / "x/en/queue");
  test_support::write_file(folder, "quillary.yaml", "site_name: [broken\n");
  // An existing file counts as success even when it cannot be parsed, and its text must survive
  // untouched.
  ASSERT_TRUE(ProjectConfig::start_social_only(folder));
  EXPECT_EQ(test_support::read_file(folder / "quillary.yaml"), "site_name: [broken\n");
}

// A closing slash or "." is skipped when looking for the last piece, while the root and a closing
// ".." give no name. A byte that is not UTF-8 turns into the three-byte replacement character.
TEST(Neutral, SiteName) {
  EXPECT_EQ(ProjectConfig::neutral("/home/u/my-blog/").site_name, "my-blog");
  EXPECT_EQ(ProjectConfig::neutral("/home/u/my-blog").site_name, "my-blog");
  EXPECT_EQ(ProjectConfig::neutral("/").site_name, "");
  EXPECT_EQ(ProjectConfig::neutral("/home/u/..").site_name, "");
  EXPECT_EQ(ProjectConfig::neutral("/home/u/bl\xff"
                                   "og")
                .site_name,
            "bl\xef\xbf\xbdog");
  EXPECT_EQ(ProjectConfig::neutral("/home/u/my-blog/./").site_name, "my-blog");
}

TEST(Neutral, RelativePathsNameTheFolderTheyLeadTo) {
  test_support::TempDir tmp;
  const auto home = tmp.path() / "my-site";
  std::filesystem::create_directories(home / "blog");
  test_support::write_file(home, "hugo.toml", "title = 'x'\n");
  // The working folder belongs to the whole process, so it is remembered here and put back before
  // the last check. Tests that run later in the same process would otherwise start inside a
  // deleted folder.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(home);
  struct Case {
    const char* site;
    const char* name;
  } cases[] = {{".", "my-site"}, {"./", "my-site"}, {"blog/.", "blog"}, {"blog/./", "blog"},
               {"blog", "blog"}, {"blog/", "blog"}, {"./blog", "blog"}, {"blog/..", ""}};
  for (const auto& c : cases) EXPECT_EQ(ProjectConfig::neutral(c.site).site_name, c.name) << c.site;
  // A first load writes the name into the new settings file.
  ProjectConfig::load(".");
  // Read through the path of home, and before the working folder changes back. The expected name
  // is the folder's, not the title in hugo.toml.
  const std::string written = test_support::read_file(home / "quillary.yaml");
  std::filesystem::current_path(before);
  EXPECT_NE(written.find("site_name: \"my-site\"\n"), std::string::npos) << written;
}

}  // namespace
}  // namespace quillary::state
