/*
 * Checks the text helpers on UTF-8 input: trimming, counting words and characters, and quoting as
 * JSON. White space here includes the Unicode kinds, and invalid bytes have to pass through
 * without being lost.
 */
#include "kestrum/mcp/text.hpp"

#include <gtest/gtest.h>

#include "platform/text.hpp"

#include <string>
#include <vector>

namespace kestrum::mcp::text {
namespace {

TEST(Text, TrimsUnicodeWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\r\n x \n", "x"},
      {"\xC2\xA0x\xE2\x80\x83", "x"},  // no-break space, em space
      {"\xE3\x80\x80"
       "日本\xE3\x80\x80",
       "日本"},  // ideographic space around CJK
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},                           // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are kept
      {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(std::string(platform::text::trim_unicode(in)), out) << in;
}

TEST(Text, CountsWordsAndCharacters) {
  EXPECT_EQ(words("one two\tthree\n"), 3u);
  EXPECT_EQ(words("a  b\nc"), 3u);
  EXPECT_EQ(words(""), 0u);
  // The no-break space is a separator like the plain ones, so nothing is left to count.
  EXPECT_EQ(words(" \xC2\xA0 "), 0u);
  EXPECT_EQ(words("x\xE3\x80\x80y"), 2u);
  // Counts code points, not bytes: the two bytes of "é" are one. A byte that isn't valid UTF-8
  // counts as one by itself.
  EXPECT_EQ(platform::text::count_code_points("caf\xC3\xA9s"), 5u);
  EXPECT_EQ(platform::text::count_code_points("\xF0\x9D\x95\x8F"), 1u);
  EXPECT_EQ(platform::text::count_code_points("\xFF\xFE"), 2u);
}

TEST(Text, QuotesLikeAJsonLiteral) {
  EXPECT_EQ(quoted("sub/b.jpg"), "\"sub/b.jpg\"");
  EXPECT_EQ(quoted(""), "\"\"");
  EXPECT_EQ(quoted("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

}  // namespace
}  // namespace kestrum::mcp::text
