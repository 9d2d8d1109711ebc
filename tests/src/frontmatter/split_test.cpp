/*
 * Pins how a text is cut into head and body and how a body is replaced. split() finds the fences
 * and returns the parts as they stand, or none when there is no complete head. body() goes a step
 * further and drops the line ends before the text, and with_body() swaps the body while leaving
 * the bytes of the head alone.
 */
#include <gtest/gtest.h>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter {
namespace {

TEST(Split, FindsHeadAndBody) {
  struct Case {
    std::string text;
    std::optional<Format> format;  // none: no head
    std::string head, body;
  };
  // The closing fence must match the opening one in kind and start its line, though spaces and
  // tabs may trail it. The first match wins, so a later --- stays in the body. A byte order mark
  // before the opening fence is skipped.
  const Case cases[] = {
      {"---\ntitle: x\n---\nHello", Format::yaml, "title: x\n", "Hello"},
      {"---\ntitle: x\n---", Format::yaml, "title: x\n", ""},
      {"---\n---\nbody", Format::yaml, "", "body"},
      {"+++\ntitle = 'x'\n+++\n\nText", Format::toml, "title = 'x'\n", "\nText"},
      {"---  \r\ntitle: x\r\n---\r\n\r\nHello", Format::yaml, "title: x\r\n", "\r\nHello"},
      {"\xEF\xBB\xBF---\na: 1\n---\nb", Format::yaml, "a: 1\n", "b"},
      {"---\t\na: 1\n--- \t\nb", Format::yaml, "a: 1\n", "b"},
      {"---\nrule\n---\nmore\n---\nend", Format::yaml, "rule\n", "more\n---\nend"},
      {"----\ntitle: x\n----\n", std::nullopt, "", ""},
      {"--- a\ntitle: x\n---\n", std::nullopt, "", ""},
      {"---\ntitle: x\n", std::nullopt, "", ""},
      {"---\ntitle: x\n ---\n", std::nullopt, "", ""},
      {"+++\ntitle = 1\n---\n", std::nullopt, "", ""},
      {"---", std::nullopt, "", ""},
      {"\xEF\xBB\xBF--", std::nullopt, "", ""},
      {"Hello", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parts = split(c.text);
    ASSERT_EQ(parts.has_value(), c.format.has_value());
    if (!parts) {
      // Without a head the whole text is the body.
      EXPECT_EQ(body(c.text), c.text);
      continue;
    }
    EXPECT_EQ(parts->format, *c.format);
    EXPECT_EQ(parts->head, c.head);
    EXPECT_EQ(parts->body, c.body);
  }
}

TEST(Split, BodyDropsLeadingLineEndsOnly) {
  EXPECT_EQ(body("---  \r\ntitle: x\r\n---\r\n\r\nHello"), "Hello");
  EXPECT_EQ(body("---\na: 1\n---\n\n  \tindented"), "  \tindented");
  EXPECT_EQ(body("---\nrule\n---\nmore\n---\nend"), "more\n---\nend");
  EXPECT_EQ(body("just text\n"), "just text\n");
}

TEST(Split, WithBodyKeepsTheHeadByteForByte) {
  struct Case {
    std::string text, new_body, expected;
  };
  // Line ends at the start of the new body shrink to one \n, even in a file that uses \r\n, and a
  // closing fence without a line end gains one. With no head the new body comes back untouched.
  const Case cases[] = {
      {"---\na: 1\n---\nold", "\n\nnew", "---\na: 1\n---\n\nnew"},
      {"---\na: 1\n---", "new", "---\na: 1\n---\nnew"},
      {"\xEF\xBB\xBF---  \r\na: 1\r\n---\r\nold\r\n", "\r\nnew", "\xEF\xBB\xBF---  \r\na: 1\r\n---\r\n\nnew"},
      {"no head", "\nnew", "\nnew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(with_body(c.text, c.new_body), c.expected);
  }
}

}  // namespace
}  // namespace quillary::frontmatter
