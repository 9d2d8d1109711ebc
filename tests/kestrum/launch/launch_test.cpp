/*
 * Tests opening files, showing them in their folder and starting sibling apps by watching what
 * reaches the programs on PATH. FakeBin puts shell stubs there, and each writes its arguments to a
 * log that args() waits for. Where a test must show that nothing was started, RunToTheEnd stands
 * in as the runner: it records each command and waits for it to finish, so a log that isn't there
 * is a result and not a matter of timing.
 */
#include "kestrum/launch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

// A folder of fake programs put first on PATH; each records its arguments.
class FakeBin {
 public:
  // PATH belongs to the whole process, so the old value is kept for the destructor. Two of these
  // alive at once must be destroyed in reverse order, or the wrong value stays. An unset PATH is
  // treated as empty.
  FakeBin() {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeBin() { setenv("PATH", old_path_.c_str(), 1); }

  void add(const std::string& name) {
    auto path = dir_.path() / name;
    // The stub writes one argument per line to a .tmp file and then renames it, so args() finds
    // either no log or a complete one. Without arguments the log exists but is empty.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log(name).string()
                        << ".tmp'\nmv '" << log(name).string() << ".tmp' '" << log(name).string() << "'\n";
    ::chmod(path.c_str(), 0755);
  }
  std::filesystem::path log(const std::string& name) const { return dir_.path() / (name + ".args"); }
  // The arguments the program got, once it has run.
  std::optional<std::string> args(const std::string& name) const {
    // Waits about three seconds at most. An empty string means the program ran without arguments;
    // nullopt means no log appeared in that time.
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(log(name));
      if (in) return std::string(std::istreambuf_iterator<char>(in), {});
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  test_support::TempDir dir_;
  std::string old_path_;
};

TEST(KestrumLaunch, Names) {
  // Only the exact lower-case ids of the siblings get a capital; other text comes back unchanged,
  // so SPLICEWICK stays as it is.
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"glazereel", "Glazereel"},
                                                                                 {"splicewick", "Splicewick"},
                                                                                 {"quillary", "Quillary"},
                                                                                 {"Splicewick", "Splicewick"},
                                                                                 {"SPLICEWICK", "SPLICEWICK"},
                                                                                 {"other", "other"},
                                                                                 {"", ""}}) {
    EXPECT_EQ(kestrum::launch::name(id), name) << id;
  }
}

TEST(KestrumLaunch, RevealAndOpenFileHandThePathToTheOpener) {
  FakeBin bin;
  bin.add("xdg-open");
  test_support::TempDir site;
  // The blank shows that the path travels as one argument: split in two, it would fill two lines
  // of the log.
  auto file = site.path() / "post one.md";
  std::ofstream(file) << "x";

  ASSERT_TRUE(kestrum::launch::open_file(file).ok());
  EXPECT_EQ(bin.args("xdg-open"), file.string() + "\n");
  // Without this, args() would return at once with the path logged by open_file.
  std::filesystem::remove(bin.log("xdg-open"));

  ASSERT_TRUE(kestrum::launch::reveal(file).ok());
  // For reveal the opener gets the folder that holds the file, not the file.
  EXPECT_EQ(bin.args("xdg-open"), site.path().string() + "\n");
}

TEST(KestrumLaunch, MissingPathsAndMissingOpener) {
  FakeBin bin;  // holds no xdg-open yet
  test_support::TempDir site;
  auto gone = site.path() / "deleted.md";
  EXPECT_EQ(kestrum::launch::open_file(gone).error().full(), gone.string() + " isn't there any more.");
  EXPECT_EQ(kestrum::launch::reveal(gone).error().full(), gone.string() + " isn't there any more.");
  EXPECT_FALSE(std::filesystem::exists(bin.log("xdg-open")));

  // PATH now names the stub folder alone, which has no xdg-open, so the start fails and the
  // system's own error text ends the message. FakeBin's destructor puts the full PATH back.
  setenv("PATH", bin.dir().c_str(), 1);  // no opener anywhere
  auto file = site.path() / "here.md";
  std::ofstream(file) << "x";
  EXPECT_EQ(kestrum::launch::open_file(file).error().full(),
            "Couldn't open " + file.string() + ": No such file or directory");
  EXPECT_EQ(kestrum::launch::reveal(file).error().full(),
            "Couldn't show " + file.string() + ": No such file or directory");
}

// Runs what the launcher starts to its end before the launcher returns, and
// keeps every command, so a test sees all it did once the call is back.
struct RunToTheEnd : platform::process::Runner {
  std::vector<platform::process::Command> started;
  platform::Result<platform::process::Outcome> run(const platform::process::Command& c) override {
    return platform::process::system_runner().run(c);
  }
  platform::Done start(const platform::process::Command& c) override {
    // Recorded before it runs, so a command that fails to start is in the list as well.
    started.push_back(c);
    // Uses run in place of start, so the program has ended when this returns. A failed Result is
    // passed on, while the Outcome of a finished program is dropped.
    auto r = platform::process::system_runner().run(c);
    if (!r.ok()) return std::move(r).error();
    return {};
  }
};

// Files named in other apps' and sites' files reach the opener only when it would show them, not run them.
TEST(KestrumLaunch, OnlyFilesToShowReachTheOpener) {
  FakeBin bin;
  bin.add("xdg-open");
  // A bus address that leads nowhere and a runtime folder without a bus socket keep the desktop
  // session out of the test, which leaves the stub on PATH to do the opening.
  test_support::ScopedEnv no_portal("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  test_support::ScopedEnv no_socket("XDG_RUNTIME_DIR", bin.dir().string());
  test_support::TempDir dir;
  // The bytes come as a std::string because they may hold zeros: holiday.mp4 gives its length, 24,
  // since a plain C string would end before its first byte.
  auto put = [&](const std::string& name, const std::string& bytes, std::filesystem::perms mode) {
    std::ofstream(dir.path() / name) << bytes;
    std::filesystem::permissions(dir.path() / name, mode);
  };
  using P = std::filesystem::perms;
  const P plain = P::owner_read | P::owner_write;
  const P runnable = plain | P::owner_exec | P::group_exec | P::others_exec;
  // A desktop entry is refused with and without the execute bits, and also when its name has .mp4
  // before the last extension.
  put("Team photo.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/owned'\n", plain);
  put("talk.mp4.desktop", "[Desktop Entry]\nType=Application\nExec=true\n", runnable);
  // Has the same extension and mode as holiday.mp4 below but holds a script where that one has an
  // MP4 header, so the contents decide between the two.
  put("clip.mp4", "#!/bin/sh\ntouch /tmp/owned\n", runnable);
  put("run.sh", "#!/bin/sh\ntouch /tmp/owned\n", runnable);
  put("notes.md", "# Notes\n", plain);
  // A video from a stick whose files all carry the execute bits.
  put("holiday.mp4",
      std::string("\0\0\0\x18"
                  "ftypmp42\0\0\0\0mp42isom",
                  24),
      runnable);
  // Opening a pipe for reading normally blocks until a writer comes, so the file type has to be
  // looked at before the contents or this case would hang.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.mp4").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool opened;
  };
  const Case cases[] = {
      {"Team photo.desktop", false}, {"talk.mp4.desktop", false}, {"clip.mp4", false},   {"run.sh", false},
      {"pipe.mp4", false},           {"notes.md", true},          {"holiday.mp4", true},
  };
  for (const auto& c : cases) {
    // A new runner for each case, so its list holds the commands of this file alone.
    RunToTheEnd runner;
    const auto file = dir.path() / c.name;
    auto done = kestrum::launch::open_file(runner, file);
    if (c.opened) {
      EXPECT_TRUE(done.ok()) << c.name << ": " << done.error().full();
      EXPECT_EQ(bin.args("xdg-open"), file.string() + "\n") << c.name;
    } else {
      ASSERT_FALSE(done.ok()) << c.name;
      EXPECT_EQ(done.error().full(), file.string() + " isn't a media file: it won't be opened");
      EXPECT_TRUE(runner.started.empty()) << c.name;
      EXPECT_FALSE(std::filesystem::exists(bin.log("xdg-open"))) << c.name;
    }
    // Clears the log for the next case, which may expect none; removing a file that isn't there is
    // no error.
    std::filesystem::remove(bin.log("xdg-open"));
  }
}

TEST(KestrumLaunch, OpenAppStartsOnlyKnownSiblings) {
  FakeBin bin;
  bin.add("splicewick");
  bin.add("evil");
  test_support::ScopedEnv site("ORVENDEL_WEBSITE_URL", "https://maker.example/");
  ASSERT_TRUE(kestrum::launch::open_app("splicewick").ok());
  EXPECT_EQ(bin.args("splicewick"), "");

  // The website override ends in a slash, yet the address in the message has a single one before
  // "en".
  EXPECT_EQ(kestrum::launch::open_app("glazereel").error().full(),
            "Glazereel isn't installed: get it at https://maker.example/en/apps/glazereel.");
  RunToTheEnd runner;
  // A stub named evil does exist on PATH, so the refusal has to come from the id and not from a
  // failed lookup.
  for (const char* id : {"evil", "../evil", "splicewick/../evil", ""}) {
    EXPECT_FALSE(kestrum::launch::open_app(runner, id).ok()) << id;
    EXPECT_FALSE(kestrum::launch::open_app(id).ok()) << id;
  }
  // The message is evaluated only when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(runner.started.empty()) << runner.started.front().argv.front();
  EXPECT_FALSE(std::filesystem::exists(bin.log("evil")));

  // The log of the first start would otherwise pass for that of the second.
  std::filesystem::remove(bin.log("splicewick"));
  ASSERT_TRUE(kestrum::launch::open_app(runner, "splicewick").ok());
  ASSERT_EQ(runner.started.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(bin.log("splicewick"))) << "it had run by the time open_app returned";
}

}  // namespace
