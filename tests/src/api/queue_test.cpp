/*
 * Runs the queue functions on throwaway folders: picking a free file name, composing draft text,
 * saving blog and social drafts, deleting a social post with its media, rewriting parts of a post
 * and counting index files. Many tests build a Site, call one function and read the disk back,
 * because the file left behind matters as much as the returned value. Two tests put a link out of
 * the site in the way and expect a refusal first, then success after allow_link. They depend on
 * the link policy that Outside installs, so an Outside has to be alive during those calls.
 */
#include "api/queue.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs_links.hpp"
#include "site_fixture.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace queue = quillary::api::queue;
namespace fm = quillary::frontmatter;
using quillary::state::Channel;
using quillary::state::Drafts;
using test_support::Site;
using test_support::SiteOptions;

TEST(FreePath, TakesTheFirstFreeNumber) {
  test_support::TempDir dir;
  // An empty stem falls back to "post" and an empty extension to "md".
  EXPECT_EQ(queue::free_path(dir.path(), "", ""), dir.path() / "post.md");
  // A folder that doesn't exist has no names taken, so the plain name comes back and nothing
  // fails.
  EXPECT_EQ(queue::free_path(dir.path() / "missing", "hello", "md"), dir.path() / "missing/hello.md");
  ASSERT_TRUE(platform::fs::replace(dir.path() / "hello.md", ""));
  ASSERT_TRUE(platform::fs::replace(dir.path() / "hello-2.md", ""));
  // With hello.md and hello-2.md taken the answer is hello-3.md: numbering starts at 2, for the
  // second file of that name.
  EXPECT_EQ(queue::free_path(dir.path(), "hello", "md"), dir.path() / "hello-3.md");
}

TEST(CreateFree, TwoWritersNeverShareAName) {
  test_support::TempDir dir;
  // The vector has its full size before a thread starts and each thread writes only its own
  // element, so no lock is needed. The slots are read after the joins.
  std::vector<std::string> made(8);
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < made.size(); ++i)
    writers.emplace_back([&, i] {
      auto path = queue::create_free(dir.path(), "same", "md", std::to_string(i));
      made[i] = path ? path->filename().string() : "failed";
    });
  for (auto& w : writers) w.join();
  // std::unique only compares neighbours, so the names are sorted first. Getting the end iterator
  // back means all eight differ.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end()) << "a name was taken twice";
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_NE(made[i], "failed");
}

TEST(TodayLike, FollowsTheShapeOfThePreviousDate) {
  platform::dates::LocalDateTime now{{2026, 11, 2}, {14, 5, 9}};
  EXPECT_EQ(queue::today_like("2025-01-05", now), "2026-11-02");
  EXPECT_EQ(queue::today_like("", now), "2026-11-02");
  // A previous value with a time, or one that is no date at all, gives the long form: 19
  // characters of date and time plus 6 of offset make the 25 checked below. Only the first 19 are
  // compared by value.
  for (std::string previous : {"2025-01-05T08:00:00+01:00", "Tuesday"}) {
    std::string out = queue::today_like(previous, now);
    EXPECT_TRUE(out.starts_with("2026-11-02T14:05:09")) << out;
    EXPECT_EQ(out.size(), 25u) << out;  // with an offset "+HH:MM"
  }
}

TEST(DescriptionKey, FirstKeyPresentWins) {
  struct Case {
    std::string text, key;
  };
  // A key counts as present even when its value is null, so "description: null" beats the summary
  // after it. Text without front matter falls back to "description".
  std::vector<Case> cases = {
      {"---\nsummary: s\nexcerpt: e\n---\n", "summary"},
      {"---\ndescription: null\nsummary: s\n---\n", "description"},
      {"---\nexcerpt: e\n---\n", "excerpt"},
      {"+++\nsummary = \"s\"\n+++\n", "summary"},
      {"no head", "description"},
  };
  for (const auto& c : cases) EXPECT_EQ(queue::description_key(c.text), c.key) << c.text;
}

TEST(DraftText, WritesTheKeysTheSiteAsksFor) {
  platform::dates::Date today{2026, 11, 2};
  Site site;
  auto settings = site.settings();
  settings.author = "";
  settings.default_tags = {};
  settings.title_heading = true;
  // The whole text is compared, which pins key order, quoting and blank lines. The empty author
  // and tags leave no line at all, while the empty description is still written as "". The heading
  // option repeats the title above the body.
  EXPECT_EQ(
      queue::draft_text("Hello", "", "en", "Body", settings, today),
      "---\ntitle: \"Hello\"\ndescription: \"\"\ndate: \"2026-11-02\"\nstatus: \"draft\"\n---\n\n# Hello\n\nBody");

  settings.author = "Ann";
  settings.default_tags = {"a", "b"};
  settings.drafts = Drafts::flag;
  settings.title_heading = false;
  // Asking for French on a site that now has it makes lang appear; the English draft above carries
  // none.
  settings.content_paths->langs["fr"] = {"fr/q", "fr/b", "fr"};
  std::string text = queue::draft_text("Hello", "D", "fr", "", settings, today);
  auto f = fm::fields(text);
  std::vector<std::string> keys;
  for (auto& [k, v] : f) keys.push_back(k);
  EXPECT_EQ(fm::text(f, "author"), "Ann");
  EXPECT_EQ(fm::list(f, "tags"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fm::text(f, "lang"), "fr");
  // In the flag style a draft is marked by draft: true and status is left out. The folder style
  // above wrote status: "draft" instead.
  EXPECT_EQ(fm::flag(f, "draft"), true);
  EXPECT_EQ(f.count("status"), 0u);
  // A missing lang would make find return npos and let this pass, so the lang field is checked on
  // its own above.
  EXPECT_LT(text.find("tags:"), text.find("lang:"));
  EXPECT_EQ(fm::body(text), "");
}

TEST(SaveToQueue, NamesFilesAndBundlesFromTheTitle) {
  Site site;
  auto settings = site.settings();
  // The name made from the title is taken beforehand, so the save must step on to -2 and leave the
  // first file as it was.
  site.write("drafts/hello-world.md", "taken");
  auto path = queue::save_to_queue(site.root(), "Hello, World!", "", "en", "Body", settings);
  ASSERT_TRUE(path) << path.error().full();
  EXPECT_EQ(*path, (site.drafts() / "hello-world-2.md").string());
  EXPECT_EQ(site.read("drafts/hello-world.md"), "taken");

  settings.bundles = true;
  settings.content_paths->langs["fr"] = {"drafts", "posts", "fr"};
  // For bundles the number goes on the folder, not on the index file. The plain file
  // hello-world.md doesn't take the name from a folder, so the first bundle has no number. French
  // shares the queue here and still gets a new folder, hello-world-3, instead of joining an
  // English bundle.
  for (auto [lang, expected] : std::vector<std::pair<std::string, std::string>>{
           {"en", "hello-world/index.md"}, {"en", "hello-world-2/index.md"}, {"fr", "hello-world-3/index.fr.md"}}) {
    auto made = queue::save_to_queue(site.root(), "Hello, World!", "", lang, "Body", settings);
    ASSERT_TRUE(made) << made.error().full();
    EXPECT_EQ(*made, (site.drafts() / expected).string());
  }
  EXPECT_EQ(site.read("drafts/hello-world.md"), "taken");
}

TEST(SaveSocialWith, AlwaysYamlAndNeverOverAnotherPost) {
  // The site is set to TOML, yet the social draft must open with the YAML marker.
  Site site(SiteOptions{.format = fm::Format::toml});
  queue::ExtraPairs extra = {{"repurposed_from", fm::Field::Text{"/v/talk.mp4"}}};
  // Neither "!!!" nor "..." leaves anything usable for a file name, so both fall back to "post"
  // and the second takes the next number.
  auto first = queue::save_social_with(site.root(), site.settings(), Channel::X, "en", "!!!", "Body", extra);
  auto second = queue::save_social_with(site.root(), site.settings(), Channel::X, "en", "...", "Other", {});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::filesystem::path(*first).filename(), "post.md");
  EXPECT_EQ(std::filesystem::path(*second).filename(), "post-2.md");
  std::string text = platform::fs::read(*first).value_or("");
  EXPECT_TRUE(text.starts_with("---\ntopic: \"!!!\"\ndate: ")) << text;
  // Extra pairs follow status and close the front matter.
  EXPECT_NE(text.find("status: \"draft\"\nrepurposed_from: \"/v/talk.mp4\"\n---"), std::string::npos) << text;
}

TEST(DeleteSocialQueued, DeletesPlainMediaOnly) {
  Site site;
  auto queue_dir =
      quillary::state::ProjectConfig::resolve_social_paths(site.settings(), site.root(), Channel::LinkedIn, "en").first;
  // The Site helpers take paths relative to the root, while queue_dir is a full path.
  auto rel = [&](const std::filesystem::path& p) { return p.lexically_relative(site.root()); };
  // Each media entry stands for one rule. a.png lies beside the post and goes with it; b.png
  // doesn't exist and must not make the delete fail; ../up.png and sub/c.png are in other folders
  // and stay; other.md is a post, so it stays although it is listed.
  site.write(rel(queue_dir / "post.md"), "---\ntopic: T\nmedia: [a.png, b.png, ../up.png, other.md, sub/c.png]\n---\n");
  site.write(rel(queue_dir / "a.png"), "a");
  site.write(rel(queue_dir / "other.md"), "another post");
  site.write(rel(queue_dir / "sub/c.png"), "c");
  site.write(rel(queue_dir.parent_path() / "up.png"), "up");
  ASSERT_TRUE(queue::delete_social_queued(site.root(), site.settings(), Channel::LinkedIn, "en", "post.md"));
  EXPECT_FALSE(site.exists(rel(queue_dir / "post.md")));
  EXPECT_FALSE(site.exists(rel(queue_dir / "a.png")));
  EXPECT_TRUE(site.exists(rel(queue_dir / "other.md")));
  EXPECT_TRUE(site.exists(rel(queue_dir / "sub/c.png")));
  EXPECT_TRUE(site.exists(rel(queue_dir.parent_path() / "up.png")));
}

TEST(SetFields, RewriteOneThingAndKeepTheRest) {
  Site site;
  site.write("posts/a.md", "---\ntitle: A\ndate: 2025-01-05T08:00:00+01:00\n---\n\nOld body\n");
  auto path = site.posts() / "a.md";
  // An empty address is written as an empty field. A missing key would give an empty optional,
  // which doesn't equal "".
  ASSERT_TRUE(queue::set_url(site.root(), path, ""));
  EXPECT_EQ(fm::text(fm::fields(site.read("posts/a.md")), "url"), "");
  ASSERT_TRUE(queue::set_body(site.root(), path, "New body\n"));
  EXPECT_EQ(fm::body(site.read("posts/a.md")), "New body\n");
  // The old date had a time and an offset; a When holding only a date replaces all of it with the
  // bare date.
  ASSERT_TRUE(queue::set_date(site.root(), path, true, quillary::plan::When(platform::dates::Date{2026, 3, 4}),
                              fm::Format::yaml));
  EXPECT_EQ(fm::text(fm::fields(site.read("posts/a.md")), "date"), "2026-03-04");
  EXPECT_EQ(fm::text(fm::fields(site.read("posts/a.md")), "title"), "A");

  site.write("posts/bare.md", "just text\n");
  // This post has no front matter yet, so the format argument decides the kind that is created:
  // TOML, although the site's settings say YAML.
  ASSERT_TRUE(queue::set_date(site.root(), site.posts() / "bare.md", false,
                              quillary::plan::When(platform::dates::Date{2026, 3, 4}), fm::Format::toml));
  EXPECT_TRUE(site.read("posts/bare.md").starts_with("+++\n")) << site.read("posts/bare.md");

  auto missing = queue::set_url(site.root(), site.posts() / "none.md", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(), (site.posts() / "none.md").string() + ": No such file or directory");
}

// A post file that links out of the site: refused with where it leads until the user allowed that, then
// rewritten where it lies, the link kept.
// A folder outside the site, the user's approvals kept in it, and the walks asking them while it lasts.
struct Outside {
  test_support::TempDir dir;
  // Must stay below dir, whose path it reads: members are built in the order they are declared and
  // destroyed in reverse.
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  // The body runs after the members are built, so XDG_CONFIG_HOME already points into the
  // temporary folder when the policy is installed.
  Outside() { quillary::state::trust::install_link_policy(); }
  // Clears the policy while the folder and the variable still exist, so that later tests run
  // without it.
  ~Outside() { platform::fs::set_link_policy({}); }
};

TEST(SetFields, RewriteAPostLinkedOutOfTheSiteOnlyOnceAllowed) {
  using quillary::plan::When;
  using Set = std::function<platform::Done(const std::filesystem::path&, const std::filesystem::path&)>;
  struct Case {
    const char* what;
    Set set;
    std::string key, value;  // the front-matter field written and its new text; "body" for the body
  };
  const std::vector<Case> cases = {
      {"set_url", [](auto& site, auto& post) { return queue::set_url(site, post, "https://x.test/a"); }, "url",
       "https://x.test/a"},
      {"set_body", [](auto& site, auto& post) { return queue::set_body(site, post, "New body\n"); }, "body",
       "New body\n"},
      {"set_date",
       [](auto& site, auto& post) {
         return queue::set_date(site, post, false, When(platform::dates::Date{2026, 3, 4}), fm::Format::yaml);
       },
       "date", "2026-03-04"},
  };
  const std::string mine = "---\ntitle: Mine\ndate: 2025-01-05\n---\n\nMy body\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new Outside and Site; otherwise the approval given in one case could let
    // the next one through before its refusal is checked.
    Outside outside;
    Site site;
    // The path is compared as text in the error message, so it is brought into normal form first.
    const auto target = (outside.dir.path() / "mine.md").lexically_normal();
    ASSERT_TRUE(platform::fs::replace(target, mine));
    std::filesystem::create_directories(site.posts());
    const auto link = site.posts() / "mine.md";
    std::filesystem::create_symlink(target, link);

    auto refused = c.set(site.root(), link);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full(), "posts/mine.md leads outside the site, to " + target.string());
    EXPECT_EQ(*platform::fs::read(target), mine);

    // The approval names the site and the target, not the link that leads there.
    ASSERT_TRUE(quillary::state::trust::allow_link(site.root(), target));
    auto done = c.set(site.root(), link);
    ASSERT_TRUE(done) << done.error().full();
    const std::string now = *platform::fs::read(target);
    // A missing field reads as empty text, which matches none of the expected values.
    const std::string written = c.key == "body" ? std::string(fm::body(now))
                                                : fm::text(fm::fields(now), c.key).value_or("");
    EXPECT_EQ(written, c.value) << now;
    EXPECT_EQ(fm::text(fm::fields(now), "title"), "Mine") << now;
    // Replacing the file by a rename onto the link's own path would turn the link into a plain
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// A new draft goes into a queue folder that leads out of the site only once the user allowed where it leads.
TEST(SaveToQueue, MakesNothingInAQueueLinkedOutUntilAllowed) {
  using Save = std::function<platform::Result<std::string>(const Site&)>;
  struct Case {
    const char* what;
    std::function<std::filesystem::path(const Site&)> folder;  // the queue folder
    Save save;
  };
  const std::vector<Case> cases = {
      {"blog draft", [](const Site& s) { return s.drafts(); },
       [](const Site& s) { return queue::save_to_queue(s.root(), "Hello", "", "en", "Body", s.settings()); }},
      {"social draft",
       [](const Site& s) {
         return quillary::state::ProjectConfig::resolve_social_paths(s.settings(), s.root(), Channel::X, "en").first;
       },
       [](const Site& s) {
         return queue::save_social_with(s.root(), s.settings(), Channel::X, "en", "Hello", "Body", {});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outside outside;
    Site site;
    const auto target = (outside.dir.path() / "notes").lexically_normal();
    std::filesystem::create_directories(target);
    const auto link = c.folder(site);
    const std::string shown = link.lexically_relative(site.root()).string();
    std::filesystem::create_directories(link.parent_path());
    // create_symlink fails when the name exists, so a queue folder already there has to go first.
    std::filesystem::remove_all(link);
    std::filesystem::create_symlink(target, link);

    auto refused = c.save(site);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full(), shown + " leads outside the site, to " + target.string());
    // The refusal has to come before the new file is made, or the target would no longer be empty.
    EXPECT_TRUE(std::filesystem::is_empty(target));

    ASSERT_TRUE(quillary::state::trust::allow_link(site.root(), target));
    auto saved = c.save(site);
    ASSERT_TRUE(saved) << saved.error().full();
    EXPECT_TRUE(std::filesystem::exists(target / "hello.md"));
  }
}

TEST(BundlePosts, CountsIndexFiles) {
  Site site;
  site.write("drafts/trip/index.md", "");
  site.write("drafts/trip/index.fr.mdx", "");
  site.write("drafts/trip/index.txt", "");
  site.write("drafts/trip/photo.png", "");
  // index.md and index.fr.mdx make the two: a language part in the name is accepted, while
  // index.txt and photo.png don't count.
  EXPECT_EQ(queue::bundle_posts(site.drafts() / "trip"), 2u);
  EXPECT_EQ(queue::bundle_posts(site.drafts() / "missing"), 0u);
}

}  // namespace
