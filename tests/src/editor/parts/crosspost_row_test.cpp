/*
 * Mounts the row of crosspost buttons over a temporary site and sends posts to a local server that
 * plays WordPress and Ghost. A click saves unsaved edits, marks the target in `sending`, and sends
 * the file as it is on disk. The answer is kept in the site's crosspost record, which turns the
 * next send into an update, and the status tells the outcome if the same post is still loaded.
 * Tests wait for `sending` to empty before they read the result.
 */
#include "editor/parts/crosspost_row.hpp"

#include <gtest/gtest.h>

#include "crosspost/record.hpp"
#include "platform/fs_links.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"
#include "state/trust.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"

namespace quillary::editor::parts {
namespace {

using namespace std::chrono_literals;
using test_support::HttpRequest;
using test_support::HttpResponse;

struct RowProps {
  CrosspostCells cells;
  bool operator==(const RowProps&) const { return false; }
};

// As the cells need a spawner from the mounted scope, it is set on a copy at each render.
ui::Element Row(ui::Scope& s, const RowProps& p) {
  CrosspostCells c = p.cells;
  c.spawner = s.spawner();
  return crosspost_row(c);
}

struct Fixture {
  // The WordPress answer holds an id and no address, while Ghost gives both. Ghost's GET returns
  // `updated_at`, which its API requires in an update.
  test_support::HttpServer server{[](const HttpRequest& r) {
    if (r.path.starts_with("/wp/wp-json/wp/v2/posts")) return HttpResponse::json(201, R"({"id": 42})");
    if (r.path.starts_with("/ghost/api/admin/posts")) {
      if (r.method == "GET")
        return HttpResponse::json(200, R"({"posts": [{"id": "g1", "updated_at": "2024-01-01T00:00:00.000Z"}]})");
      return HttpResponse::json(200, R"({"posts": [{"id": "g1", "url": "https://gh.test/p/"}]})");
    }
    return HttpResponse::text(404, "no route");
  }};
  test_support::Site site;
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::optional<crosspost::Target>> sending;
  ui::Cell<std::string> status{std::string()};
  ui::Cell<std::optional<std::filesystem::path>> loaded;
  int saves = 0;
  bool unsaved = false;
  ui::Headless h;

  // The file on disk and the post in memory hold different text, "On disk." and "In memory.", so a
  // request's body shows which one was sent. The callbacks capture `this`, so a Fixture must stay
  // where it was built.
  Fixture() {
    site.write("posts/hi.md", "---\ntitle: Hi\ndate: 2024-01-01\n---\n\nOn disk.\n");
    state::AppConfig c;
    c.project_path = site.root().string();
    std::string base = server.url("/");
    // The server's address ends in "/"; without this the joined addresses would hold a double
    // slash.
    base.pop_back();
    c.crosspost.wordpress_url = base + "/wp";
    c.crosspost.wordpress_user = "me";
    c.crosspost.wordpress_password = "pw";
    c.crosspost.ghost_url = base;
    c.crosspost.ghost_key = "6489ab:00a1b2c3d4e5f6";
    // Sending as published, not as a draft, is what the button titles below spell out.
    c.crosspost.as_draft = false;
    config.set(c);
    state::Post post;
    post.path = site.root() / "posts/hi.md";
    post.name = "hi.md";
    post.lang = "en";
    post.status = "published";
    post.text = "---\ntitle: Hi\n---\n\nIn memory.\n";
    selected.set(post);
    // Matches the selected post's path. An outcome is shown only while this still names the post
    // that was sent.
    loaded.set(post.path);
    h.mount(Row, RowProps{CrosspostCells{config,
                                         selected,
                                         sending,
                                         status,
                                         loaded,
                                         [this] { return unsaved; },
                                         [this] {
                                           // Counts the save and clears the flag, as a successful
                                           // save would; returning true lets the send go on.
                                           ++saves;
                                           unsaved = false;
                                           return true;
                                         },
                                         {},
                                         {}}});
  }
  // A failed ASSERT here ends this helper but not the calling test, which goes on to its own
  // checks.
  void send(const char* label) {
    ASSERT_TRUE(h.find_text(".crosspost-row button", label).click());
    ASSERT_TRUE(h.run_until([&] { return !sending.peek(); }, 10s));
  }
};

// Sends to Ghost twice and to WordPress once, so it covers create, update and a copy without an
// address.
TEST(CrosspostRow, CreatesThenUpdatesAndShowsTheCopy) {
  Fixture f;
  auto buttons = f.h.find_all(".crosspost-row button");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].text(), "WordPress");
  EXPECT_EQ(buttons[1].text(), "Ghost");
  EXPECT_EQ(buttons[1].attr("title"), "Send to Ghost published, with this post's address as canonical");

  f.unsaved = true;
  ASSERT_TRUE(f.h.find_text(".crosspost-row button", "Ghost").click());
  // Checked straight after the click, with no wait: the save happens before the click returns.
  EXPECT_EQ(f.saves, 1) << "unsaved edits are saved before the copy goes";
  EXPECT_EQ(f.status.peek(), "Sending to Ghost…");
  // The disabled state shows only after a new render. Both buttons are locked, not just the one
  // clicked.
  f.h.settle();
  for (const auto& b : f.h.find_all(".crosspost-row button")) EXPECT_TRUE(b.attr("disabled"));
  ASSERT_TRUE(f.h.run_until([&] { return !f.sending.peek(); }, 10s));
  EXPECT_EQ(f.status.peek(), "On Ghost: https://gh.test/p/");
  // The "↻" label appears once a copy is on record, so finding the button proves that the record
  // was written and read back.
  EXPECT_EQ(f.h.find_text(".crosspost-row button", "↻ Ghost").attr("title"),
            "Update Ghost published, with this post's address as canonical");
  EXPECT_EQ(f.h.find(".crosspost-link").attr("href"), "https://gh.test/p/");
  // The copy carries the file on disk, not the text held in memory.
  auto reqs = f.server.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_NE(reqs.back().body.find("On disk."), std::string::npos);

  f.send("↻ Ghost");
  reqs = f.server.requests();
  // One request created the copy; the update adds a GET and then a PUT, which makes three.
  ASSERT_GE(reqs.size(), 3u);
  EXPECT_EQ(reqs[reqs.size() - 2].method, "GET") << "the update asks Ghost for the post's state first";
  EXPECT_EQ(reqs.back().method, "PUT");
  EXPECT_NE(reqs.back().path.find("/g1/"), std::string::npos);

  f.send("WordPress");
  // The address is empty, so nothing follows the colon.
  EXPECT_EQ(f.status.peek(), "On WordPress: ");
  auto copies = crosspost::Record::copies(crosspost::Record::load(f.site.root()), "en", "hi.md");
  // The server sent the number 42; the record keeps ids as text.
  EXPECT_EQ(copies.at(crosspost::Target::wordpress), (crosspost::Copy{"42", ""}));
  EXPECT_EQ(f.h.find_all(".crosspost-link").size(), 1u) << "a copy without an address has no link";
}

TEST(CrosspostRow, AnOutcomeForAPostNoLongerShownIsDropped) {
  Fixture f;
  ASSERT_TRUE(f.h.find_text(".crosspost-row button", "WordPress").click());
  // Switched right after the click, before the wait below lets the answer in.
  f.loaded.set(f.site.root() / "posts/other.md");
  f.status.set("");
  ASSERT_TRUE(f.h.run_until([&] { return !f.sending.peek(); }, 10s));
  EXPECT_EQ(f.status.peek(), "");
  // `sending` is cleared even though the outcome is dropped; otherwise the buttons would stay
  // locked.
  EXPECT_FALSE(f.h.find(".crosspost-row button").attr("disabled"));
}

// A post whose file links out of the site goes out only once the user allowed where it leads.
TEST(CrosspostRow, APostLinkedOutIsSentOnlyOnceAllowed) {
  Fixture f;
  test_support::TempDir away;
  // Points the configuration at a temporary directory, so the permission given below stays out of
  // the user's own settings.
  test_support::ScopedEnv config("XDG_CONFIG_HOME", (away.path() / "config").string());
  // The policy holds for the whole process, so it is taken away again after the second send,
  // before other tests run.
  state::trust::install_link_policy();
  const auto target = (away.path() / "hi.md").lexically_normal();
  ASSERT_TRUE(platform::fs::replace(target, "---\ntitle: Hi\ndate: 2024-01-01\n---\n\nElsewhere.\n"));
  // The post keeps its path in the site, but now leads to a file outside it.
  std::filesystem::remove(f.site.root() / "posts/hi.md");
  std::filesystem::create_symlink(target, f.site.root() / "posts/hi.md");

  f.send("WordPress");
  EXPECT_EQ(f.status.peek(), "Couldn't send to WordPress: posts/hi.md leads outside the site, to " + target.string());
  // The refusal comes before the network: the server saw nothing.
  EXPECT_TRUE(f.server.requests().empty());

  ASSERT_TRUE(state::trust::allow_link(f.site.root(), target));
  f.send("WordPress");
  platform::fs::set_link_policy({});
  EXPECT_EQ(f.status.peek(), "On WordPress: ");
  auto reqs = f.server.requests();
  // Just one request in all, from the second send, and its body holds the text of the file the
  // link leads to.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs.back().body.find("Elsewhere."), std::string::npos) << reqs.back().body;
}

TEST(CrosspostRow, WithoutAccountsShowsTheHint) {
  Fixture f;
  // Replaces the whole configuration with one that names only the project, which removes the
  // accounts set by the fixture.
  f.config.set(state::AppConfig{.project_path = f.site.root().string()});
  f.h.settle();
  EXPECT_FALSE(f.h.find(".crosspost-row button"));
  EXPECT_EQ(f.h.find(".crosspost-row .settings-hint").text(),
            "Add dev.to, Hashnode, WordPress or Ghost in ⚙ Settings to send copies.");
}

}  // namespace
}  // namespace quillary::editor::parts
