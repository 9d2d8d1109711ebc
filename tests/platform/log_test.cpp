/*
 * Checks how level names are read and how a log line is laid out.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>

namespace platform::log {
namespace {

TEST(Log, ParsesLevelsAndRefusesTheRest) {
  using L = std::optional<Level>;
  struct Case {
    const char* text;
    // Two layers of optional: the outer one is empty for unknown text, the inner one for "off", a
    // valid choice without a level.
    std::optional<L> want;
  } cases[] = {{"error", L(Level::Error)},
               {" WARN ", L(Level::Warn)},
               {"warning", L(Level::Warn)},
               {"info", L(Level::Info)},
               {"Debug", L(Level::Debug)},
               {"trace", L(Level::Trace)},
               {"off", L()},
               {"", std::nullopt},
               {"verbose", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_level(c.text), c.want) << c.text;
}

TEST(Log, FormatsOneLineWithOrWithoutColour) {
  EXPECT_EQ(format_line("2026-01-02T03:04:05Z", Level::Warn, "WebKit", "slow", false),
            "2026-01-02T03:04:05Z WARN WebKit: slow\n");
  // An empty source is printed as "app", and the colour codes enclose just the level.
  EXPECT_EQ(format_line("t", Level::Error, "", "boom", true), "t \x1b[31mERROR\x1b[0m app: boom\n");
}

}  // namespace
}  // namespace platform::log
