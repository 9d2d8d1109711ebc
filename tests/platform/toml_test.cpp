/*
 * Checks that TOML text becomes a JSON value together with the line range of each top-level key,
 * and that malformed text comes back as an error whose message gives line and column. Most later
 * tests pair inputs that must be refused with similar-looking valid ones, because strings,
 * comments and nested arrays may hold the very characters that are errors elsewhere. Positions
 * count from 1.
 */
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
  // JSON has no dates and no non-finite numbers, so dates and times become strings, and nan and
  // infinity become null. Times are normalized on the way: trailing zeros of a fraction go (.250
  // becomes .25), and a space between date and time becomes T.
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
  // Only top-level keys are listed, so k counts as part of params and the total is four. The check
  // must stop the test on failure, since the indexing below relies on it.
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
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the line.
  EXPECT_EQ(doc.error().full().rfind("line 2", 0), 0u) << doc.error().full();
  // Defining a key twice is an error, not an overwrite.
  EXPECT_FALSE(parse("a = 1\na = 2\n"));
}

TEST(Toml, TableHeadersWithoutAKeyAreErrors) {
  for (const char* text :
       {"[ = \"+a\"", "[\n", "a = 1\n  [[ {x = 1}]]\n", "[\xc3\xa9]\n", "[]\n", "[ ]", "\xef\xbb\xbf[ \t\x01\"S\"]"}) {
    auto doc = parse(text);
    EXPECT_FALSE(doc) << text;
  }
  // The counterpart: a quoted key with spaces around it is a valid header, and lines inside an
  // open array may start with a bracket without being headers.
  auto header = parse("a = 1\n[ \"b\" ]\nc = [\n  [1, 2],\n  [ -3 ],\n]\n");
  ASSERT_TRUE(header) << header.error().full();
  EXPECT_EQ(header->value["b"]["c"].size(), 2u);
  // The column is that of the place where the key should start, one past the bracket in column 1.
  EXPECT_EQ(parse("a = 1\n[\n").error().full(), "line 2 column 2: expected a key in the table header");
}

TEST(Toml, DateFollowedByTWithoutATimeIsAnError) {
  // The last input puts the bad date after a multi-line string and inside an array, so the check
  // has to pick up again correctly once the string closes.
  for (const char* text : {"v = 2024-05-01T$9:2:00", "v = 2024-05-01tx", "a = \"\"\"\n\"\"\"\nv = [2024-05-01T]"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
  // The date fills columns 5 to 14 and the T is column 15, so the error points at the x where the
  // time should begin.
  EXPECT_EQ(parse("a = 1\nv = 2024-05-01Tx").error().full(), "line 2 column 16: expected a time after the date");
  // The same letters inside strings and comments are text.
  auto doc = parse(
      "a = \"2024-05-01Today\"\nb = '2024-05-01Tx'\nc = \"\"\"\n2024-05-01T\\\"\"\"\" # 2024-05-01Tx\n"
      "d = 2024-05-01T09:30:00\n");
  ASSERT_TRUE(doc) << doc.error().full();
  EXPECT_EQ(doc->value["a"], "2024-05-01Today");
  EXPECT_EQ(doc->value["d"], "2024-05-01T09:30:00");
}

TEST(Toml, NonAsciiOutsideStringsAndCommentsIsAnError) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The expected column shows where a string was taken to end. In the row with four closing double
  // quotes, the first belongs to the content and the string ends at column 12, so the next
  // character, at 13, is outside. Five single quotes leave two as content. A quote directly after
  // a value such as 1 or 1. opens no string, so what follows it is still outside.
  const Case cases[] = {
      {"  title=\"a\"\n\xef\xb3\xbfraft' = true\n",
       "line 2 column 1: unexpected character outside a string or comment"},
      {"\xcb\x90"
       "7v }= ]+m+)\"v }= ]",
       "line 1 column 1: unexpected character outside a string or comment"},
      {"a = 1\xc3\xa9", "line 1 column 6: unexpected character outside a string or comment"},
      {"a\xe3\x80\x80= 1", "line 1 column 2: unexpected character outside a string or comment"},
      {"a = [1,\xef\xbb\xbf 2]", "line 1 column 8: unexpected character outside a string or comment"},
      {"a = \"\"\"x\"\"\"\"\xc3\xa9", "line 1 column 13: unexpected character outside a string or comment"},
      {"a = '''x'''''\xc3\xa9", "line 1 column 14: unexpected character outside a string or comment"},
      {"a = \"x\\\"\"\xc3\xa9", "line 1 column 10: unexpected character outside a string or comment"},
      {"v = [\n  2a\"t\xef\xbb\xbd"
       "e: ,\n]",
       "line 2 column 7: unexpected character outside a string or comment"},
      {"v = 1'\xc3\xa9'", "line 1 column 7: unexpected character outside a string or comment"},
      {"v = 09:30:00\x01.'\xef\xbb\xaf#'", "line 1 column 16: unexpected character outside a string or comment"},
      {"v = 1='\xef\xbb\xaf'", "line 1 column 8: unexpected character outside a string or comment"},
      {"v = [2, 1.\"\xd0\x96\"]", "line 1 column 12: unexpected character outside a string or comment"},
      {"t = {a = 1.'\xe3\x81\x82'}", "line 1 column 13: unexpected character outside a string or comment"},
      {"a = \"\"\"\\\xc3\xa9\"\"\"", "line 1 column 9: expected an escape or a line break after the backslash"},
      {"a = \"\"\"\nx\\ \t\xef\xb8\x80\"\"\"",
       "line 2 column 5: expected an escape or a line break after the backslash"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.text);
    ASSERT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error().full(), c.error);
  }
  // Inside strings and comments they are text, also after a line-ending backslash.
  auto doc = parse(
      "\xef\xbb\xbf# K\xc3\xbc"
      "che\n\"schl\xc3\xbcssel\" = 'wert \xc3\xbc'\nb = \"\xc3\xa9 # \xc3\xbc\"  # \xc3\xa9\n"
      "c = \"\"\"\xc3\x9c"
      "ber \\\n  \xc3\xa9lan\"\"\"\nd = \"\"\"\\  \n\n \t\xe3\x80\x80x\xef\xb3\xbf\"\"\"\n"
      "e = '''x''''\nf = \"\"\"\\\r\n\xf0\x9f\x98\x80\"\"\"\ng = \"\"\"\\\n\\\"\xc3\xa9\"\"\"\n"
      "1.'\xd0\x96' = [[1, 2], ['\xd0\x96']]\n[h.'\xd0\x96']\nt = {a = 1, b.'\xef\xbb\xaf' = 2}\n");
  ASSERT_TRUE(doc) << doc.error().full();
  EXPECT_EQ(doc->value["schl\xc3\xbcssel"], "wert \xc3\xbc");
  EXPECT_EQ(doc->value["b"], "\xc3\xa9 # \xc3\xbc");
  EXPECT_EQ(doc->value["c"],
            "\xc3\x9c"
            "ber \xc3\xa9lan");
  // A line-ending backslash swallows spaces, tabs and line breaks only; the ideographic space that
  // follows them is content and stays.
  EXPECT_EQ(doc->value["d"], "\xe3\x80\x80x\xef\xb3\xbf");
  EXPECT_EQ(doc->value["e"], "x'");
  EXPECT_EQ(doc->value["f"], "\xf0\x9f\x98\x80");
  EXPECT_EQ(doc->value["g"], "\"\xc3\xa9");
  // On the key side, 1.'...' is a dotted key with a quoted second part, so it nests two levels,
  // unlike the same characters in a value.
  EXPECT_EQ(doc->value["1"]["\xd0\x96"][1][0], "\xd0\x96");
  EXPECT_EQ(doc->value["h"]["\xd0\x96"]["t"]["b"]["\xef\xbb\xaf"], 2);
  // Seven plain keys, then 1 and h; t follows the header of h and so lies inside it.
  ASSERT_EQ(doc->keys.size(), 9u);
  EXPECT_EQ(doc->keys[2].key, "c");
  EXPECT_EQ(doc->keys[2].value_end_line, 5u);
  EXPECT_EQ(doc->keys[3].value_end_line, 8u);
}

TEST(Toml, ClosingBraceWhereAnArrayExpectsAValueIsAnError) {
  // The brace is refused at the start, after a comma, in a nested array, and with a comment or
  // line breaks in between.
  for (const char* text : {"a = [}", "a = [ }", "a = [1, }", "a = [[}]]", "a = [ # c\n\n }]",
                           "v = \"a\"\ntags = [\n  }}}}\"x\",\n 02:00"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
  EXPECT_EQ(parse("a = 1\nb = [\n  2, }]").error().full(), "line 3 column 6: expected a value before '}'");
  // An empty inline table is a proper array element, and brackets or braces in strings and
  // comments do not count.
  auto doc = parse("a = {b = [1, {}]}\nc = [ {x = \"[}\"}, {} ] # [}\nd = '[,}'\n");
  ASSERT_TRUE(doc) << doc.error().full();
  EXPECT_EQ(doc->value["a"]["b"].size(), 2u);
  EXPECT_EQ(doc->value["c"][0]["x"], "[}");
}

// TOML allows a space between date and time, so a digit after that space starts a time and needs
// two-digit hours.
TEST(Toml, DateAndSpaceBeforeOneDigitIsAnError) {
  for (const char* text :
       {"v = {b = 2024-05-01 0}", "v = 2024-05-01 0 ", "v = [2024-05-01 0]", "v = 2024-05-01 0\n", "v = 2_024-05-01 0,",
        "v = {b = 2024-05-01 0} =0:00ZX,v01=", "v = 2024-0/-01 0] u9:30~0T", "v=2024-0a-01 0"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
  // The date fills columns 6 to 15 and the space is 16, so the error points at the 9.
  EXPECT_EQ(parse("a = 1\nv = [2024-05-01 9]").error().full(),
            "line 2 column 17: expected a time of two-digit hours after the date");
  // A space before a comma or a comment starts no time, and the date stands alone.
  auto doc = parse("v = 2024-05-01 09:30:00\nw = [2024-05-01 , 1]\nx = 2024-05-01 # 0 \ny = \"2024-05-01 0}\"\n");
  ASSERT_TRUE(doc) << doc.error().full();
  EXPECT_EQ(doc->value["v"], "2024-05-01T09:30:00");
  EXPECT_EQ(doc->value["w"][0], "2024-05-01");
}

}  // namespace
}  // namespace platform::toml
