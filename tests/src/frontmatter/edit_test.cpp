/*
 * Checks that edit sets or removes one top-level front matter key and leaves the other fields and
 * the body alone, in YAML and TOML heads alike. The first test compares whole texts, which pins
 * down where a value ends, where a new key goes and which bytes may change. The second needs no
 * expected texts: it reads files through fields and body before and after an edit and compares the
 * two, then removes the key again and expects the first reading back.
 */
#include <gtest/gtest.h>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter {
namespace {

TEST(Edit, ChangesOneKeyInPlace) {
  struct Case {
    const char* name;
    std::string text;
    // Matched as a whole top-level key, quoted or not. An indented title, "title :" and "titles"
    // in YAML, or title.main in TOML, are other keys, so the new line is added beside them. Text
    // inside another key's multi-line string is never taken for a key, even if a line of it reads
    // "tags = [".
    std::string key;
    // No value removes the key with all the lines of its value, and a key that isn't there is no
    // error. In the tags list with blank lines, the one between the items goes and the one after
    // the last item stays.
    std::optional<Field> value;
    // Counts only when the text has no head and a value is given. The append case passes toml for
    // a YAML file to show that the existing head decides.
    Format format_if_new;
    // The head may come back with its line ends turned into line feeds and a leading byte order
    // mark dropped, even when the key wasn't found. The body keeps its bytes: in the CRLF case the
    // blank line after the head is still "\r\n".
    std::string expected;
  };
  // A new TOML key goes before the first table line, since after [params] it would belong to that
  // table. If a TOML head doesn't parse, the value's lines are still looked for, so the closed
  // array before "broken =" is replaced whole. If no run of lines reads as a value, as with the
  // array that never closes, just the key line is replaced and the rest stays. A lone carriage
  // return in a YAML head becomes a line feed, except next to a "---" line, where the change would
  // create a closing line and end the head early.
  const Case cases[] = {
      {"yaml replace", "---\ntitle: a\nstatus: draft\n---\nBody", "title", Field::Text{"b"}, Format::yaml,
       "---\ntitle: \"b\"\nstatus: draft\n---\nBody"},
      {"yaml quoted keys", "---\n\"title\": a\n'tags': x\n---\n", "tags", Field::List{{"y"}}, Format::yaml,
       "---\n\"title\": a\ntags: [\"y\"]\n---\n"},
      {"yaml lookalikes are other keys", "---\n  title: x\ntitle : y\ntitles: z\n---\n", "title", Field::Text{"n"},
       Format::yaml, "---\n  title: x\ntitle : y\ntitles: z\ntitle: \"n\"\n---\n"},
      {"yaml remove with continuation lines", "---\ntitle: a\ntags:\n  - x\n\n  - y\n\nstatus: draft\n---\nBody",
       "tags", std::nullopt, Format::yaml, "---\ntitle: a\n\nstatus: draft\n---\nBody"},
      {"yaml key with a colon inside is another key", "---\ntags:*d - t:  {z: 3}\n---\n", "tags", Field::Text{"n"},
       Format::yaml, "---\ntags:*d - t:  {z: 3}\ntags: \"n\"\n---\n"},
      {"yaml block list without indent", "---\ntags:\n- x\n- y\nnext: 1\n---\n", "tags", Field::List{{"z"}},
       Format::yaml, "---\ntags: [\"z\"]\nnext: 1\n---\n"},
      {"yaml block scalar", "---\ndescription: |\n  one\n  two\ntitle: t\n---\n", "description", Field::Text{"x"},
       Format::yaml, "---\ndescription: \"x\"\ntitle: t\n---\n"},
      {"yaml append", "---\ntitle: a\n---\nBody", "status", Field::Text{"published"}, Format::toml,
       "---\ntitle: a\nstatus: \"published\"\n---\nBody"},
      {"yaml remove missing key normalises only", "\xEF\xBB\xBF---  \r\ntitle: a\r\n---\r\nBody\r\nmore\r\n", "x",
       std::nullopt, Format::yaml, "---\ntitle: a\n---\nBody\r\nmore\r\n"},
      {"crlf replace", "---\r\ntitle: a\r\ntags:\r\n  - x\r\n---\r\n\r\nBody\r\n", "tags", Field::Bool{true},
       Format::yaml, "---\ntitle: a\ntags: true\n---\n\r\nBody\r\n"},
      {"closing line ends the file", "---\ntitle: a\n---", "title", Field::Text{"b"}, Format::yaml,
       "---\ntitle: \"b\"\n---\n"},
      {"empty head", "---\n---\nBody", "title", Field::Text{"T"}, Format::yaml, "---\ntitle: \"T\"\n---\nBody"},
      {"toml before first table", "+++\ntitle = \"a\"\n[params]\nx = 1\n+++\n", "status", Field::Text{"published"},
       Format::yaml, "+++\ntitle = \"a\"\nstatus = \"published\"\n[params]\nx = 1\n+++\n"},
      {"toml keys inside tables are not top-level", "+++\n[params]\ntitle = 1\n+++\n", "title", Field::Text{"t"},
       Format::yaml, "+++\ntitle = \"t\"\n[params]\ntitle = 1\n+++\n"},
      {"toml multi-line array", "+++\ntitle = \"a\"\ntags = [\n  \"a\",\n  \"b\",\n]\ndraft = true\n+++\nB", "tags",
       Field::List{{"c"}}, Format::yaml, "+++\ntitle = \"a\"\ntags = [\"c\"]\ndraft = true\n+++\nB"},
      {"toml multi-line string", "+++\nbody = \"\"\"\none\ntwo\"\"\"\nx = 1\n+++\n", "body", std::nullopt, Format::yaml,
       "+++\nx = 1\n+++\n"},
      {"toml spacing and quotes", "+++\n  title=\"a\"\n'draft' = true\n+++\n", "draft", Field::Bool{false},
       Format::yaml, "+++\n  title=\"a\"\ndraft = false\n+++\n"},
      {"toml dotted key is another key", "+++\ntitle.main = \"x\"\n+++\n", "title", Field::Text{"t"}, Format::yaml,
       "+++\ntitle.main = \"x\"\ntitle = \"t\"\n+++\n"},
      {"toml removing a key held only by a dotted key or a table changes nothing",
       "+++\ntitle \t.\tle = 0\n[title.x]\ny = 1\n+++\nB", "title", std::nullopt, Format::yaml,
       "+++\ntitle \t.\tle = 0\n[title.x]\ny = 1\n+++\nB"},
      {"toml head that does not parse: run trial", "+++\ntags = [\n  \"a\",\n]\nbroken = \n+++\n", "tags",
       Field::List{}, Format::yaml, "+++\ntags = []\nbroken = \n+++\n"},
      {"toml no run reads: the key line alone", "+++\ntags = [\n  \"a\",\n+++\n", "tags", Field::List{}, Format::yaml,
       "+++\ntags = []\n  \"a\",\n+++\n"},
      {"toml key line inside another key's multi-line string is its text",
       "+++\nbody = \"\"\"\ntitle = x\n\"\"\"\n+++\n", "title", std::nullopt, Format::yaml,
       "+++\nbody = \"\"\"\ntitle = x\n\"\"\"\n+++\n"},
      {"toml key found past a multi-line string holding its name",
       "+++\nbody = \"\"\"\ntags = [\n\"\"\"\ntags = [\"a\"]\n+++\n", "tags", Field::List{{"b"}}, Format::yaml,
       "+++\nbody = \"\"\"\ntags = [\n\"\"\"\ntags = [\"b\"]\n+++\n"},
      {"toml key line inside a dotted key's multi-line string is its text", "+++\nb.d = \"\"\"\ntags =\n\"\"\"\n+++\n",
       "tags", Field::Bool{true}, Format::yaml, "+++\nb.d = \"\"\"\ntags =\n\"\"\"\ntags = true\n+++\n"},
      {"yaml key line inside another key's quoted text is its text", "---\nt: \"\ntitle:\n\"\n---\n", "title",
       std::nullopt, Format::yaml, "---\nt: \"\ntitle:\n\"\n---\n"},
      {"yaml key found past a quoted text holding its name", "---\nc: \"\ntags:\n\"\ntags: x\n---\n", "tags",
       Field::Bool{true}, Format::yaml, "---\nc: \"\ntags:\n\"\ntags: true\n---\n"},
      {"yaml replace takes the whole quoted text", "---\ntitle: \"one\ntwo\"\nx: 1\n---\n", "title", Field::Text{"n"},
       Format::yaml, "---\ntitle: \"n\"\nx: 1\n---\n"},
      {"yaml lines split at U+0085 inside a value", "---\nd: \"\xc2\x85x\ntitle: y\"\ntitle: z\n---\n", "title",
       Field::Text{"n"}, Format::yaml, "---\nd: \"\xc2\x85x\ntitle: y\"\ntitle: \"n\"\n---\n"},
      {"yaml lone carriage returns end lines", "---\ntags: \ra:\r\re: a\r\r\n -\n---\n", "tags", Field::Bool{true},
       Format::yaml, "---\ntags: true\na:\n\ne: a\n\n -\n---\n"},
      {"yaml lone carriage return before a closing line is kept", "---\na: 1\r---\n---\nB", "b", Field::Bool{true},
       Format::yaml, "---\na: 1\r---\nb: true\n---\nB"},
      {"yaml lone carriage return after a closing line is kept", "---\n---\rH\n---\nB", "b", Field::Bool{true},
       Format::yaml, "---\n---\rH\nb: true\n---\nB"},
      {"byte order mark opening a toml head",
       "+++\n\xEF\xBB\xBF"
       "[s]\n+++\n",
       "tags", Field::Bool{true}, Format::yaml,
       "+++\ntags = true\n\xEF\xBB\xBF"
       "[s]\n+++\n"},
      {"byte order mark opening a yaml head",
       "---\n\xEF\xBB\xBF"
       "d: \"\ntitle: x\"\ntitle: y\n---\n",
       "title", Field::Text{"n"}, Format::yaml,
       "---\n\xEF\xBB\xBF"
       "d: \"\ntitle: x\"\ntitle: \"n\"\n---\n"},
      {"toml table line inside a multi-line string is its text", "+++\nbody = '''\n[x]\n'''\n+++\n", "status",
       Field::Text{"s"}, Format::yaml, "+++\nbody = '''\n[x]\n'''\nstatus = \"s\"\n+++\n"},
      {"toml quote inside a bare value is no string",
       "+++\ntags = [\n  2a\"t\xef\xbb\xbd"
       "e: ,\n]\n+++\n",
       "tags", Field::List{}, Format::yaml,
       "+++\ntags = []\n  2a\"t\xef\xbb\xbd"
       "e: ,\n]\n+++\n"},
      {"no head: toml head added", "Old text\n", "title", Field::Text{"Hi"}, Format::toml,
       "+++\ntitle = \"Hi\"\n+++\n\nOld text\n"},
      {"no head, no value", "Old text\n", "title", std::nullopt, Format::toml, "Old text\n"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure, which would otherwise show just two long strings.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit(c.text, c.key, c.value, c.format_if_new), c.expected);
  }
}

// Edited files read back with the new value and every other field unchanged.
TEST(Edit, RoundTripsThroughFields) {
  // None of these has a status key, which the comparisons below rely on. They cover a block list,
  // a byte order mark with CRLF, a table after the keys, and an empty head.
  const std::string files[] = {
      "---\ntitle: a\ntags:\n  - x\n  - y\ndraft: true\n---\nBody\n",
      "\xEF\xBB\xBF---\r\ntitle: a\r\ndate: 2024-05-01\r\n---\r\n\r\nBody\r\n",
      "+++\ntitle = \"a\"\ntags = [\n  \"x\",\n]\n[params]\nk = 1\n+++\nBody\n",
      "---\n---\n",
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    Fields before = fields(file);
    // The comma shows that the value is quoted and read back as one text, not split like a list.
    // For the TOML file the key must land above [params], or fields would not find it at the top
    // level.
    std::string edited = edit(file, "status", Field::Text{"pub, lished"}, Format::yaml);
    Fields after = fields(edited);
    EXPECT_EQ(text(after, "status"), "pub, lished");
    // With the added key taken out, what remains must equal the first reading, so a lost, changed
    // or extra field fails here.
    after.erase("status");
    EXPECT_EQ(after, before);
    EXPECT_EQ(body(edited), body(file));
    // Starts from the edited text, not from the file, so it also shows that edit can find and
    // remove a line it wrote itself. The fields are compared and not the bytes, because line ends
    // in the head may have changed.
    std::string removed = edit(edited, "status", std::nullopt, Format::yaml);
    EXPECT_EQ(fields(removed), before);
  }
}

}  // namespace
}  // namespace quillary::frontmatter
