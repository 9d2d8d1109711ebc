// The banners and the assistant connection window in the real window, clicked for real, against a fake of the
// maker's website over HTTPS on 127.0.0.1. Screenshots go to the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <kestrum/app.hpp>
#include <kestrum/mcp/connect.hpp>
#include <kestrum/ui/banners.hpp>
#include <kestrum/ui/header.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quillary/build_info.hpp"
#include "kestrum/update_check/fake_site.hpp"
#include "mcp/modal.hpp"
#include "platform/crypto.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "support/e2e.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace stdfs = std::filesystem;
using test_support::ScopedEnv;

// The window's look around the component under test: the page's colours and a header with its toolbar.
struct ShellProps {
  // The component under test, already built with its props.
  ui::Element body;
  bool operator==(const ShellProps&) const = default;
};
// The body comes last, after the header and an empty toolbar. Tests that measure positions, such
// as the banner strip's top, depend on both being there.
ui::Element Shell(ui::Scope&, const ShellProps& p) {
  namespace header = kestrum::ui::header;
  return ui::fragment({ui::style_sheet(quillary::screens::font_sheet()),
                       ui::style_sheet(quillary::screens::kStylesheet),
                       ui::component(header::Header, header::HeaderProps{.on_settings = [] {}}),
                       ui::component(header::Toolbar, header::ToolbarProps{ui::span({}, "")}), p.body});
}

// Opens a real window for each test and drives its page with JavaScript and clicks. A test must
// call `open` first, since the window and its driver are null until then. Waiting goes through
// `run_until`, which checks a condition again until it holds or the limit passes.
class WindowTest : public ::testing::Test {
 protected:
  // `gtk_init_check` reports a missing display, where `gtk_init` would end the whole process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void open(ui::Element body) {
    w_ = window::Window::open(window::Config{.title = "Quillary", .width = 1100, .height = 700});
    w_->mount(Shell, ShellProps{std::move(body)});
    // The driver works on the mounted window by reference, so it is made last here and dropped
    // first in `TearDown`.
    d_ = std::make_unique<test_support::WindowDriver>(*w_);
  }
  // A fixture that overrides this must still call it, or its own cleanup runs while the window is
  // open.
  void TearDown() override {
    d_.reset();
    w_.reset();
  }

  template <class T>
  T await(platform::rt::Task<T> task) {
    return d_->await(std::move(task));
  }
  ui::Json eval(std::string js) { return d_->eval(std::move(js)); }
  // Dumping the selector as JSON quotes and escapes it, so one that holds quotes stays a valid
  // JavaScript string.
  static std::string q(const std::string& selector) {
    return "document.querySelector(" + ui::Json(selector).dump() + ")";
  }
  // The `!!` turns the element or null into a boolean, which the comparison with true needs. False
  // means the limit passed.
  bool wait_for(const std::string& selector, std::chrono::milliseconds limit = 15s) {
    return w_->run_until([&] { return eval("return !!" + q(selector)) == true; }, limit);
  }
  // An element that was never shown counts as gone as well, so wait for it to appear before
  // relying on this.
  bool gone(const std::string& selector) {
    return w_->run_until([&] { return eval("return !" + q(selector)) == true; }, 5s);
  }
  std::string text(const std::string& selector) {
    auto v = eval("const e = " + q(selector) + "; return e ? e.textContent : null");
    return v.is_string() ? v.get<std::string>() : std::string("<none>");
  }
  // A real click on the button labelled `label` inside `scope`.
  void click(const std::string& scope, const std::string& label) {
    // The label must equal the button's whole text, not a part of it. A failed assertion leaves
    // only this helper, so the test itself goes on.
    ASSERT_TRUE(d_->click_where("return [...document.querySelectorAll(" + ui::Json(scope + " button").dump() +
                                ")].find(b => b.textContent === " + ui::Json(label).dump() + ")"))
        << label;
  }
  void screenshots(const std::string& name) { d_->screenshots(name); }
  // Checks only that the path exists, not that its writer has finished.
  bool wait_file(const stdfs::path& p, std::chrono::milliseconds limit = 20s) {
    return w_->run_until([&] { return stdfs::exists(p); }, limit);
  }

  std::unique_ptr<window::Window> w_;
  std::unique_ptr<test_support::WindowDriver> d_;
};

// ---- banners ----

std::string sha256_of(const std::string& bytes) {
  return platform::encoding::hex_encode(platform::crypto::sha256(bytes));
}

// Runs the whole update against a local HTTPS server: the page learns of a release, downloads it,
// replaces a copied program and starts it. The server's answers, the release and the environment
// are ready before a test opens its window. A forked child plays the running program, so the test
// process itself never has to quit.
class BannersWindow : public WindowTest {
 protected:
  void SetUp() override {
    // The release: a tarball whose "quillary" is a shell that notes it was started (through BASH_ENV).
    const auto release = tmp_.path() / "release";
    stdfs::create_directories(release);
    // The release's program is bash under another name, because it reads the BASH_ENV script at
    // start and so can leave a trace of having run.
    stdfs::copy_file("/bin/bash", release / "quillary");
    platform::process::Command tar;
    // With -C the archive holds a bare "quillary" at its root, not the temporary folder's path.
    tar.argv = {"tar", "-czf", (tmp_.path() / "release.tar.gz").string(), "-C", release.string(), "quillary"};
    ASSERT_TRUE(platform::process::run(tar)->ok());
    tarball_ = *platform::fs::read(tmp_.path() / "release.tar.gz");
    // Bash reads the BASH_ENV file for every script it runs, so the test on $0 keeps other shells
    // from leaving the mark: only a start by the installed program's path counts.
    ASSERT_TRUE(platform::fs::replace(
                    tmp_.path() / "started.sh",
                    "[ \"$0\" = '" + program_.string() + "' ] && echo started > '" + started_.string() + "'\n")
                    .ok());

    // The program to replace: a copy of the real binary in a folder of its own.
    stdfs::create_directories(program_.parent_path());
    // The install overwrites this copy, so the built binary stays whole for the other tests.
    stdfs::copy_file(quillary::build::kBinary, program_);

    // The server picks its port when it is constructed, so the address is known only now. The
    // override and the app record that depend on the server follow it.
    base_ = "https://127.0.0.1:" + std::to_string(server_.port());
    website_.emplace("ORVENDEL_WEBSITE_URL", base_);
    record_.emplace(fake_site::app(server_.ca_file().string()));
  }
  void TearDown() override {
    // The window closes first, so nothing in the page can still call the hooks while the child is
    // being ended.
    WindowTest::TearDown();
    // The guard matters: kill with -1 would signal every process the user may signal, and with 0
    // the test's own process group.
    if (waiter_ > 0) {
      ::kill(waiter_, SIGKILL);
      ::waitpid(waiter_, nullptr, 0);
    }
  }

  test_support::HttpResponse answer(const test_support::HttpRequest& r) {
    // The checksum is taken from the tarball served below, so the download matches what the
    // manifest promises.
    if (r.path == "/downloads/quillary/latest/latest.json")
      return test_support::HttpResponse::json(
          200, R"({"version":"0.2.0","tag":"v0.2.0","platforms":{"linux":{"tarball":{"url":")" + base_ +
                   R"(/dl/quillary.tar.gz","sha256":")" + sha256_of(tarball_) + R"("}}}})");
    // The angle brackets and the {app} mark are deliberate: the first test expects the brackets
    // shown as plain text and the mark replaced by the app's name.
    if (r.path == "/downloads/quillary/notice.json")
      return test_support::HttpResponse::json(
          200, R"({"id":"spring","text":"New <templates> in {app} 0.2","url":"https://maker.test/news"})");
    if (r.path == "/dl/quillary.tar.gz") {
      // The request is left hanging, so only the installer's own stall limit can end the download.
      if (stall_) return test_support::HttpResponse::hang();
      test_support::HttpResponse out;
      out.body = tarball_;
      out.content_type = "application/gzip";
      return out;
    }
    // Any other request gets an empty success, so unrelated calls do not fail.
    return test_support::HttpResponse::text(200, "");
  }

  // A process standing in for this program: the hand-over waits for it to end.
  std::shared_ptr<const kestrum::ui::banners::InstallHooks> hooks(std::chrono::seconds stall) {
    // Each call forks a new child and overwrites `waiter_`, so call it once per test or the
    // earlier child is left behind.
    waiter_ = ::fork();
    // The child sleeps until a signal comes. It leaves by `_exit`, so it never runs the test
    // process's exit handlers.
    if (waiter_ == 0) {
      ::pause();
      ::_exit(0);
    }
    kestrum::self_update::Options options{.program = program_,
                                          .pid = waiter_,
                                          .ca_file = server_.ca_file().string(),
                                          .stall_limit = stall,
                                          .runner = nullptr};
    return std::make_shared<const kestrum::ui::banners::InstallHooks>(kestrum::ui::banners::InstallHooks{
        .prepare = [this]() -> std::optional<std::string> {
          // The counters let a test check that preparing and quitting each happened exactly once,
          // or not at all.
          ++prepared_;
          return std::nullopt;
        },
        .quit =
            [this] {
              // The child is reaped as well as killed: until then it would linger as a zombie
              // whose pid still exists, and the hand-over waits for that pid to end.
              ++quits_;
              ::kill(waiter_, SIGKILL);
              ::waitpid(waiter_, nullptr, 0);
              // Keeps `TearDown` from signalling a pid that the system may have given to another
              // process.
              waiter_ = -1;
            },
        .installer =
            [options](const kestrum::update_check::UpdateInfo& info, const kestrum::self_update::Report& report) {
              // The options are captured by value, since the install runs after `hooks` has
              // returned.
              return kestrum::self_update::install(kestrum::app::get(), info, report, options);
            }});
  }
  // Resolves inside the folder that XDG_DATA_HOME names for the test, so no real user data is read
  // or written.
  stdfs::path data(const std::string& rel) const { return tmp_.path() / "data" / rel; }

  // Declared first because the paths and environment values below are built from it; it is also
  // destroyed last, after everything that uses the folder.
  test_support::TempDir tmp_;
  stdfs::path program_ = tmp_.path() / "bin" / "quillary";
  stdfs::path started_ = tmp_.path() / "started";
  std::string tarball_;
  std::string base_;
  // Atomic, so the test can set it while the server's handler reads it.
  std::atomic<bool> stall_{false};
  // Declared after the tarball, the address and the stall flag that its handler reads, so it is
  // destroyed before them.
  test_support::HttpServer server_{[this](const test_support::HttpRequest& r) { return answer(r); }, {.https = true}};
  ScopedEnv data_{"XDG_DATA_HOME", (tmp_.path() / "data").string()};
  ScopedEnv bash_env_{"BASH_ENV", (tmp_.path() / "started.sh").string()};
  ScopedEnv e1{"DISABLE_UPDATE_CHECK", std::nullopt}, e2{"DO_NOT_TRACK", std::nullopt},
      e3{"ORVENDEL_NO_TELEMETRY", std::nullopt}, e4{"QUILLARY_NO_TELEMETRY", std::nullopt},
      e5{"ORVENDEL_UPDATE_URL", std::nullopt};
  // Optional because its value needs the server's port, which `SetUp` reads.
  std::optional<ScopedEnv> website_;
  std::optional<kestrum::app::ScopedRecord> record_;
  pid_t waiter_ = -1;
  int prepared_ = 0, quits_ = 0;
};

// Walks through all three strips in one window: dismissing the notice, agreeing to the question,
// then installing. The first two are checked in the files they leave, the last by the started
// program's mark.
TEST_F(BannersWindow, UpdateNoticeAndQuestionThenInstallAndRestart) {
  namespace b = kestrum::ui::banners;
  open(ui::component(b::Banners, b::BannersProps::builder(true).install(hooks(60s)).build()));
  ASSERT_TRUE(wait_for(".kestrum-banners .kestrum-notice"));
  ASSERT_TRUE(wait_for(".kestrum-consent"));
  EXPECT_EQ(text(".kestrum-banner .kestrum-banner-text"),
            "Quillary 0.2.0 is available (you have " + std::string(quillary::build::kVersion) + ").");
  // The served text held "{app}"; the page shows "Quillary" in its place and keeps "<templates>"
  // as written.
  EXPECT_EQ(text(".kestrum-notice .kestrum-banner-text"), "New <templates> in Quillary 0.2");
  EXPECT_EQ(text(".kestrum-notice .kestrum-banner-link"), "Open");
  // The strip floats under the header and the toolbar.
  EXPECT_EQ(eval("return Math.round(" + q(".kestrum-banners") + ".getBoundingClientRect().top)"), 82);
  // Zero means that the question's bottom edge lies exactly on the window's.
  EXPECT_EQ(eval("return Math.round(innerHeight - " + q(".kestrum-consent") + ".getBoundingClientRect().bottom)"), 0);
  screenshots("banners");

  click(".kestrum-notice", "\u00d7");
  ASSERT_TRUE(gone(".kestrum-notice"));
  // The notice's id is stored, not just hidden in the page.
  EXPECT_NE(platform::fs::read(data("orvendel/dismissed-notices.json"))->find("spring"), std::string::npos);

  click(".kestrum-consent", "OK");
  ASSERT_TRUE(gone(".kestrum-consent"));
  const auto state = data("orvendel/telemetry/scrivanto/telemetry.json");
  EXPECT_NE(platform::fs::read(state)->find("\"consent\": true"), std::string::npos) << *platform::fs::read(state);

  click(".kestrum-banner", "Install & restart");
  // The mark appears only once the new program has been started from the installed path, so this
  // one wait covers download, replacement and restart.
  ASSERT_TRUE(wait_file(started_, 30s)) << text(".kestrum-banner");
  EXPECT_EQ(prepared_, 1);
  EXPECT_EQ(quits_, 1);
  // The release was a copy of bash, so equal bytes prove that the replacement is complete.
  EXPECT_EQ(*platform::fs::read(program_), *platform::fs::read("/bin/bash"));
  EXPECT_EQ(*platform::fs::read(started_), "started\n");
}

// Covers the refusals and the failure path: the question is turned off, and a download that hangs
// must leave the program as it was and the banner usable.
TEST_F(BannersWindow, TurnOffAndUpdateHideAndAStalledDownloadGiveTheButtonsBack) {
  namespace b = kestrum::ui::banners;
  // Set before the window opens, so no download can slip through. The two-second stall limit below
  // then ends it well within the 30 seconds waited.
  stall_ = true;
  open(ui::component(b::Banners, b::BannersProps::builder(true).install(hooks(2s)).build()));
  ASSERT_TRUE(wait_for(".kestrum-consent"));
  click(".kestrum-consent", "Turn off");
  ASSERT_TRUE(gone(".kestrum-consent"));
  EXPECT_NE(platform::fs::read(data("orvendel/telemetry/scrivanto/telemetry.json"))->find("\"consent\": false"),
            std::string::npos);

  ASSERT_TRUE(wait_for(".kestrum-banner-link"));
  // The notice is a banner too, so `:first-child` picks the update's strip.
  click(".kestrum-banners .kestrum-banner:first-child", "Install & restart");
  // `rfind` with position 0 tests for a prefix, so text after "Downloading" may vary.
  ASSERT_TRUE(
      w_->run_until([&] { return text(".kestrum-banner .kestrum-banner-text").rfind("Downloading", 0) == 0; }, 5s));
  screenshots("banners-downloading");
  // The download moves nothing: it gives up and the banner offers the install again.
  ASSERT_TRUE(
      w_->run_until([&] { return text(".kestrum-banner .kestrum-banner-text").rfind("Couldn't", 0) == 0; }, 30s));
  EXPECT_NE(text(".kestrum-banner .kestrum-banner-text").find("the download failed"), std::string::npos);
  screenshots("banners-failed");
  // A failed download must stop before the hand-over: no quit, no start, and the program's bytes
  // unchanged.
  EXPECT_EQ(quits_, 0);
  EXPECT_FALSE(stdfs::exists(started_));
  EXPECT_EQ(*platform::fs::read(program_), *platform::fs::read(quillary::build::kBinary));

  click(".kestrum-banners .kestrum-banner:first-child", "\u00d7");
  // The notice was not dismissed here and may still be shown, so the selector leaves it out.
  ASSERT_TRUE(gone(".kestrum-banners .kestrum-banner:not(.kestrum-notice)"));
}

// ---- the connection window ----

class ConnectionWindow : public WindowTest {
 protected:
  void SetUp() override {
    // The xdg-open script written here keeps earlier notes and adds its first argument as a new
    // line, so a note of exactly one line means one opening.
    stdfs::create_directories(bin_);
    // The note appears whole: a reader waiting for the file never sees it half written.
    ASSERT_TRUE(platform::fs::replace(bin_ / "xdg-open",
                                      "#!/bin/sh\n{ cat \"$0.opened\"; echo \"$1\"; } > \"$0.part\" 2>/dev/null\n"
                                      "mv \"$0.part\" \"$0.opened\"\n")
                    .ok());
    // Without the execute permission the search through PATH would pass over the script.
    stdfs::permissions(bin_ / "xdg-open", stdfs::perms::owner_all);
  }
  void open_modal() {
    open(ui::component(quillary::mcp::modal::McpModal, quillary::mcp::modal::McpModalProps{open_}));
    ASSERT_TRUE(wait_for(".kestrum-connect-window"));
  }
  test_support::TempDir tmp_;
  // The folder comes first in PATH below, ahead of any real xdg-open. The system folders stay
  // behind it because the script needs `cat` and `mv`.
  stdfs::path bin_ = tmp_.path() / "bin";
  stdfs::path file_ = tmp_.path() / "config" / "Claude" / "claude_desktop_config.json";
  // Moves the config folder into the temporary one, so the user's own config file is never
  // touched.
  ScopedEnv config_{"XDG_CONFIG_HOME", (tmp_.path() / "config").string()};
  ScopedEnv path_{"PATH", (tmp_.path() / "bin").string() + ":/usr/bin:/bin"};
  // Starts true so that the window shows at once; the close button is expected to set it to false.
  ui::Cell<bool> open_{true};
  kestrum::app::ScopedRecord record_{fake_site::app()};
};

// No config file exists at the start, so the button has to create one before handing its path to
// xdg-open. The test then copies a snippet and closes the window.
TEST_F(ConnectionWindow, CreatesAMissingConfigFileAndCopies) {
  open_modal();
  EXPECT_EQ(text(".kestrum-dialog-head h2"), "Use Quillary from Claude or Codex");
  screenshots("connect");
  click(".kestrum-connect-window", "Open config file");
  // The file is compared only after the opener has run, since it must be written by then.
  ASSERT_TRUE(wait_file(bin_ / "xdg-open.opened"));
  EXPECT_EQ(*platform::fs::read(file_), kestrum::mcp::kEmptyDesktopConfig);
  EXPECT_EQ(*platform::fs::read(bin_ / "xdg-open.opened"), file_.string() + "\n");

  click(".kestrum-connect-snippet:nth-of-type(1)", "Copy");
  // The unqualified selector reads the first copy button, the one clicked; the second step's
  // button must keep its label.
  ASSERT_TRUE(w_->run_until([&] { return text(".kestrum-connect-copy") == "Copied \u2713"; }, 5s));
  EXPECT_EQ(text(".kestrum-connect-step:nth-of-type(2) .kestrum-connect-copy"), "Copy");
  // What was copied is on the clipboard, for pasting elsewhere.
  const std::string snippet = text(".kestrum-connect-snippet pre");
  // The clipboard is read again until it matches, because the copy may arrive a little after the
  // button says so.
  std::string pasted;
  w_->run_until(
      [&] {
        gchar* got = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        // Null means that the clipboard holds no text. The string belongs to the caller, so it is
        // freed once copied.
        pasted = got ? got : "";
        g_free(got);
        return pasted == snippet;
      },
      5s);
  EXPECT_EQ(pasted, snippet);

  click(".kestrum-dialog-head", "\u00d7");
  EXPECT_TRUE(w_->run_until([&] { return !open_.peek(); }, 5s));
}

// Opening a config file that is already there must hand it over as it is.
TEST_F(ConnectionWindow, LeavesAnExistingConfigFileUntouched) {
  stdfs::create_directories(file_.parent_path());
  const std::string mine = "{\"mcpServers\": {\"other\": {\"command\": \"x\"}}}";
  ASSERT_TRUE(platform::fs::replace(file_, mine).ok());
  // The time is taken after the test's own write and before the click, so even a rewrite with the
  // same bytes would show.
  const auto before = stdfs::last_write_time(file_);
  open_modal();
  click(".kestrum-connect-window", "Open config file");
  ASSERT_TRUE(wait_file(bin_ / "xdg-open.opened"));
  EXPECT_EQ(*platform::fs::read(file_), mine);
  EXPECT_EQ(stdfs::last_write_time(file_), before);
  // An expected absence uses up the whole limit, hence half a second rather than the default
  // fifteen.
  EXPECT_FALSE(wait_for(".kestrum-connect-error", 500ms));
}

}  // namespace
