// Every character that markup gives a meaning, in text and in attribute values, through the markup the page is
// sent (first render and a later patch) and through the tree as the tests read it.
#include <gtest/gtest.h>

#include "platform/ui/component.hpp"
#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

struct ShownProps {
  Cell<std::string> shown;
  bool operator==(const ShownProps&) const = default;
};

// The same text as an attribute value, as a form field's value and as text.
Element Shown(Scope&, const ShownProps& p) {
  const std::string& s = p.shown.get();
  return div({title(s)}, input({value(s)}), span({}, s));
}

std::string shown_markup(const std::string& in_attr, const std::string& in_text) {
  return "<div title=\"" + in_attr + "\"><input value=\"" + in_attr + "\"><span>" + in_text + "</span></div>";
}

TEST(EscapingTable, EverySpecialCharacterInAttributesAndText) {
  struct Case {
    std::string input;
    std::string in_attr;
    std::string in_text;
  };
  const Case cases[] = {
      {"&", "&amp;", "&amp;"},
      {"<", "&lt;", "&lt;"},
      {">", "&gt;", "&gt;"},
      {"\"", "&quot;", "\""},
      {"'", "&#39;", "'"},
      // An attribute ended early would start markup of its own.
      {"x\" onclick=\"run()", "x&quot; onclick=&quot;run()", "x\" onclick=\"run()"},
      {"x' autofocus='", "x&#39; autofocus=&#39;", "x' autofocus='"},
      {"\"><script>run()</script>", "&quot;&gt;&lt;script&gt;run()&lt;/script&gt;",
       "\"&gt;&lt;script&gt;run()&lt;/script&gt;"},
      // A character reference typed by the user stays the text it was.
      {"&quot;&lt;&#39;&amp;", "&amp;quot;&amp;lt;&amp;#39;&amp;amp;", "&amp;quot;&amp;lt;&amp;#39;&amp;amp;"},
      {"&&<<>>\"\"''", "&amp;&amp;&lt;&lt;&gt;&gt;&quot;&quot;&#39;&#39;", "&amp;&amp;&lt;&lt;&gt;&gt;\"\"''"},
      // Characters without a meaning in quoted values and text pass as they are.
      {"a = `b` / c; é ✎", "a = `b` / c; é ✎", "a = `b` / c; é ✎"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Cell<std::string> shown(std::string("before"));
    Headless h;
    h.mount(Shown, ShownProps{shown});
    // A patch of a mounted component goes the same way as the first render.
    shown.set(c.input);
    h.settle();
    const std::string want = shown_markup(c.in_attr, c.in_text);
    EXPECT_EQ(h.page_html(), want) << "the markup the page was sent";
    EXPECT_EQ(h.html(), want) << "the tree's markup";
    EXPECT_EQ(h.find("div").attr("title"), c.input);
    EXPECT_EQ(h.find("span").text(), c.input);

    Headless fresh;
    fresh.mount(Shown, ShownProps{Cell<std::string>(c.input)});
    EXPECT_EQ(fresh.page_html(), want) << "a first render";
  }
}

}  // namespace
}  // namespace platform::ui
