#include "platform/markdown.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Markdown, RendersTablesAndStrikethroughButNoOtherExtension) {
  struct Case {
    const char* markdown;
    const char* expected;
  } cases[] = {
      {"Hello *there*", "<p>Hello <em>there</em></p>\n"},
      {"~~gone~~", "<p><del>gone</del></p>\n"},
      {"| a | b |\n|---|---|\n| 1 | 2 |\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n"
       "</tr>\n</tbody>\n</table>\n"},
      // Autolinking is another extension: a bare address stays text.
      {"see https://example.org", "<p>see https://example.org</p>\n"},
      // The post's own inline HTML passes through.
      {"<b>bold</b>", "<p><b>bold</b></p>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::markdown::to_html(c.markdown), c.expected) << c.markdown;
}

}  // namespace
