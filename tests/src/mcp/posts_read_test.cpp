/*
 * Checks how list_posts, get_post and post_now answer for posts kept on disk. The tests write
 * Markdown files into a test site, make it the open one in the user's settings, then call the
 * tools with JSON arguments that name no project. Answers are compared field by field and refusals
 * by their exact text, so rewording an error message means changing the expectation here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "mcp/posts.hpp"

namespace quillary::mcp::posts {
namespace {

using Json = platform::json::Json;
using testing::error_of;

// The shared starting point is two queued posts, one with a readable social file and one with a
// malformed one, and three published posts. Expected counts rest on exactly these files, so adding
// one here changes them.
class ReadTools : public ::testing::Test {
 protected:
  void SetUp() override {
    site.put("content/en/queue/draft.md",
             "---\ntitle: Draft\ndescription: About it\nstatus: draft\n---\nsome words here\n");
    site.put("content/en/queue/draft.social.json", R"({"linkedin":"Li","twitter":"Tw"})");
    site.put("content/en/queue/broken.md", "---\ntitle: Broken\n---\nx\n");
    site.put("content/en/queue/broken.social.json", "{nope");
    for (int i = 1; i <= 3; ++i)
      site.put("content/en/blog/p" + std::to_string(i) + ".md", "---\ntitle: P" + std::to_string(i) +
                                                                    "\ndescription: D\ndate: 2026-01-0" +
                                                                    std::to_string(i) + "\n---\nbody\n");
    // The calls below pass no project, so the tools can find the site only through this setting.
    user.open_site(site.str());
  }
  testing::UserFolders user;
  testing::Site site;
};

TEST_F(ReadTools, ListPostsPaging) {
  struct Case {
    std::string args;
    std::size_t shown;
    std::string older;  // empty: none
  };
  // The hint gives what is left after the page and where the next one starts: with limit 1 and
  // offset 1, 3 - 1 - 1 = 1 post is left and the next offset is 1 + 1 = 2. Limit 0 is a valid,
  // empty page, so all 3 are left at offset 0. A string, a negative number or a fraction is passed
  // over as if limit were absent, not refused.
  const std::vector<Case> cases = {
      {"{}", 3, ""},
      {R"({"limit":2})", 2, "1 more; pass offset 2"},
      {R"({"limit":0})", 0, "3 more; pass offset 0"},
      {R"({"limit":1,"offset":1})", 1, "1 more; pass offset 2"},
      {R"({"offset":5})", 0, ""},
      {R"({"limit":"2"})", 3, ""},
      {R"({"limit":-2})", 3, ""},
      {R"({"limit":1.5})", 3, ""},
  };
  for (const auto& c : cases) {
    auto got = list_posts(Json::parse(c.args));
    ASSERT_TRUE(got) << c.args << ": " << error_of(got);
    const Json& en = (*got)["posts"]["en"];
    EXPECT_EQ(en["published"].size(), c.shown) << c.args;
    // The total doesn't depend on the page: even offset 5, which shows nothing, reports 3.
    EXPECT_EQ(en["published_total"], 3) << c.args;
    if (c.older.empty()) EXPECT_FALSE(en.contains("published_older")) << c.args;
    else EXPECT_EQ(en["published_older"], c.older) << c.args;
  }
}

TEST_F(ReadTools, ListPostsSidesAndRows) {
  auto all = list_posts(Json::object());
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["kind"], "blog");
  const Json& en = (*all)["posts"]["en"];
  ASSERT_EQ(en["queue"].size(), 2u);
  // Picks the row by name, so the test doesn't fix the order of the queue.
  const Json& draft = en["queue"][0]["filename"] == "draft.md" ? en["queue"][0] : en["queue"][1];
  EXPECT_EQ(draft["description"], "About it");
  EXPECT_EQ(draft["has_social"], true);
  // A list row counts the body alone, "some words here"; get_post gives 12 for the same file.
  EXPECT_EQ(draft["words"], 3);
  EXPECT_EQ(en["published"][0]["filename"], "p3.md");  // newest first
  // The published files do have a description, but their rows leave it out.
  EXPECT_FALSE(en["published"][0].contains("description"));

  auto queue = list_posts(Json{{"where", "queue"}});
  EXPECT_FALSE((*queue)["posts"]["en"].contains("published"));
  auto shown = list_posts(Json{{"where", "published"}, {"lang", "EN"}});
  EXPECT_FALSE((*shown)["posts"]["en"].contains("queue"));
  // A where that is not a string is ignored and the queue is still listed, while an unknown string
  // such as "drafts" is an error.
  auto both = list_posts(Json{{"where", 3}});
  EXPECT_TRUE((*both)["posts"]["en"].contains("queue"));
  auto x = list_posts(Json{{"kind", "x"}});
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)["kind"], "x");
  // Nothing was written for x, yet the language keeps its entry, with an empty array and a zero
  // total, so a caller needn't test for the key.
  EXPECT_EQ((*x)["posts"]["en"]["queue"], Json::array());
  EXPECT_EQ((*x)["posts"]["en"]["published_total"], 0);

  EXPECT_EQ(error_of(list_posts(Json{{"where", "drafts"}})), "where is queue, published or all, not drafts");
  // A blank lang is refused, though leaving it out is allowed.
  EXPECT_EQ(error_of(list_posts(Json{{"lang", " "}})), "lang is required");
  EXPECT_EQ(error_of(list_posts(Json{{"kind", "blogs"}})), "kind is blog, linkedin, x, instagram or tiktok, not blogs");
}

TEST_F(ReadTools, GetPost) {
  auto got = get_post(Json{{"lang", "en"}, {"filename", "draft.md"}});
  ASSERT_TRUE(got) << error_of(got);
  EXPECT_EQ((*got)["path"], (site.path() / "content/en/queue/draft.md").string());
  EXPECT_EQ((*got)["front_matter"]["title"], "Draft");
  EXPECT_EQ((*got)["social"], Json::parse(R"({"linkedin":"Li","twitter":"Tw"})"));
  EXPECT_EQ((*got)["words"], 12);  // the whole file, front matter included
  EXPECT_TRUE((*got)["checks"].is_array());

  auto broken = get_post(Json{{"lang", "en"}, {"filename", "broken.md"}});
  ASSERT_TRUE(broken);
  // A social file that can't be parsed gives null and doesn't fail the post.
  EXPECT_TRUE((*broken)["social"].is_null());

  // This is the path in the queue: without where, get_post looks only there, so p1.md, which lies
  // in blog, is found only once where says published.
  const std::string published = (site.path() / "content/en/queue/p1.md").string();
  EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", "p1.md"}})), "no post p1.md there (" + published + ")");
  EXPECT_TRUE(get_post(Json{{"lang", "en"}, {"filename", "p1.md"}, {"where", "published"}}));
  EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", "../x.md"}})),
            "../x.md is not a post's file name (like my-post.md, or my-post/index.md for a bundle)");

  // A file that is not valid UTF-8 is no post.
  site.put("content/en/queue/bad.md", "---\ntitle: B\n---\nx \xff\n");
  EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", "bad.md"}})),
            "no post bad.md there (" + (site.path() / "content/en/queue/bad.md").string() + ")");

  // A link that leads out of the site's folder is not followed.
  site.put("outside/secret.md", "---\ntitle: S\n---\n");
  std::filesystem::create_directories(site.path() / "content/en/queue");
  // The target is under the site's root but outside the queue folder. The name b/index.md has the
  // valid bundle form, so it passes the name check and it is the link that makes the lookup fail.
  std::filesystem::create_directory_symlink(site.path() / "outside", site.path() / "content/en/queue/b");
  // The link is to the folder, so the renamed file shows up through it as b/index.md.
  std::filesystem::rename(site.path() / "outside/secret.md", site.path() / "outside/index.md");
  EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", "b/index.md"}})),
            "no post b/index.md there (" + (site.path() / "content/en/queue/b/index.md").string() + ")");
}

TEST_F(ReadTools, LinksThatLeadOutOfTheFolderAreNotFollowed) {
  site.put("outside/a/b/c/d/index.md", "---\ntitle: Deep secret\n---\n");
  const auto queue = site.path() / "content/en/queue";
  // The relative target is resolved from the queue folder, giving content/en/blog/p1.md. That is a
  // real post of the same site, so the limit being tested is the post's own folder and not the
  // site.
  std::filesystem::create_symlink("../blog/p1.md", queue / "sibling.md");  // sibling folder, same depth
  std::filesystem::create_directory_symlink(site.path() / "outside/a/b/c/d", queue / "deep");  // deeper, outside
  for (const std::string name : {"sibling.md", "deep/index.md"}) {
    EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", name}})),
              "no post " + name + " there (" + (queue / name).string() + ")");
  }
  // Written directly, the same climb is stopped by the name check, with another message than the
  // links get.
  EXPECT_EQ(error_of(get_post(Json{{"lang", "en"}, {"filename", "../blog/p1.md"}})),
            "../blog/p1.md is not a post's file name (like my-post.md, or my-post/index.md for a bundle)");
}

TEST_F(ReadTools, PostNow) {
  // Exactly the limit for X. In ok.md it stands among blank space that must be trimmed before
  // counting, or the post would be too long; long.md adds one letter to make 281.
  const std::string x280(280, 'a');
  site.put("content/en/x/queue/ok.md", "---\ntopic: ok\nstatus: draft\n---\n\n  " + x280 + "  \n");
  site.put("content/en/x/queue/long.md", "---\ntopic: long\nstatus: draft\n---\n" + x280 + "b\n");
  site.put("content/en/tiktok/queue/clip.md", "---\ntopic: clip\nstatus: draft\n---\nwatch\n");
  site.put("content/en/instagram/queue/pics.md",
           "---\ntopic: pics\nstatus: draft\nmedia:\n  - a.jpg\n  - gone.jpg\n  - ../../secret.jpg\n---\nlook\n");
  site.put("content/en/instagram/queue/a.jpg", "jpg");

  auto ok = post_now(Json{{"lang", "en"}, {"filename", "ok.md"}, {"kind", "x"}});
  ASSERT_TRUE(ok) << error_of(ok);
  EXPECT_EQ((*ok)["text"], x280);
  EXPECT_EQ((*ok)["missing"], Json::array());
  EXPECT_EQ((*ok)["network"], "X");
  EXPECT_EQ((*ok)["compose_url"], "https://x.com/compose/post");
  EXPECT_EQ((*ok)["after"], "Once it is up: publish_post with kind, filename and the post's url.");

  // An unmet condition doesn't fail the call: it succeeds and lists in missing what stands in the
  // way.
  auto long_one = post_now(Json{{"lang", "en"}, {"filename", "long.md"}, {"kind", "x"}});
  EXPECT_EQ((*long_one)["missing"], Json({"the text is longer than the 280 characters X takes"}));

  auto clip = post_now(Json{{"lang", "en"}, {"filename", "clip.md"}, {"kind", "tiktok"}});
  EXPECT_EQ((*clip)["missing"], Json({"TikTok needs a photo or a video: attach one with update_post first"}));

  auto pics = post_now(Json{{"lang", "en"}, {"filename", "pics.md"}, {"kind", "instagram"}});
  ASSERT_TRUE(pics) << error_of(pics);
  const std::string dir = (site.path() / "content/en/instagram/queue").string();
  // The two plain names are listed with full paths, even gone.jpg, which doesn't exist. The name
  // with folders in it is left out of media and appears only in missing.
  EXPECT_EQ((*pics)["media"], Json({dir + "/a.jpg", dir + "/gone.jpg"}));
  EXPECT_EQ((*pics)["missing"], Json({dir + "/gone.jpg isn't there any more",
                                      "../../secret.jpg is not the name of a file beside the post"}));

  // Unlike the other two tools, post_now doesn't fall back to blog when kind is absent, since a
  // blog post has no network.
  EXPECT_EQ(error_of(post_now(Json{{"lang", "en"}, {"filename", "ok.md"}})),
            "kind is the network: linkedin, x, instagram or tiktok");
  EXPECT_EQ(error_of(post_now(Json{{"lang", "en"}, {"filename", "none.md"}, {"kind", "linkedin"}})),
            "no queued LinkedIn draft none.md in en");
}

}  // namespace
}  // namespace quillary::mcp::posts
