/*
 * Exercises the tools that change posts: editing text and media, deleting, dating, scheduling and
 * publishing. Each test starts from the same five files on a temporary site, calls a tool with
 * JSON arguments and compares the answer or error text, and often the files left behind. The tools
 * differ in the side they take when where is left out: update_post, delete_post, schedule and
 * publish work on the queue, set_date on published posts. The publishing tests also cover the
 * checks that hold a draft back, the scheduled run, and the site's commands, which run only once
 * their text is allowed.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/publish.hpp"
#include "fixture.hpp"
#include "mcp/posts.hpp"
#include "plan/plan.hpp"
#include "state/trust.hpp"

namespace quillary::mcp::posts {
namespace {

using Json = platform::json::Json;
using testing::error_of;

class ChangeTools : public ::testing::Test {
 protected:
  // d.md has a companion .social.json so that a delete can be seen to take both. p.md is published
  // and old.md already posted, for the calls that must tell the two sides apart.
  void SetUp() override {
    site.put("content/en/queue/d.md", "---\ntitle: D\nstatus: draft\n---\nold body\n");
    site.put("content/en/queue/d.social.json", R"({"linkedin":"","twitter":""})");
    site.put("content/en/blog/p.md", "---\ntitle: P\ndate: 2026-01-01\n---\nbody\n");
    site.put("content/en/x/queue/x.md", "---\ntopic: t\ndate: 2026-01-01\nstatus: draft\n---\nhello\n");
    site.put("content/en/x/published/old.md", "---\ntopic: o\ndate: 2026-01-01\nstatus: published\n---\nhi\n");
  }
  Json args(Json more) { return site.args(std::move(more)); }
  testing::UserFolders user;
  testing::Site site;
};

TEST_F(ChangeTools, UpdatePostTexts) {
  // The body is trimmed and set one blank line below the front matter, with a closing newline; the
  // front matter stays as it was.
  auto body = update_post(args({{"lang", "en"}, {"filename", "d.md"}, {"body", "\n\n  New body\n"}}));
  ASSERT_TRUE(body) << error_of(body);
  EXPECT_EQ(site.read("content/en/queue/d.md"), "---\ntitle: D\nstatus: draft\n---\n\nNew body\n");
  // The count covers the whole file, front matter included: ---, title:, D, status:, draft, ---,
  // New and body make 8.
  EXPECT_EQ((*body)["words"], 8);
  EXPECT_FALSE(body->contains("media"));

  // content wins over body and is written exactly, with no newline added.
  auto content = update_post(
      args({{"lang", "en"}, {"filename", "d.md"}, {"content", "---\na: b\n---\nd e"}, {"body", "ignored"}}));
  ASSERT_TRUE(content);
  EXPECT_EQ(site.read("content/en/queue/d.md"), "---\na: b\n---\nd e");
  EXPECT_EQ((*content)["words"], 6);

  const std::string before = site.read("content/en/queue/d.md");
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "d.md"}, {"content", "no head"}}))),
            "content is the whole file, front matter (--- or +++) first");
  // null counts as media not given, while the empty list below is given and gets as far as the
  // check of the kind.
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "d.md"}, {"media", nullptr}}))),
            "give body, content or media");
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "d.md"}, {"media", Json::array()}}))),
            "media is for a network's posts (kind linkedin, x, instagram or tiktok)");
  EXPECT_EQ(site.read("content/en/queue/d.md"), before);
}

TEST_F(ChangeTools, UpdatePostLeavesUndecodableFilesAlone) {
  // 0xFF can't occur in UTF-8. Such a file is reported as missing even when content would replace
  // it whole, so its bytes are not lost.
  const std::string bytes = "---\ntitle: B\n---\nx \xff\n";
  site.put("content/en/queue/b.md", bytes);
  for (const Json& change : {Json{{"body", "y"}}, Json{{"content", "---\na: b\n---\ny"}}}) {
    Json call{{"lang", "en"}, {"filename", "b.md"}};
    call.update(change);
    EXPECT_EQ(error_of(update_post(args(call))), "no draft b.md in en") << change.dump();
    EXPECT_EQ(site.read("content/en/queue/b.md"), bytes) << change.dump();
  }
}

TEST_F(ChangeTools, UpdatePostSides) {
  // A published blog post takes no edits, a posted X post takes media only, and without where the
  // queue is searched, so the published p.md is not found.
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "p.md"}, {"where", "published"}, {"body", "x"}}))),
            "published blog posts aren't edited here");
  EXPECT_EQ(error_of(update_post(
                args({{"lang", "en"}, {"filename", "old.md"}, {"kind", "x"}, {"where", "published"}, {"body", "x"}}))),
            "a posted X post takes media only here");
  EXPECT_EQ(
      error_of(update_post(args(
          {{"lang", "en"}, {"filename", "no.md"}, {"kind", "x"}, {"where", "published"}, {"media", Json::array()}}))),
      "no posted X post no.md in en");
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "p.md"}, {"body", "x"}}))), "no draft p.md in en");

  // A file given by absolute path ends up beside the post, and the post lists it by its bare name.
  site.put("pics/shot.png", "png");
  auto media = update_post(args(
      {{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"media", {(site.path() / "pics/shot.png").string()}}}));
  ASSERT_TRUE(media) << error_of(media);
  EXPECT_EQ((*media)["media"], Json({"shot.png"}));
  EXPECT_TRUE(site.exists("content/en/x/queue/shot.png"));
}

TEST_F(ChangeTools, DeleteSetDateSchedule) {
  EXPECT_EQ(error_of(delete_post(args({{"lang", "en"}, {"filename", "p.md"}}))), "no draft p.md in en");
  auto gone = delete_post(args({{"lang", "en"}, {"filename", "d.md"}}));
  ASSERT_TRUE(gone) << error_of(gone);
  EXPECT_EQ(*gone, Json({{"deleted", "d.md"}}));
  EXPECT_FALSE(site.exists("content/en/queue/d.md"));
  EXPECT_FALSE(site.exists("content/en/queue/d.social.json"));

  // Without where, set_date looks among published posts, so p.md is found and the X draft x.md is
  // not until where names the queue.
  auto dated = set_date(args({{"lang", "en"}, {"filename", "p.md"}, {"date", "2026-10-16"}}));
  ASSERT_TRUE(dated) << error_of(dated);
  EXPECT_EQ((*dated)["date"], "2026-10-16");
  EXPECT_EQ(error_of(set_date(args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"date", "2026-10-16"}}))),
            "no post x.md there (" + (site.path() / "content/en/x/published/x.md").string() + ")");
  auto queued = set_date(
      args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"where", "queue"}, {"date", "2026-10-16T09:00"}}));
  ASSERT_TRUE(queued) << error_of(queued);
  EXPECT_EQ((*queued)["date"], "2026-10-16T09:00");
  EXPECT_EQ(error_of(set_date(args({{"lang", "en"}, {"filename", "p.md"}, {"date", " "}}))), "date is required");
  EXPECT_EQ(error_of(set_date(args({{"lang", "en"}, {"filename", "p.md"}, {"date", "soon"}}))),
            "date is a date like 2026-10-16, or with its local time like 2026-10-16T09:00, not soon");

  site.put("content/en/queue/s.md", "---\ntitle: S\nstatus: draft\n---\nbody\n");
  auto staged = schedule(
      args({{"lang", "en"}, {"filename", "s.md"}, {"stage", "review"}, {"publish_at", "2026-11-02"}}));
  ASSERT_TRUE(staged) << error_of(staged);
  // A date without a time is planned for midnight.
  EXPECT_EQ(*staged, Json({{"post", "s.md"}, {"publish_at", "2026-11-02T00:00"}, {"stage", "review"}}));
  // An empty publish_at clears the date, and draft is the stage that needs no entry, so nothing
  // about s.md stays in the plan.
  auto reset = schedule(args({{"lang", "en"}, {"filename", "s.md"}, {"stage", "draft"}, {"publish_at", ""}}));
  EXPECT_EQ(*reset, Json({{"post", "s.md"}, {"publish_at", nullptr}, {"stage", "draft"}}));
  EXPECT_TRUE(plan::Plan::load(site.path()).drafts.empty());
  EXPECT_EQ(error_of(schedule(args({{"lang", "en"}, {"filename", "s.md"}, {"stage", " idea"}}))),
            "stage is idea, draft or review, not  idea");
  EXPECT_EQ(error_of(schedule(args({{"lang", "en"}, {"filename", "s.md"}, {"publish_at", "later"}}))),
            "publish_at is a local date and time like 2026-11-02T09:00, not later");
  EXPECT_EQ(error_of(schedule(args({{"lang", "en"}, {"filename", "s.md"}}))), "give stage, publish_at, or both");

  // Network drafts have a date on the plan but no stage, so the errors below ask for publish_at
  // alone.
  auto social = schedule(
      args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"publish_at", "2026-11-02T09:00"}}));
  ASSERT_TRUE(social) << error_of(social);
  EXPECT_EQ((*social)["publish_at"], "2026-11-02T09:00");
  EXPECT_EQ((*social)["note"],
            "Quillary can't post to X: the date puts the draft on the calendar. Once it is posted, publish_post with "
            "kind x records it.");
  EXPECT_EQ(error_of(schedule(args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"stage", "idea"}}))),
            "X drafts have no stage; give publish_at only");
  EXPECT_EQ(error_of(schedule(args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}}))),
            "give publish_at, or an empty string to unschedule");
}

TEST_F(ChangeTools, LinksThatLeadOutOfTheFolderAreNotChanged) {
  const std::string deep_text = "---\ntitle: Deep\nstatus: draft\n---\nkeep\n";
  // This file lies inside the site but outside the queue, and deeper than it, so neither being in
  // the site nor the number of folders in its path is enough to accept the link.
  site.put("outside/a/b/c/d/index.md", deep_text);
  const auto queue = site.path() / "content/en/queue";
  std::filesystem::create_symlink("../blog/p.md", queue / "sibling.md");  // sibling folder, same depth
  std::filesystem::create_directory_symlink(site.path() / "outside/a/b/c/d", queue / "deep");  // deeper, outside
  const std::string published = site.read("content/en/blog/p.md");
  for (const std::string name : {"sibling.md", "deep/index.md"}) {
    EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", name}, {"body", "changed"}}))),
              "no draft " + name + " in en");
    // where is passed because set_date would otherwise look in the blog folder, and the link would
    // go untested.
    EXPECT_EQ(
        error_of(set_date(args({{"lang", "en"}, {"filename", name}, {"where", "queue"}, {"date", "2030-01-01"}}))),
        "no post " + name + " there (" + (queue / name).string() + ")");
    EXPECT_EQ(error_of(delete_post(args({{"lang", "en"}, {"filename", name}}))), "no draft " + name + " in en");
  }
  // A climbing name is already refused by the file name check, with another message than the links
  // get.
  EXPECT_EQ(error_of(update_post(args({{"lang", "en"}, {"filename", "../blog/p.md"}, {"body", "changed"}}))),
            "../blog/p.md is not a post's file name (like my-post.md, or my-post/index.md for a bundle)");
  EXPECT_EQ(site.read("content/en/blog/p.md"), published);
  EXPECT_EQ(site.read("outside/a/b/c/d/index.md"), deep_text);
  // The refused delete must leave the link itself in place too.
  EXPECT_TRUE(std::filesystem::is_symlink(queue / "sibling.md"));
}

// The tool and the scheduled run hold a draft back by the same checks, each
// saying so in its own words.
TEST_F(ChangeTools, ChecksGateOfTheToolAndTheScheduledRun) {
  const struct {
    const char* text;
    const char* held;  // empty: it goes out
  } cases[] = {
      {"---\ntitle: Fine\nstatus: draft\n---\nSome text.\n", ""},
      {"---\nstatus: draft\n---\n\n", "It has no title. It has no text."},
      {"---\nstatus: draft\n---\nSome text.\n", "It has no title."},
  };
  // A day after the publish_at set below, so due.md is due whatever the real clock says.
  const platform::dates::LocalDateTime later{{2030, 1, 2}, {10, 0, 0}};
  for (const auto& c : cases) {
    // Both files get the same text, but only due.md is given a date, so the scheduled run returns
    // that one result.
    site.put("content/en/queue/tool.md", c.text);
    site.put("content/en/queue/due.md", c.text);
    ASSERT_TRUE(plan::update(site.path(), "en", "due.md", [](plan::Entry& e) { e.publish_at = "2030-01-01T09:00"; }));
    auto by_tool = publish(args({{"lang", "en"}, {"filename", "tool.md"}}));
    auto due = api::publish::publish_due(site.path(), api::publish::Options{.now = later});
    ASSERT_EQ(due.size(), 1u) << c.text;
    if (*c.held == 0) {
      EXPECT_TRUE(by_tool) << error_of(by_tool);
      EXPECT_TRUE(due[0].second) << error_of(due[0].second);
      std::filesystem::remove(site.path() / "content/en/blog/tool.md");
      std::filesystem::remove(site.path() / "content/en/blog/due.md");
      continue;
    }
    // Both errors carry the same findings inside different sentences. The held files are
    // overwritten by the next case.
    EXPECT_EQ(error_of(by_tool), std::string("not published, its checks found problems: ") + c.held +
                                     " Fix them, or pass force: true if the user wants it out anyway.");
    EXPECT_EQ(error_of(due[0].second), std::string("held back and unscheduled: ") + c.held);
  }
}

TEST_F(ChangeTools, Publish) {
  site.put("content/en/queue/todo.md", "---\ntitle: T\nstatus: draft\n---\nTODO finish\n");
  auto refused = publish(args({{"lang", "en"}, {"filename", "todo.md"}, {"force", "true"}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full().rfind("not published, its checks found problems: ", 0), 0u)
      << refused.error().full();
  EXPECT_TRUE(site.exists("content/en/queue/todo.md"));

  auto forced = publish(
      args({{"lang", "en"}, {"filename", "todo.md"}, {"force", true}, {"published_at", "2026-10-16"}}));
  ASSERT_TRUE(forced) << error_of(forced);
  EXPECT_EQ((*forced)["published"], (site.path() / "content/en/blog/todo.md").string());
  EXPECT_EQ((*forced)["note"],
            "The site has no publish command; the post goes live with the site's next build and deploy.");
  EXPECT_TRUE(forced->contains("url"));

  // A url that isn't a web address is left out without an error; the https one below is trimmed,
  // returned and written to the post.
  auto posted = publish(args({{"lang", "en"}, {"filename", "x.md"}, {"kind", "x"}, {"url", "ftp://x"}}));
  ASSERT_TRUE(posted) << error_of(posted);
  EXPECT_EQ(*posted, Json({{"published", (site.path() / "content/en/x/published/x.md").string()}}));
  site.put("content/en/x/queue/y.md", "---\ntopic: y\nstatus: draft\n---\nyo\n");
  auto with_url = publish(args({{"lang", "en"}, {"filename", "y.md"}, {"kind", "x"}, {"url", " https://x.com/p/1 "}}));
  ASSERT_TRUE(with_url) << error_of(with_url);
  EXPECT_EQ((*with_url)["url"], "https://x.com/p/1");
  EXPECT_NE(site.read("content/en/x/published/y.md").find("https://x.com/p/1"), std::string::npos);
  // x.md is no blog draft, yet the date is what gets reported: published_at is read before the
  // post is looked up.
  EXPECT_EQ(error_of(publish(args({{"lang", "en"}, {"filename", "x.md"}, {"published_at", "when"}}))),
            "published_at is a date like 2026-10-16, or with its local time like 2026-10-16T09:00, not when");
}

TEST_F(ChangeTools, PublishReportsAFailedDeploy) {
  site.settings().publish_command = "true";
  site.settings().deploy_command = "echo broken; exit 3";
  site.settings().deploy_after_publish = true;
  // The tool is given only the site's path and reads the settings from disk, so changes made in
  // memory count once saved.
  site.save();
  // Without approval the commands would not run, and the deploy could not get as far as its exit
  // code.
  ASSERT_TRUE(state::trust::allow_command(site.path(), "true"));
  ASSERT_TRUE(state::trust::allow_command(site.path(), "echo broken; exit 3"));
  auto done = publish(args({{"lang", "en"}, {"filename", "d.md"}}));
  // The post is already out when the deploy exits with 3, so the call succeeds and the failure
  // goes into the note.
  ASSERT_TRUE(done) << error_of(done);
  std::string note = (*done)["note"];
  EXPECT_EQ(note.rfind("true ran; the post goes live with the site's next deploy.", 0), 0u) << note;
  EXPECT_NE(note.find("failed"), std::string::npos) << note;
}

TEST_F(ChangeTools, CommandsRunOnlyOnceTheUserAllowedTheirText) {
  // The command creates this file, so its presence shows whether the command ran.
  const auto marker = user.path() / "ran";
  const std::string command = "touch " + marker.string();
  site.settings().publish_command = command;
  site.save();
  // Opening the site is no approval: the post goes out, its command does not run.
  user.open_site(site.str());
  auto skipped = publish(args({{"lang", "en"}, {"filename", "d.md"}}));
  ASSERT_TRUE(skipped) << error_of(skipped);
  EXPECT_EQ((*skipped)["note"], "The post is published, but " + command +
                                    " not run: this site's command hasn't been allowed yet: open the site in Quillary "
                                    "to allow it.");
  EXPECT_TRUE(site.exists("content/en/blog/d.md"));
  EXPECT_FALSE(std::filesystem::exists(marker));

  // Approval is given for this site and this text. A second draft is needed, as d.md is published
  // by now.
  ASSERT_TRUE(state::trust::allow_command(site.path(), command));
  site.put("content/en/queue/e.md", "---\ntitle: E\nstatus: draft\n---\nbody\n");
  auto done = publish(args({{"lang", "en"}, {"filename", "e.md"}}));
  ASSERT_TRUE(done) << error_of(done);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace quillary::mcp::posts
