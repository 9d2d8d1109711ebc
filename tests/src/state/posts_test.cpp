/*
 * Covers reading posts from disk, from the fields of one file up to the load of a whole site.
 * Files are written to a temporary folder, read, and compared by name, order and field. The first
 * tests call the readers for a single folder; the later ones go through load_posts, which sorts
 * the posts into unpublished and published shelves by language and adds stages and times from the
 * plan. Its Contents setting decides which posts keep their texts, checked by clearing texts in a
 * whole load and comparing.
 */
#include "state/posts.hpp"

#include <gtest/gtest.h>

#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

using posts::load_posts;
using posts::read_posts;
using posts::read_social_posts;
using test_support::TempDir;
using test_support::write_tree;

std::vector<std::string> names(const std::vector<Post>& posts) {
  std::vector<std::string> out;
  for (const auto& p : posts) out.push_back(p.name);
  return out;
}
std::vector<std::string> names(const std::vector<SocialPost>& posts) {
  std::vector<std::string> out;
  for (const auto& p : posts) out.push_back(p.name);
  return out;
}
using Names = std::vector<std::string>;

TEST(ReadPosts, FieldsOfABlogPost) {
  TempDir dir;
  write_tree(dir.path(), {{"2026-03-14-spring-notes.fr.md",
                           "---\ndate: 2026-03-14\ntags: a, b\nsummary: S\n"
                           "excerpt: E\nstatus: review\n---\n\n\nBody\n"},
                          {"2026-03-14-spring-notes.fr.social.json", R"({"linkedin": "L", "twitter": "T", "x": 1})"},
                          {"2026-03-14-.md", "no head"},
                          {"empty-title.md", "---\ntitle: \"\"\n---\n"},
                          {"only-linkedin.md", "---\ntitle: x\n---\n"},
                          {"only-linkedin.social.json", R"({"linkedin": "L"})"},
                          {"trip/index.md", "+++\ntitle = \"Trip\"\ndraft = true\n+++\nT"},
                          {"trip/index.social.json", R"(["L2", "T2"])"},
                          {"broken.md", "\xff\xfe not text"}});
  auto queue = read_posts(dir.path(), "fr", {.from_queue = true});
  // Broken.md is missing because it is not UTF-8. Posts without a date come first, in order of
  // name, and "2026-03-14-.md" is one of them: the date in its name does not count as a date. The
  // indexes used below rely on this order.
  ASSERT_EQ(names(queue), (Names{"2026-03-14-.md", "empty-title.md", "only-linkedin.md", "trip/index.md",
                                 "2026-03-14-spring-notes.fr.md"}));
  const auto& spring = queue[4];
  // With no title in the head, the slug of the file name is used, without date and mark. The
  // summary is preferred to the excerpt when both are there.
  EXPECT_EQ(spring.title, "spring-notes");
  EXPECT_EQ(spring.description, "S");
  EXPECT_EQ(spring.tags, (Names{"a", "b"}));
  EXPECT_EQ(spring.status, "review");
  EXPECT_EQ(spring.body(), "Body\n");
  EXPECT_EQ(spring.lang, "fr");
  // The extra key "x" in the JSON is ignored.
  EXPECT_EQ(spring.social, (SocialPosts{"L", "T"}));
  ASSERT_TRUE(spring.when);
  EXPECT_TRUE(spring.when->is_date());
  // The slug of "2026-03-14-.md" is empty, and so is the title. For queue[1] the reason is
  // another: an empty title written in the head is kept and does not fall back to the file name.
  EXPECT_EQ(queue[0].title, "");
  EXPECT_EQ(queue[0].status, "draft");
  EXPECT_EQ(queue[0].body(), "no head");
  EXPECT_EQ(queue[1].title, "");
  // The file has only one of the two texts, so the post gets none at all, not half a pair.
  EXPECT_EQ(queue[2].social, std::nullopt);
  EXPECT_EQ(queue[3].social, (SocialPosts{"L2", "T2"}));

  // In this mode the status has only two outcomes: draft for a set flag or a "draft" status,
  // published for anything else, which is why "review" is lost. The folder is the same, so the
  // indexes still hold.
  auto flagged = read_posts(dir.path(), "fr", {.flag_mode = true});
  EXPECT_EQ(flagged[3].status, "draft");      // draft = true
  EXPECT_EQ(flagged[4].status, "published");  // status review
  // With neither option set, a post without a head counts as published; from the queue the same
  // file was a draft.
  EXPECT_EQ(read_posts(dir.path(), "fr")[0].status, "published");
}

TEST(ReadPosts, OrderUndatedFirstThenDateTextDescending) {
  TempDir dir;
  write_tree(dir.path(), {{"c.md", "---\ndate: 2026-05-01\n---\n"},
                          {"b.md", "---\ndate: 2026-05-01T09:00:00+02:00\n---\n"},
                          {"a.md", "---\ndate: 2026-05-02\n---\n"},
                          {"z.md", "no date"},
                          {"y.md", "---\ntitle: none\n---\n"},
                          {"d.md", "---\ndate: 2026-05-01\n---\n"}});
  // Dates are compared as text, the highest first. "2026-05-01T09:00:00+02:00" is longer than
  // "2026-05-01" and so comes before it, though b, c and d share a day. Equal dates fall back to
  // the name, as do the two posts with none.
  EXPECT_EQ(names(read_posts(dir.path(), "en")), (Names{"y.md", "z.md", "a.md", "b.md", "c.md", "d.md"}));
}

TEST(ReadSocialPosts, FieldsAndOrder) {
  TempDir dir;
  write_tree(dir.path(), {{"late.md", "---\ndate: 2026-05-02 09:00\nmedia: [a.png, b.png]\nurl: http\n---\nText"},
                          {"day.md", "---\ndate: 2026-05-02\nurl: mailto:me@example.com\n---\n"},
                          {"earlier.md", "---\ndate: 2026-05-01 18:00\nrepurposed_from: talk.mp4\n---\n"},
                          {"bad-date.md", "---\ndate: someday\nstatus: posted\n---\n"},
                          {"idea.md", "just an idea"},
                          {"index.md", "---\ntopic: Index\n---\n"},
                          {"notes.txt", "skip"}});
  auto got = read_social_posts(dir.path(), Channel::X, "en");
  // Seven files give six posts: notes.txt is skipped, while index.md is an ordinary post here,
  // unlike in a blog folder. The assertion guards the indexing below.
  ASSERT_EQ(names(got).size(), 6u);
  // A post with a time comes before one with only the same day, and the day before comes last.
  EXPECT_EQ((Names{got[0].name, got[1].name, got[2].name}), (Names{"late.md", "day.md", "earlier.md"}));
  EXPECT_EQ(got[0].media, (Names{"a.png", "b.png"}));
  EXPECT_EQ(got[0].url, "http");
  EXPECT_EQ(got[0].body, "Text");
  // An address that does not start with "http" is dropped and the post itself is kept.
  EXPECT_EQ(got[1].url, std::nullopt);
  EXPECT_EQ(got[2].origin->repurposed_from, "talk.mp4");
  // The order of the undated posts among themselves is left open, so they are found by name. A
  // date that cannot be read counts as none and leaves the other fields alone.
  for (size_t i = 3; i < got.size(); ++i) {
    EXPECT_FALSE(got[i].when) << got[i].name;
    if (got[i].name == "idea.md") {
      // The fallback for a topic is the full file name with its extension, not the slug a blog
      // post would use.
      EXPECT_EQ(got[i].topic, "idea.md");
      EXPECT_EQ(got[i].status, "draft");
      EXPECT_TRUE(got[i].media.empty());
    }
    if (got[i].name == "bad-date.md") {
      EXPECT_EQ(got[i].status, "posted");
    }
  }
  EXPECT_EQ(got[0].channel, Channel::X);
}

// Both an object and a two-element list are accepted. A missing or repeated field is an error, and
// the exact wording is part of the check.
TEST(SocialPostsFile, Reading) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"linkedin": "a", "twitter": "b"})", ""},
      {R"(["a", "b"])", ""},
      {R"({"linkedin": "a"})", "missing field `twitter`"},
      {R"({"twitter": "b"})", "missing field `linkedin`"},
      {R"({"linkedin": "a", "linkedin": "c", "twitter": "b"})", "duplicate field `linkedin`"},
      {R"(["a"])", "invalid length 1, expected struct SocialPosts with 2 elements"},
      {R"("a")", "invalid type: string, expected struct SocialPosts"},
  };
  for (const auto& c : cases) {
    auto got = parse_social_posts(c.text);
    // Success is turned into an empty text, so one comparison covers both outcomes: an unexpected
    // error fails a good case, and a silent success fails a bad one.
    EXPECT_EQ(got ? std::string() : got.error().full(), c.error) << c.text;
  }
}

TEST(LoadPosts, FolderModeWithPlanAndSharedLanguages) {
  TempDir tmp;
  const auto& site = tmp.path();
  // Both languages share the same two folders, and only the mark tells their posts apart: ".fr"
  // goes to French and the remaining files go to English.
  write_tree(site, {{"quillary.yaml",
                     "preset: quillary\ncontent_paths:\n  langs:\n"
                     "    en: {queue: drafts, blog: posts}\n"
                     "    fr: {queue: drafts, blog: posts, suffix: fr}\n"},
                    {"drafts/hello.md", "---\ntitle: Hello\nstatus: published\n---\n"},
                    {"drafts/hello.fr.md", "---\ntitle: Bonjour\n---\n"},
                    {"drafts/hallo.de.md", "---\ntitle: Hallo\n---\n"},
                    {"drafts/trip/index.en.md", "---\ntitle: Trip\n---\n"},
                    {"drafts/trip/index.fr.md", "---\ntitle: Voyage\n---\n"},
                    {"posts/old.md", "---\ntitle: Old\n---\n"},
                    {"content/en/x/queue/teaser.md", "---\ntopic: T\n---\n"},
                    {"content/en/x/published/sent.md", "---\ntopic: S\n---\n"},
                    {".quillary/plan.json",
                     R"({"drafts": {"en/hello.md": {"stage": "review", "publish_at": "2026-01-01T09:00"},
                                               "en/old.md": {"stage": "idea"}},
                                               "x": {"en/teaser.md": {"stage": "review", "publish_at": "2026-01-02T10:00"}}})"}});
  auto all = load_posts(site);
  EXPECT_EQ(all.languages, (Names{"en", "fr"}));
  auto en = ProjectPosts::blog(all, "en");
  // Without a mark of its own de stays with the language whose suffix is empty.
  EXPECT_EQ(names(en.unpublished), (Names{"hallo.de.md", "hello.md", "trip/index.en.md"}));
  EXPECT_EQ(names(en.published), (Names{"old.md"}));
  // The folder decides the shelf, not the status: this post says it is published but lies in the
  // queue, so it stays unpublished and keeps its status text.
  EXPECT_EQ(en.unpublished[1].status, "published");
  EXPECT_EQ(en.unpublished[1].stage, plan::Stage::review);
  EXPECT_EQ(en.unpublished[1].publish_at, "2026-01-01T09:00");
  // The plan has an entry for "en/old.md" with another stage, but a published post does not take
  // it and keeps the default.
  EXPECT_EQ(en.published[0].stage, plan::Stage::draft);
  EXPECT_EQ(en.published[0].publish_at, std::nullopt);
  EXPECT_EQ(names(ProjectPosts::blog(all, "fr").unpublished), (Names{"hello.fr.md", "trip/index.fr.md"}));
  auto x = ProjectPosts::social(all, Channel::X, "en");
  ASSERT_EQ(x.unpublished.size(), 1u);
  EXPECT_EQ(x.unpublished[0].publish_at, "2026-01-02T10:00");
  EXPECT_EQ(names(x.published), (Names{"sent.md"}));
  EXPECT_EQ(x.published[0].publish_at, std::nullopt);
  // Each of the four networks gets a shelf for both languages, even where no folder exists.
  EXPECT_EQ(all.social_shelves.size(), 4u);
  EXPECT_EQ(all.social_shelves.at(Channel::TikTok).size(), 2u);
  // An unknown language gives an empty shelf instead of an error.
  EXPECT_TRUE(ProjectPosts::blog(all, "it").unpublished.empty());
}

TEST(LoadPosts, FlagModeReadsOnlyTheBlogFolder) {
  TempDir tmp;
  const auto& site = tmp.path();
  // Neither language has a suffix, so both shelves hold the same files. The folder content/queue
  // is never named in these settings, and its file must not turn up.
  write_tree(site, {{"quillary.yaml",
                     "preset: hugo\ndrafts: flag\ncontent_paths:\n  langs:\n"
                     "    en: {queue: content/posts, blog: content/posts}\n"
                     "    de: {queue: content/posts, blog: content/posts}\n"},
                    {"content/posts/a.md", "---\ndraft: true\n---\n"},
                    {"content/posts/b.md", "---\nstatus: draft\n---\n"},
                    {"content/posts/c.md", "---\nstatus: review\n---\n"},
                    {"content/posts/d.md", "+++\ndraft = \"true\"\n+++\n"},
                    {"content/posts/e.md", "---\nstatus: Draft\n---\n"},
                    {"content/queue/ignored.md", "---\n---\n"}});
  auto all = load_posts(site);
  for (const char* lang : {"en", "de"}) {
    auto shelf = ProjectPosts::blog(all, lang);
    // The text "true" works as a flag like the bare word, while the status has to be "draft" in
    // small letters: "Draft" leaves e.md published.
    EXPECT_EQ(names(shelf.unpublished), (Names{"a.md", "b.md", "d.md"})) << lang;
    EXPECT_EQ(names(shelf.published), (Names{"c.md", "e.md"})) << lang;
  }
}

// Enough posts to be read by several threads, with files that are skipped (not UTF-8,
// a folder without an index): the order and the posts stay those of a one-by-one read.
TEST(LoadPosts, ManyFilesKeepTheirOrderAndHeadsMatchWholeLoads) {
  TempDir tmp;
  test_support::generate_site(tmp.path(), {.posts = 600, .body_bytes = 100});
  // The file with a bad byte and the folder without an index must both vanish, so only the bundle
  // adds to the generated posts. Its date places it among them and not at one end.
  write_tree(tmp.path(), {{"content/en/blog/2025-05-05-broken.md", "---\ntitle: \xff\n---\n"},
                          {"content/en/blog/empty-bundle/", ""},
                          {"content/en/blog/bundle/index.md", "---\ntitle: Bundle\ndate: 2025-05-05\n---\nBody\n"}});
  auto whole = load_posts(tmp.path());
  auto heads = load_posts(tmp.path(), posts::Contents::heads);
  const auto& blog = whole.blog_shelves.at("en").published;
  ASSERT_EQ(blog.size(), 451u);  // 450 generated and the bundle
  for (size_t i = 1; i < blog.size(); ++i) {
    const auto& a = blog[i - 1];
    // The comparison of names is strict, so a post listed twice would fail too.
    const auto& b = blog[i];
    EXPECT_TRUE(a.date > b.date || (a.date == b.date && a.name < b.name)) << a.name << " before " << b.name;
  }
  EXPECT_FALSE(blog.front().body().empty());

  // Heads: the same posts in the same order, without their texts; read_whole brings a text back.
  auto without_texts = whole;
  // The expected result is made from a copy of the whole load with the texts cleared. It can then
  // be compared in one step, order and other fields included.
  for (auto& [lang, shelf] : without_texts.blog_shelves)
    for (auto* list : {&shelf.unpublished, &shelf.published})
      for (auto& p : *list) p.text.clear();
  for (auto& [channel, langs] : without_texts.social_shelves)
    for (auto& [lang, shelf] : langs)
      for (auto* list : {&shelf.unpublished, &shelf.published})
        for (auto& p : *list) p.body.clear();
  EXPECT_TRUE(heads == without_texts);
  // A copy, since read_whole fills in the text in place and heads is const-like shared data for
  // the check above. Index 3 is the same post in both loads because their orders were just found
  // equal.
  Post one = heads.blog_shelves.at("en").published[3];
  ASSERT_TRUE(posts::read_whole(one));
  EXPECT_EQ(one, blog[3]);
  Post gone = one;
  // A file that has disappeared since the load is reported by the return value.
  gone.path = tmp.path() / "missing.md";
  EXPECT_FALSE(posts::read_whole(gone));
}

// A drafts load: texts for every unpublished post (whatever its status says), heads for the
// published ones and for social posts; otherwise the whole load.
TEST(LoadPosts, DraftsLoadKeepsTheTextsOfUnpublishedPostsOnly) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  // Two sites, because what makes a post unpublished differs. In the first the folder decides, and
  // b.md and c.md carry a status that says the opposite; in the second the head decides.
  const std::vector<std::pair<std::string, Files>> sites = {
      {"folders",
       {{"content/en/queue/a.md", "---\ntitle: A\n---\nQueued body\n"},
        {"content/en/queue/b.md", "---\nstatus: published\n---\nIn the queue all the same\n"},
        {"content/en/blog/c.md", "---\nstatus: draft\n---\nOut already\n"},
        {"content/en/blog/d/index.md", "---\ndate: 2024-01-01\n---\nBundle body\n"},
        {"content/en/x/queue/s.md", "---\nstatus: draft\n---\nSocial text\n"}}},
      {"flags",
       {{"quillary.yaml",
         "preset: hugo\ndrafts: flag\ncontent_paths:\n  langs:\n"
         "    en: {queue: content/posts, blog: content/posts}\n"},
        {"content/posts/a.md", "---\ndraft: true\n---\nDraft body\n"},
        {"content/posts/b.md", "---\nstatus: draft\n---\nAlso a draft\n"},
        {"content/posts/c.md", "+++\ndraft = false\n+++\nPublished body\n"}}},
  };
  for (const auto& [label, files] : sites) {
    TempDir tmp;
    write_tree(tmp.path(), files);
    auto whole = load_posts(tmp.path());
    // Made from the whole load by taking away the texts of published posts and of all social
    // posts, even those still in a queue. What is left must match the drafts load exactly.
    auto expected = whole;
    for (auto& [lang, shelf] : expected.blog_shelves)
      for (auto& p : shelf.published) p.text.clear();
    for (auto& [channel, langs] : expected.social_shelves)
      for (auto& [lang, shelf] : langs)
        for (auto* list : {&shelf.unpublished, &shelf.published})
          for (auto& p : *list) p.body.clear();
    const auto& en = whole.blog_shelves.at("en");
    // Makes sure that each site really has drafts with texts, so the final comparison is not
    // between empty shelves.
    EXPECT_EQ(en.unpublished.size(), 2u) << label;
    for (const auto& p : en.unpublished) EXPECT_FALSE(p.text.empty()) << label << ": " << p.name;
    EXPECT_FALSE(en.published.empty()) << label;
    // Only this site has a social post, and it must be loaded for the clearing of social texts to
    // mean something.
    if (label == "folders") {
      EXPECT_EQ(whole.social_shelves.at(Channel::X).at("en").unpublished.size(), 1u);
    }
    EXPECT_TRUE(load_posts(tmp.path(), posts::Contents::drafts) == expected) << label;
  }
}

}  // namespace
}  // namespace quillary::state
