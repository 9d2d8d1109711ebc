/*
 * Checks how the origin of a repurposed post is read from its front matter, where values may be
 * text, numbers or lists. Origin::of decides whether there is an origin at all and which optional
 * parts survive, and source_name then gets a short name from the source path.
 */
#include "repurpose/origin.hpp"

#include <gtest/gtest.h>

namespace quillary::repurpose {
namespace {

using nlohmann::json;

// Clip times may be text or numbers, so "12.5" and 30 give the pair 12.5 and 30.0. The slide entry
// 3 is not text and is dropped.
TEST(OriginOf, FieldsOfARepurposedPost) {
  auto full = Origin::of(frontmatter::Fields{{"repurposed_from", "/rec/talk.mp4"},
                                             {"clip_start", "12.5"},
                                             {"clip_end", 30},
                                             {"clip_quote", "quote"},
                                             {"hook", "Hook"},
                                             {"slides", json::array({"one", "two", 3})}});
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (Origin{"/rec/talk.mp4", std::pair{12.5, 30.0}, "quote", "Hook", {"one", "two"}}));

  // Without a non-empty text as source there is no origin. A bad clip costs just the clip: both
  // ends must be there and be finite numbers, and the leading space in " 2.0" is enough to refuse
  // it. Their order is not checked, so 10 to -2 still counts.
  struct Case {
    frontmatter::Fields fields;
    bool has_origin;
    bool has_clip;
  } cases[] = {
      {{}, false, false},
      {{{"repurposed_from", ""}}, false, false},
      {{{"repurposed_from", json::array({"a"})}}, false, false},
      {{{"repurposed_from", "a.mp4"}, {"clip_start", "1.0"}}, true, false},
      {{{"repurposed_from", "a.mp4"}, {"clip_start", "1.0"}, {"clip_end", "soon"}}, true, false},
      {{{"repurposed_from", "a.mp4"}, {"clip_start", "1.0"}, {"clip_end", " 2.0"}}, true, false},
      {{{"repurposed_from", "a.mp4"}, {"clip_start", "1.0"}, {"clip_end", "inf"}}, true, false},
      {{{"repurposed_from", "a.mp4"}, {"clip_start", "1e1"}, {"clip_end", "-2"}}, true, true},
  };
  for (const auto& c : cases) {
    auto o = Origin::of(c.fields);
    EXPECT_EQ(o.has_value(), c.has_origin) << json(c.fields).dump();
    if (o) {
      EXPECT_EQ(o->clip.has_value(), c.has_clip) << json(c.fields).dump();
    }
  }
  // Slides given as text are split at commas, trimmed and rid of empty pieces.
  auto slides = Origin::of({{"repurposed_from", "a"}, {"slides", "first, second,,"}});
  EXPECT_EQ(slides->slides, (std::vector<std::string>{"first", "second"}));
}

// A path ending in ".." or a slash has no usable last component, so the whole text is returned.
TEST(OriginSourceName, LastComponentOrWholeText) {
  EXPECT_EQ((Origin{"/rec/talk.mp4"}).source_name(), "talk.mp4");
  EXPECT_EQ((Origin{"talk.mp4"}).source_name(), "talk.mp4");
  EXPECT_EQ((Origin{"/rec/.."}).source_name(), "/rec/..");
  EXPECT_EQ((Origin{"/rec/"}).source_name(), "/rec/");
}

}  // namespace
}  // namespace quillary::repurpose
