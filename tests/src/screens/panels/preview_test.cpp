#include "screens/panels/preview.hpp"

#include <gtest/gtest.h>

#include "screens/panels/local_images.hpp"
#include "screens/panels/sanitize.hpp"
#include "platform/ui/headless.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::panels {
namespace {

namespace stdfs = std::filesystem;

TEST(SanitizePostHtml, KeepsDocumentMarkupAndDropsWhatCouldRunOrRestyle) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"<p>Hi <strong>there</strong> &amp; <em>you</em></p>", "<p>Hi <strong>there</strong> &amp; <em>you</em></p>"},
      {"<script>window.x=1</script><p>a</p>", "<p>a</p>"},
      {"<SCRIPT src=x></SCRIPT >b", "b"},
      {"<style>body{display:none}</style>c", "c"},
      {"<img src=\"a.png\" onerror=\"alert(1)\" alt=\"A\">", "<img src=\"a.png\" alt=\"A\">"},
      {"<a href=\"javascript:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"jav&#x61;script:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\" java\tscript:alert(1)\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"https://e.org/?a=1&amp;b=2\">x</a>",
       "<a href=\"https://e.org/?a=1&amp;b=2\" rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"/about/\">x</a>", "<a href=\"https://me.example/about/\" rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"//evil.example/\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<div data-on-click=\"3\" id=\"md-editor\" class=\"modal\" style=\"position:fixed\">d</div>", "<div>d</div>"},
      {"<iframe src=\"https://e.org\"></iframe><form><input value=x><button>b</button></form>", "b"},
      {"<svg onload=alert(1)><circle/></svg>e", "e"},
      {"<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">", "<img>"},
      {"<img src=\"data:image/png;base64,iVBO\">", "<img src=\"data:image/png;base64,iVBO\">"},
      {"a < b <!-- c --> d", "a &lt; b  d"},
      {"<ui-c data-c=\"1\">x</ui-c>", "x"},
      {"<td colspan=\"2\" onclick=\"x\">t</td>", "<td colspan=\"2\">t</td>"},
      {"<p title='a\"b'>q</p>", "<p title=\"a&quot;b\">q</p>"},
  };
  for (const auto& r : rows) EXPECT_EQ(sanitize_post_html(r.in, "https://me.example/"), r.out) << r.in;
}

TEST(LocalImages, ResolveOnlyInsideTheSite) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  test_support::write_file(site, "public/images/b.png", "png-b");
  test_support::write_file(site, "content/post/pic.PNG", "png-c");
  test_support::write_file(site, "content/post/pic.bmp", "bmp");
  test_support::write_file(dir.path(), "outside.png", "secret");
  stdfs::create_symlink(dir.path() / "outside.png", site / "content/post/link.png");
  const stdfs::path post = site / "content/post/index.md";
  struct Row {
    const char* source;
    std::optional<stdfs::path> file;  // relative to the site
  };
  const Row rows[] = {
      {"/images/a.png", "static/images/a.png"},
      {"/images/b.png", "public/images/b.png"},
      {"pic.PNG?v=2", "content/post/pic.PNG"},
      {"pic.PNG#top", "content/post/pic.PNG"},
      {"?v=1", std::nullopt},
      {"https://e.org/a.png", std::nullopt},
      {"data:image/png;base64,AA", std::nullopt},
      {"../../../outside.png", std::nullopt},
      {"link.png", std::nullopt},
      {"/../outside.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = local_image_file(r.source, post, site, "static/images", "/images");
    if (r.file) {
      ASSERT_TRUE(got) << r.source;
      EXPECT_EQ(*got, stdfs::canonical(site / *r.file)) << r.source;
    } else {
      EXPECT_FALSE(got) << r.source << " gave " << got->string();
    }
  }
  EXPECT_EQ(local_image("pic.PNG", post, site, "static/images", "/images"), "data:image/png;base64,cG5nLWM=");
  EXPECT_FALSE(local_image("pic.bmp", post, site, "static/images", "/images"));
}

TEST(LocalImages, ThePreviewPointsAtTheAppSchemeAndServesOnlyWhatItHandedOut) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  std::string html = rewrite_images("<p><img src=\"/images/a.png\" alt=\"A\"><img src=\"/nope.png\"></p>",
                                    site / "content/p.md", site, "static/images", "/images");
  auto at = html.find("/local-image/");
  ASSERT_NE(at, std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"/nope.png\">"), std::string::npos);
  std::string route = html.substr(at + 1, html.find('"', at) - at - 1);
  auto served = serve_local_image(route.substr(0, route.find('?')));
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, std::make_pair(std::string("image/png"), std::string("png-a")));
  EXPECT_FALSE(serve_local_image("local-image/999999"));
  EXPECT_FALSE(serve_local_image("local-image/../etc/passwd"));
  EXPECT_FALSE(serve_local_image("index.html"));
}

TEST(Share, ProposesTheTextForEachNetwork) {
  state::Post post;
  post.title = "Hello";
  post.description = "  Why  ";
  post.lang = "en";
  post.name = "hello.md";
  post.text = "---\ntitle: Hello\n---\nBody\n";
  state::ProjectConfig settings;  // no address template: no link
  auto li = share(post, settings, state::Channel::LinkedIn);
  EXPECT_EQ(li.text, "Hello");
  EXPECT_EQ(li.angle, "Why");
  EXPECT_EQ(li.link, "");
  EXPECT_EQ(share(post, settings, state::Channel::Instagram).text, "Hello\n\nLink in bio.");
}

TEST(PreviewPanel, CopiedShowsOnlyOnceTheClipboardHoldsTheTeaser) {
  state::Post post;
  post.title = "Hello";
  post.lang = "en";
  post.path = "/nowhere/hello.md";
  post.text = "---\ntitle: Hello\n---\nBody\n";
  post.social = state::SocialPosts{.linkedin = "In \"quotes\" and \\ back", .twitter = "Short `one` ${x}"};
  for (bool clipboard_works : {true, false}) {
    ui::Headless h;
    h.services().clipboard_fails = !clipboard_works;
    h.mount(PreviewPanel,
            PreviewPanelProps{ui::Cell<std::optional<state::Post>>(post), ui::Cell<state::AppConfig>(),
                              ui::Cell<ContentMode>(ContentMode::blog()), ui::Cell<std::optional<Compose>>()});
    auto buttons = h.find_all(".social-card-header .btn-copy");
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_TRUE(buttons[1].click());
    h.settle();
    EXPECT_EQ(h.services().calls, std::vector<std::string>{"clipboard: Short `one` ${x}"});
    buttons = h.find_all(".social-card-header .btn-copy");
    EXPECT_EQ(buttons[1].text(), clipboard_works ? "Copied ✓" : "Copy");
    EXPECT_EQ(buttons[0].text(), "Copy");
    if (clipboard_works) {
      EXPECT_EQ(h.services().clipboard, "Short `one` ${x}");
    } else {
      EXPECT_EQ(h.find(".social-card .status-msg").text().rfind("Couldn't copy: ", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace quillary::screens::panels
