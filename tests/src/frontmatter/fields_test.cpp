/*
 * Pins how the head at the top of a text, YAML between --- lines or TOML between +++ lines,
 * becomes sorted key and value fields. fields() does the parsing, while text(), list() and flag()
 * ask the result for one key as one kind and give none or an empty list when the value doesn't
 * fit. head_error() looks at the same text and names the line of a fault. A faulty head gives no
 * fields at all, so these two functions have to agree.
 */
#include <gtest/gtest.h>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter {
namespace {

using nlohmann::json;

TEST(Fields, ReadsYamlAndTomlHeads) {
  struct Case {
    std::string text;
    // In nlohmann::json a braced list of pairs that start with a string becomes an object and
    // other lists become arrays, so {{"a", 1}} is an object and {"a", "b"} an array.
    json expected;  // the fields as one object
  };
  const Case cases[] = {
      {"---\ntitle: x\ndraft: True\n---\n", {{"title", "x"}, {"draft", true}}},
      {"---  \r\ntitle: x\r\n---\r\n\r\nHello", {{"title", "x"}}},
      {"---\ndate: 2024-05-01\ndraft: yes\nversion: 1.10\n---\n",
       {{"date", "2024-05-01"}, {"draft", "yes"}, {"version", 1.1}}},
      {"---\ntags:\n  - a\n  - b\nmeta: {z: 1, a: ~}\n---\n",
       {{"tags", {"a", "b"}}, {"meta", {{"a", nullptr}, {"z", 1}}}}},
      {"---\ntitle: a\ntitle: b\n---\n", {{"title", "b"}}},
      {"+++\ntitle = \"x\"\ndate = 2024-05-01T09:30:00+02:00\nday = 2024-05-01\nweight = nan\n+++\n",
       {{"title", "x"}, {"date", "2024-05-01T09:30:00+02:00"}, {"day", "2024-05-01"}, {"weight", nullptr}}},
      {"+++\ntags = [\n  \"a\",\n  \"b\",\n]\n[params]\nx = 1\n+++\n", {{"tags", {"a", "b"}}, {"params", {{"x", 1}}}}},
      {"\xEF\xBB\xBF---\na: 1\n---\n", {{"a", 1}}},
      // Heads that give no fields.
      {"---\n---\n", json::object()},
      {"---\njust a rule line\n---\n", json::object()},
      {"---\n- a\n- b\n---\n", json::object()},
      {"---\na: [1\n---\n", json::object()},
      {"---\na: 1\n---\nb: 2\n---\n", {{"a", 1}}},       // the second block is body
      {"---\na: 1\n--- second\n---\n", json::object()},  // two documents
      {"+++\na = \n+++\n", json::object()},
      {"no head", json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fields f = fields(c.text);
    // A default json is null and would not equal the empty object expected of heads without
    // fields.
    json got = json::object();
    for (const auto& [k, v] : f) got[k] = v;
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Fields, KeysComeOutSorted) {
  Fields f = fields("---\nb: 1\na: 2\nB: 3\n---\n");
  std::vector<std::string> keys;
  for (const auto& [k, v] : f) keys.push_back(k);
  // Keys sort by byte, so B (0x42) comes before a (0x61).
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(Fields, TextOfEachKind) {
  Fields f{{"s", "x"},         {"t", true},  {"i", -12},       {"u", 18446744073709551615ull},
           {"f1", 1.0},        {"f2", 0.25}, {"f3", 1e21},     {"f4", 1e-7},
           {"f5", 123456.789}, {"f6", 1e15}, {"f7", 1e16},     {"f8", -0.5},
           {"n", nullptr},     {"l", {"a"}}, {"o", {{"a", 1}}}};
  struct Case {
    const char* key;
    std::optional<std::string> expected;
  };
  // A whole floating number keeps a .0 that tells it from an integer: 1e15 gives
  // 1000000000000000.0, while 1e16 switches to an exponent. The largest unsigned 64-bit value must
  // not wrap to -1.
  const Case cases[] = {
      {"s", "x"},           {"t", "true"},
      {"i", "-12"},         {"u", "18446744073709551615"},
      {"f1", "1.0"},        {"f2", "0.25"},
      {"f3", "1e21"},       {"f4", "1e-7"},
      {"f5", "123456.789"}, {"f6", "1000000000000000.0"},
      {"f7", "1e16"},       {"f8", "-0.5"},
      {"n", std::nullopt},  {"l", std::nullopt},
      {"o", std::nullopt},  {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(text(f, c.key), c.expected);
  }
  // 1.10 is read as a number, so its last zero is gone before text() sees it.
  EXPECT_EQ(text(fields("---\nversion: 1.10\n---\n"), "version"), "1.1");
  EXPECT_EQ(text(fields("+++\nweight = nan\n+++\n"), "weight"), std::nullopt);
}

TEST(Fields, ListAndFlag) {
  Fields f = fields(
      "---\ntags: a, b ,, c \nmixed: [a, 1, b, [c], ~]\nnum: 5\nblank: \"  \"\none: solo\n"
      "f1: TRUE\nf2: \"TRUE\"\nf3: \" true\"\nf4: \"true\"\nf5: yes\nf6: \"false\"\n---\n");
  using L = std::vector<std::string>;
  // A plain string is cut at commas, trimmed and rid of empty parts, so "a, b ,, c" gives three
  // items. A real list keeps just its strings, so 1, [c] and ~ fall out of mixed.
  EXPECT_EQ(list(f, "tags"), (L{"a", "b", "c"}));
  EXPECT_EQ(list(f, "mixed"), (L{"a", "b"}));
  EXPECT_EQ(list(f, "num"), L{});
  EXPECT_EQ(list(f, "blank"), L{});
  EXPECT_EQ(list(f, "one"), L{"solo"});
  EXPECT_EQ(list(f, "missing"), L{});
  EXPECT_EQ(flag(f, "f1"), true);
  // Quoted values are strings, and for those the spelling has to be exact: capitals or a leading
  // space give none. The bare TRUE of f1 is a YAML boolean already.
  EXPECT_EQ(flag(f, "f2"), std::nullopt);
  EXPECT_EQ(flag(f, "f3"), std::nullopt);
  EXPECT_EQ(flag(f, "f4"), true);
  EXPECT_EQ(flag(f, "f5"), std::nullopt);
  EXPECT_EQ(flag(f, "f6"), false);
  EXPECT_EQ(flag(f, "missing"), std::nullopt);
}

// The fault of a head that doesn't read, on the file's own line numbers.
TEST(HeadError, NamesTheLineOfTheFault) {
  struct Case {
    const char* text;
    std::optional<std::string> starts;  // none: the head reads
  };
  const Case cases[] = {
      {"no head at all\n", std::nullopt},
      {"---\ntitle: A\n---\nbody\n", std::nullopt},
      {"---\n---\nbody\n", std::nullopt},
      {"---\ntitle: A\ntags:\n  - x\n  - y\n---\n", std::nullopt},
      {"+++\ntitle = \"A\"\n+++\n", std::nullopt},
      {"---\ntitle: A\ndescription: [unclosed\n---\nbody\n", "line 3: "},
      {"---\ntitle: A\n  bad: indent\n---\n", "line 3: "},
      {"---\r\ntitle: A\r\ndescription: [unclosed\r\n---\r\n", "line 3: "},
      {"---\n- a\n- b\n---\n", "line 2: not a list of keys and values"},
      {"+++\ntitle = \"A\"\ndate = \n+++\n", "line 3: "},
  };
  for (const auto& c : cases) {
    auto got = head_error(c.text);
    if (!c.starts) {
      EXPECT_EQ(got, std::nullopt) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    // A prefix match, because the wording after the line number may come from the parser.
    EXPECT_EQ(got->rfind(*c.starts, 0), 0u) << c.text << " gave " << *got;
    // Even a sound title: A above the fault is dropped.
    EXPECT_EQ(fields(c.text), Fields{}) << c.text << ": a head with a fault reads as no fields";
  }
}

}  // namespace
}  // namespace quillary::frontmatter
