// A site cloned from someone else's repository, in the real window with real clicks: its commands run only once
// allowed, and its folder linked out of the site is read only once its target is allowed. Checked on disk.
#include <gtest/gtest.h>

#include "plan/plan.hpp"
#include "platform/fs_links.hpp"
#include "platform/ui/headless.hpp"
#include "state/app_config.hpp"
#include "state/trust.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using quillary::state::AppConfig;

// Each test's quillary.yaml starts with this text. It ends in a newline at the top level of the
// YAML, so a test can append keys such as publish_command directly after it.
constexpr const char* kLayout =
    "site_name: Cloned\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
    "      blog: content/en/blog\n";

// A test writes the site's files first, then calls open(), and works through the driver d_ after
// that. Commands are given as touch lines, so whether one ran shows as a file in the site's root.
class TrustWindow : public test_support::AppWindowTest {
 protected:
  // The order matters: the link policy is in place before the app reads the site, so a link
  // leading outside is already judged on the first listing. The site is saved as the open one
  // before the app starts, so no test has to pick it by hand.
  void open() {
    // As every mode of the program does at its start.
    quillary::state::trust::install_link_policy();
    save_open_site(site());
    open_app();
  }
  // The base class takes its part down first, while the policy still holds. The policy is set
  // through a free function and isn't tied to this object, so it is emptied here to keep it from
  // the next test in the same process.
  void TearDown() override {
    AppWindowTest::TearDown();
    platform::fs::set_link_policy({});
  }
  // Makes a post that is already due: the draft is written to the queue, then its plan entry gets
  // a publish_at in the past. A failed ASSERT returns from due() alone; the calling test is marked
  // failed but goes on.
  void due(const std::string& name) {
    test_support::write_file(site(), "content/en/queue/" + name,
                             "---\ntitle: Due " + name + "\nstatus: draft\n---\n\nA short body with words.\n");
    ASSERT_TRUE(quillary::plan::update(site(), "en", name, [](auto& e) { e.publish_at = "2020-01-01T09:00"; }));
  }
  // One level below the temporary directory, so that a folder beside it, such as the notes of the
  // link tests, lies outside the site but still inside the test's own directory.
  stdfs::path site() const { return dir_.path() / "cloned"; }

  test_support::ScopedEnv shell_{"SHELL", "/bin/sh"};
};

TEST_F(TrustWindow, AClonedSitesCommandsRunOnlyAfterAllowAndRun) {
  // The commands name relative paths, and the checks below look for built and deployed in the
  // site's root, so the commands are expected to run with that folder as their working directory.
  test_support::write_file(site(), "quillary.yaml",
                           std::string(kLayout) +
                               "publish_command: 'touch built'\ndeploy_command: 'touch deployed'\n"
                               "deploy_after_publish: true\n");
  test_support::write_file(site(), "content/en/blog/old.md", "---\ntitle: Old\ndate: 2020-01-01\n---\nbody\n");
  due("first.md");
  open();
  auto& d = *d_;

  // The due post goes out; its commands wait, shown in full.
  ASSERT_TRUE(d.wait_for(".trust-modal", 30s));
  // Publishing doesn't wait for the answer: the post has moved to the blog while both commands are
  // still held.
  EXPECT_TRUE(stdfs::exists(site() / "content/en/blog/first.md"));
  // Joining the texts in page order lets one comparison check how many commands are shown, their
  // order and their full wording.
  EXPECT_EQ(d.eval("return [...document.querySelectorAll('.trust-command code')].map(e => e.textContent).join('|')"),
            "touch built|touch deployed");
  d_->screenshots("trust-commands");
  // The line beside the dialog doesn't send the user to open the site that is open.
  EXPECT_EQ(d.eval("return document.body.textContent.includes(\"touch built not run: this site's command hasn't been "
                   "allowed yet\")"),
            true);
  EXPECT_EQ(d.eval("return document.body.textContent.includes('open the site in Quillary')"), false);
  EXPECT_FALSE(stdfs::exists(site() / "built"));
  EXPECT_FALSE(stdfs::exists(site() / "deployed"));

  ASSERT_TRUE(d.click_text(".trust-modal button", "Allow and run"));
  // The deploy command comes after the publish command, so once deployed exists, built can be
  // checked without a wait of its own.
  ASSERT_TRUE(d.wait_until([&] { return stdfs::exists(site() / "deployed"); }, 30s));
  EXPECT_TRUE(stdfs::exists(site() / "built"));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.trust-modal')"));

  // A pull changes the publish command: the next due post asks again and nothing runs on "Not now".
  stdfs::remove(site() / "built");
  // The marker built was removed just before, so its return would give away a run of the new
  // command. The deploy command keeps its exact text.
  test_support::write_file(site(), "quillary.yaml",
                           std::string(kLayout) +
                               "publish_command: 'touch built; touch pulled'\ndeploy_command: 'touch deployed'\n"
                               "deploy_after_publish: true\n");
  due("second.md");
  // Nothing here reopens the site or clicks: the running app has to find the second due post by
  // itself, hence the longer wait.
  ASSERT_TRUE(d.wait_until([&] { return stdfs::exists(site() / "content/en/blog/second.md"); }, 90s));
  ASSERT_TRUE(d.wait_for(".trust-modal", 30s));
  // Permission goes with a command's text. The changed publish command is asked about again, while
  // "touch deployed", allowed in the first round, isn't listed.
  EXPECT_EQ(d.eval("return [...document.querySelectorAll('.trust-command code')].map(e => e.textContent).join('|')"),
            "touch built; touch pulled");
  ASSERT_TRUE(d.click_text(".trust-modal button", "Not now"));
  ASSERT_TRUE(d.wait_until([&] { return d.eval("return !document.querySelector('.trust-modal')") == true; }));
  // Both halves of "touch built; touch pulled" are checked. The file deployed is left out because
  // it still exists from the first round.
  EXPECT_FALSE(stdfs::exists(site() / "pulled"));
  EXPECT_FALSE(stdfs::exists(site() / "built"));
}

TEST_F(TrustWindow, PublishFromTheListAsksAboutTheSitesCommand) {
  test_support::write_file(site(), "quillary.yaml", std::string(kLayout) + "publish_command: 'touch built'\n");
  test_support::write_file(site(), "content/en/blog/old.md", "---\ntitle: Old\ndate: 2020-01-01\n---\nbody\n");
  test_support::write_file(site(), "content/en/queue/draft.md",
                           "---\ntitle: A draft\nstatus: draft\n---\n\nA short body with words.\n");
  open();
  auto& d = *d_;

  ASSERT_TRUE(d.wait_for(".post-item .btn-publish", 30s));
  ASSERT_TRUE(d.click(".post-item .btn-publish"));
  // The click has two good outcomes: the post goes out at once, or the list holds it back with a
  // notice. Waiting for either keeps the test independent of what the checks before publishing say
  // about this short draft.
  ASSERT_TRUE(d.wait_until(
      [&] { return stdfs::exists(site() / "content/en/blog/draft.md") || d.text(".list-notice.held"); }, 30s));
  // In the held case the post is still in the queue and needs this second click; otherwise it is
  // already in the blog and the step is skipped.
  if (d.text(".list-notice.held")) {
    ASSERT_TRUE(d.click_text(".held-actions button", "Publish anyway"));
  }
  ASSERT_TRUE(d.wait_for(".trust-modal", 30s));
  EXPECT_TRUE(stdfs::exists(site() / "content/en/blog/draft.md"));
  EXPECT_EQ(d.eval("return [...document.querySelectorAll('.trust-command code')].map(e => e.textContent).join('|')"),
            "touch built");
  // The site is open: its line doesn't send the user to open it.
  EXPECT_EQ(d.eval("return document.querySelector('.list-notice').textContent.includes('open the site')"), false);
  EXPECT_FALSE(stdfs::exists(site() / "built"));

  ASSERT_TRUE(d.click_text(".trust-modal button", "Allow and run"));
  ASSERT_TRUE(d.wait_until([&] { return stdfs::exists(site() / "built"); }, 30s));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.trust-modal')"));
}

TEST_F(TrustWindow, AFolderLinkedOutListsOnlyOnceAllowed) {
  const stdfs::path notes = dir_.path() / "notes";
  test_support::write_file(notes, "mine.md", "---\ntitle: From my notes\nstatus: draft\n---\nA body.\n");
  test_support::write_file(site(), "quillary.yaml", kLayout);
  test_support::write_file(site(), "content/en/blog/old.md", "---\ntitle: Old\ndate: 2020-01-01\n---\nbody\n");
  // The link takes the queue folder's own place, so nothing may be written under content/en/queue
  // before it. Its parent folder is there already from writing old.md.
  stdfs::create_symlink(notes, site() / "content/en/queue");
  open();
  auto& d = *d_;

  // The notice names the link relative to the site but its target by full path, so the user sees
  // where the reading would go.
  const std::string said = "content/en/queue leads outside the site, to " + notes.lexically_normal().string();
  ASSERT_TRUE(d.wait_for(".trust-link", 30s));
  EXPECT_EQ(d.text(".trust-link span"), said);
  d_->screenshots("trust-link");
  // Checked after the notice is up: before the app has looked at the queue, the title would be
  // missing in any case.
  EXPECT_EQ(d.eval("return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === 'From my "
                   "notes')"),
            false);

  ASSERT_TRUE(d.click_text(".trust-link button", "Allow"));
  ASSERT_TRUE(d.wait_until(
      [&] {
        return d.eval(
                   "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === 'From my "
                   "notes')") == true;
      },
      30s));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.trust-link')"));
  // Asks the trust state itself as well as the page: once its target is allowed, the link no
  // longer counts as leading outside.
  EXPECT_FALSE(quillary::state::trust::outside(site(), site() / "content/en/queue"));
}

TEST_F(TrustWindow, APostFileLinkedOutIsEditedOnlyOnceAllowed) {
  const stdfs::path notes = dir_.path() / "notes";
  // Kept as a string because the saved file is compared with it byte for byte at the end.
  const std::string mine = "---\ntitle: From my notes\nstatus: draft\n---\n\nA body.\n";
  test_support::write_file(notes, "note.md", mine);
  test_support::write_file(site(), "quillary.yaml", kLayout);
  test_support::write_file(site(), "content/en/blog/old.md", "---\ntitle: Old\ndate: 2020-01-01\n---\nbody\n");
  // An ordinary post in the same queue. Clicking it later is what leaves the linked post and gets
  // it saved.
  test_support::write_file(site(), "content/en/queue/here.md", "---\ntitle: Here\nstatus: draft\n---\n\nHere.\n");
  stdfs::create_symlink(notes / "note.md", site() / "content/en/queue/note.md");
  open();
  auto& d = *d_;
  const std::string listed =
      "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === 'From my notes')";

  const std::string said = "content/en/queue/note.md leads outside the site, to " +
                           (notes / "note.md").lexically_normal().string();
  ASSERT_TRUE(d.wait_for(".trust-link", 30s));
  EXPECT_EQ(d.text(".trust-link span"), said);
  // Waits until the list has filled, so that the missing title means something. A linked title
  // that does appear also ends the wait, and the next check then reports it instead of a timeout.
  ASSERT_TRUE(d.wait_until(
      [&] { return d.eval(listed + " || document.querySelectorAll('.post-item').length > 1") == true; }, 30s));
  EXPECT_EQ(d.eval(listed), false);
  d_->screenshots("trust-linked-file");

  ASSERT_TRUE(d.click_text(".trust-link button", "Allow"));
  ASSERT_TRUE(d.wait_until([&] { return d.eval(listed) == true; }, 30s));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.trust-link')"));

  // Typed into, the post is saved where the link leads, the link kept.
  ASSERT_TRUE(d.click_text(".post-item-title", "From my notes"));
  // The editor holds the body without the front matter and without the blank line after it: "A
  // body." and its line feed.
  ASSERT_TRUE(d.wait_until([&] {
    return d.eval("const t = document.getElementById('md-editor'); return !!t && t.value === 'A body.\\n'") == true;
  }));
  ASSERT_TRUE(d.click("#md-editor"));
  // The caret goes behind the final line feed, so the typed word lands on a new last line and the
  // file should become the old text plus "Typed.".
  d.press("ctrl+End");
  ASSERT_TRUE(d.type("Typed."));
  ASSERT_TRUE(d.click_text(".post-item-title", "Here"));
  ASSERT_TRUE(d.wait_until([&] { return test_support::read_file(notes / "note.md") == mine + "Typed."; }, 30s))
      << test_support::read_file(notes / "note.md");
  // A save that put a new file in the link's place would leave a regular file here and the note
  // outside unchanged.
  EXPECT_TRUE(stdfs::is_symlink(site() / "content/en/queue/note.md"));
}

TEST_F(TrustWindow, ASocialPostFileLinkedOutListsOnlyOnceAllowed) {
  const stdfs::path notes = dir_.path() / "notes";
  const std::string mine = "---\ntopic: From my notes\nstatus: draft\n---\n\nA teaser.\n";
  test_support::write_file(notes, "note.md", mine);
  test_support::write_file(site(), "quillary.yaml", kLayout);
  test_support::write_file(site(), "content/en/blog/old.md", "---\ntitle: Old\ndate: 2020-01-01\n---\nbody\n");
  // This queue isn't named in kLayout, so the test also covers a folder that the site's settings
  // don't list. These posts carry a topic where blog posts carry a title.
  test_support::write_file(site(), "content/en/x/queue/here.md", "---\ntopic: Here\nstatus: draft\n---\n\nHere.\n");
  const stdfs::path link = site() / "content/en/x/queue/note.md";
  stdfs::create_symlink(notes / "note.md", link);
  open();
  auto& d = *d_;
  const std::string listed =
      "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === 'From my notes')";

  ASSERT_TRUE(d.wait_for(".trust-link", 30s));
  EXPECT_EQ(d.text(".trust-link span"),
            "content/en/x/queue/note.md leads outside the site, to " + (notes / "note.md").lexically_normal().string());
  // The notice was already up before this tab was opened; the posts themselves are listed under
  // it.
  ASSERT_TRUE(d.click_text(".kestrum-tab", "X"));
  // Once "Here" shows, the tab's list has been drawn, and the linked post's absence can be judged.
  ASSERT_TRUE(d.wait_until(
      [&] {
        return d.eval(
                   "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === "
                   "'Here')") == true;
      },
      30s));
  EXPECT_EQ(d.eval(listed), false);

  ASSERT_TRUE(d.click_text(".trust-link button", "Allow"));
  ASSERT_TRUE(d.wait_until([&] { return d.eval(listed) == true; }, 30s));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.trust-link')"));
  EXPECT_TRUE(stdfs::is_symlink(link));
  // Allowing and listing are reads: the file outside keeps its bytes, and the link stays a link.
  EXPECT_EQ(test_support::read_file(notes / "note.md"), mine);
}

}  // namespace
