/*
 * Checks how items are kept, one JSON file each, in a library folder: where the folder is, how an
 * id names its file, what loading skips and how it sorts, and when the stamp changes. Most tests
 * work on a temporary LibraryEnv and write odd files directly, past the store, to see how it reads
 * them. The last test forks two writers that run hammer on one folder while the parent reads it.
 * It shows that readers meet only whole item files and that neither writer loses an item.
 */
#include "kestrum/library/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "kestrum/library/ops.hpp"
#include "library_env.hpp"
#include "platform/fs.hpp"

namespace kestrum::library {
namespace {

using test_support::LibraryEnv;
using test_support::sample_item;

// The variable's text is used exactly as given: a relative path stays relative and spaces are not
// trimmed. Without it the config folder is used, and with neither there is no library folder.
TEST(LibraryFolder, ComesFromTheVariableElseTheConfigFolder) {
  const std::optional<stdfs::path> config = stdfs::path("/home/u/.config");
  EXPECT_EQ(dir_from("rel/lib", config), stdfs::path("rel/lib"));
  EXPECT_EQ(dir_from(" /x ", std::nullopt), stdfs::path(" /x "));
  EXPECT_EQ(dir_from(nullptr, config), stdfs::path("/home/u/.config/orvendel/library"));
  EXPECT_EQ(dir_from("", config), stdfs::path("/home/u/.config/orvendel/library"));
  EXPECT_EQ(dir_from(nullptr, std::nullopt), std::nullopt);
}

// The names are pinned to exact values because files on disk depend on them: with another hash,
// existing items would be looked up under names they don't have.
TEST(LibraryFolder, ItemFileIsTheHashOfTheId) {
  EXPECT_EQ(item_file("/lib", ""), stdfs::path("/lib/cbf29ce484222325.json"));
  EXPECT_EQ(item_file("/lib", "a"), stdfs::path("/lib/af63dc4c8601ec8c.json"));
  EXPECT_EQ(item_file("/lib", "foobar"), stdfs::path("/lib/85944171f73967e8.json"));
  // The id never shapes the path beyond the hash.
  EXPECT_EQ(item_file("/lib", "../../etc/passwd").parent_path(), stdfs::path("/lib"));
}

TEST(LibraryStore, MissingFolderReadsEmptyAndFirstWriteCreatesIt) {
  LibraryEnv env;
  EXPECT_TRUE(load_all().empty());
  // Zero is what a missing folder gives; it is not an error, and neither is removing an item from
  // it.
  EXPECT_EQ(stamp(), 0u);
  EXPECT_FALSE(get("a"));
  EXPECT_TRUE(remove("a").ok());
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  EXPECT_TRUE(stdfs::is_directory(env.folder()));
  // write stores the item as it is, including the sample's updated of 1000, whereas save sets its
  // own time.
  EXPECT_EQ(get("a"), sample_item("a"));
}

TEST(LibraryStore, LoadSkipsWhatIsNotAnItemFileButStampCountsIt) {
  LibraryEnv env;
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  const auto before = stamp();
  // A valid item, so it is skipped for its name alone: the extension must be in lower case.
  std::ofstream(env.folder() / "upper.JSON") << *sample_item("b").to_file();
  stdfs::create_directory(env.folder() / "folder.json");
  std::ofstream(env.folder() / "0123456789abcdef.42.tmp") << "{";
  std::ofstream(env.folder() / "bad.json") << "{\"id\": 3}";
  // Also a valid item, but std::filesystem takes a name that is only a leading dot and letters as
  // having no extension.
  std::ofstream(env.folder() / ".json") << *sample_item("c").to_file();
  auto items = load_all();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, "a");
  EXPECT_NE(stamp(), before);
}

TEST(LibraryStore, LoadsByDateThenUpdatedNewestFirst) {
  LibraryEnv env;
  const std::vector<std::tuple<const char*, const char*, std::uint64_t>> stored = {{"old", "2026-11-04", 9},
                                                                                   {"day-early", "2026-11-05", 1},
                                                                                   {"timed", "2026-11-05T09:00", 0},
                                                                                   {"undated", "", 99},
                                                                                   {"day-late", "2026-11-05", 5}};
  for (const auto& [id, date, updated] : stored) {
    Item item = sample_item(id);
    item.date = date;
    item.updated = updated;
    ASSERT_TRUE(write(env.folder(), item).ok());
  }
  std::vector<std::string> ids;
  for (const Item& item : load_all()) ids.push_back(item.id);
  // Dates compare as text, so "2026-11-05T09:00" is later than the bare "2026-11-05" and comes
  // first in spite of its updated of 0. Updated only breaks ties, 5 before 1, and the empty date
  // is last even with 99.
  EXPECT_EQ(ids, (std::vector<std::string>{"timed", "day-late", "day-early", "old", "undated"}));
}

// The id only picks the file name. The id inside the file is not compared with the one asked for.
TEST(LibraryStore, GetReturnsWhatTheFileHolds) {
  LibraryEnv env;
  stdfs::create_directories(env.folder());
  std::ofstream(item_file(env.folder(), "asked")) << *sample_item("other").to_file();
  auto item = get("asked");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, "other");
}

TEST(LibraryStore, SaveStampsTheFileNotTheCaller) {
  LibraryEnv env;
  Item item = sample_item("a");
  const auto before = now();
  ASSERT_TRUE(save(item).ok());
  // The time is set on what is written, so the caller's item keeps its 1000 and is out of step
  // with the file after a save.
  EXPECT_EQ(item.updated, 1000u);
  auto stored = get("a");
  ASSERT_TRUE(stored);
  EXPECT_GE(stored->updated, before);
}

TEST(LibraryStore, RemoveSucceedsForMissingAndFailsForAFolder) {
  LibraryEnv env;
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  EXPECT_TRUE(remove("a").ok());
  EXPECT_FALSE(stdfs::exists(item_file(env.folder(), "a")));
  EXPECT_TRUE(remove("a").ok());
  // A folder stands where the item file would be. Even empty it must be refused, though
  // std::filesystem::remove would delete it; only absence counts as success.
  stdfs::create_directory(item_file(env.folder(), "dir"));
  EXPECT_FALSE(remove("dir").ok());
}

TEST(LibraryStore, StampChangesWhenAnEntryChanges) {
  LibraryEnv env;
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  auto s1 = stamp();
  EXPECT_EQ(stamp(), s1);
  // Give the rewrite a different modification time even on coarse clocks.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, item_file(env.folder(), "a").c_str(), times, 0), 0);
  auto s2 = stamp();
  // The modification time alone changes the stamp; the entry's name and contents are the same as
  // before.
  EXPECT_NE(s2, s1);
  ASSERT_TRUE(write(env.folder(), sample_item("b")).ok());
  EXPECT_NE(stamp(), s2);
}

TEST(LibraryStore, WriteLeavesNoTemporaryFileBehind) {
  LibraryEnv env;
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  // The second write covers replacing a file, where the first one created it.
  ASSERT_TRUE(write(env.folder(), sample_item("a")).ok());
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(env.folder())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Two processes write the same folder for a bounded time, each its own items
// and both one shared item, while this process reads it. Every item file must
// stay readable and no item of either writer may be lost.
void hammer(const stdfs::path& folder, const std::string& who, int rounds_ms) {
  // The steady clock keeps the run's length independent of changes to the system time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(rounds_ms);
  int round = 0;
  while (std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 20; ++i) {
      Item own = sample_item(who + "-" + std::to_string(i));
      own.notes = "round " + std::to_string(round);
      // The child must end through _exit: returning would carry it on into the parent's half of
      // the test. The codes 2, 3 and 4 tell which write failed.
      if (!write(folder, own).ok()) ::_exit(2);
    }
    Item shared = sample_item("shared");
    shared.title = who;
    // The length runs from 200 to 249, so shorter text often replaces longer. Written in place,
    // the rest of the longer text could stay behind and spoil the JSON.
    shared.notes = std::string(static_cast<size_t>(200 + round % 50), 'n');
    if (!write(folder, shared).ok()) ::_exit(3);
    // Unlike the plain writes above, this also takes the stored item into account, so that path
    // runs under contention too.
    if (!upsert_in(folder, sample_item("merged-" + who)).ok()) ::_exit(4);
    ++round;
  }
  ::_exit(0);
}

TEST(LibraryStore, TwoWriterProcessesLoseNothing) {
  LibraryEnv env;
  ASSERT_TRUE(write(env.folder(), sample_item("seed")).ok());
  std::vector<pid_t> children;
  for (const char* who : {"left", "right"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // hammer never returns, so only the parent gets past this line.
    if (pid == 0) hammer(env.folder(), who, 1500);
    children.push_back(pid);
  }
  int reads = 0;
  bool all_children_done = false;
  while (!all_children_done) {
    for (const auto& entry : stdfs::directory_iterator(env.folder())) {
      // Temporary files may be caught half written; only finished item files have to parse.
      if (entry.path().extension() != ".json") continue;
      auto bytes = platform::fs::read(entry.path());
      if (!bytes) continue;  // renamed away between listing and reading
      auto item = Item::parse(*bytes);
      ASSERT_TRUE(item.ok()) << entry.path() << ": " << item.error().full();
      ++reads;
    }
    // Starts as true, and a child still running sets it back. A child that has been waited for
    // becomes 0 in the list, so it isn't waited for again.
    all_children_done = true;
    for (pid_t& pid : children) {
      if (pid == 0) continue;
      int status = 0;
      // WNOHANG returns at once while the child runs, so the parent goes on reading during the
      // writes.
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer exit " << status;
        pid = 0;
      } else {
        all_children_done = false;
      }
    }
  }
  // Without this the test could pass without having read a single file.
  EXPECT_GT(reads, 0);
  std::set<std::string> ids;
  for (const Item& item : load_in(env.folder())) ids.insert(item.id);
  for (const char* who : {"left", "right"}) {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(ids.count(std::string(who) + "-" + std::to_string(i))) << who << i;
    EXPECT_TRUE(ids.count(std::string("merged-") + who));
  }
  EXPECT_TRUE(ids.count("seed"));
  EXPECT_TRUE(ids.count("shared"));
  auto shared = get("shared");
  ASSERT_TRUE(shared);
  // Either writer may have been last, but the title must be wholly one of theirs.
  EXPECT_TRUE(shared->title == "left" || shared->title == "right");
  for (const auto& entry : stdfs::directory_iterator(env.folder()))
    EXPECT_EQ(entry.path().extension(), ".json") << "left behind: " << entry.path();
}

}  // namespace
}  // namespace kestrum::library
