/*
 * Checks how posts whose publish time has come are found, announced and published. The first tests
 * call social_due and announcement directly on posts built in memory. The others mount a small
 * component around use_publish_due in a headless UI and read the outcome from cells shared with
 * it, and from the site's files on disk. What the first pass should see must be in the cells
 * before mounting, because that pass starts then; later passes come from advancing the clock.
 */
#include "screens/layout/publish_due.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "screens/layout/in_flight.hpp"
#include "src/screens/fixture.hpp"

namespace quillary::screens::layout {
namespace {

using namespace std::chrono_literals;
using screens::testing::own_layout;
using screens::testing::ScreenHome;
namespace stdfs = std::filesystem;
using platform::dates::LocalDateTime;

LocalDateTime at(int y, int mo, int d, int h, int mi) { return {{y, mo, d}, {h, mi, 0}}; }

state::SocialPost social(state::Channel channel, std::string topic, std::optional<std::string> when) {
  state::SocialPost post;
  post.channel = channel;
  post.topic = topic;
  post.path = "/site/social/" + std::string(channel.key()) + "/" + topic + ".md";
  post.publish_at = std::move(when);
  return post;
}

// A time is due from its own second on: at 09:00:00 the 09:00 row is due, while 09:01 and 09:00:01
// are not. A missing or unreadable time isn't due.
TEST(SocialDue, WhichPostsAreDue) {
  const auto now = at(2026, 3, 10, 9, 0);
  struct Row {
    std::optional<std::string> when;
    bool due;
  };
  const Row rows[] = {
      {std::nullopt, false},
      {"2026-03-10", true},  // a date alone is due all day
      {"2026-03-11", false},
      {"2026-03-10T09:00", true},  // at the minute
      {"2026-03-10T09:01", false},
      {"2026-03-09 23:59", true},
      {"2026-03-10T09:00:00+05:00", true},  // the wall-clock time as written, offset ignored
      {"2026-03-10T09:00:01+05:00", false},
      {"not a time", false},
  };
  for (const auto& r : rows) {
    state::ProjectPosts posts;
    posts.languages = {"en"};
    posts.social_shelves[state::Channel::X]["en"].unpublished.push_back(social(state::Channel::X, "t", r.when));
    EXPECT_EQ(social_due(posts, now).size(), r.due ? 1u : 0u) << r.when.value_or("(none)");
  }
}

// Results follow the site's language list, then the channels' own order, not the order in which
// shelves were filled: fr precedes en, and within en LinkedIn precedes X although X was added
// first.
TEST(SocialDue, OrderAndWhatIsNeverLookedAt) {
  state::ProjectPosts posts;
  posts.languages = {"fr", "en"};
  posts.social_shelves[state::Channel::X]["en"].unpublished = {social(state::Channel::X, "x-en", "2020-01-01")};
  posts.social_shelves[state::Channel::LinkedIn]["en"].unpublished = {
      social(state::Channel::LinkedIn, "li-en", "2020-01-01")};
  posts.social_shelves[state::Channel::TikTok]["fr"].unpublished = {
      social(state::Channel::TikTok, "tt-fr", "2020-01-01")};
  // A published one, and one of a language the site does not list.
  posts.social_shelves[state::Channel::X]["en"].published = {social(state::Channel::X, "posted", "2020-01-01")};
  posts.social_shelves[state::Channel::X]["de"].unpublished = {social(state::Channel::X, "de", "2020-01-01")};
  std::vector<std::string> topics;
  for (const auto& p : social_due(posts, at(2026, 1, 1, 0, 0))) topics.push_back(p.topic);
  EXPECT_EQ(topics, (std::vector<std::string>{"tt-fr", "li-en", "x-en"}));
}

// No posts give an empty string. With several, the first is named and the rest are counted, so two
// posts read as "Launch (and 1 more)".
TEST(SocialDue, Announcement) {
  EXPECT_EQ(announcement({}), "");
  EXPECT_EQ(announcement({social(state::Channel::X, "Thread", "2020-01-01")}),
            "Time to post on X: Thread. Post now is in its preview.");
  EXPECT_EQ(announcement({social(state::Channel::LinkedIn, "Launch", "2020-01-01"),
                          social(state::Channel::X, "Thread", "2020-01-01")}),
            "Time to post on LinkedIn: Launch (and 1 more). Post now is in its preview.");
}

// Equality is fixed at true, so new props never count as a change; the cells and the counter are
// shared handles whose contents change underneath.
struct ProbeProps {
  PublishDueCells cells;
  std::shared_ptr<int> passes;
  bool operator==(const ProbeProps&) const { return true; }
};

// The callback given to the hook raises the counter once per pass, and the tests wait on that
// counter before they read the cells.
ui::Element Probe(ui::Scope& s, const ProbeProps& p) {
  use_publish_due(s, p.cells, [passes = p.passes] { ++*passes; });
  return ui::div({}, "");
}

// The UI is declared last and so destroyed first, while the cells and the counter its component
// uses still exist.
class Loop {
 public:
  explicit Loop(state::AppConfig settings, state::ProjectPosts posts = {}) {
    cells.settings.set(std::move(settings));
    cells.posts.set(std::move(posts));
    h.mount(Probe, ProbeProps{cells, passes});  // the first pass starts at once
  }
  // Returns as soon as the total has reached n, so callers pass the running total and not a number
  // of further passes.
  void wait_pass(int n) {
    EXPECT_TRUE(h.run_until([&] { return *passes >= n; }));
  }
  // The target is taken before the clock moves; read afterwards, the count could already include
  // the new pass, and the wait would be for one too many.
  void next_pass() {
    const int n = *passes + 1;
    h.advance(kPublishDueInterval);
    wait_pass(n);
  }
  PublishDueCells cells{ui::Cell(state::AppConfig{}), ui::Cell(state::ProjectPosts{}), ui::Cell(std::string())};
  std::shared_ptr<int> passes = std::make_shared<int>(0);
  ui::Headless h;
};

constexpr const char* kGoodPost = "---\ntitle: First\nstatus: draft\n---\n\nA short body with words.\n";

// Makes a site whose queued post has been due since 2020. Cutting the layout at its first newline
// drops the first line but keeps the newline, so the label takes that line's place as the site
// name. The publish time goes into the plan, not into the post's front matter.
std::string site_with_due_post(ScreenHome& home, const std::string& name, const std::string& label,
                               const char* post = kGoodPost) {
  auto site = home.site(name, "site_name: " + label + own_layout().substr(own_layout().find('\n')));
  test_support::write_file(site, "content/en/queue/first.md", post);
  EXPECT_TRUE(plan::update(site, "en", "first.md", [](plan::Entry& e) { e.publish_at = "2020-01-01T09:00"; }));
  return site;
}

// The posts cell is empty at mounting, so a shelf found in it afterwards proves that the pass read
// the site again.
TEST(PublishDueLoop, ADueDraftIsPublishedWithItsLine) {
  ScreenHome home;
  const auto site = site_with_due_post(home, "a", "Alpha");
  Loop loop({.project_path = site});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "Scheduled: Published first.md.");
  EXPECT_TRUE(stdfs::exists(stdfs::path(site) / "content/en/blog/first.md"));
  const auto* shelf = loop.cells.posts.peek().blog_shelf("en");
  ASSERT_NE(shelf, nullptr) << "the open site's posts are read again";
  ASSERT_EQ(shelf->published.size(), 1u);

  // Nothing more is due: the next pass leaves the status text alone.
  loop.cells.status.set("typed by someone else");
  loop.next_pass();
  EXPECT_EQ(loop.cells.status.peek(), "typed by someone else");
}

// The lines of one pass are joined into one status text, the open site's first and without its
// name, the other's after it with its label in front. Writing them one over the other would hide
// why Alpha's post was held back.
TEST(PublishDueLoop, TwoSitesKeepEveryLineOfThePass) {
  ScreenHome home;
  // The open site's post is held back by its checks; the other site's goes out. Both lines stay.
  const auto a = site_with_due_post(home, "a", "Alpha", "---\nstatus: draft\n---\n\n");
  const auto b = site_with_due_post(home, "b", "Beta");
  Loop loop({.project_path = a, .recent_projects = {b}});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(),
            "Scheduled en/first.md couldn't be published: held back and unscheduled: It has no title. It has no "
            "text. Beta: Scheduled: Published first.md.");
  // Only the open site's posts come into the cell.
  const auto* shelf = loop.cells.posts.peek().blog_shelf("en");
  ASSERT_NE(shelf, nullptr);
  EXPECT_TRUE(shelf->published.empty());
  ASSERT_EQ(shelf->unpublished.size(), 1u);
  EXPECT_EQ(shelf->unpublished[0].path.string().rfind(a, 0), 0u);
}

// A command never allowed: the open site's line leaves out where to allow it, as the window asks right there;
// another site's line keeps it.
TEST(PublishDueLoop, TheOpenSitesSkippedCommandIsAskedAboutBesideItsLine) {
  ScreenHome home;
  // Like site_with_due_post, with a publish command appended to the settings. Running it in the
  // site's directory would leave a file named built there, which the last checks look for.
  auto with_command = [&](const std::string& name, const std::string& label) {
    auto site = home.site(name, "site_name: " + label + own_layout().substr(own_layout().find('\n')) +
                                    "publish_command: 'touch built'\n");
    test_support::write_file(site, "content/en/queue/first.md", kGoodPost);
    EXPECT_TRUE(plan::update(site, "en", "first.md", [](plan::Entry& e) { e.publish_at = "2020-01-01T09:00"; }));
    return site;
  };
  const auto a = with_command("a", "Alpha");
  const auto b = with_command("b", "Beta");
  Loop loop({.project_path = a, .recent_projects = {b}});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(),
            "Scheduled: Published first.md; touch built not run: this site's command hasn't been allowed yet. "
            "Beta: Scheduled: Published first.md; touch built not run: this site's command hasn't been allowed yet: "
            "open the site in Quillary to allow it.");
  // The request lists the command once although both sites skipped the same one. The skipped
  // command doesn't stop the post itself from being published.
  ASSERT_TRUE(loop.cells.ask.peek());
  EXPECT_EQ(loop.cells.ask.peek()->commands, std::vector<std::string>{"touch built"});
  EXPECT_FALSE(stdfs::exists(stdfs::path(a) / "built"));
  EXPECT_FALSE(stdfs::exists(stdfs::path(b) / "built"));
}

// The pass has already taken up site a when the settings switch to b. The work is still finished
// and reported, but a's posts must stay out of the cell, which now belongs to b.
TEST(PublishDueLoop, AnotherSiteOpenedMeanwhileGetsNoPostsOfTheFirst) {
  ScreenHome home;
  const auto a = site_with_due_post(home, "a", "Alpha");
  const auto b = home.site("b", own_layout());
  Loop loop({.project_path = a, .recent_projects = {b}});  // a's work is on the pool now
  loop.cells.settings.set(state::AppConfig{.project_path = b, .recent_projects = {a}});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "Alpha: Scheduled: Published first.md.") << "told, with its site's name";
  EXPECT_TRUE(loop.cells.posts.peek().languages.empty());
}

// A claim marks one post of one site as being published. While the test holds it, the loop passes
// over the post without a word and leaves it in the queue; otherwise two publishers could handle
// the same file at once.
TEST(PublishDueLoop, APostBeingPublishedByHandWaitsForTheNextPass) {
  ScreenHome home;
  const auto site = site_with_due_post(home, "a", "Alpha");
  auto claim = claim_publish(site, "en/first.md");
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim_publish(site + "/", "en/first.md")) << "one site, however it is written";
  Loop loop({.project_path = site});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "");
  EXPECT_TRUE(stdfs::exists(stdfs::path(site) / "content/en/queue/first.md"));

  claim->release();
  EXPECT_FALSE(publish_in_flight(site, "en/first.md"));
  loop.next_pass();
  EXPECT_EQ(loop.cells.status.peek(), "Scheduled: Published first.md.");
  EXPECT_FALSE(publish_in_flight(site, "en/first.md")) << "the loop lets go after publishing";
}

// The language is part of the claim's key, so first.md in de doesn't block first.md in en. The
// loop must release only the claim it took itself.
TEST(PublishDueLoop, TheSameNameInAnotherLanguageBeingPublishedHoldsNothingBack) {
  ScreenHome home;
  const auto site = site_with_due_post(home, "a", "Alpha");
  auto other = claim_publish(site, plan::post_key("de", "first.md"));
  ASSERT_TRUE(other);
  Loop loop({.project_path = site});
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "Scheduled: Published first.md.");
  EXPECT_TRUE(publish_in_flight(site, plan::post_key("de", "first.md"))) << "the other claim is kept";
}

// No project is open here, so announcing needs only the posts cell. The LinkedIn post is still due
// when the X post arrives, yet the new text names X alone with no count of more, because the loop
// remembers what it has told.
TEST(PublishDueLoop, ADueSocialPostIsAnnouncedOnce) {
  ScreenHome home;
  state::ProjectPosts posts;
  posts.languages = {"en"};
  posts.social_shelves[state::Channel::LinkedIn]["en"].unpublished = {
      social(state::Channel::LinkedIn, "Launch", "2020-01-01T08:00")};
  Loop loop({}, posts);
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "Time to post on LinkedIn: Launch. Post now is in its preview.");

  loop.cells.status.set("");
  loop.next_pass();
  EXPECT_EQ(loop.cells.status.peek(), "") << "announced once while the loop lives";

  // A new one is announced alone.
  posts.social_shelves[state::Channel::X]["en"].unpublished = {social(state::Channel::X, "Thread", "2020-01-01")};
  loop.cells.posts.set(posts);
  loop.next_pass();
  EXPECT_EQ(loop.cells.status.peek(), "Time to post on X: Thread. Post now is in its preview.");
}

// A change of the posts cell is checked between passes, so the wait is on the status text while
// the counter stays at 1. The post for 2999 isn't due and adds no "and 1 more".
TEST(PublishDueLoop, PostsReadAfterTheFirstPassAreAnnouncedAtOnce) {
  ScreenHome home;
  Loop loop({});  // the posts are still being read when the first pass runs
  loop.wait_pass(1);
  EXPECT_EQ(loop.cells.status.peek(), "");
  state::ProjectPosts posts;
  posts.languages = {"en"};
  posts.social_shelves[state::Channel::LinkedIn]["en"].unpublished = {
      social(state::Channel::LinkedIn, "Launch", "2020-01-01T08:00"),
      social(state::Channel::LinkedIn, "Later", "2999-01-01T08:00")};
  loop.cells.posts.set(posts);
  EXPECT_TRUE(loop.h.run_until([&] { return !loop.cells.status.peek().empty(); }));
  EXPECT_EQ(loop.cells.status.peek(), "Time to post on LinkedIn: Launch. Post now is in its preview.");
  EXPECT_EQ(*loop.passes, 1) << "without waiting for the next pass";
  loop.cells.status.set("");
  loop.next_pass();
  EXPECT_EQ(loop.cells.status.peek(), "") << "and only once";
}

}  // namespace
}  // namespace quillary::screens::layout
