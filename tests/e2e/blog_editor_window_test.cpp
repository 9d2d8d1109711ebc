// The Blog tab's editor in the real window, typed into and clicked as a person does, checked on the files on
// disk: every keystroke is saved whatever the user does next, a file changed or gone meanwhile is never written
// over or created again, and untouched bytes stay as they were. Screenshots go to the build folder.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "quillary/build_info.hpp"
#include "editor/editor.hpp"
#include "editor/saving.hpp"
#include "platform/ui/headless.hpp"
#include "state/app_config.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/xinput.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;

const char* kAlpha = "---\ntitle: Alpha\ndescription: The first\ndate: 2025-03-01\ntags: [notes]\n---\n\nFirst body.\n";
const char* kBeta = "---\ntitle: Beta\ndescription: The second\ndate: 2025-03-02\ntags: [notes]\n---\n\nSecond body.\n";
const char* kGap = "---\ntitle: Gap\ndescription: Starts late\ndate: 2025-03-03\n---\n\n\n\nAfter blank lines.\n";
const char* kCrlf =
    "---\r\ntitle: Windows\r\ndescription: Line ends\r\ndate: 2025-03-04\r\n---\r\n\r\nLine one\r\n"
    "Line two\r\n";

const char* kBroken = "---\ntitle: Broken\ndescription: [unclosed\n---\n\nBody.\n";

class BlogEditorWindow : public test_support::AppWindowTest {
 protected:
  // The site the window opens; a test fixture of its own may lay it out differently.
  virtual void write_site() {
    test_support::write_file(site(), "quillary.yaml",
                             "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n"
                             "      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_tree(site(), {{"content/en/queue/alpha.md", kAlpha},
                                      {"content/en/queue/beta.md", kBeta},
                                      {"content/en/queue/gap.md", kGap},
                                      {"content/en/queue/crlf.md", kCrlf},
                                      {"content/en/queue/broken.md", kBroken},
                                      {"content/en/blog/2024-01-01-old.md",
                                       "---\ntitle: An old one\ndate: 2024-01-01\n---\n\nPublished long ago.\n"}});
  }

  void SetUp() override {
    write_site();
    quillary::state::AppConfig config;
    quillary::state::AppConfig::open_project(config, site().string());
    quillary::state::AppConfig::save(config);
    open_app(1400, 900);
    // The usage question sits over the editor's footer until it is answered, as a person would first.
    if (d_->wait_for(".kestrum-banner-link", 3s)) {
      ASSERT_TRUE(d_->click_text(".kestrum-banner-link", "OK"));
    }
    ASSERT_TRUE(d_->wait_for(".post-item"));
  }

  stdfs::path site() const { return dir_.path() / "site"; }
  stdfs::path queued(const std::string& name) const { return site() / "content/en/queue" / name; }
  std::string on_disk(const std::string& name) const { return test_support::read_file(queued(name)); }

  // Opens a post by a real click on its row; the editor shows its body.
  void open_post(const std::string& title) {
    ASSERT_TRUE(d_->click_text(".post-item-title", title)) << title;
    ASSERT_TRUE(d_->wait_until([&] {
      return d_->eval(
                 "const t = document.getElementById('md-editor'); return !!t && "
                 "document.querySelector('.post-item.selected .post-item-title').textContent") == title;
    })) << title;
  }
  // Puts the caret at the end of the body with a real click and keys.
  void to_body_end() {
    ASSERT_TRUE(d_->click("#md-editor"));
    ASSERT_TRUE(d_->wait_until([&] { return d_->eval("return document.activeElement.id") == "md-editor"; }));
    d_->press("ctrl+End");
  }
  bool wait_file(const std::string& name, const std::string& want, std::chrono::milliseconds t = 10s) {
    return d_->wait_until([&] { return on_disk(name) == want; }, t);
  }
  std::string footer() { return d_->text(".editor-footer .status-msg").value_or("<none>"); }
  std::string conflict() { return d_->text(".editor-conflict .status-msg").value_or("<none>"); }
  stdfs::path unsaved_folder() const { return dir_.path() / "state/quillary/unsaved"; }
  // The kept copies of held edits, by name.
  std::map<std::string, std::string> kept() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(unsaved_folder(), ec))
      out[e.path().filename().string()] = test_support::read_file(e.path());
    return out;
  }
  // Every file in the site whose name holds ".unsaved".
  std::vector<std::string> unsaved_in_site() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(site()))
      if (e.path().filename().string().find(".unsaved") != std::string::npos) out.push_back(e.path().string());
    return out;
  }

  void screenshots(const std::string& name) { d_->screenshots(name); }
  // Real key presses, one per name, sent at once without letting the window run in between.
  static void keys(std::initializer_list<std::string> names) {
    for (const auto& k : names) test_support::xinput::keys(k.c_str());
  }

  test_support::ScopedEnv state_{"XDG_STATE_HOME", (dir_.path() / "state").string()};
};

TEST_F(BlogEditorWindow, EveryKeystrokeReachesTheDiskWhateverComesNext) {
  auto& d = *d_;
  screenshots("blog-list");
  open_post("Alpha");
  to_body_end();
  ASSERT_TRUE(d.type("one"));
  EXPECT_TRUE(d.wait_until([&] { return footer() == "Unsaved changes…"; }));
  // The pause saves it.
  ASSERT_TRUE(wait_file("alpha.md", std::string(kAlpha) + "one"));
  EXPECT_TRUE(d.wait_until([&] { return footer().rfind("Saved at ", 0) == 0; })) << footer();

  // Another post right after typing.
  ASSERT_TRUE(d.type(" two"));
  open_post("Beta");
  EXPECT_EQ(on_disk("alpha.md"), std::string(kAlpha) + "one two");

  // Another tab right after typing; the edit is there when coming back.
  to_body_end();
  ASSERT_TRUE(d.type("three"));
  ASSERT_TRUE(d.click_text(".kestrum-tab", "Board"));
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-tab.kestrum-on") == "Board"; }));
  EXPECT_EQ(on_disk("beta.md"), std::string(kBeta) + "three");
  ASSERT_TRUE(d.click_text(".kestrum-tab", "Blog"));
  ASSERT_TRUE(d.wait_for("#md-editor"));
  open_post("Beta");
  EXPECT_EQ(d.eval("return document.getElementById('md-editor').value"), "Second body.\nthree");

  // The title, and then the window closing right after typing.
  ASSERT_TRUE(d.click(".editor-wrap .field input"));
  d.press("End");
  ASSERT_TRUE(d.type(" B"));
  to_body_end();
  ASSERT_TRUE(d.type(" four"));
  screenshots("blog-editor-typed");
  d_.reset();
  w_.reset();
  EXPECT_EQ(on_disk("beta.md"),
            "---\ntitle: \"Beta B\"\ndescription: The second\ndate: 2025-03-02\ntags: [notes]\n---\n\n"
            "Second body.\nthree four");
  EXPECT_FALSE(stdfs::exists(queued("beta.md.unsaved")));
  EXPECT_EQ(kept(), (std::map<std::string, std::string>()));
}

// Keys and the click that follows them come in the same instant: the click may reach the page before the keys.
TEST_F(BlogEditorWindow, KeysTypedRightBeforeAClickOnAnotherPostAreKept) {
  auto& d = *d_;
  if (!test_support::xinput::available()) GTEST_SKIP() << "no XTest";
  std::string want[2] = {kAlpha, kBeta};
  const char* files[2] = {"alpha.md", "beta.md"};
  const char* titles[2] = {"Alpha", "Beta"};
  open_post("Alpha");
  for (int round = 0; round < 20; ++round) {
    const int from = round % 2, to = 1 - from;
    to_body_end();
    const auto row = d.centre_where(
        "for (const e of document.querySelectorAll('.post-item-title')) if (e.textContent.trim() === '" +
        std::string(titles[to]) + "') return e; return null");
    ASSERT_TRUE(row);
    const std::string digit = std::to_string(round % 10);
    keys({"z", digit, "a", "b", "c", "d", "e", "f", "g", "h", "period"});
    test_support::xinput::move(row->first, row->second);
    test_support::xinput::button(1, true);
    test_support::xinput::button(1, false);
    want[from] += "z" + digit + "abcdefgh.";
    ASSERT_TRUE(d.wait_until([&] {
      return d.eval("return document.querySelector('.post-item.selected .post-item-title').textContent") == titles[to];
    })) << "round "
        << round;
    ASSERT_TRUE(wait_file(files[from], want[from])) << "round " << round << ": " << on_disk(files[from]);
    EXPECT_EQ(on_disk(files[to]), want[to]) << "round " << round;
  }
}

// A long body is not sent back to the page on every key: what the page shows and what is saved stay whole.
TEST_F(BlogEditorWindow, ALongBodyKeepsEveryKeyAndItsText) {
  auto& d = *d_;
  if (!test_support::xinput::available()) GTEST_SKIP() << "no XTest";
  std::string body;
  while (body.size() < 200'000) body += "A line of a long post, " + std::to_string(body.size()) + ".\n";
  const std::string head = "---\ntitle: Long\ndate: 2025-03-05\n---\n\n";
  test_support::write_file(site(), "content/en/queue/long.md", head + body);
  ASSERT_TRUE(d.wait_until(
      [&] {
        return d.eval(
                   "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === "
                   "'Long')") == true;
      },
      20s));
  open_post("Long");
  to_body_end();
  keys({"o", "n", "e", "space", "t", "w", "o", "space", "t", "h", "r", "e", "e"});
  auto tail = [&] {
    const std::string t = on_disk("long.md");
    return t.substr(t.size() - std::min<size_t>(t.size(), 40));
  };
  ASSERT_TRUE(wait_file("long.md", head + body + "one two three", 60s))
      << tail() << " | the page: " << d.eval("return document.getElementById('md-editor').value.slice(-20)");

  // Away from the text area, a title edit renders the editor again: the body stays as it was.
  ASSERT_TRUE(d.click(".editor-wrap .field input"));
  d.press("End");
  keys({"space", "L"});
  const std::string titled = "---\ntitle: \"Long L\"\ndate: 2025-03-05\n---\n\n" + body + "one two three";
  ASSERT_TRUE(wait_file("long.md", titled, 60s)) << on_disk("long.md").substr(0, 80) << "…" << tail();
  EXPECT_EQ(d.eval("return document.getElementById('md-editor').value"), body + "one two three");

  // Another post and back: the text area shows the saved body.
  open_post("Alpha");
  open_post("Long L");
  EXPECT_EQ(d.eval("return document.getElementById('md-editor').value"), body + "one two three");
}

// Each key in a long body sends only what it changed: keys next to characters of two and four bytes, keys at both
// ends, and a key after the file changed on disk, which the program has no edit for, all reach the disk.
TEST_F(BlogEditorWindow, EditsOfALongBodyLandWhereTheyWereTyped) {
  auto& d = *d_;
  if (!test_support::xinput::available()) GTEST_SKIP() << "no XTest";
  std::string rest;
  while (rest.size() < 20'000) rest += "Line " + std::to_string(rest.size()) + " of a long post.\n";
  const std::string head = "---\ntitle: Wide\ndate: 2025-03-05\n---\n\n";
  test_support::write_file(site(), "content/en/queue/wide.md", head + "\xF0\x9F\x98\x80\xC3\xA9 start\n" + rest);
  ASSERT_TRUE(d.wait_until(
      [&] {
        return d.eval(
                   "return [...document.querySelectorAll('.post-item-title')].some(e => e.textContent === "
                   "'Wide')") == true;
      },
      20s));
  open_post("Wide");
  ASSERT_TRUE(d.click("#md-editor"));
  d.press("ctrl+Home");
  // Past the emoji and the accented letter, a letter typed, taken back, the accent removed and another typed.
  keys({"Right", "Right", "X", "BackSpace", "BackSpace", "Y"});
  d.press("ctrl+End");
  keys({"Z"});
  const std::string typed = head + "\xF0\x9F\x98\x80Y start\n" + rest + "Z";
  ASSERT_TRUE(wait_file("wide.md", typed, 60s)) << on_disk("wide.md").substr(0, 80);

  // Changed on disk with nothing unsaved: taken in, and the next key lands on the new text.
  const std::string theirs = head + "Theirs\n" + rest;
  test_support::write_file(site(), "content/en/queue/wide.md", theirs);
  ASSERT_TRUE(d.wait_until(
      [&] { return d.eval("return document.getElementById('md-editor').value.startsWith('Theirs')") == true; }, 20s));
  d.press("ctrl+End");
  keys({"Q"});
  ASSERT_TRUE(wait_file("wide.md", theirs + "Q", 60s)) << on_disk("wide.md").substr(0, 80);
}

TEST_F(BlogEditorWindow, DeletingOrPublishingTheOpenPostCreatesNoFileAgain) {
  auto& d = *d_;
  open_post("Alpha");
  to_body_end();
  ASSERT_TRUE(d.type("last words"));
  // Publish from its row, straight after typing: the edit goes with it.
  ASSERT_TRUE(d.click(".post-item.selected .btn-publish"));
  ASSERT_TRUE(d.wait_until([&] { return !stdfs::exists(queued("alpha.md")) || d.text(".list-notice.held"); }, 20s));
  if (d.text(".list-notice.held")) {
    ASSERT_TRUE(d.click_text(".held-actions button", "Publish anyway"));
  }
  ASSERT_TRUE(d.wait_until([&] { return !stdfs::exists(queued("alpha.md")); }, 20s));
  stdfs::path published;
  ASSERT_TRUE(d.wait_until(
      [&] {
        for (const auto& e : stdfs::directory_iterator(site() / "content/en/blog"))
          if (e.path().filename().string().find("alpha") != std::string::npos) published = e.path();
        return !published.empty();
      },
      20s));
  EXPECT_NE(test_support::read_file(published).find("First body.\nlast words"), std::string::npos);

  open_post("Beta");
  to_body_end();
  ASSERT_TRUE(d.type("gone soon"));
  ASSERT_TRUE(d.click(".post-item.selected .btn-delete"));
  ASSERT_TRUE(d.wait_until([&] { return !stdfs::exists(queued("beta.md")); }));
  // Well past the autosave delay: nothing wrote either file again.
  d.pump(quillary::editor::kAutosaveDelay * 2);
  EXPECT_FALSE(stdfs::exists(queued("alpha.md")));
  EXPECT_FALSE(stdfs::exists(queued("beta.md")));
  EXPECT_FALSE(stdfs::exists(queued("alpha.md.unsaved")));
  EXPECT_FALSE(stdfs::exists(queued("beta.md.unsaved")));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.post-item.selected')"));
  // The deleted draft is no longer open: nothing is left to type into, and leaving the editor keeps nothing.
  EXPECT_TRUE(d.wait_for(".editor-empty"));
  EXPECT_FALSE(d.eval("return !!document.getElementById('md-editor') || !!document.querySelector('.crosspost-row')"));
  screenshots("blog-editor-nothing-open");
  ASSERT_TRUE(d.click_text(".mode-tabs button", "+ New post"));
  ASSERT_TRUE(d.wait_for(".form"));
  EXPECT_FALSE(stdfs::exists(queued("beta.md")));
  EXPECT_EQ(unsaved_in_site(), std::vector<std::string>());
  EXPECT_EQ(kept(), (std::map<std::string, std::string>()));
}

// An outside change of the open post shows at once: taken in when nothing is held, else the conflict is shown at
// the top of the editor, in view however far the text is scrolled.
TEST_F(BlogEditorWindow, AnOutsideChangeOfTheOpenPostShowsWithoutTyping) {
  auto& d = *d_;
  open_post("Alpha");
  const std::string renamed = "---\ntitle: Alpha\ndescription: Edited elsewhere\n---\n\nTheir body.\n";
  test_support::write_file(site(), "content/en/queue/alpha.md", renamed);
  ASSERT_TRUE(d.wait_until([&] {
    return d.eval("return document.getElementById('md-editor').value") == "Their body.\n";
  })) << "taken in without a keystroke";
  EXPECT_EQ(footer(), "Reloaded from disk");

  // Held edits: the conflict shows without typing again, at the top of the panel even when it is scrolled.
  to_body_end();
  ASSERT_TRUE(d.type("held"));
  test_support::write_file(site(), "content/en/queue/alpha.md", renamed + "theirs\n");
  ASSERT_TRUE(d.wait_until([&] { return conflict() == quillary::editor::kChangedOnDisk; })) << conflict();
  d.eval("document.querySelector('.panel-center').scrollTop = 1e6; return null");
  ASSERT_TRUE(d.wait_until([&] {
    return d.eval(
               "const p = document.querySelector('.panel-center').getBoundingClientRect(); "
               "const c = document.querySelector('.editor-conflict').getBoundingClientRect(); "
               "return c.height > 0 && c.top >= p.top - 1 && c.bottom <= Math.min(p.bottom, p.top + 160)") == true;
  }));
  screenshots("blog-editor-conflict-on-top");
  EXPECT_EQ(on_disk("alpha.md"), renamed + "theirs\n");
}

// A post whose head doesn't read is marked in the list; the editor names the fault, keeps the fields read-only and
// edits the whole text, so no write rewrites a head it could not read.
TEST_F(BlogEditorWindow, AHeadThatDoesNotReadIsShownAndNeverRewritten) {
  auto& d = *d_;
  const std::string broken = kBroken;
  ASSERT_TRUE(d.wait_for(".post-item-error"));
  const auto mark = d.text(".post-item-error").value_or("");
  EXPECT_EQ(mark.rfind("front matter doesn't read: line 3: ", 0), 0u) << mark;
  ASSERT_TRUE(d.click(".post-item-error"));
  ASSERT_TRUE(d.wait_for(".editor-head-error"));
  EXPECT_NE(d.text(".editor-head-error").value_or("").find("line 3: "), std::string::npos);
  EXPECT_EQ(d.eval("return document.getElementById('md-editor').value"), broken);
  // The title can't be typed into.
  ASSERT_TRUE(d.click(".editor-wrap .field input"));
  d.press("End");
  d.type("X");  // refused by the field, so not reported as typed
  EXPECT_EQ(d.eval("return document.querySelector('.editor-wrap .field input').readOnly"), true);
  EXPECT_EQ(d.eval("return document.querySelector('.editor-wrap .field input').value"), "");
  screenshots("blog-editor-head-fault");
  // The raw text is edited as typed: the body, then the head mended.
  to_body_end();
  ASSERT_TRUE(d.type("More."));
  ASSERT_TRUE(wait_file("broken.md", broken + "More."));
  d.press("ctrl+Home");
  for (int i = 0; i < 2; ++i) d.press("Down");
  d.press("End");
  ASSERT_TRUE(d.type("]"));
  const std::string mended = "---\ntitle: Broken\ndescription: [unclosed]\n---\n\nBody.\nMore.";
  ASSERT_TRUE(wait_file("broken.md", mended));
  ASSERT_TRUE(d.wait_until(
      [&] { return d.eval("return document.querySelector('.editor-wrap .field input').value") == "Broken"; }));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.editor-head-error')"));
  EXPECT_TRUE(d.wait_until([&] { return !d.eval("return !!document.querySelector('.post-item-error')").get<bool>(); }));
}

// A site laid out like Hugo's: drafts are flagged in their head and stay where they are when published.
class BlogEditorFlagSite : public BlogEditorWindow {
 protected:
  void write_site() override {
    test_support::write_file(site(), "quillary.yaml",
                             "site_name: Site\npreset: quillary\ndrafts: flag\ncontent_paths:\n  langs:\n    en:\n"
                             "      queue: content/posts\n      blog: content/posts\n");
    test_support::write_tree(site(), {{"content/posts/notes.md",
                                       "---\ntitle: Notes\ndescription: A draft\ndate: 2025-03-01\ntags: "
                                       "[notes]\ndraft: true\n---\n\nBody.\n"}});
  }
  std::string post_text() const { return test_support::read_file(site() / "content/posts/notes.md"); }
};

TEST_F(BlogEditorFlagSite, TypingAfterPublishingKeepsThePublish) {
  auto& d = *d_;
  open_post("Notes");
  ASSERT_TRUE(d.click(".post-item.selected .btn-publish"));
  ASSERT_TRUE(d.wait_until(
      [&] { return post_text().find("draft: false") != std::string::npos || d.text(".list-notice.held"); }, 20s));
  if (d.text(".list-notice.held")) {
    ASSERT_TRUE(d.click_text(".held-actions button", "Publish anyway"));
  }
  ASSERT_TRUE(d.wait_until([&] { return post_text().find("draft: false") != std::string::npos; }, 20s));
  const std::string published = post_text();
  to_body_end();
  ASSERT_TRUE(d.type("Z"));
  ASSERT_TRUE(d.wait_until([&] { return post_text() == published + "Z"; })) << post_text();
  EXPECT_FALSE(d.eval("return !!document.querySelector('.editor-conflict')"));
  EXPECT_EQ(footer().rfind("Saved at ", 0), 0u) << footer();
}

TEST_F(BlogEditorWindow, AChangeOnDiskIsReportedAndTheHeldEditsKept) {
  auto& d = *d_;
  // The other program keeps the title, so the row is found by it before and after the list reads the change.
  const std::string theirs = "---\ntitle: Beta\n---\n\ntheirs\n";
  open_post("Beta");
  to_body_end();
  ASSERT_TRUE(d.type("mine"));
  test_support::write_file(site(), "content/en/queue/beta.md", theirs);
  ASSERT_TRUE(d.wait_until([&] { return conflict() == quillary::editor::kChangedOnDisk; })) << conflict();
  d.pump(quillary::editor::kAutosaveDelay * 2);
  EXPECT_EQ(on_disk("beta.md"), theirs);
  screenshots("blog-editor-conflict");

  // Leaving while the conflict shows: the edits are kept in the user's state folder, the other's change stays.
  open_post("Alpha");
  EXPECT_EQ(on_disk("beta.md"), theirs);
  const auto copies = kept();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies.begin()->second, std::string(kBeta) + "mine");
  EXPECT_EQ(unsaved_in_site(), std::vector<std::string>());
  EXPECT_EQ(footer(), "Edits to beta.md that couldn't be saved are kept in " +
                          (unsaved_folder() / copies.begin()->first).string());
  // The row now shows the file as it is on disk (no date or description, so it moves) before it is clicked.
  EXPECT_TRUE(d.wait_until([&] {
    return d.eval(
               "return [...document.querySelectorAll('.post-item-desc')].some(e => e.textContent === 'The "
               "second')") == false;
  }));
  open_post("Beta");
  EXPECT_EQ(footer(),
            "Edits that couldn't be saved earlier are in " + (unsaved_folder() / copies.begin()->first).string());

  // Overwrite is the user's choice.
  to_body_end();
  ASSERT_TRUE(d.type("again"));
  test_support::write_file(site(), "content/en/queue/beta.md", theirs + "twice\n");
  ASSERT_TRUE(d.wait_until([&] { return conflict() == quillary::editor::kChangedOnDisk; })) << conflict();
  ASSERT_TRUE(d.click_text(".editor-conflict button", "Overwrite"));
  EXPECT_TRUE(wait_file("beta.md", theirs + "again"));
}

TEST_F(BlogEditorWindow, UntouchedBytesAreSavedBackAsTheyWere) {
  auto& d = *d_;
  // A body after blank lines, and a file with CRLF line ends.
  open_post("Gap");
  EXPECT_EQ(d.eval("return document.getElementById('md-editor').value"), "After blank lines.\n");
  to_body_end();
  ASSERT_TRUE(d.type("Typed."));
  ASSERT_TRUE(wait_file("gap.md", std::string(kGap) + "Typed."));

  open_post("Windows");
  to_body_end();
  ASSERT_TRUE(d.type("Line three"));
  d.press("Return");
  ASSERT_TRUE(d.type("Line four"));
  ASSERT_TRUE(wait_file("crlf.md", std::string(kCrlf) + "Line three\r\nLine four"));

  // A title edit rewrites its line only, in the file's own line ends.
  ASSERT_TRUE(d.click(".editor-wrap .field input"));
  d.press("End");
  ASSERT_TRUE(d.type(" 11"));
  ASSERT_TRUE(wait_file("crlf.md",
                        "---\r\ntitle: \"Windows 11\"\r\ndescription: Line ends\r\ndate: 2025-03-04\r\n---\r\n"
                        "\r\nLine one\r\nLine two\r\nLine three\r\nLine four"));
}

}  // namespace
