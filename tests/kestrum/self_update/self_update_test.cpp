/*
 * Runs the self-updater against a local HTTPS server, real archives and a private copy of a
 * program, so that nothing outside a temporary folder is replaced. An install downloads the
 * archive, checks its digest, finds the program in it and hands the swap to a separate process,
 * which is why the success test has to wait after install returns. The failure tests check that
 * the old program is intact and that staging is gone. The later tests call the address, digest and
 * record helpers directly, then drive the task that passes progress to the user interface.
 */
#include "kestrum/self_update.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../update_check/fake_site.hpp"
#include "platform/crypto.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using kestrum::self_update::Options;
using kestrum::self_update::Stage;
using kestrum::update_check::UpdateInfo;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// Makes the parent folders first, so callers can name nested paths such as "a/b/c/prog" directly.
void write_file(const stdfs::path& p, const std::string& bytes) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that can't be read comes back as an empty string, so a comparison with real contents
// fails instead of throwing.
std::string read_file(const stdfs::path& p) {
  auto r = platform::fs::read(p);
  return r.ok() ? *r : std::string();
}

// Four leading bytes are enough for the updater to take the file as a Linux program. The literal
// is split because "E" is a hex digit and would otherwise become part of the \x escape.
std::string elf(const std::string& tag) {
  return std::string(
             "\x7f"
             "ELF",
             4) +
         tag;
}

// The id of a process that has already ended.
pid_t ended_pid() {
  // The child leaves through _exit, so it doesn't run the test program's exit handlers or flush
  // its copied buffers.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  // Without this wait the child would stay a zombie and its id would still belong to an existing
  // process.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A folder that can't be opened gives an empty list. Hidden files are listed too, so a leftover
// such as ".prog.update" raises the count.
std::vector<stdfs::path> entries(const stdfs::path& dir) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

// Staging folders of installs still in the temporary folder.
size_t staging_left(const stdfs::path& tmp) {
  size_t n = 0;
  // rfind with position 0 is a prefix test, and its result adds 0 or 1 to the count.
  for (const auto& e : entries(tmp)) n += e.filename().string().rfind("quillary-update-", 0) == 0;
  return n;
}

// A copy of a program in a private folder, a data folder and a temporary
// folder of its own, and an HTTPS fake site serving tarballs.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = tmp_.path() / "app" / "prog";
    stdfs::create_directories(program_.parent_path());
    // A real executable that differs from the bash used as the new version, so a swap shows in the
    // bytes.
    stdfs::copy_file("/bin/dash", program_);
    stdfs::create_directories(tmp_.path() / "tmp");
    // Staging folders and the update record now land below the test's own folder, where they can
    // be counted.
    tmpdir_.emplace("TMPDIR", (tmp_.path() / "tmp").string());
    data_.emplace("XDG_DATA_HOME", (tmp_.path() / "data").string());
  }

  // A gzip tarball of `files` (relative path to contents).
  std::string tarball(const std::vector<std::pair<std::string, std::string>>& files) {
    // The counter names both the tree and its archive, so the fourth call in a test uses "tree4"
    // and "t4.tar.gz". The trees stay on disk, and one test goes back to its fourth.
    const stdfs::path root = tmp_.path() / ("tree" + std::to_string(++trees_));
    for (const auto& [rel, bytes] : files) write_file(root / rel, bytes);
    const stdfs::path out = tmp_.path() / ("t" + std::to_string(trees_) + ".tar.gz");
    platform::process::Command tar;
    tar.argv = {"tar", "-czf", out.string(), "-C", root.string(), "."};
    auto r = platform::process::run(tar);
    // ASSERT can't be used in a function that returns a value, so a failed tar is noted here and
    // the test goes on.
    EXPECT_TRUE(r.ok() && r->ok());
    return read_file(out);
  }

  // The process id belongs to a process that is already gone, the CA file lets the download accept
  // the test server's certificate, and the one-second stall limit keeps the hanging case short.
  Options options(const HttpServer& server) {
    Options o;
    o.program = program_;
    o.pid = ended_pid();
    o.ca_file = server.ca_file().string();
    o.stall_limit = std::chrono::seconds(1);
    return o;
  }

  // Worked out apart from the product's file digest, on the bytes in memory.
  static std::string sha(const std::string& bytes) {
    return platform::encoding::hex_encode(platform::crypto::sha256(bytes));
  }

  // Declared before the environment members. Members are destroyed in reverse order, so the folder
  // outlasts the variables that point into it.
  test_support::TempDir tmp_;
  stdfs::path program_;
  std::optional<fake_site::Env> tmpdir_, data_;
  int trees_ = 0;
};

TEST_F(SelfUpdate, SwapsTheProgramAndStartsTheNewOne) {
  const std::string bash = read_file("/usr/bin/bash");
  const std::string archive = tarball({{"bundle/prog", bash}});
  ASSERT_GT(archive.size(), 256u * 1024) << "the archive must be larger than any read buffer";
  HttpServer server([&](const HttpRequest&) { return HttpResponse::text(200, archive); }, {.https = true});
  // The new program is bash, which runs BASH_ENV when started without a terminal.
  const stdfs::path marker = tmp_.path() / "started";
  write_file(tmp_.path() / "env.sh", "echo started > '" + marker.string() + "'\n");
  // The started program inherits this variable, so it has to be set before install runs. The
  // marker its script writes is the proof that the new program really ran.
  fake_site::Env bash_env("BASH_ENV", (tmp_.path() / "env.sh").string());

  auto app = fake_site::app();
  // The query after the file name and the blanks around the digest are deliberate: neither may
  // stop the install.
  UpdateInfo info{"9.0.0", "", server.url("/quillary.tar.gz") + "?src=updater", "  " + sha(archive) + " "};
  // Upper-case hex must match as well. The cast to unsigned char is needed because toupper is
  // undefined for negative values.
  for (char& c : info.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<Stage> stages;
  auto status = kestrum::self_update::install(
      &app, info, [&](const Stage& s) { stages.push_back(s); }, options(server));
  ASSERT_TRUE(status.ok()) << status.error().full();
  // Only the ends of the list are fixed: zero bytes first, then any number of progress reports,
  // then checking and installing.
  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages.front(), Stage::downloading(0));
  EXPECT_EQ(stages[stages.size() - 2], Stage::checking());
  EXPECT_EQ(stages.back(), Stage::installing());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "quillary/0.1.61 (update)");
  const auto record = *kestrum::self_update::record_file_for(&app);
  // The record is written before the swap is known to have worked. It names the expected version,
  // and the next start compares that with its own.
  EXPECT_EQ(read_file(record), "9.0.0\n");

  // Install returns before the swap is done, so the test polls for up to 100 waits of 100 ms,
  // about 10 seconds.
  for (int i = 0; i < 100 && !stdfs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(stdfs::exists(marker));
  EXPECT_EQ(read_file(program_), bash);
  EXPECT_FALSE(stdfs::exists(program_.parent_path() / ".prog.update"));
  // The staging folder may outlive the start of the new program for a moment, so it gets about 5
  // more seconds.
  for (int i = 0; i < 50 && staging_left(tmp_.path() / "tmp") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(staging_left(tmp_.path() / "tmp"), 0u);

  // The new version finds its own version in the record: nothing to report.
  auto updated = fake_site::app({}, "9.0.0");
  EXPECT_EQ(kestrum::self_update::last_failure_for(&updated), std::nullopt);
  EXPECT_FALSE(stdfs::exists(record));
}

TEST_F(SelfUpdate, FailuresLeaveTheProgramAndNoStagingBehind) {
  const std::string good = tarball({{"prog", elf("new")}});
  const std::string script = tarball({{"prog", "#!/bin/sh\necho hi\n"}});
  const std::string deep = tarball({{"a/b/c/prog", elf("deep")}});
  // The fourth archive of this test, so its files lie in "tree4", where the link is added at the
  // end.
  const std::string link = tarball({{"real", elf("real")}});
  // The redirect target serves a good archive over plain http. Following the redirect would
  // deliver the right bytes, so only a refusal to leave https makes that case fail.
  HttpServer plain([&](const HttpRequest&) { return HttpResponse::text(200, good); });
  HttpServer server(
      [&](const HttpRequest& r) {
        if (r.path == "/script.tgz") return HttpResponse::text(200, script);
        if (r.path == "/deep.tgz") return HttpResponse::text(200, deep);
        if (r.path == "/redirect.tgz") return HttpResponse::redirect(302, plain.url("/good.tgz"));
        if (r.path == "/stall.tgz") return HttpResponse::hang();
        if (r.path == "/missing.tgz") return HttpResponse::text(404, "no");
        return HttpResponse::text(200, good);
      },
      {.https = true});
  auto app = fake_site::app();
  const std::string old = read_file(program_);

  struct Case {
    const char* path;
    std::string digest;
    std::string starts_with;
  };
  std::string wrong = sha(good);
  // Changes one hex digit to another, so the digest keeps its length and form and only its value
  // is wrong.
  wrong[5] = wrong[5] == '0' ? '1' : '0';
  // Each case but the first carries the correct digest, so it can fail only for its own reason. In
  // the deep archive the program lies three folders down, while the success test finds one a
  // single folder down.
  const Case cases[] = {
      {"/good.tgz", wrong, "the download doesn't match the published digest"},
      {"/script.tgz", sha(script), "the download holds no Linux program"},
      {"/deep.tgz", sha(deep), "the download holds no prog"},
      {"/redirect.tgz", sha(good), "the download failed ("},
      {"/missing.tgz", sha(good), "the download failed ("},
      {"/stall.tgz", sha(good), "the download failed ("},
  };
  for (const auto& c : cases) {
    UpdateInfo info{"9.0.0", "", server.url(c.path), c.digest};
    auto status = kestrum::self_update::install(
        &app, info, [](const Stage&) {}, options(server));
    ASSERT_FALSE(status.ok()) << c.path;
    // Only the start is compared, because the text in the parentheses depends on how the download
    // failed.
    EXPECT_EQ(status.error().full().rfind(c.starts_with, 0), 0u) << c.path << ": " << status.error().full();
    EXPECT_EQ(staging_left(tmp_.path() / "tmp"), 0u) << c.path;
    EXPECT_EQ(read_file(program_), old) << c.path;
    // One entry means just the program itself, with no side file left next to it.
    EXPECT_EQ(entries(program_.parent_path()).size(), 1u) << c.path;
  }
  EXPECT_TRUE(plain.requests().empty());  // the redirect to http was never followed

  // A symbolic link under the program's name is not the program.
  ASSERT_EQ(::symlink("real", (tmp_.path() / "tree4" / "prog").c_str()), 0);
  // The link points to a file that exists beside it, so the refusal is due to the link itself and
  // not to a missing target.
  EXPECT_FALSE(kestrum::self_update::find_file(tmp_.path() / "tree4", "prog", 2));
}

// Starts children as usual but can't start the hand-over script.
struct NoStart : platform::process::Runner {
  platform::Result<platform::process::Outcome> run(const platform::process::Command& c) override {
    return platform::process::system_runner().run(c);
  }
  // The text given here must reappear in parentheses in the error that install returns.
  platform::Done start(const platform::process::Command&) override { return platform::fail("no processes left"); }
};

TEST_F(SelfUpdate, AFailedHandOverCleansUpEverything) {
  const std::string good = tarball({{"prog", elf("new")}});
  HttpServer server([&](const HttpRequest&) { return HttpResponse::text(200, good); }, {.https = true});
  auto app = fake_site::app();
  NoStart runner;
  auto o = options(server);
  // Options holds only a pointer, so the runner has to live until install has returned.
  o.runner = &runner;
  auto status = kestrum::self_update::install(
      &app, {"9.0.0", "", server.url("/q.tar.gz"), sha(good)}, [](const Stage&) {}, o);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().full(), "couldn't start the install (no processes left)");
  EXPECT_EQ(staging_left(tmp_.path() / "tmp"), 0u);
  EXPECT_EQ(entries(program_.parent_path()).size(), 1u);
  // A record left here would make the next start report an unfinished update, though this failure
  // was already returned to the caller.
  EXPECT_FALSE(stdfs::exists(*kestrum::self_update::record_file_for(&app)));
}

// Runs a stand-in for curl that writes `bytes` zero bytes to its output
// without end of its own.
struct EndlessDownload : platform::process::Runner {
  platform::Result<platform::process::Outcome> run(const platform::process::Command& c) override {
    // Only curl is replaced. Other commands run for real.
    if (c.argv.empty() || c.argv[0] != "curl") return platform::process::system_runner().run(c);
    platform::process::Command endless = c;
    // If cat ends because its output was closed, the sleep still keeps the shell alive, so the
    // stop has to come from the updater.
    endless.argv = {"sh", "-c", "cat /dev/zero; sleep 60"};
    return platform::process::system_runner().run(endless);
  }
  platform::Done start(const platform::process::Command& c) override {
    return platform::process::system_runner().start(c);
  }
};

TEST_F(SelfUpdate, ADownloadPastItsLimitIsStoppedAndLeavesNothing) {
  // Random bytes hardly compress, so the archive stays above the limit: 1536 * 1024 is 1,572,864
  // bytes against 1,048,576.
  const std::string big = tarball({{"prog", elf("new")}, {"noise", *platform::crypto::random_bytes(1536 * 1024)}});
  HttpServer server([&](const HttpRequest&) { return HttpResponse::text(200, big); }, {.https = true});
  auto app = fake_site::app();
  const std::string old = read_file(program_);
  EndlessDownload endless;
  struct Case {
    const char* what;
    platform::process::Runner* runner;
    std::string starts_with;
  };
  // The two cases reach the limit by different ways. With a null runner the real download meets a
  // server reply that is too large, while the endless one grows past the limit whatever the server
  // sent.
  for (const Case& c : {Case{"announced size", nullptr, "the download failed ("},
                        Case{"growing output", &endless, "the download is larger than 1 MB"}}) {
    auto o = options(server);
    o.max_bytes = std::uint64_t{1} << 20;
    o.runner = c.runner;
    std::vector<Stage> stages;
    auto status = kestrum::self_update::install(
        &app, {"9.0.0", "", server.url("/q.tar.gz"), sha(big)}, [&](const Stage& s) { stages.push_back(s); }, o);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error().full().rfind(c.starts_with, 0), 0u) << c.what << ": " << status.error().full();
    // Progress may not show more than the limit, even if the output has already grown beyond it.
    for (const Stage& s : stages) EXPECT_LE(s.bytes, o.max_bytes) << c.what;
    EXPECT_EQ(staging_left(tmp_.path() / "tmp"), 0u) << c.what;
    EXPECT_EQ(read_file(program_), old) << c.what;
    EXPECT_EQ(entries(program_.parent_path()).size(), 1u) << c.what;
  }
}

TEST_F(SelfUpdate, OnlyATarballForAWritableOwnCopyIsATarget) {
  struct Case {
    const char* url;
    bool target;
  };
  // The ending is judged on the path alone and without regard to case. "Q.TGZ?x=1" passes, while
  // "q.deb?x.tar.gz" fails because its matching ending stands in the query.
  for (const Case& c :
       {Case{"https://d/q.tar.gz", true}, Case{"https://d/Q.TGZ?x=1", true}, Case{"https://d/q.tar.gz#frag", true},
        Case{"https://d/q.AppImage", false}, Case{"https://d/q.deb?x.tar.gz", false}, Case{"https://d/q.zip", false},
        Case{"https://d/", false}}) {
    EXPECT_EQ(kestrum::self_update::target_for(c.url, program_).has_value(), c.target) << c.url;
  }
  EXPECT_EQ(entries(program_.parent_path()).size(), 1u);  // the write probe is gone again
  // This file alone turns the target off: the same address and program were accepted above.
  write_file(program_.parent_path() / ".fingerprint", "");
  EXPECT_FALSE(kestrum::self_update::target_for("https://d/q.tar.gz", program_));

  auto app = fake_site::app();
  // The marker file is still in place, so install has to refuse with this fixed message and not
  // with a download error.
  auto status = kestrum::self_update::install(
      &app, {"9.0.0", "", "https://d/q.tar.gz", "ab"}, [](const Stage&) {}, Options{.program = program_});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().full(), "this copy can't update itself");
}

TEST(SelfUpdateOffer, InstallableNeedsDigestHttpsAndTarball) {
  // The test program's own folder is writable, so it is a target itself.
  struct Case {
    UpdateInfo info;
    bool installable;
  };
  // The digest only has to be present, so "ab" is enough here. The scheme may be in upper case,
  // but a blank before it is not trimmed and rules the offer out.
  for (const Case& c :
       {Case{{"2", "", "https://d/q.tar.gz?src=updater", "ab"}, true}, Case{{"2", "", "HTTPS://d/q.tgz", "ab"}, true},
        Case{{"2", "", "https://d/q.tar.gz", ""}, false}, Case{{"2", "", "http://d/q.tar.gz", "ab"}, false},
        Case{{"2", "", " https://d/q.tar.gz", "ab"}, false}, Case{{"2", "", "https://d/q.deb", "ab"}, false}}) {
    EXPECT_EQ(kestrum::self_update::installable(c.info), c.installable) << c.info.download_url;
  }
}

TEST(SelfUpdateFiles, FileNameOfTheDownloadAddress) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The name is the last path segment once query and fragment are cut, so "x#y/z" gives "x".
  // Percent escapes stay as they are. An empty name, a leading dot, a colon or a backslash leads
  // to the fallback "update".
  for (const Case& c :
       {Case{"https://d/a/q.tar.gz?x=1", "q.tar.gz"}, Case{"https://d/q%20r.tgz", "q%20r.tgz"},
        Case{"https://d/", "update"}, Case{"https://d/.hidden", "update"}, Case{"https://d/a:b", "update"},
        Case{"https://d/a\\b", "update"}, Case{"https://d/x#y/z", "x"}}) {
    EXPECT_EQ(kestrum::self_update::file_name(c.url), c.name) << c.url;
  }
}

TEST(SelfUpdateFiles, DigestCoversTheWholeFile) {
  test_support::TempDir tmp;
  std::string bytes;
  // i * 131 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. Adding i /
  // 4096 shifts each block: byte 0 is 0 but byte 4096 is 1, so blocks read twice or in the wrong
  // order change the digest.
  for (std::size_t i = 0; bytes.size() < (1u << 20) + 7; ++i) bytes += static_cast<char>((i * 131 + i / 4096) & 0xff);
  // Covers the empty file, both sides of a 4096-byte edge, one byte past 64 KiB and a file
  // slightly over 1 MiB.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                           std::size_t{65537}, bytes.size()}) {
    const std::string part = bytes.substr(0, size);
    write_file(tmp.path() / "f", part);
    auto digest = kestrum::self_update::sha256(tmp.path() / "f");
    ASSERT_TRUE(digest.ok()) << size;
    EXPECT_EQ(*digest, platform::encoding::hex_encode(platform::crypto::sha256(part))) << size << " bytes";
  }
  // A missing file must be an error and not the digest of empty input.
  EXPECT_FALSE(kestrum::self_update::sha256(tmp.path() / "missing").ok());
}

TEST(SelfUpdateFiles, LastFailureReadsTheRecordOnce) {
  test_support::TempDir tmp;
  fake_site::Env data("XDG_DATA_HOME", tmp.path().string());
  auto app = fake_site::app({}, "1.0.0");
  const auto record = *kestrum::self_update::record_file_for(&app);
  EXPECT_EQ(record, tmp.path() / "orvendel" / "updates" / "quillary.txt");
  struct Case {
    const char* text;
    std::optional<std::string> failure;
  };
  // The first line with text is the expected version, and only one newer than the running 1.0.0
  // means a failed update. The next line with text gives the reason; without it the general
  // message is used. Unreadable text counts as no failure.
  for (const Case& c : {Case{"1.0.0\n", std::nullopt}, Case{"0.9.0\n", std::nullopt}, Case{"junk\n", std::nullopt},
                        Case{"", std::nullopt}, Case{"1.1.0\n", "the update didn't finish after the app quit"},
                        Case{"\n 1.1.0 \n\n  the new version couldn't take the old one's place \n",
                             "the new version couldn't take the old one's place"}}) {
    write_file(record, c.text);
    EXPECT_EQ(kestrum::self_update::last_failure_for(&app), c.failure) << c.text;
    // The record is removed whatever it held, so a failure is reported once and junk doesn't stay
    // behind.
    EXPECT_FALSE(stdfs::exists(record));
  }
  EXPECT_EQ(kestrum::self_update::last_failure_for(&app), std::nullopt);
}

TEST(SelfUpdateTask, MirrorsStagesAndLeavesTheBannerUsableAfterAFailure) {
  std::vector<std::optional<Stage>> stages;
  std::optional<std::string> error;
  bool quit = false;
  kestrum::self_update::InstallSink sink{[&](std::optional<Stage> s) { stages.push_back(s); },
                                         [&](std::optional<std::string> e) { error = std::move(e); },
                                         [&] { quit = true; }};
  platform::rt::block_on(kestrum::self_update::install_task(
      {"2.0.0", "", "https://d/q.tgz", "ab"}, sink, [](const UpdateInfo&, const kestrum::self_update::Report& r) {
        r(Stage::checking());
        // The pause gives the task time to pass the checking stage on before the failure ends it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return platform::Done(platform::fail("the download failed"));
      }));
  ASSERT_GE(stages.size(), 2u);
  // Searched for instead of expected at a fixed place, since other stages may come before it.
  EXPECT_NE(std::find(stages.begin(), stages.end(), std::optional<Stage>(Stage::checking())), stages.end());
  // The empty stage at the end takes the progress away, so the banner can be used again.
  EXPECT_EQ(stages.back(), std::nullopt);
  EXPECT_EQ(error, "the download failed");
  EXPECT_FALSE(quit);

  stages.clear();
  error.reset();
  platform::rt::block_on(kestrum::self_update::install_task(
      {"2.0.0", "", "", ""}, sink, [](const UpdateInfo&, const kestrum::self_update::Report&) -> platform::Done {
        // An exception from the installer must end as an error message too, and not escape through
        // block_on.
        throw std::runtime_error("boom");
      }));
  EXPECT_EQ(stages.back(), std::nullopt);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("boom"), std::string::npos);

  // Success is reported through the quit callback, which the first failure left untouched.
  platform::rt::block_on(kestrum::self_update::install_task(
      {"2.0.0", "", "", ""}, sink,
      [](const UpdateInfo&, const kestrum::self_update::Report&) { return platform::Done(); }));
  EXPECT_TRUE(quit);
}

}  // namespace
