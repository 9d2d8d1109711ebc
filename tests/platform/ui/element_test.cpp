/*
 * Checks the markup that elements turn into, by mounting each one in a headless page and comparing
 * the resulting HTML exactly. The cases cover escaping by context (text, attribute values, style
 * sheets), the refusal of unsuitable names, attribute order, void tags and number formatting.
 */
#include "platform/ui/element.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

std::string render(Element e) {
  Headless h;
  h.mount(std::move(e));
  return h.html();
}

// Text and attribute values escape differently: both escape ampersands and angle brackets, but
// only attribute values escape the two quote characters.
TEST(Escaping, HostileTextStaysText) {
  struct Case {
    std::string input;
    std::string in_text;
    std::string in_attr;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onmouseover=\"steal()", "\" onmouseover=\"steal()", "&quot; onmouseover=&quot;steal()"},
      {"it's", "it's", "it&#39;s"},
      {"&amp; stays literal", "&amp;amp; stays literal", "&amp;amp; stays literal"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;", "&lt;img src=x onerror=alert(1)&gt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(span({}, c.input)), "<span>" + c.in_text + "</span>") << c.input;
    EXPECT_EQ(render(a({title(c.input)})), "<a title=\"" + c.in_attr + "\"></a>") << c.input;
  }
}

// Browsers do not decode character references inside a style element, so escaping the > would
// break the selector. Only the "</" sequence is changed, to "<\/".
TEST(Escaping, StyleSheetCannotCloseItsElement) {
  EXPECT_EQ(render(style_sheet("a > b { x: 1 }</style><script>x()</script>")),
            "<style>a > b { x: 1 }<\\/style><script>x()<\\/script></style>");
}

// A name has no escaped form, so the builders throw as soon as they are called, before anything is
// rendered.
TEST(Escaping, NamesThatAreNotPlainAreRefused) {
  EXPECT_THROW(attr("onclick=\"x\" a", "1"), std::invalid_argument);
  EXPECT_THROW(attr("", "1"), std::invalid_argument);
  EXPECT_THROW(el("div><script", {}), std::invalid_argument);
}

// A flag that is true becomes an attribute with an empty value; a false one leaves nothing behind.
TEST(Markup, AttributesKeepTheirOrderAndVoidTagsHaveNoEnd) {
  EXPECT_EQ(render(div({cls("a"), id("b"), flag("hidden", true), flag("disabled", false)},
                       input({type("text"), value("v")}), br({}))),
            "<div class=\"a\" id=\"b\" hidden=\"\"><input type=\"text\" value=\"v\"><br></div>");
  EXPECT_EQ(render(raw_html("<b>kept</b>")), "<b>kept</b>");
}

// Digits are the fewest that read back as the same double, never with an exponent: 1e21 is written
// out in full. Negative zero loses its sign.
TEST(Markup, NumbersInShortestForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{15, "15"},
               {0, "0"},
               {-0.0, "0"},
               {20.0 / 13, "1.5384615384615385"},
               {140.0 / 13, "10.76923076923077"},
               {4, "4"},
               {-6.5, "-6.5"},
               {1e21, "1000000000000000000000"},
               {0.0001, "0.0001"}};
  for (const auto& c : cases) EXPECT_EQ(number(c.v), c.text);
}

}  // namespace
}  // namespace platform::ui
