/*
 * Pins how fields are written out as YAML or TOML. render() makes one line from a key and a value,
 * without a line end, and build() puts such lines between fences and adds the body. The round trip
 * test feeds built files to fields(), text(), list() and flag(), which holds writer and reader to
 * one another.
 */
#include <gtest/gtest.h>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter {
namespace {

using L = std::vector<std::string>;

TEST(Render, Lines) {
  struct Case {
    Format format;
    const char* key;
    Field value;
    std::string expected;
  };
  const Case cases[] = {
      {Format::yaml, "title", Field::Text{"Hello"}, "title: \"Hello\""},
      {Format::toml, "draft", Field::Bool{false}, "draft = false"},
      {Format::yaml, "tags", Field::List{{"web", "notes"}}, "tags: [\"web\", \"notes\"]"},
      {Format::yaml, "tags", Field::List{}, "tags: []"},
      {Format::yaml, "t", Field::Text{"a\"b\\c\nd\te\rf\bg\fh\x01i"}, "t: \"a\\\"b\\\\c\\nd\\te\\rf\\bg\\fh\\u0001i\""},
      {Format::yaml, "t", Field::Text{"Grüße ✓"}, "t: \"Grüße ✓\""},
      {Format::yaml, "t", Field::Text{"del\x7f c1\xc2\x85 ls\xe2\x80\xa8 x\xef\xbf\xbe\xef\xbf\xbf"},
       "t: \"del\\u007f c1\\u0085 ls\\u2028 x\\ufffe\\uffff\""},
      {Format::yaml, "t", Field::Text{"bad\xff"}, "t: \"bad\xef\xbf\xbd\""},
      {Format::yaml, "my key", Field::Bool{true}, "my key: true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(render(c.format, c.key, c.value), c.expected);
  }
}

// Every value form, however awkward its text, reads back as itself in both syntaxes.
TEST(Render, ReadsBackInBothSyntaxes) {
  std::string every_control;
  // Starts at 1, so the zero byte is not covered.
  for (int c = 1; c < 0x20; ++c) every_control += static_cast<char>(c);
  every_control += "\x7f\xc2\x80\xc2\x85\xc2\x9f\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf\xef\xbf\xbe\xef\xbf\xbf";
  // Texts such as null, true and [x] would come back as other kinds if they were written without
  // quotes.
  const std::string texts[] = {
      "plain", "", "a: b # c", "'q' \"dq\" \\", "multi\nline\r\n", every_control, "é ✓ 𝄞", "null", "true", "-", "[x]"};
  for (Format format : {Format::yaml, Format::toml}) {
    for (const auto& t : texts) {
      SCOPED_TRACE(t);
      std::string file = build(format, {{"t", Field::Text{t}}, {"l", Field::List{{t, "b"}}}, {"f", Field::Bool{true}}},
                               "");
      Fields f = fields(file);
      EXPECT_EQ(text(f, "t"), t) << file;
      // An empty item of a real list survives, unlike an empty part of a comma string.
      EXPECT_EQ(list(f, "l"), (L{t, "b"})) << file;
      EXPECT_EQ(flag(f, "f"), true) << file;
    }
  }
}

TEST(Build, NewFiles) {
  EXPECT_EQ(build(Format::yaml, {{"title", Field::Text{"T"}}, {"draft", Field::Bool{true}}}, "Text"),
            "---\ntitle: \"T\"\ndraft: true\n---\n\nText");
  // build() puts its own empty line before the body and keeps the body's, so B ends up below two.
  EXPECT_EQ(build(Format::toml, {{"tags", Field::List{{"a"}}}}, "\nB"), "+++\ntags = [\"a\"]\n+++\n\n\nB");
  EXPECT_EQ(build(Format::yaml, {}, "x"), "---\n\n---\n\nx");
}

}  // namespace
}  // namespace quillary::frontmatter
