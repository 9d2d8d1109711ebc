/*
 * Checks a quick reader for simple heads against the full reader, for both YAML and TOML. The
 * quick one either returns fields or declines with none, which leaves the head to the full reader.
 * Each row of the tables states which of the two should happen, and expect_same() runs the row and
 * compares both results when the head is accepted. Declining costs nothing but speed, whereas
 * accepting a head and reading it differently is an error.
 */
#include <gtest/gtest.h>

#include "frontmatter/flat.hpp"

namespace quillary::frontmatter::detail {
namespace {

struct Case {
  std::string head;
  bool quick;  // whether the quick reader takes it rather than leaving it to the full one
};

// Whatever the quick reader accepts must read exactly as the full reader reads it.
void expect_same(const Case& c, bool yaml) {
  SCOPED_TRACE((yaml ? "yaml: " : "toml: ") + c.head);
  auto quick = yaml ? flat_yaml_fields(c.head) : flat_toml_fields(c.head);
  // This fails both ways, when a row marked false is accepted and when one marked true is
  // declined, so widening or narrowing the quick reader means changing its rows.
  EXPECT_EQ(quick.has_value(), c.quick);
  // A declined head has nothing to compare, so the full reader isn't run on it, and a false row
  // says nothing about what that reader makes of it.
  if (!quick) return;
  Fields full = yaml ? yaml_fields(c.head) : toml_fields(c.head);
  EXPECT_EQ(*quick, full);
}

TEST(FlatFields, YamlHeadsReadAsTheFullReaderReadsThem) {
  // What follows a colon decides several rows: 09:30 passes because no space comes after the
  // colon, while Re: hello is declined. A repeated key is accepted here, and both readers have to
  // settle on the same value. A negative number such as -5 is declined, unlike in the TOML table.
  const Case cases[] = {
      {"title: \"Post 1\"\ndate: 2025-01-01\ntags: [notes, web]\ndescription: \"A generated post\"\n", true},
      {"", true},
      {"# only a comment\n\n", true},
      {"title: x\r\ndraft: True\r\n", true},
      {"a: true\nb: FALSE\nc: yes\nd: null\nf:\ng: 1.10\nh: 0x1F\ni: 0o17\nj: 12345678901234567890\n", true},
      {"a: .inf\n", false},
      {"e: ~\n", false},
      {"a: 1e3\nb: 2024-05-01T09:30:00+02:00\nc: 09:30\nd: https://example.com/a?b=c\n", true},
      {"title: It's a \"quote\" here, isn't it\n", true},
      {"title: 'single'\nother: \"\"\nempty: ''\n", true},
      {"title: Caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\xC2\xA0\n", true},
      {"tags: []\nmore: [ a , \"b c\", 'd', 1, 2.5, true, null ]\n", true},
      {"a: 1\na: 2\n", true},
      {"key-with-dash: x\n_under: y\n2024: z\ntrue: w\n", true},
      {"title:   padded   \n", true},
      // Forms left to the full reader.
      {"title: Re: hello\n", false},
      {"title: a # comment\n", false},
      {"title: a:\n", false},
      {"title:x\n", false},
      {"title : x\n", false},
      {"  title: x\n", false},
      {"tags:\n  - a\n  - b\n", false},
      {"tags:\n- a\n", false},
      {"meta: {a: 1}\n", false},
      {"title: \"with \\\"escape\\\"\"\n", false},
      {"title: 'it''s'\n", false},
      {"title: \"a\" b\n", false},
      {"title: \"open\n", false},
      {"tags: [a, b,]\n", false},
      {"tags: [a, [b]]\n", false},
      {"tags: [a: b]\n", false},
      {"tags: [a\n", false},
      {"title: |\n  block\n", false},
      {"anchor: &a x\nref: *a\n", false},
      {"tagged: !!str 1\n", false},
      {"a:\tb\n", false},
      {"a: b\rc\n", false},
      {"a: line\xE2\x80\xA8sep\n", false},
      {"a: next\xC2\x85line\n", false},
      {"a: \xEF\xBB\xBFmark\n", false},
      {"a: -5\n", false},
      {"a: 1\n--- second\n", false},
      {"...\n", false},
      {"%YAML 1.2\n", false},
      {"just a rule line\n", false},
      {"? complex\n: key\n", false},
      {"a: b\n  continued\n", false},
      {"a: [x] y\n", false},
  };
  for (const auto& c : cases) expect_same(c, true);
}

TEST(FlatFields, TomlHeadsReadAsTheFullReaderReadsThem) {
  // Dates are checked against the calendar: 2024-02-29 passes because 2024 is a leap year, while
  // 2025-02-29 and 2025-04-31 are declined. The value big fits a signed 64-bit integer, which ends
  // at 9223372036854775807, and 9999999999999999999 does not. TOML forbids repeating a key, so a =
  // 1 followed by a = 2 is left to the full reader.
  const Case cases[] = {
      {"title = \"Post 1\"\ndate = 2025-01-01\ntags = [\"notes\", \"web\"]\ndescription = \"A generated post\"\n",
       true},
      {"", true},
      {"# comment\n\n  title='lit'\r\n", true},
      {"draft = true\nother = false\nn = 42\nm = -7\np = +3\nz = 0\nbig = 999999999999999999\n", true},
      {"a = 2024-05-01T09:30:00+02:00\nb = 2024-05-01T09:30:00Z\nc = 2024-05-01T09:30:00\n", true},
      {"a = 2024-05-01T09:30:00-00:00\nb = 2024-05-01T09:30:00+00:00\nc = 2024-05-01T23:59:59-23:59\n", true},
      {"leap = 2024-02-29\nlast = 2025-12-31\n", true},
      {"tags = []\nmore = [ 'a' , \"b\" ]\n", true},
      {"title = \"Caf\xC3\xA9\"\n", true},
      {"a=1\n", true},
      // Forms left to the full reader.
      {"a = 1\na = 2\n", false},
      {"title = \"x\" # note\n", false},
      {"title = \"with \\\"escape\\\"\"\n", false},
      {"title = \"\"\"multi\"\"\"\n", false},
      {"title = '''multi'''\n", false},
      {"tags = [\n  \"a\",\n]\n", false},
      {"tags = [\"a\", 1]\n", false},
      {"tags = [\"a\",]\n", false},
      {"[params]\nx = 1\n", false},
      {"a.b = 1\n", false},
      {"\"quoted\" = 1\n", false},
      {"a = 1.5\n", false},
      {"a = nan\n", false},
      {"a = 1_000\n", false},
      {"a = 0x10\n", false},
      {"a = 007\n", false},
      {"a = 9999999999999999999\n", false},
      {"a = 2025-02-29\n", false},
      {"a = 2025-04-31\n", false},
      {"a = 2025-13-01\n", false},
      {"a = 2024-05-01 09:30:00\n", false},
      {"a = 2024-05-01t09:30:00\n", false},
      {"a = 2024-05-01T09:30:00.5Z\n", false},
      {"a = 2024-05-01T24:00:00\n", false},
      {"a = 2024-05-01T09:30:00z\n", false},
      {"a = 2024-05-01T09:30:00+2:00\n", false},
      {"a = 09:30:00\n", false},
      {"a = { b = 1 }\n", false},
      {"a = \n", false},
      {"a = TRUE\n", false},
      {"a\n", false},
      {"title = \"tab\there\"\n", false},
  };
  for (const auto& c : cases) expect_same(c, false);
}

}  // namespace
}  // namespace quillary::frontmatter::detail
