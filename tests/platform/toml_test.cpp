#include "platform/toml.hpp"

#include <gtest/gtest.h>

namespace platform::toml {
namespace {

using nlohmann::json;

TEST(Toml, ValuesBecomeJson) {
  struct Case {
    const char* text;
    json expected;
  };
  const Case cases[] = {
      {"v = \"a\"", "a"},
      {"v = 7", 7},
      {"v = 1.5", 1.5},
      {"v = nan", nullptr},
      {"v = -inf", nullptr},
      {"v = true", true},
      {"v = 2024-05-01", "2024-05-01"},
      {"v = 09:30:00", "09:30:00"},
      {"v = 09:30:00.250", "09:30:00.25"},
      {"v = 2024-05-01T09:30:00", "2024-05-01T09:30:00"},
      {"v = 2024-05-01T09:30:00+02:00", "2024-05-01T09:30:00+02:00"},
      {"v = 2024-05-01T09:30:00-05:30", "2024-05-01T09:30:00-05:30"},
      {"v = 2024-05-01T09:30:00Z", "2024-05-01T09:30:00Z"},
      {"v = 2024-05-01 09:30:00.5Z", "2024-05-01T09:30:00.5Z"},
      {"v = [1, \"a\", [true]]", json::parse(R"([1,"a",[true]])")},
      {"v = {b = 1, a = 2}", json::parse(R"({"a":2,"b":1})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse(c.text);
    ASSERT_TRUE(doc) << doc.error().full();
    EXPECT_EQ(doc->value["v"], c.expected);
  }
}

TEST(Toml, KeyRegionsCoverValuesOverSeveralLines) {
  auto doc = parse("title = \"a\"\ntags = [\n  \"x\",\n  \"y\",\n]\nbody = \"\"\"\none\ntwo\"\"\"\n[params]\nk = 1\n");
  ASSERT_TRUE(doc) << doc.error().full();
  ASSERT_EQ(doc->keys.size(), 4u);
  struct Expect {
    const char* key;
    size_t from, to;
  };
  const Expect expected[] = {{"title", 1, 1}, {"tags", 2, 5}, {"body", 6, 8}, {"params", 9, 10}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(doc->keys[i].key, expected[i].key);
    EXPECT_EQ(doc->keys[i].key_line, expected[i].from);
    EXPECT_EQ(doc->keys[i].value_end_line, expected[i].to);
  }
  EXPECT_EQ(doc->keys[3].key, "params");
}

TEST(Toml, ErrorsNameTheLine) {
  auto doc = parse("a = 1\nb = \n");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().full().rfind("line 2", 0), 0u) << doc.error().full();
  EXPECT_FALSE(parse("a = 1\na = 2\n"));
}

TEST(Toml, TableHeadersWithoutAKeyAreErrors) {
  for (const char* text : {"[ = \"+a\"", "[\n", "a = 1\n  [[ {x = 1}]]\n", "[\xc3\xa9]\n", "[]\n", "[ ]"}) {
    auto doc = parse(text);
    EXPECT_FALSE(doc) << text;
  }
  auto header = parse("a = 1\n[ \"b\" ]\nc = [\n  [1, 2],\n  [ -3 ],\n]\n");
  ASSERT_TRUE(header) << header.error().full();
  EXPECT_EQ(header->value["b"]["c"].size(), 2u);
  EXPECT_EQ(parse("a = 1\n[\n").error().full(), "line 2 column 2: expected a key in the table header");
}

TEST(Toml, DateFollowedByTWithoutATimeIsAnError) {
  for (const char* text : {"v = 2024-05-01T$9:2:00", "v = 2024-05-01tx", "a = \"\"\"\n\"\"\"\nv = [2024-05-01T]"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
  EXPECT_EQ(parse("a = 1\nv = 2024-05-01Tx").error().full(), "line 2 column 16: expected a time after the date");
  // The same letters inside strings and comments are text.
  auto doc = parse("a = \"2024-05-01Today\"\nb = '2024-05-01Tx'\nc = \"\"\"\n2024-05-01T\\\"\"\"\" # 2024-05-01Tx\n"
                   "d = 2024-05-01T09:30:00\n");
  ASSERT_TRUE(doc) << doc.error().full();
  EXPECT_EQ(doc->value["a"], "2024-05-01Today");
  EXPECT_EQ(doc->value["d"], "2024-05-01T09:30:00");
}

}  // namespace
}  // namespace platform::toml
