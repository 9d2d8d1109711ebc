#include "kestrum/ui/library/watch.hpp"

#include <gtest/gtest.h>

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
  // The folder is read on the pool; the task sleeps again (a timer is set) once a poll came back.
  auto poll = [&](std::chrono::milliseconds by) {
    ex.advance(by);
    ASSERT_TRUE(ex.run_until([&] { return ex.has_timers(); }));
  };
  poll(std::chrono::milliseconds(0));
  poll(kPollInterval);
  EXPECT_TRUE(sets.empty());

  lib::Item changed = item("a", "Renamed");
  changed.updated = 5;
  ASSERT_TRUE(lib::write(folder_, changed).ok());
  poll(kPollInterval);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].size(), 1u);
  EXPECT_EQ(sets[0][0].title, "Renamed");
  for (int i = 0; i < 3; ++i) poll(kPollInterval);
  EXPECT_EQ(sets.size(), 1u);
  handle.cancel();
  ex.advance(kPollInterval);
}

}  // namespace
}  // namespace kestrum::ui::library
