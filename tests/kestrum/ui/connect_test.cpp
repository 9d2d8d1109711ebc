/*
 * Mounts the connect window and its copyable snippets in a headless page, then checks their texts,
 * the ways to close the window, the config-file button and the copy script. The fixture points the
 * settings folder at a temporary one and sets an app record before mounting, so headings carry
 * that record's name and files land in the test's own folder. Tests click found elements or send a
 * value to one of the page's scripts, then let the page settle before they look again. Elements
 * are looked up afresh after a change, because the page may have rendered anew.
 */
#include "kestrum/ui/connect.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>
#include <kestrum/mcp/connect.hpp>

#include "platform/fs.hpp"
#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::ui::connect {
namespace {

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

// Member order matters: the folder exists before `config` points into it, and the page `h`, built
// last, is torn down first, while the environment and the app record are still set.
struct Fixture {
  test_support::TempDir tmp;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", (tmp.path() / "config").string()};
  kestrum::app::ScopedRecord app{kestrum::app::App{
      .id = "quillary", .name = "Quillary", .version = "0.1.61", .data_key = "scrivanto", .http = nullptr}};
  int closed = 0;
  ui::Headless h;
  // The close callback keeps `this`, so a Fixture must not be moved or copied once it is mounted.
  void mount() {
    h.mount(ConnectWindow, ConnectWindowProps{.what = "What it does.",
                                              .try_it = "\u201cTry this.\u201d",
                                              .footnote = std::nullopt,
                                              .extra = std::nullopt,
                                              .on_close = [this] { ++closed; }});
  }
};

TEST(ConnectWindow, StepsAndTextsInOrder) {
  Fixture f;
  f.mount();
  EXPECT_EQ(f.h.find(".kestrum-dialog-head h2").text(), "Use Quillary from Claude or Codex");
  const auto steps = f.h.find_all(".kestrum-connect-step h3");
  ASSERT_EQ(steps.size(), 4u);
  // The step number and the title are separate pieces of the heading, and text() joins them
  // without a space.
  EXPECT_EQ(steps[0].text(), "1Claude Desktop \u2013 Chat");
  EXPECT_EQ(steps[1].text(), "2Claude Code \u2013 terminal and the desktop app\u2019s Code tab");
  EXPECT_EQ(steps[2].text(), "3Codex");
  EXPECT_EQ(steps[3].text(), "4Try it");
  // The expected snippets come from Connect::running and not from literals, so this checks which
  // block shows which command, not how the commands are worded.
  const auto c = kestrum::mcp::Connect::running("quillary");
  const auto blocks = f.h.find_all(".kestrum-connect-snippet pre");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].text(), c.desktop_entry);
  EXPECT_EQ(blocks[1].text(), c.claude_command);
  EXPECT_EQ(blocks[2].text(), c.codex_command);
  EXPECT_NE(f.h.html().find("Ask: \u201cTry this.\u201d"), std::string::npos);
  EXPECT_NE(f.h.find(".kestrum-connect-note").text().find("Quillary runs on your computer"), std::string::npos);
}

TEST(ConnectWindow, CloseByButtonBackdropAndEscapeButNotInside) {
  Fixture f;
  f.mount();
  EXPECT_TRUE(f.h.find(".kestrum-dialog-close").click());
  EXPECT_TRUE(f.h.find(".kestrum-dialog-backdrop").click());
  EXPECT_EQ(f.closed, 2);
  EXPECT_TRUE(f.h.find(".kestrum-dialog-window").click());  // handled: it stops there
  EXPECT_EQ(f.closed, 2);
  // Escape is not a click on an element: sending `true` to the script that mentions it plays the
  // key press.
  f.h.send(f.h.script_matching("Escape").id, true);
  f.h.settle();
  EXPECT_EQ(f.closed, 3);
}

TEST(ConnectWindow, OpenConfigFileShowsTheFailureUntilAClickSucceeds) {
  Fixture f;
  // A fake opener on PATH that notes the file it was given, whole or not at all.
  const auto bin = f.tmp.path() / "bin";
  stdfs::create_directories(bin);
  // `$0` is the stub's own path, so the argument ends up in bin/xdg-open.opened. The rename comes
  // last, so the wait further down can't find that file half written.
  ASSERT_TRUE(
      platform::fs::replace(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.opened\"\n")
          .ok());
  stdfs::permissions(bin / "xdg-open", stdfs::perms::owner_all);
  // The stub's folder comes first so that it wins over an installed xdg-open; the system folders
  // stay because the stub calls `mv`.
  test_support::ScopedEnv path{"PATH", bin.string() + ":/usr/bin:/bin"};

  // A plain file where the config folder belongs makes creating config/Claude fail, since no
  // folder can be made below a file. This holds whatever rights the test runs with.
  ASSERT_TRUE(platform::fs::replace(f.tmp.path() / "config", "not a folder").ok());
  f.mount();
  f.h.find_text("button", "Open config file").click();
  f.h.settle();
  auto error = f.h.find(".kestrum-connect-error");
  ASSERT_TRUE(error);
  // rfind with position 0 matches at the very start or not at all, so this is a prefix test. What
  // follows the colon is left open and printed on failure.
  EXPECT_EQ(error.text().rfind("Couldn't make " + (f.tmp.path() / "config" / "Claude").string() + ": ", 0), 0u)
      << error.text();

  // With the blocker gone the same button can succeed: it has to clear the error, make the missing
  // folder and write the file before opening it.
  stdfs::remove(f.tmp.path() / "config");
  f.h.find_text("button", "Open config file").click();
  f.h.settle();
  EXPECT_FALSE(f.h.find(".kestrum-connect-error"));
  const auto file = f.tmp.path() / "config" / "Claude" / "claude_desktop_config.json";
  EXPECT_EQ(*platform::fs::read(file), kestrum::mcp::kEmptyDesktopConfig);
  // The opener is not waited for.
  for (int i = 0; i < 200 && !stdfs::exists(bin / "xdg-open.opened"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The loop above allows 200 rounds of 20 ms, about 4 s, for the stub to run. The newline at the
  // end comes from its `echo`.
  EXPECT_EQ(*platform::fs::read(bin / "xdg-open.opened"), file.string() + "\n");
}

TEST(Snippet, CopyRunsTheScriptWithTheExactTextAndStaysCopied) {
  ui::Headless h;
  const std::string code = "say \"hi\" \\ 'there'\n</script>";
  h.mount(Snippet, SnippetProps{code});
  EXPECT_EQ(h.find(".kestrum-connect-copy").text(), "Copy");
  h.find(".kestrum-connect-copy").click();
  h.settle();
  EXPECT_EQ(h.find(".kestrum-connect-copy").text(), "Copied \u2713");
  const auto& script = h.script_matching("navigator.clipboard");
  EXPECT_EQ(script.js, copy_script(code));
  // The code becomes a double-quoted script string: each `"` turns into `\"`, the backslash into
  // two and the line break into `\n`, while single quotes and `</script>` stay as they are.
  EXPECT_EQ(script.js.rfind("{const t=\"say \\\"hi\\\" \\\\ 'there'\\n</script>\";", 0), 0u) << script.js;
  h.find(".kestrum-connect-copy").click();
  h.settle();
  EXPECT_EQ(h.find(".kestrum-connect-copy").text(), "Copied \u2713");
}

}  // namespace
}  // namespace kestrum::ui::connect
