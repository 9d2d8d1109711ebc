/*
 * Checks the small text helpers for requests: status texts, counting and cutting by character,
 * adding a scheme, and trimming.
 */
#include "crosspost/http.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillary::crosspost;

TEST(Http, StatusTextsAndCharacterCuts) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(299), "299");
  // Characters are counted, not bytes: in UTF-8 these three take 1 + 2 + 4 = 7 bytes.
  EXPECT_EQ(first_chars("aé😀b", 3), "aé😀");
  EXPECT_EQ(first_chars("ab", 300), "ab");
  EXPECT_EQ(char_count("aé😀"), 3u);
}

TEST(Http, SchemeAddedOnlyWhenMissing) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"httpster.social", "https://httpster.social"},
      {"http://h:8080", "http://h:8080"},
      {"https://h", "https://h"},
  };
  // "httpster.social" begins with http yet has no scheme, so looking for those letters alone isn't
  // enough.
  for (const auto& c : cases) EXPECT_EQ(with_scheme(c.in), c.out);
  EXPECT_EQ(without_trailing_slashes("a//"), "a");
  // The no-break space is trimmed like ordinary white space.
  EXPECT_EQ(trimmed("\u00a0 a b\n"), "a b");
}

}  // namespace
