/*
 * Checks the app record that HTTP requests depend on. The first init() wins and later ones change
 * nothing, while a ScopedRecord puts another record, or none, in its place until its scope ends.
 * The tests read the outcome through get() and through a request answered by the record's own
 * hook.
 */
#include "kestrum/app.hpp"

#include <gtest/gtest.h>

#include "kestrum/http.hpp"
#include "platform/rt/block_on.hpp"

namespace {

using namespace std::chrono_literals;

TEST(KestrumApp, FirstRecordStaysAndNothingIsSentBeforeIt) {
  // Starts the test with no record, whatever was set before it.
  kestrum::app::ScopedRecord none(std::nullopt);
  int calls = 0;
  auto hook = [&calls](kestrum::http::Request) -> platform::rt::Task<kestrum::http::Answer> {
    ++calls;
    co_return kestrum::http::Response{200, "ok"};
  };
  EXPECT_FALSE(platform::rt::block_on(kestrum::http::get("http://127.0.0.1:9/", 1s, "test")));
  EXPECT_EQ(calls, 0);

  kestrum::app::init({.id = "first", .name = "First", .version = "1", .data_key = "f", .http = hook});
  kestrum::app::init({.id = "second", .name = "Second", .version = "2", .data_key = "s", .http = nullptr});
  ASSERT_TRUE(kestrum::app::get());
  EXPECT_EQ(kestrum::app::get()->id, "first");
  EXPECT_EQ(kestrum::app::get()->version, "1");
  // The hook of the first record answers, so the body is its "ok" and `calls` goes from 0 to 1.
  auto answer = platform::rt::block_on(kestrum::http::get("http://127.0.0.1:9/", 1s, "test"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "ok");
  EXPECT_EQ(calls, 1);
}

TEST(KestrumApp, AScopedRecordStandsInAndThenGivesWay) {
  kestrum::app::ScopedRecord outer(
      kestrum::app::App{.id = "outer", .name = "", .version = "", .data_key = "", .http = nullptr});
  {
    kestrum::app::ScopedRecord inner(
        kestrum::app::App{.id = "inner", .name = "", .version = "", .data_key = "", .http = nullptr});
    const kestrum::app::App* held = kestrum::app::get();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, "inner");
    kestrum::app::init({.id = "ignored", .name = "", .version = "", .data_key = "", .http = nullptr});
    // Comparing pointers shows that the very same record is still held, not an equal copy.
    EXPECT_EQ(kestrum::app::get(), held);
    {
      kestrum::app::ScopedRecord none(std::nullopt);
      EXPECT_EQ(kestrum::app::get(), nullptr);
    }
    EXPECT_EQ(kestrum::app::get(), held);
  }
  ASSERT_TRUE(kestrum::app::get());
  EXPECT_EQ(kestrum::app::get()->id, "outer");
}

}  // namespace
