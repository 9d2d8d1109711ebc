/*
 * Checks the texts that Connect offers for adding a program as an MCP server, and the care of the
 * desktop app's config file. The Connect tests compare exact strings built from a given path. The
 * DesktopConfig tests call ensure_desktop_config, which returns nothing on success and a message
 * on failure, and then look at contents and modes on disk. Opening goes through Recorder, which
 * notes the arguments instead of starting a program.
 */
#include "kestrum/mcp/connect.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "platform/fs.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::mcp {
namespace {

namespace stdfs = std::filesystem;

TEST(Connect, CommandsQuoteThePathForTheShellAndLeaveTheIdBare) {
  struct Case {
    const char* exe;
    const char* quoted;
  };
  // Inside single quotes the shell leaves $(...), backticks and double quotes alone. A single
  // quote has to close the quoting, appear escaped and open it again, so it's becomes 'it'\''s'.
  const Case cases[] = {
      {"/usr/bin/quillary", "'/usr/bin/quillary'"},
      {"/home/a b/My Apps/quillary", "'/home/a b/My Apps/quillary'"},
      {"/opt/it's/q", "'/opt/it'\\''s/q'"},
      {"/tmp/$(touch x)/`id`/\"q\"", "'/tmp/$(touch x)/`id`/\"q\"'"},
  };
  for (const auto& c : cases) {
    const auto k = Connect::at("quillary", c.exe);
    EXPECT_EQ(k.claude_command, std::string("claude mcp add quillary --scope user -- ") + c.quoted + " mcp");
    EXPECT_EQ(k.codex_command, std::string("codex mcp add quillary -- ") + c.quoted + " mcp");
    EXPECT_EQ(k.executable, c.exe);
  }
}

TEST(Connect, DesktopEntryIsTenLinesArgsFirst) {
  // The path holds double quotes and a backslash, which JSON needs escaped. The entry ends without
  // a newline.
  const auto k = Connect::at("quillary", "/a \"b\"\\c");
  EXPECT_EQ(k.desktop_entry,
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"quillary\": {\n"
            "      \"args\": [\n"
            "        \"mcp\"\n"
            "      ],\n"
            "      \"command\": \"/a \\\"b\\\"\\\\c\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(k.file_label, "~/.config/Claude/claude_desktop_config.json");
}

TEST(Connect, BrokenUtf8InThePathIsRepairedAndTheRunningProgramIsFound) {
  // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(Connect::at("q", "/x\xff/q").executable, "/x\xEF\xBF\xBD/q");
  const auto k = Connect::running("quillary");
  EXPECT_TRUE(stdfs::path(k.executable).is_absolute()) << k.executable;
}

mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  // lstat describes a link itself, not its target. The mask drops the file type and keeps the
  // permission bits.
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(DesktopConfig, MissingFileIsMadePrivateWithItsFolders) {
  test_support::TempDir tmp;
  const auto file = tmp.path() / "cfg" / "Claude" / "claude_desktop_config.json";
  EXPECT_EQ(ensure_desktop_config(file), std::nullopt);
  EXPECT_EQ(*platform::fs::read(file), "{\n  \"mcpServers\": {}\n}\n");
  EXPECT_EQ(std::string(kEmptyDesktopConfig).size(), 23u);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  // Both folders were missing, so the mode has to be right for each one made on the way, not just
  // the last.
  EXPECT_EQ(mode_of(file.parent_path().parent_path()), 0700u);
}

TEST(DesktopConfig, ExistingFilesAndLinksAreLeftAsTheyAre) {
  // Empty or broken content is not repaired: it is enough that the file exists. Its wider 0644
  // mode isn't narrowed either.
  for (const char* content : {"", "{broken", "{\"mcpServers\": {\"other\": {}}}"}) {
    test_support::TempDir tmp;
    const auto file = tmp.path() / "claude_desktop_config.json";
    ASSERT_TRUE(platform::fs::replace(file, content).ok());
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(ensure_desktop_config(file), std::nullopt);
    EXPECT_EQ(*platform::fs::read(file), content);
    EXPECT_EQ(mode_of(file), 0644u);
  }
  // A link, even one pointing nowhere, is not followed to make its target.
  test_support::TempDir tmp;
  const auto file = tmp.path() / "claude_desktop_config.json";
  stdfs::create_symlink(tmp.path() / "elsewhere.json", file);
  EXPECT_EQ(ensure_desktop_config(file), std::nullopt);
  EXPECT_FALSE(stdfs::exists(tmp.path() / "elsewhere.json"));
}

TEST(DesktopConfig, ErrorsNameThePlace) {
  test_support::TempDir tmp;
  // A file where the folder should be.
  ASSERT_TRUE(platform::fs::replace(tmp.path() / "Claude", "x").ok());
  const auto under_file = tmp.path() / "Claude" / "claude_desktop_config.json";
  auto e = ensure_desktop_config(under_file);
  ASSERT_TRUE(e);
  // rfind with position 0 tests for a prefix, since the system's own reason follows the colon. The
  // place named is the folder that couldn't be made, not the config file.
  EXPECT_EQ(e->rfind("Couldn't make " + (tmp.path() / "Claude").string() + ": ", 0), 0u) << *e;

  // A name too long to look at is not taken for a missing file.
  const auto too_long = tmp.path() / std::string(300, 'a');
  e = ensure_desktop_config(too_long);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->rfind("Couldn't make " + too_long.string() + ": ", 0), 0u) << *e;
}

// Records what it is asked to start.
struct Recorder : platform::process::Runner {
  std::vector<std::vector<std::string>> started;
  bool fail = false;
  platform::Result<platform::process::Outcome> run(const platform::process::Command&) override {
    // Failing here would expose an opener that ran the program and waited for it.
    return platform::fail("not used");
  }
  platform::Done start(const platform::process::Command& c) override {
    if (fail) return platform::fail("No such file or directory");
    // Only a successful start is recorded, as the failure above returns first.
    started.push_back(c.argv);
    return {};
  }
};

TEST(DesktopConfig, OpenMakesTheFileThenStartsTheOpener) {
  test_support::TempDir tmp;
  // This moves the config folder into the temporary one, so the real config is not touched.
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", tmp.path().string()};
  const auto file = tmp.path() / "Claude" / "claude_desktop_config.json";
  EXPECT_EQ(desktop_config_file(), file);
  Recorder r;
  EXPECT_EQ(open_desktop_config(r), std::nullopt);
  ASSERT_EQ(r.started.size(), 1u);
  // The path is an argument of its own, so it needs none of the shell quoting used in the
  // commands.
  EXPECT_EQ(r.started[0], (std::vector<std::string>{"xdg-open", file.string()}));
  EXPECT_TRUE(stdfs::exists(file));

  // The file exists by now, so the error can come only from the start, and the message joins the
  // file's path with the runner's reason.
  r.fail = true;
  auto e = open_desktop_config(r);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "Couldn't open " + file.string() + ": No such file or directory");
}

}  // namespace
}  // namespace kestrum::mcp
