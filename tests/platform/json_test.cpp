/*
 * Checks how JSON is written and parsed, including bad UTF-8 and repeated keys.
 */
#include "platform/json.hpp"

#include <gtest/gtest.h>

namespace platform::json {
namespace {

TEST(Json, PrettyHasTwoSpacesAndNoFinalNewline) {
  Ordered v = {{"b", 1}, {"a", Ordered::array()}, {"c", Ordered::object()}};
  EXPECT_EQ(pretty(v), "{\n  \"b\": 1,\n  \"a\": [],\n  \"c\": {}\n}");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
  Json v = std::string("a\xff");
  // The stray byte becomes U+FFFD, EF BF BD in UTF-8.
  EXPECT_EQ(compact(v), "\"a\xEF\xBF\xBD\"");
}

TEST(Json, DuplicatesAreReported) {
  struct Case {
    const char* text;
    // Paths to the repeated keys: "/x/1/k" is k in the second element of x.
    std::vector<std::string> duplicates;
  };
  for (const auto& c : {Case{R"({"a":1,"b":2})", {}}, Case{R"({"a":1,"a":2})", {"/a"}},
                        Case{R"({"x":[{"k":1},{"k":1,"k":2}]})", {"/x/1/k"}}}) {
    SCOPED_TRACE(c.text);
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->duplicates, c.duplicates);
  }
  EXPECT_FALSE(parse_strict(R"({"a":1,"a":2})"));
  // The last value wins in the lenient parse.
  EXPECT_EQ(parse(R"({"a":1,"a":2})")->value["a"], 2);
  EXPECT_FALSE(parse("{nope"));
}

}  // namespace
}  // namespace platform::json
