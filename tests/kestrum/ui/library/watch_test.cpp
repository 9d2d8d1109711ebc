#include "kestrum/ui/library/watch.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kestrum/library/store.hpp"
#include "platform/rt/loop.hpp"
#include "platform/rt/spawn.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::ui::library {
namespace {

namespace stdfs = std::filesystem;

namespace lib = kestrum::library;

lib::Item item(std::string id, std::string title = "Take") {
  lib::Item i;
  i.id = std::move(id);
  i.app = "glazereel";
  i.title = std::move(title);
  i.date = "2026-11-05";
  return i;
}

class Watching : public ::testing::Test {
 protected:
  test_support::TempDir temp_;
  stdfs::path folder_ = temp_.path() / "library";
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", folder_.string()};
};

TEST_F(Watching, AFolderCreatedLaterIsPickedUp) {
  EXPECT_TRUE(initial_items().empty());
  Watch watch;
  EXPECT_FALSE(watch.poll());
  ASSERT_TRUE(lib::write(folder_, item("a")).ok());
  auto items = watch.poll();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_FALSE(watch.poll());
}

TEST_F(Watching, TheTaskReplacesTheListOnlyWhenTheFolderChanged) {
  ASSERT_TRUE(lib::write(folder_, item("a")).ok());
  platform::rt::ManualExecutor ex;
  std::vector<std::vector<lib::Item>> sets;
  auto handle = platform::rt::spawn(ex, watch([&](std::vector<lib::Item> items) { sets.push_back(std::move(items)); }));
  // The kernel's note comes from the watch's thread and the look from the pool; the fake clock is moved on past
  // the shortest time between two looks while waiting for them.
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      ex.run_until(done, std::chrono::milliseconds(25));
      ex.advance(kPollInterval);
    }
    return done();
  };
  // Started: the fingerprint the changes are seen against has been taken.
  ASSERT_TRUE(ex.run_until([&] { return ex.has_timers(); }));
  struct Case {
    const char* title;
    std::chrono::seconds before;  // fake time gone by first, with its slow looks at a folder that did not change
  };
  for (const Case c : {Case{"Renamed", std::chrono::seconds(0)}, Case{"Renamed again", kFullPollInterval * 2}}) {
    const size_t had = sets.size();
    ex.advance(c.before);
    lib::Item changed = item("a", c.title);
    changed.updated = 5 + had;
    ASSERT_TRUE(lib::write(folder_, changed).ok()) << c.title;
    ASSERT_TRUE(until([&] { return sets.size() > had; })) << c.title;
    ASSERT_EQ(sets.size(), had + 1) << c.title;
    ASSERT_EQ(sets.back().size(), 1u) << c.title;
    EXPECT_EQ(sets.back()[0].title, c.title);
  }
  handle.cancel();
  ex.advance(kFullPollInterval);
}

TEST_F(Watching, AFolderMadeAfterTheStartIsSeenWithoutTheSlowLook) {
  platform::rt::ManualExecutor ex;
  std::vector<std::vector<lib::Item>> sets;
  auto handle = platform::rt::spawn(ex, watch([&](std::vector<lib::Item> items) { sets.push_back(std::move(items)); }));
  ASSERT_TRUE(ex.run_until([&] { return ex.has_timers(); }));
  // The fake clock stays short of the slow look: only the kernel's note of the new folder can bring the item.
  std::filesystem::create_directories(folder_);
  ASSERT_TRUE(lib::write(folder_, item("a")).ok());
  auto waited = std::chrono::milliseconds(0);
  auto done = [&] { return !sets.empty() && !sets.back().empty(); };
  // Each step waits up to 200 ms of real time for the note and the look: on a busy machine they take a while.
  for (int i = 0; i < 40 && !done(); ++i) {
    ex.run_until(done, std::chrono::milliseconds(200));
    ex.advance(kPollInterval);
    waited += kPollInterval;
  }
  ASSERT_TRUE(done());
  EXPECT_LT(waited, kFullPollInterval);
  EXPECT_EQ(sets.back()[0].id, "a");
  handle.cancel();
  ex.advance(kFullPollInterval);
}

}  // namespace
}  // namespace kestrum::ui::library
