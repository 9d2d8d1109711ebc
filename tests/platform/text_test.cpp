/*
 * Pins down how the text helpers treat bytes: strict UTF-8 checking and lossy repair, stepping and
 * slicing by code point, trimming, case folding, and splitting into words and lines. The tests are
 * independent and mostly tables of input and expected output. One rule links many of them: a byte
 * that is not part of valid UTF-8 stands as a unit of its own, so it is replaced, counted and
 * stepped over singly.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::text {
namespace {

TEST(Text, Utf8IsStrict) {
  // The overlong, surrogate and upper-limit rows sit on the edges of the valid ranges: ED 9F BF is
  // the last code point before the surrogates and passes, while ED A0 80 is the next one and
  // fails. An embedded NUL is valid, which is why that row gives its length explicitly.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain", true},
      {std::string("a\0b", 3), true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},       // euro sign
      {"\xF0\x9F\x98\x80", true},   // emoji
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\xAF", false},          // overlong slash
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong slash, three bytes
      {"\xE0\x9F\xBF", false},      // overlong U+07FF
      {"\xF0\x80\x80\xAF", false},  // overlong slash, four bytes
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xED\xA0\x80", false},      // high surrogate U+D800
      {"\xED\xBF\xBF", false},      // low surrogate U+DFFF
      {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},  // five-byte form
      {"\xC3", false},                  // cut short
      {"\xE2\x82", false},
      {"\x80", false},      // lone continuation
      {"\xC3\x28", false},  // continuation missing
      {"\xFF", false},
  };
  for (const auto& [in, valid] : cases) EXPECT_EQ(is_utf8(in), valid) << testing::PrintToString(in);
}

// Replacement goes byte by byte, not once per broken sequence: the cut-off euro sign E2 82 yields
// two replacement characters and an encoded surrogate yields three.
TEST(Text, LossyReplacesEachInvalidByte) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xE2\x82", r + r},
      {"x\xE2\x82\xAC\x80", "x\xE2\x82\xAC" + r},
      {r, r},  // a real U+FFFD stays one
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(lossy_utf8(in), out) << testing::PrintToString(in);
    EXPECT_TRUE(is_utf8(lossy_utf8(in)));
  }
  // The path overload repairs a file name that is not UTF-8 in the same way, so the result can be
  // used as text.
  EXPECT_EQ(lossy_utf8(std::filesystem::path("dir/\xFF.md")), "dir/" + r + ".md");
}

TEST(Text, CodePoints) {
  EXPECT_EQ(count_code_points("caf\xC3\xA9s"), 5u);
  EXPECT_EQ(count_code_points("\xF0\x9D\x95\x8F"), 1u);
  // Invalid bytes count as one code point each, which agrees with the number of characters
  // lossy_utf8 would produce.
  EXPECT_EQ(count_code_points("\xFF\xFE"), 2u);
  EXPECT_EQ(count_code_points("\xC0\xAF"), 2u);
  // The offset is both input and output: it moves from 0 to 3 past the euro sign, but only to 1 on
  // the encoded surrogate, so a caller's loop still advances on bad input.
  std::size_t at = 0;
  EXPECT_EQ(next_code_point("\xE2\x82\xAC!", at), U'\u20AC');
  EXPECT_EQ(at, 3u);
  at = 0;
  EXPECT_EQ(next_code_point("\xED\xA0\x80", at), U'\uFFFD');
  EXPECT_EQ(at, 1u);
  // The second argument is the offset just past the wanted character. From 3 the two bytes of
  // U+00E9 are read; 2 falls inside it, leaving a lone lead byte and so U+FFFD; 0 has nothing
  // before it and gives 0.
  EXPECT_EQ(code_point_before("a\xC3\xA9", 3), U'\u00E9');
  EXPECT_EQ(code_point_before("a\xC3\xA9", 2), U'\uFFFD');
  EXPECT_EQ(code_point_before("a", 0), 0u);
  // Limits are in code points, not bytes: this string has five code points in six bytes, so the
  // first two take three bytes. A limit beyond the length returns the whole string.
  EXPECT_EQ(first_code_points("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(last_code_points("h\xC3\xA9llo", 4), "\xC3\xA9llo");
  EXPECT_EQ(last_code_points("ab", 5), "ab");
  // One character for each encoded length, from one to four bytes, must survive writing and
  // reading back.
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    std::string out;
    append_utf8(out, c);
    std::size_t back = 0;
    EXPECT_EQ(next_code_point(out, back), c);
    EXPECT_EQ(back, out.size());
  }
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string in, both, start, end;
  };
  const std::vector<Case> cases = {
      {"", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\v\f\r\n x \n", "x", "x \n", "\t\v\f\r\n x"},
      {"\xC2\xA0x\xE2\x80\x83", "x", "x\xE2\x80\x83", "\xC2\xA0x"},          // no-break space, em space
      {"\xC2\x85x\xE3\x80\x80", "x", "x\xE3\x80\x80", "\xC2\x85x"},          // next line, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},          // invalid bytes are kept
      {"\xE0\x80\xA0x\xE0\x80\xA0", "\xE0\x80\xA0x\xE0\x80\xA0", "\xE0\x80\xA0x\xE0\x80\xA0",
       "\xE0\x80\xA0x\xE0\x80\xA0"},  // an overlong space is not a space
      {"\x80 ", "\x80", "\x80 ", "\x80"},
      {"   ", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode(c.in), c.both) << testing::PrintToString(c.in);
    EXPECT_EQ(trim_unicode_start(c.in), c.start) << testing::PrintToString(c.in);
    EXPECT_EQ(trim_unicode_end(c.in), c.end) << testing::PrintToString(c.in);
    // Blank means that trimming both ends leaves nothing, so the empty string is blank too.
    EXPECT_EQ(is_unicode_blank(c.in), c.both.empty()) << testing::PrintToString(c.in);
  }
}

TEST(Text, AsciiHelpersLeaveOtherBytesAlone) {
  EXPECT_EQ(trim_ascii(" \t\v\f\r\nx y\n"), "x y");
  EXPECT_EQ(trim_ascii("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(trim_ascii("  "), "");
  EXPECT_EQ(lower_ascii("MiXeD \xC3\x89"), "mixed \xC3\x89");
  EXPECT_TRUE(equals_ascii_nocase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ascii_nocase("utf-8", "utf8"));
  // The second bytes 89 and A9 differ only in bit 20 hex, just as ASCII letter cases do, so a
  // comparison that ignored that bit for every byte would wrongly match.
  EXPECT_FALSE(equals_ascii_nocase("\xC3\x89", "\xC3\xA9"));
}

TEST(Text, UnicodeCaseAndClasses) {
  // Lowercasing depends on position: the capital sigma that starts the word becomes CF 83, while
  // the one that ends it becomes CF 82.
  EXPECT_EQ(lower_unicode("\xC3\x89T\xC3\x89 \xCE\xA3\xCE\x91\xCE\xA3"),
            "\xC3\xA9t\xC3\xA9 \xCF\x83\xCE\xB1\xCF\x82");  // final sigma
  EXPECT_EQ(lower_unicode("A\xFF"), "a\xEF\xBF\xBD");
  EXPECT_TRUE(is_unicode_alnum(U'\u00E9'));
  EXPECT_TRUE(is_unicode_alnum(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(is_unicode_alnum(U'-'));
  EXPECT_FALSE(is_unicode_space(U'\u200B'));
  EXPECT_TRUE(is_unicode_space(U'\u2028'));
}

TEST(Text, WordsAndLines) {
  EXPECT_EQ(unicode_words(" one\xC2\xA0two\tthree \n"), (std::vector<std::string_view>{"one", "two", "three"}));
  EXPECT_EQ(unicode_words("  "), std::vector<std::string_view>{});
  // Counting gives the number of words the list holds, whatever the spaces and bytes.
  for (std::string_view text : {"", " ", "a", " a b  c ", "one\xC2\xA0two",
                                "a\xE3\x80\x80"
                                "b\xE2\x80\xAF"
                                "c",
                                "a\xC2\x85"
                                "b",
                                "\xFF\xFE x", "x\xC2", "\xE2\x80", "caf\xC3\xA9 na\xC3\xAFve\r\n", "\t\v\f\rz\x1F"})
    EXPECT_EQ(count_unicode_words(text), unicode_words(text).size()) << testing::PrintToString(std::string(text));
  // A line feed ends a line and does not open another, so "a\n" is one line and "\n" is one empty
  // line. A carriage return is dropped only directly before a line feed.
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> cases = {
      {"", {}},           {"a", {"a"}}, {"a\n", {"a"}}, {"a\r\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb", {"a\rb"}},  // a lone carriage return is no break
      {"\n", {""}},
  };
  for (const auto& [in, lines] : cases) EXPECT_EQ(lines_of(in), lines) << testing::PrintToString(in);
}

}  // namespace
}  // namespace platform::text
