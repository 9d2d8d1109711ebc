/*
 * Feeds small YAML texts to parse and checks the tree, then the JSON that to_json or
 * to_ordered_json makes of it. The two steps fail separately: syntax, unknown aliases, nesting and
 * alias size are refused by parse, while a key or tagged value that has no JSON form is refused
 * only by the conversion. Both return results that must be tested before use.
 */
#include "platform/yaml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::yaml {
namespace {

using nlohmann::json;

// The single document of `text` as JSON.
json value_of(const std::string& text) {
  // EXPECT is used here because ASSERT only works in functions that return void. The marker
  // strings below are returned so that a failed result is never dereferenced.
  auto docs = parse(text);
  EXPECT_TRUE(docs) << (docs ? "" : docs.error().full());
  if (!docs || docs->size() != 1) return json("<not one document>");
  auto converted = to_json(docs->front());
  EXPECT_TRUE(converted) << (converted ? "" : converted.error().full());
  return converted ? converted->value : json("<no value>");
}

TEST(Yaml, CoreSchemaScalars) {
  struct Case {
    const char* text;
    json expected;
  };
  // Three spellings of true and null count, other mixed cases stay text, and so do yes, no, on and
  // off. A leading zero is plain decimal, so 017 is 17, while 0o17 is 8 + 7 = 15. Infinity and NaN
  // become null, as JSON has no number for them. Quotes make a string unless a tag such as !!int
  // says otherwise, and an unknown tag changes nothing.
  const Case cases[] = {
      {"v: true", true},
      {"v: True", true},
      {"v: TRUE", true},
      {"v: false", false},
      {"v: FALSE", false},
      {"v: tRUE", "tRUE"},
      {"v: yes", "yes"},
      {"v: no", "no"},
      {"v: on", "on"},
      {"v: off", "off"},
      {"v: y", "y"},
      {"v: 2024-05-01", "2024-05-01"},
      {"v: 2024-05-01T09:30:00Z", "2024-05-01T09:30:00Z"},
      {"v: null", nullptr},
      {"v: Null", nullptr},
      {"v: ~", nullptr},
      {"v:", nullptr},
      {"v: nULL", "nULL"},
      {"v: '~'", "~"},
      {"v: \"null\"", "null"},
      {"v: ''", ""},
      {"v: \"true\"", "true"},
      {"v: 42", 42},
      {"v: -7", -7},
      {"v: +7", 7},
      {"v: 0o17", 15},
      {"v: 0x1F", 31},
      {"v: 017", 17},
      {"v: 18446744073709551615", json(18446744073709551615ull)},
      {"v: -9223372036854775808", json(std::numeric_limits<std::int64_t>::min())},
      {"v: 1.10", 1.1},
      {"v: .5", 0.5},
      {"v: 1e3", 1000.0},
      {"v: -.inf", nullptr},
      {"v: .NaN", nullptr},
      {"v: 1_000", "1_000"},
      {"v: 0b101", "0b101"},
      {"v: 1.2.3", "1.2.3"},
      {"v: !!str 42", "42"},
      {"v: !!int \"42\"", 42},
      {"v: !custom 42", 42},
      {"v: |\n  a\n  b\n", "a\nb\n"},
      {"v: >-\n  a\n  b\n", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_of(c.text)["v"], c.expected);
  }
}

// A null and an empty or quoted string can look alike once converted, so the tree keeps the style:
// a plain ~ or a missing value is null, '~' and "" are not.
TEST(Yaml, PlainAndQuotedStayApart) {
  auto docs = parse("a: ~\nb: '~'\nc:\nd: \"\"\n");
  ASSERT_TRUE(docs);
  const auto& m = docs->front().members;
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m[0].second.is_null());
  EXPECT_FALSE(m[1].second.is_null());
  EXPECT_EQ(m[1].second.style, Style::single_quoted);
  EXPECT_TRUE(m[2].second.is_null());
  EXPECT_FALSE(m[3].second.is_null());
}

TEST(Yaml, DuplicatesAreReportedAndTheLastKept) {
  auto docs = parse("a: 1\nb:\n  x: 1\n  x: 2\na: 3\n");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->front().members.size(), 3u);  // the tree keeps both
  auto converted = to_json(docs->front());
  ASSERT_TRUE(converted);
  // Paths come in the order the repeats are met: x repeats inside b, which is converted before the
  // second a.
  EXPECT_EQ(converted->duplicates, (std::vector<std::string>{"/b/x", "/a"}));
  EXPECT_EQ(converted->value, json::parse(R"({"a":3,"b":{"x":2}})"));
}

TEST(Yaml, DocumentsAreCounted) {
  struct Case {
    const char* text;
    size_t documents;
  };
  // Blank input and comments make no document, but a bare --- opens one, with an empty value. In
  // the last case ... ends the first document and the --- after it opens a second.
  for (const auto& c : {Case{"", 0}, Case{"# only a comment\n", 0}, Case{"a: 1\n", 1}, Case{"---\n", 1},
                        Case{"a: 1\n---\nb: 2\n", 2}, Case{"---\na: 1\n...\n---\n", 2}}) {
    SCOPED_TRACE(c.text);
    auto docs = parse(c.text);
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->size(), c.documents);
  }
}

TEST(Yaml, AliasesExpandWithinLimits) {
  EXPECT_EQ(value_of("base: &b {x: 1}\ncopy: *b\n")["copy"], json::parse(R"({"x":1})"));

  std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Each level lists the one before nine times. With 9 items in a, the tenth level, j, would
  // expand to 9^10, about 3.5 billion. The refusal has to come from parse, before such a tree is
  // built.
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, char(c - 1));
    laughs += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
              ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  auto docs = parse(laughs);
  ASSERT_FALSE(docs);
  EXPECT_EQ(docs.error().full(), "alias expansion too large");

  EXPECT_FALSE(parse("a: *nowhere\n"));
}

TEST(Yaml, ErrorsAndCaps) {
  auto bad = parse("a: [1, 2\nb: 3\n");
  ASSERT_FALSE(bad);
  // rfind from position 0 tests whether the message starts with "line ", so a syntax error tells
  // where it is.
  EXPECT_EQ(bad.error().full().rfind("line ", 0), 0u) << bad.error().full();

  std::string deep(200, '[');
  deep += std::string(200, ']');
  auto too_deep = parse(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().full(), "nesting deeper than 100");

  // Aliases of deep anchors placed deep again would nest past the cap.
  std::string chained = "a: &a " + std::string(60, '[') + std::string(60, ']') + "\n";
  // Neither list alone passes the cap, but a holds 60 levels and sits under 50 more, so expanding
  // it gives at least 110.
  chained += "b: &b " + std::string(50, '[') + "*a" + std::string(50, ']') + "\n";
  auto chained_deep = parse(chained);
  ASSERT_FALSE(chained_deep);
  EXPECT_EQ(chained_deep.error().full(), "nesting deeper than 100");

  // A list as a key is valid YAML and stays in the tree; JSON keys must be strings, so the
  // conversion fails.
  auto complex_key = parse("? [a, b]\n: 1\n");
  ASSERT_TRUE(complex_key);
  EXPECT_FALSE(to_json(complex_key->front()));
  // A tag that doesn't fit its value is an error, not a fallback to text.
  EXPECT_FALSE(to_json(parse("v: !!int abc\n")->front()));
}

TEST(Yaml, OrderedConversionKeepsFileOrder) {
  auto docs = parse("b: 1\na: 2\n");
  ASSERT_TRUE(docs);
  auto converted = to_ordered_json(docs->front());
  ASSERT_TRUE(converted);
  // Compared as text because the order of keys is the point; the default nlohmann object sorts
  // them and would put a first.
  EXPECT_EQ(converted->value.dump(), R"({"b":1,"a":2})");
}

}  // namespace
}  // namespace platform::yaml
