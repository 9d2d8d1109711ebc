#include "platform/window/fonts.hpp"

#include <gtest/gtest.h>

#include <set>

namespace fonts = platform::window::fonts;

TEST(Fonts, PresentFamiliesDropsOnlyTheNamedOnesMissing) {
  const std::set<std::string, std::less<>> here{"DejaVu Sans", "Noto Color Emoji", "Source Code Pro"};
  auto has = [&](std::string_view f) { return here.count(f) > 0; };
  struct Case {
    const char* list;
    const char* want;
  } cases[] = {
      {R"("Cantarell", "Inter", -apple-system, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji")",
       R"(-apple-system, system-ui, sans-serif, "Noto Color Emoji")"},
      {R"("Source Code Pro", "DejaVu Sans Mono", monospace)", R"("Source Code Pro", monospace)"},
      {"DejaVu Sans, Cantarell, serif", "DejaVu Sans, serif"},
      // Generic names read as such only unquoted, in any case.
      {R"("sans-serif", SANS-SERIF)", "SANS-SERIF"},
      // Commas inside quotes belong to the name.
      {R"('Noto Color Emoji', "A, B", cursive)", R"('Noto Color Emoji', cursive)"},
      // Nothing left, or nothing this reads: as it was.
      {R"("Cantarell", "Inter")", R"("Cantarell", "Inter")"},
      {R"("Cantarell, sans-serif)", R"("Cantarell, sans-serif)"},
      {"Cantarell,, sans-serif", "Cantarell,, sans-serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts::present_families(c.list, has), c.want) << c.list;
}

TEST(Fonts, AFamilyWithNoFontIsNotInstalled) {
  EXPECT_FALSE(fonts::installed("No Such Family 7f3a"));
  // Generic names stay whatever the machine has.
  EXPECT_EQ(fonts::present_families("\"No Such Family 7f3a\", sans-serif"), "sans-serif");
}
