/*
 * Checks how a site's blog and social posts are mirrored as items in a library that holds items of
 * other apps as well. sync() gets the site's path and its posts, saves an item for each post that
 * qualifies, removes items of that site whose posts are gone, and updates the links and status of
 * recordings that posts came from. label_of(), date_of(), blog_item() and social_item() are tested
 * as the pieces of such items, and attached() as the way media gets marked as used. The SyncSite
 * fixture points the library at a temporary folder first.
 */
#include "library/sync.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <kestrum/library/store.hpp>

#include "platform/dates.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quillary::library {
namespace {

namespace lib = ::kestrum::library;
using lib::Item;
using lib::Role;
using lib::Status;
using platform::dates::Date;
using state::Channel;

Date today_date() { return platform::dates::now_local().date; }

// A temporary site with its own library folder.
class SyncSite : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = (temp_.path() / "site").string();
    // Blog addresses are built from site_url, which one test loads back from here.
    write(site_ + "/quillary.yaml", "preset: generic\nsite_url: https://example.com\n");
  }

  // Creates the folders on the way and replaces the text of an existing file.
  stdfs::path write(const stdfs::path& path, const std::string& text = "---\ntitle: x\n---\n") {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }
  state::Post blog(const std::string& name, std::optional<plan::When> when = std::nullopt) {
    state::Post p;
    // Drafts and published posts share this folder, so their status depends on the list a test
    // passes them in.
    p.path = write(site_ + "/content/blog/" + name);
    p.name = name;
    p.title = "Title of " + name;
    p.lang = "en";
    p.when = when;
    p.tags = {"a", "b"};
    return p;
  }
  state::SocialPost social(Channel channel, const std::string& folder, const std::string& name) {
    state::SocialPost p;
    p.channel = channel;
    // The folder is part of the path, so a post that moves from queue to published gets a new
    // path.
    p.path = write(site_ + "/social/" + std::string(channel.key()) + "/" + folder + "/" + name);
    p.name = name;
    p.topic = "Topic " + name;
    p.lang = "en";
    return p;
  }
  state::ProjectPosts posts(std::vector<state::Post> drafts, std::vector<state::Post> published,
                            std::vector<state::SocialPost> queued = {}, std::vector<state::SocialPost> posted = {}) {
    state::ProjectPosts out;
    out.languages = {"en"};
    out.blog_shelves["en"] = {std::move(drafts), std::move(published)};
    for (auto& p : queued) out.social_shelves[p.channel]["en"].unpublished.push_back(p);
    for (auto& p : posted) out.social_shelves[p.channel]["en"].published.push_back(p);
    return out;
  }
  std::string id(const std::string& list, const std::string& name) {
    // The id holds no folder, so a social post keeps it when its file moves from queue to
    // published. The list is blog for a blog post and the channel's key for a social one.
    return "quillary:" + site_ + "::" + list + "::en::" + name;
  }
  std::set<std::string> ids() {
    std::set<std::string> out;
    for (const Item& item : lib::load_all()) out.insert(item.id);
    return out;
  }

  test_support::TempDir temp_;
  // Has to be declared after temp_, because its initializer uses that path.
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (temp_.path() / "library").string()};
  std::string site_;
};

TEST(SyncLabels, LabelsDatesAndCalendarMedia) {
  // No channel means the blog, and the last argument tells a post from a draft. An empty title
  // still leaves the colon and space.
  EXPECT_EQ(label_of(std::nullopt, "", true), "Blog post: ");
  EXPECT_EQ(label_of(std::nullopt, "Hi", false), "Blog draft: Hi");
  EXPECT_EQ(label_of(Channel::X, "Hi", true), "X post: Hi");
  EXPECT_EQ(label_of(Channel::TikTok, "Hi", false), "TikTok draft: Hi");

  EXPECT_EQ(date_of(std::nullopt), "");
  // Seconds and offset are cut off without shifting the time, so 09:00:59+05:00 stays 09:00.
  const std::vector<std::pair<const char*, const char*>> times = {
      {"2026-11-05T09:00", "2026-11-05T09:00"},
      {"2026-11-05", "2026-11-05"},
      {"2026-11-05T09:00:59+05:00", "2026-11-05T09:00"},
  };
  for (const auto& [text, date] : times) EXPECT_EQ(date_of(plan::When::parse(text)), date) << text;

  Item own;
  own.app = "quillary";
  own.date = "2026-11-05";
  Item take;
  take.app = "glazereel";
  take.date = "2026-11-05T09:00";
  Item undated;
  undated.app = "splicewick";
  // Drops the app's own items and those without a date, which leaves the one from glazereel.
  auto shown = calendar_media({own, take, undated});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app, "glazereel");
}

TEST_F(SyncSite, SocialItemFilesAndAddresses) {
  auto post = social(Channel::X, "queue", "launch.md");
  // The role goes by the extension and the name is resolved against the post's folder, so clip.mp4
  // becomes a Video beside the post, while .mp3 and .txt are Other. None of these files is written
  // here, so the item doesn't depend on their being there.
  post.media = {"clip.mp4", "photo.png", "voice.mp3", "notes.txt"};
  post.url = "https://x.com/me/1";
  Item queued = social_item(site_, post, false);
  const auto dir = post.path.parent_path();
  EXPECT_EQ(queued.files, (std::vector<lib::File>{{post.path, Role::Text},
                                                  {dir / "clip.mp4", Role::Video},
                                                  {dir / "photo.png", Role::Image},
                                                  {dir / "voice.mp3", Role::Other},
                                                  {dir / "notes.txt", Role::Other}}));
  EXPECT_EQ(queued.network, "x");
  EXPECT_EQ(queued.status, Status::Queued);
  // The post has an address, but a queued item doesn't show it.
  EXPECT_FALSE(queued.url);
  Item posted = social_item(site_, post, true);
  EXPECT_EQ(posted.status, Status::Posted);
  EXPECT_EQ(posted.url, "https://x.com/me/1");

  auto settings = state::ProjectConfig::load(site_);
  ASSERT_EQ(settings.site_url, "https://example.com");
  auto b = blog("hello.md");
  EXPECT_FALSE(blog_item(site_, settings, b, false).url);
  auto url = blog_item(site_, settings, b, true).url;
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind("https://example.com/", 0), 0u) << *url;
  // With no site address there is nothing to build on, so even a published post has no address.
  settings.site_url.clear();
  EXPECT_FALSE(blog_item(site_, settings, b, true).url);
}

TEST_F(SyncSite, AddsChangesAndRemovesPostsLeavingOtherSitesAlone) {
  // This id begins like the ids of the site under test and differs from -old on, so a match that
  // stops before the :: would delete it too.
  Item other_site = Item::make("quillary", "quillary:" + site_ + "-old::blog::en::a.md", lib::Kind::Blog, "A",
                               Status::Queued);
  Item sibling = Item::make("glazereel", "take-1", lib::Kind::Video, "Take", Status::Ready);
  ASSERT_TRUE(lib::save(other_site).ok());
  ASSERT_TRUE(lib::save(sibling).ok());

  auto draft = blog("draft.md");
  draft.publish_at = "2026-11-05T09:00";
  // A published post stays for 365 days: the one exactly that old gets an item, while the next, at
  // 366 days, gets none, and neither does the undated one.
  auto old_enough = blog("kept.md", plan::When(today_date().add_days(-365)));
  auto too_old = blog("old.md", plan::When(today_date().add_days(-366)));
  auto undated = blog("undated.md");
  auto queued = social(Channel::LinkedIn, "queue", "launch.md");
  sync(site_, posts({draft}, {old_enough, too_old, undated}, {queued}));

  EXPECT_EQ(ids(), (std::set<std::string>{other_site.id, sibling.id, id("blog", "draft.md"), id("blog", "kept.md"),
                                          id("linkedin", "launch.md")}));
  auto d = lib::get(id("blog", "draft.md"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->status, Status::Queued);
  EXPECT_EQ(d->date, "2026-11-05T09:00");
  EXPECT_EQ(d->auto_status, Status::Queued);
  EXPECT_EQ(d->open, draft.path.string());
  EXPECT_EQ(d->tags, (std::vector<std::string>{"a", "b"}));
  auto k = lib::get(id("blog", "kept.md"));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->status, Status::Published);
  EXPECT_TRUE(k->url);

  // A second run over the same posts writes nothing.
  const auto before = lib::stamp();
  sync(site_, posts({draft}, {old_enough, too_old, undated}, {queued}));
  EXPECT_EQ(lib::stamp(), before);

  // A changed post is rewritten; a vanished one leaves.
  draft.title = "New title";
  // kept.md and launch.md are missing from this call, so their items go, although their files are
  // still on disk.
  sync(site_, posts({draft}, {}, {}));
  EXPECT_EQ(lib::get(id("blog", "draft.md"))->title, "New title");
  EXPECT_EQ(ids(), (std::set<std::string>{other_site.id, sibling.id, id("blog", "draft.md")}));

  // No languages: every item of this site goes, nothing else.
  sync(site_, state::ProjectPosts{});
  EXPECT_EQ(ids(), (std::set<std::string>{other_site.id, sibling.id}));
}

TEST_F(SyncSite, RecordingLinksFollowAPublishedSocialPost) {
  auto recording = write(temp_.path() / "takes/rec.mov", "video");
  Item take =
      Item::make("splicewick", "rec-1", lib::Kind::Video, "Rec", Status::Ready).with_file(recording, Role::Source);
  take.manual = true;
  take.date = "2026-01-01";
  // The first link belongs to another app and the third points outside the site, so both survive,
  // even though the third's file is missing. The second points into the site at a file that
  // doesn't exist, so sync() drops it.
  take.links = {{"glazereel", "Their cut", "cut-9"},
                {"quillary", "LinkedIn draft: gone", site_ + "/social/linkedin/queue/deleted.md"},
                {"quillary", "Elsewhere", (temp_.path() / "outside/missing.md").string()}};
  ASSERT_TRUE(lib::save(take).ok());

  auto queued = social(Channel::X, "queue", "clip.md");
  // This path ties the post to the library item, whose source file is the same recording.
  queued.origin = repurpose::Origin{recording.string()};
  sync(site_, posts({}, {}, {queued}));
  auto after = lib::get("rec-1");
  ASSERT_TRUE(after);
  // Ready becomes Queued even though the item was marked manual, and that mark is cleared.
  EXPECT_EQ(after->status, Status::Queued);
  EXPECT_FALSE(after->manual);
  ASSERT_EQ(after->links.size(), 3u);
  EXPECT_EQ(after->links[0].target, "cut-9");
  EXPECT_EQ(after->links[1].target, (temp_.path() / "outside/missing.md").string());
  // The new link goes to the end, after the two that were kept.
  EXPECT_EQ(after->links[2], (lib::Link{"quillary", "X draft: Topic clip.md", queued.path.string()}));

  // Published: the file moves to the published folder.
  auto posted = queued;
  posted.path = write(site_ + "/social/x/published/clip.md");
  // With the old file gone, the link to the queue is stale and must give way to the published one
  // instead of standing beside it.
  stdfs::remove(queued.path);
  posted.when = plan::When(today_date());
  sync(site_, posts({}, {}, {}, {posted}));
  after = lib::get("rec-1");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, Status::Posted);
  EXPECT_FALSE(after->manual);
  // Publishing replaces the earlier date, 2026-01-01.
  EXPECT_EQ(after->date, lib::today());
  std::vector<lib::Link> ours;
  for (const auto& l : after->links)
    if (l.app == "quillary" && l.target.find("clip.md") != std::string::npos) ours.push_back(l);
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0], (lib::Link{"quillary", "X post: Topic clip.md", posted.path.string()}));
  EXPECT_EQ(after->links[0].target, "cut-9");
  EXPECT_EQ(lib::get(id("x", "clip.md"))->status, Status::Posted);
}

TEST_F(SyncSite, AttachedMarksMediaOutsideThePostsFolder) {
  auto pic = write(temp_.path() / "pics/sun.png", "png");
  auto beside = write(site_ + "/social/linkedin/queue/own.png", "png");
  // Inside this loop the name id hides the fixture's id().
  for (const auto& [id, file] : {std::pair{"pic", pic}, {"own", beside}}) {
    ASSERT_TRUE(
        lib::save(Item::make("library", id, lib::Kind::Image, id, Status::Ready).with_file(file, Role::Image)).ok());
  }
  auto post = write(site_ + "/social/linkedin/queue/hello.md", "---\ntopic: Sunny day\n---\nbody\n");
  attached(post, Channel::LinkedIn, {pic, beside});
  auto marked = lib::get("pic");
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->status, Status::Queued);
  // The label takes its topic from the head of the post's file.
  EXPECT_EQ(marked->links, (std::vector<lib::Link>{{"quillary", "LinkedIn draft: Sunny day", post.string()}}));
  // own.png lies in the post's own folder, so it gets no link.
  EXPECT_TRUE(lib::get("own")->links.empty());

  // An unreadable post names itself by its file stem.
  attached(site_ + "/social/linkedin/queue/gone.md", Channel::LinkedIn, {pic});
  // The new link comes last, after the one for Sunny day.
  EXPECT_EQ(lib::get("pic")->links.back().label, "LinkedIn draft: gone");
}

}  // namespace
}  // namespace quillary::library
