/*
 * Checks the preview from a post's raw text to what the page shows. Markdown is turned into HTML
 * and sanitized, links are resolved against the published address, local images are given
 * temporary addresses, and the result is cut into parts so that a keystroke replaces little. Most
 * tests call one of these steps directly with a table of inputs and exact outputs. The later ones
 * mount the panel headless and change its selected post through a cell, then wait, since the
 * content is built after the change and not during it. Image tests work on real files in a
 * temporary directory, because links and file types on disk decide what may be served.
 */
#include "screens/panels/preview.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "screens/panels/local_images.hpp"
#include "screens/panels/sanitize.hpp"
#include "platform/ui/headless.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::panels {
namespace {

namespace stdfs = std::filesystem;

// Outputs are compared whole, so a row also fixes attribute order, escaping and the tags the
// parser adds, such as tbody around a bare table row.
TEST(SanitizePostHtml, KeepsDocumentMarkupAndDropsWhatCouldRunOrRestyle) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Addresses are judged after decoding: jav&#x61;script: becomes javascript: and loses its href,
  // and so does the spelling with a leading space and a tab inside. The link itself stays, with
  // its text and the rel that each kept link gets. Classes are dropped except a language- one with
  // a name after it, and only on code.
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
      {"<table><tr><td colspan=\"2\" onclick=\"x\">t</td></tr></table>",
       "<table><tbody><tr><td colspan=\"2\">t</td></tr></tbody></table>"},
      {"<a href=\"#later\">jump</a>", "<a href=\"#later\" rel=\"noopener noreferrer\">jump</a>"},
      {"<pre><code class=\"language-c++ modal\">x</code></pre>", "<pre><code class=\"language-c++\">x</code></pre>"},
      {"<code class=\"language-\">y</code>", "<code>y</code>"},
      {"<p class=\"language-cpp\">z</p>", "<p>z</p>"},
      {"<embed src=\"x.swf\"><p>after</p>", "<p>after</p>"},
      {"<svg><circle r=\"1\"><p>after</p><p>more</p>", "<p>after</p><p>more</p>"},
      {"<math><mi>x</mi><p>after</p>", "<p>after</p>"},
      {"<svg><a href=\"https://e.org\">s</a></svg>", ""},
      {"<p>a<div>b</p>", "<p>a</p><div>b<p></p></div>"},
      {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>",
       "<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;\"></p>"},
      {"<p title='a\"b'>q</p>", "<p title=\"a&quot;b\">q</p>"},
  };
  for (const auto& r : rows) EXPECT_EQ(sanitize_post_html(r.in, "https://me.example/"), r.out) << r.in;
}

// An element dropped with its contents that is never closed holds the rest of the post in the parsed tree: only
// the element goes, and what follows it is read and kept as ever. Closed, or of another namespace, it goes whole.
TEST(SanitizePostHtml, AnElementLeftOpenDropsOnlyItself) {
  struct Row {
    const char* in;
    const char* out;
  };
  // What an unclosed element held comes out as ordinary content: <script>alert(1)<p>b</p> gives
  // the harmless text alert(1) and then the paragraph. In the list row, an open object keeps </li>
  // and </ul> from closing the list in the HTML parser, which is why paragraph c ends up inside
  // the item.
  const Row rows[] = {
      {"<p>a</p><object data=\"x.swf\"><p>b</p>\n<p>c</p>\n", "<p>a</p><p>b</p>\n<p>c</p>\n"},
      {"<p>a</p><applet code=\"x\"><p>b</p>", "<p>a</p><p>b</p>"},
      {"<object><param name=\"a\"></object><p>c</p>", "<p>c</p>"},
      {"<p>a</p><textarea>x<p>b &amp; c</p>", "<p>a</p>x<p>b &amp; c</p>"},
      {"<p>a</p><script>alert(1)<p>b</p>", "<p>a</p>alert(1)<p>b</p>"},
      {"<p>a</p><style>p{}<p>b</p>", "<p>a</p>p{}<p>b</p>"},
      {"<p>a</p><iframe src=\"https://e.org\"><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><xmp><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><noembed><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><plaintext><p>b</p>", "<p>a</p><p>b</p>"},
      {"<p>a</p><select><option>1<p>b</p>", "<p>a</p>1<p>b</p>"},
      {"<p>a</p><template><p>b</p>", "<p>a</p><p>b</p>"},
      {"<title>t<p>b</p>", "t<p>b</p>"},
      {"<frameset><p>b</p>", "<p>b</p>"},
      {"<ul><li>a<object><p>b</p></li></ul><p>c</p>", "<ul><li>a<p>b</p><p>c</p></li></ul>"},
      // What the rest holds is checked as any post is.
      {"<object><script>alert(1)</script><img src=x onerror=alert(1)><p>b</p>", "<img src=\"x\"><p>b</p>"},
      {"<object><object><textarea><p>b</p>", "<p>b</p>"},
      // Their own content, closed or ended by the parser, goes with them.
      {"<textarea><p>b</p></textarea><p>c</p>", "<p>c</p>"},
      {"<select><option>1<input><p>c</p>", "<p>c</p>"},
      {"<svg><text>s<p>after</p>", "<p>after</p>"},
      {"<p>a</p><svg><text>s", "<p>a</p>"},
  };
  for (const auto& r : rows) EXPECT_EQ(sanitize_post_html(r.in, "https://me.example/"), r.out) << r.in;
}

// Posts whose raw HTML a text scan misread: everything after the markup has to reach the preview.
TEST(PreviewHtml, MarkupLeftOpenKeepsEveryParagraphAfterIt) {
  // None of these is closed. The last one holds text inside the svg, which has to disappear with
  // it while the Markdown after it stays.
  const char* const openers[] = {"<embed src=\"movie.swf\">", "<svg width=\"10\"><circle r=\"4\">", "<math><mi>x</mi>",
                                 "<svg><g><text>label"};
  for (const char* opener : openers) {
    state::Post post;
    post.lang = "en";
    post.name = "hello.md";
    // Blank lines on both sides keep the opener apart from the Markdown around it, so Second and
    // Third are still read as paragraphs of their own.
    post.text = std::string("---\ntitle: Hello\n---\nFirst\n\n") + opener + "\n\nSecond\n\nThird *here*\n";
    const std::string html = preview_html(post, {}, state::ProjectConfig{});
    for (const char* kept : {"<p>First</p>", "<p>Second</p>", "<p>Third <em>here</em></p>"})
      EXPECT_NE(html.find(kept), std::string::npos) << opener << " gave " << html;
    // A plain search for the names is enough, since none of the kept paragraphs contains any of
    // these words.
    for (const char* gone : {"embed", "svg", "circle", "math", "label"})
      EXPECT_EQ(html.find(gone), std::string::npos) << opener << " gave " << html;
  }
}

TEST(PreviewHtml, LinksLeadWhereTheyWouldFromThePublishedPost) {
  state::ProjectConfig settings;
  settings.site_url = "https://me.example/";
  settings.post_url = "{site_url}/{lang}/blog/{slug}/";
  struct Row {
    const char* markdown;
    const char* html;
  };
  const Row rows[] = {
      {"[jump](#later)", "<a href=\"#later\""},
      {"[next](next-post/)", "<a href=\"https://me.example/en/blog/hello/next-post/\""},
      {"[up](../other/)", "<a href=\"https://me.example/en/blog/other/\""},
      {"[root](/about/)", "<a href=\"https://me.example/about/\""},
      {"[query](?page=2)", "<a href=\"https://me.example/en/blog/hello/?page=2\""},
      {"[away](https://e.org/x)", "<a href=\"https://e.org/x\""},
      {"```cpp\nint x;\n```", "<pre><code class=\"language-cpp\">int x;\n</code></pre>"},
  };
  for (const auto& r : rows) {
    state::Post post;
    post.lang = "en";
    post.name = "hello.md";
    post.text = std::string("---\ntitle: Hello\n---\n") + r.markdown + "\n";
    const std::string html = preview_html(post, {}, settings);
    // Link rows stop at the quote that closes href, because more attributes, such as rel, follow
    // it.
    EXPECT_NE(html.find(r.html), std::string::npos) << r.markdown << " gave " << html;
  }
}

// Joined again, the parts must give back the input exactly, so text between elements has to belong
// to some part. Space after an element goes with that element, and text before the first one goes
// with the first.
TEST(PreviewParts, CutsAtTopLevelElementsAndKeepsEveryCharacter) {
  struct Row {
    const char* html;
    size_t most;
    std::vector<std::string> parts;
  };
  // The middle value is the largest number of parts allowed. With more elements than that,
  // neighbours are grouped evenly: five elements in at most two parts makes three per part, so
  // three and then two. Three elements with room for three stay single. Nested elements never
  // cause a cut, as the list with a paragraph inside it shows.
  const Row rows[] = {
      {"", 256, {}},
      {"just text", 256, {"just text"}},
      {"<p>a</p>\n<h2>b</h2>\n", 256, {"<p>a</p>\n", "<h2>b</h2>\n"}},
      {"lead <p>a</p>", 256, {"lead <p>a</p>"}},
      {"<ul><li><p>x</p></li><li>y</li></ul><p>z</p>", 256, {"<ul><li><p>x</p></li><li>y</li></ul>", "<p>z</p>"}},
      {"<p>a<br>b<img src=\"i.png\" alt=\"x &gt; y\"></p><p>c</p>",
       256,
       {"<p>a<br>b<img src=\"i.png\" alt=\"x &gt; y\"></p>", "<p>c</p>"}},
      {"<hr><p>a</p><img src=\"i.png\">\n", 256, {"<hr>", "<p>a</p>", "<img src=\"i.png\">\n"}},
      {"<pre><code class=\"language-cpp\">a &lt; b\n</code></pre><p>c</p>",
       256,
       {"<pre><code class=\"language-cpp\">a &lt; b\n</code></pre>", "<p>c</p>"}},
      {"<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p>", 2, {"<p>1</p><p>2</p><p>3</p>", "<p>4</p><p>5</p>"}},
      {"<p>1</p><p>2</p><p>3</p>", 3, {"<p>1</p>", "<p>2</p>", "<p>3</p>"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(preview_parts(r.html, r.most), r.parts) << r.html;
    std::string joined;
    for (const auto& part : preview_parts(r.html, r.most)) joined += part;
    EXPECT_EQ(joined, r.html);
  }

  // A long post's parts stay at most the bound, whatever its length.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<p>" + std::to_string(i) + "</p>\n";
  // A thousand paragraphs come out four to a part, by the same even grouping that put five
  // elements into parts of three and two.
  EXPECT_EQ(preview_parts(many).size(), 250u);
}

TEST(LocalImages, ResolveOnlyInsideTheSite) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  test_support::write_file(site, "public/images/b.png", "png-b");
  test_support::write_file(site, "content/post/pic.PNG", "png-c");
  test_support::write_file(site, "content/post/pic.bmp", "bmp");
  test_support::write_file(dir.path(), "outside.png", "secret");
  // By its name the link lies inside the site, but it leads outside. Only a check on the resolved
  // path can tell.
  stdfs::create_symlink(dir.path() / "outside.png", site / "content/post/link.png");
  const stdfs::path post = site / "content/post/index.md";
  struct Row {
    const char* source;
    // Empty means the source must not resolve to any file.
    std::optional<stdfs::path> file;  // relative to the site
  };
  // An address from the root is looked up under static/images with its /images prefix replaced,
  // and under public when it isn't found there. A query or fragment is cut off first, so ?v=1
  // leaves no name at all. From content/post, three steps up reach the real outside.png beside the
  // site, so that row is refused for where the file is and not because it is missing.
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
      // The result is a canonical path, so the expected one is made canonical too; otherwise a
      // temporary directory reached through a link would fail the comparison.
      EXPECT_EQ(*got, stdfs::canonical(site / *r.file)) << r.source;
    } else {
      EXPECT_FALSE(got) << r.source << " gave " << got->string();
    }
  }
  // The type comes from the extension in either case, not from the content, which is just the five
  // bytes png-c. Their base64 is cG5nLWM=.
  EXPECT_EQ(local_image("pic.PNG", post, site, "static/images", "/images"), "data:image/png;base64,cG5nLWM=");
  // The file exists inside the site, but its extension is not one that is shown.
  EXPECT_FALSE(local_image("pic.bmp", post, site, "static/images", "/images"));
}

// rewrite_images gives an address only to an image it finds inside the site, and leaves any other
// source as it was written. serve_local_image then answers for the addresses handed out that way.
TEST(LocalImages, ThePreviewPointsAtTheAppSchemeAndServesOnlyWhatItHandedOut) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  std::string html = rewrite_images("<p><img src=\"/images/a.png\" alt=\"A\"><img src=\"/nope.png\"></p>",
                                    site / "content/p.md", site, "static/images", "/images");
  auto at = html.find("/local-image/");
  ASSERT_NE(at, std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"/nope.png\">"), std::string::npos);
  // Takes the source from after its leading slash up to the closing quote. The query is cut off
  // before serving, because the route alone names the image.
  std::string route = html.substr(at + 1, html.find('"', at) - at - 1);
  auto served = serve_local_image(route.substr(0, route.find('?')));
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, std::make_pair(std::string("image/png"), std::string("png-a")));
  // Refused in turn: a token never handed out, a path in place of a token, and a route without the
  // local-image prefix.
  EXPECT_FALSE(serve_local_image("local-image/999999"));
  EXPECT_FALSE(serve_local_image("local-image/../etc/passwd"));
  EXPECT_FALSE(serve_local_image("index.html"));
}

TEST(LocalImages, AServedImageIsCheckedAgainWhenThePageAsksForIt) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  test_support::write_file(site, "static/images/b.png", "png-b");
  // The directory's name begins with the site's own name. Comparing the paths as plain text would
  // take site-private for something inside site.
  test_support::write_file(dir.path(), "site-private/notes.png", "secret");
  // Hands an image to the rewriting as a page would and returns the route it was given, without
  // slash or query.
  auto route_of = [&](const char* source) {
    std::string html = rewrite_images(std::string("<img src=\"") + source + "\">", site / "content/p.md", site,
                                      "static/images", "/images");
    auto at = html.find("/local-image/");
    EXPECT_NE(at, std::string::npos) << html;
    std::string route = html.substr(at + 1, html.find('"', at) - at - 1);
    return route.substr(0, route.find('?'));
  };
  const std::string a = route_of("/images/a.png");
  const std::string b = route_of("/images/b.png");
  ASSERT_TRUE(serve_local_image(a));
  // Tokens name nothing a page could count its way to.
  const std::string token = a.substr(std::string("local-image/").size());
  // The length keeps tokens from being guessed, and the next checks add that two images never
  // share one and that neither a small number nor a token short of its last character is accepted.
  EXPECT_GE(token.size(), 32u) << a;
  EXPECT_NE(a, b);
  EXPECT_FALSE(serve_local_image("local-image/0"));
  EXPECT_FALSE(serve_local_image("local-image/" + token.substr(0, token.size() - 1)));

  // The file behind a token handed out is swapped for a link to a file outside the site.
  stdfs::remove(site / "static/images/a.png");
  stdfs::create_symlink(dir.path() / "site-private/notes.png", site / "static/images/a.png");
  // The token was given out while the file was fine, so the location has to be checked at each
  // request and not just when the address was made.
  EXPECT_FALSE(serve_local_image(a));
  // ... and for a named pipe.
  stdfs::remove(site / "static/images/b.png");
  // Opening a pipe that nobody writes to can block, so it has to be recognised as something other
  // than a regular file before it is read.
  ASSERT_EQ(::mkfifo((site / "static/images/b.png").c_str(), 0600), 0);
  EXPECT_FALSE(serve_local_image(b));
  // A link that stays inside the site is still shown.
  test_support::write_file(site, "static/images/c.png", "png-c");
  stdfs::remove(site / "static/images/a.png");
  // The target is relative and so is resolved from the link's own directory, which keeps it inside
  // the site.
  stdfs::create_symlink("c.png", site / "static/images/a.png");
  auto served = serve_local_image(a);
  ASSERT_TRUE(served);
  // The token stands for the path and not for the bytes it first had: the address made for a.png
  // now gives the content of c.png.
  EXPECT_EQ(served->second, "png-c");
}

TEST(LocalImages, AddressesLastForOnePageLoad) {
  test_support::TempDir dir;
  const stdfs::path site = dir.path() / "site";
  test_support::write_file(site, "static/images/a.png", "png-a");
  auto route_of = [&] {
    std::string html = rewrite_images("<img src=\"/images/a.png\">", site / "content/p.md", site, "static/images",
                                      "/images");
    auto at = html.find("/local-image/");
    EXPECT_NE(at, std::string::npos) << html;
    std::string route = html.substr(at + 1, html.find('"', at) - at - 1);
    return route.substr(0, route.find('?'));
  };
  const std::string old = route_of();
  EXPECT_EQ(route_of(), old);  // the same page gets the same address again
  ASSERT_TRUE(serve_local_image(old));

  // Marks the start of a new page load. Addresses given before it stop working, and the same file
  // gets a new one when it is next rewritten.
  forget_image_addresses();
  EXPECT_FALSE(serve_local_image(old));
  const std::string fresh = route_of();
  EXPECT_NE(fresh, old);
  auto served = serve_local_image(fresh);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->second, "png-a");
  // Giving the file a new address must not bring the old one back to life.
  EXPECT_FALSE(serve_local_image(old));
}

// The title is the proposed text, and the description, with the spaces around it trimmed, is
// offered as the angle. Instagram's text points to the bio in place of a link.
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
  // Quotes, a backslash, backticks and ${x} all mean something inside a script's string, so they
  // show whether the teaser reaches the clipboard unaltered.
  post.social = state::SocialPosts{.linkedin = "In \"quotes\" and \\ back", .twitter = "Short `one` ${x}"};
  for (bool clipboard_works : {true, false}) {
    ui::Headless h;
    // Set before the click, so the same steps run once with a clipboard that takes the text and
    // once with one that refuses it.
    h.services().clipboard_fails = !clipboard_works;
    h.mount(PreviewPanel,
            PreviewPanelProps{ui::Cell<std::optional<state::Post>>(post), ui::Cell<state::AppConfig>(),
                              ui::Cell<ContentMode>(ContentMode::blog()), ui::Cell<std::optional<Compose>>()});
    auto buttons = h.find_all(".social-card-header .btn-copy");
    ASSERT_EQ(buttons.size(), 2u);
    ASSERT_TRUE(buttons[1].click());
    h.settle();
    // One call in both rounds: a refused copy is attempted once and not retried.
    EXPECT_EQ(h.services().calls, std::vector<std::string>{"clipboard: Short `one` ${x}"});
    // The buttons are fetched again so that their labels are those after the click. Only the
    // second may change, as each card reports on its own copy.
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

// A post at `path` whose body is `body`, then `tail`.
state::Post post_at(const char* path, const std::string& body, const std::string& tail = "") {
  state::Post p;
  p.title = "Hello";
  p.lang = "en";
  p.path = path;
  p.text = "---\ntitle: Hello\n---\n" + body + "\n" + tail;
  return p;
}

// The caller keeps the selected cell and changes it later to act as the editor or the post list
// would. Settings stay at their defaults, so no site is configured.
void mount_preview(ui::Headless& h, const ui::Cell<std::optional<state::Post>>& selected) {
  h.mount(PreviewPanel,
          PreviewPanelProps{selected, ui::Cell<state::AppConfig>(), ui::Cell<ContentMode>(ContentMode::blog()),
                            ui::Cell<std::optional<Compose>>()});
}

TEST(PreviewPanel, ShowsOnlyTheLatestTextOfTheSelectedPost) {
  auto post = [](const char* path, const char* body) { return post_at(path, body); };
  ui::Cell<std::optional<state::Post>> selected(post("/nowhere/a.md", "first text"));
  ui::Headless h;
  mount_preview(h, selected);
  auto content = [&] { return h.find(".preview-content").html(); };
  ASSERT_TRUE(h.run_until([&] { return content().find("first text") != std::string::npos; }));

  // Typed over before its build came back: the older text never shows, the newer one does.
  std::vector<std::string> seen;
  selected.set(post("/nowhere/a.md", "second text"));
  // Renders now, so the second text is taken up before the third replaces it. Without this the two
  // changes could merge into one, and nothing outdated would be left to suppress.
  h.root().flush();
  selected.set(post("/nowhere/a.md", "third text"));
  // The condition runs again at each step of the wait, so it also records what the page showed on
  // the way.
  ASSERT_TRUE(h.run_until([&] {
    seen.push_back(content());
    return seen.back().find("third text") != std::string::npos;
  }));
  for (const auto& html : seen) EXPECT_EQ(html.find("second text"), std::string::npos) << html;

  // Another post shows nothing of the one before while its own is built.
  selected.set(post("/nowhere/b.md", "other post"));
  h.root().flush();
  // Checked straight after the render, before waiting, because what matters is the moment when the
  // new post's own content is not there yet.
  EXPECT_EQ(content().find("third text"), std::string::npos);
  ASSERT_TRUE(h.run_until([&] { return content().find("other post") != std::string::npos; }));
}

// A key typed into one paragraph puts only that paragraph in the page again; a new paragraph brings the rest.
TEST(PreviewPanel, AKeyPutsInOnlyThePartItChanged) {
  auto post = [](const char* body) { return post_at("/nowhere/a.md", body); };
  ui::Cell<std::optional<state::Post>> selected(post("One\n\nTwo\n\nThree"));
  ui::Headless h;
  mount_preview(h, selected);
  auto shows = [&](const char* html) { return h.find(".preview-content").html().find(html) != std::string::npos; };
  ASSERT_TRUE(h.run_until([&] { return shows("<p>Three</p>"); }));

  struct Step {
    const char* body;
    const char* shown;
    size_t patched;  // instances the page got again
  };
  // Each body is an edit of the one before it, so the order of the steps matters. They change a
  // middle paragraph, change the last one, add one, and finally drop two at once.
  const Step steps[] = {
      {"One\n\nTwox\n\nThree", "<p>One</p>\n<p>Twox</p>\n<p>Three</p>", 1},
      {"One\n\nTwox\n\nThree!", "<p>One</p>\n<p>Twox</p>\n<p>Three!</p>", 1},
      {"One\n\nTwox\n\nThree!\n\nFour", "<p>One</p>\n<p>Twox</p>\n<p>Three!</p>\n<p>Four</p>", 1},
      {"One\n\nFour", "<p>One</p>\n<p>Four</p>", 1},
  };
  for (const auto& step : steps) {
    // Patches pile up over the whole test, so a step counts only those added after this point.
    const size_t before = h.patches().size();
    selected.set(post(step.body));
    ASSERT_TRUE(h.run_until([&] { return shows(step.shown); })) << h.find(".preview-content").html();
    size_t patched = 0;
    // A batch can carry several instances, and their number is what counts, not the number of
    // batches.
    for (size_t i = before; i < h.patches().size(); ++i) patched += h.patches()[i].second.size();
    EXPECT_EQ(patched, step.patched) << step.body;
    // The page as built up from patches must equal a full render. A patch left out to save work
    // would show here as a difference.
    EXPECT_EQ(h.page_html(), h.html()) << step.body;
  }
}

// A long post typed into: its preview waits for a pause in the typing; opening another one shows it at once.
TEST(PreviewPanel, ALongPostsPreviewWaitsForAPauseInTheTyping) {
  // About 70 KB in one word, enough for the post to count as long. It comes after the body, so the
  // text looked for stays short.
  const std::string filler = "\n" + std::string(70 * 1024, 'w') + "\n";
  auto post = [&](const char* path, const char* body) { return post_at(path, body, filler); };
  ui::Cell<std::optional<state::Post>> selected(post("/nowhere/a.md", "first text"));
  ui::Headless h;
  mount_preview(h, selected);
  auto shows = [&](const char* text) { return h.find(".preview-content").html().find(text) != std::string::npos; };
  ASSERT_TRUE(h.run_until([&] { return shows("first text"); })) << "a post just opened shows at once";

  selected.set(post("/nowhere/a.md", "second text"));
  // Moves the clock on by less than the pause the preview waits for, so the next change continues
  // the same stretch of typing.
  h.advance(std::chrono::milliseconds(200));
  selected.set(post("/nowhere/a.md", "third text"));
  h.advance(std::chrono::milliseconds(200));
  // The wait is expected to run out: the page must still show the first text.
  EXPECT_FALSE(h.run_until([&] { return !shows("first text"); }, std::chrono::milliseconds(100)))
      << "keys 200 ms apart are one stretch of typing";
  // Half a second of advanced time has now passed since the last change, which is long enough to
  // count as a pause.
  h.advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(h.run_until([&] { return shows("third text"); }));
  EXPECT_FALSE(shows("second text"));

  selected.set(post("/nowhere/b.md", "other post"));
  // No time is advanced here, so a wait that applied to another post as well would be noticed.
  ASSERT_TRUE(h.run_until([&] { return shows("other post"); }));
}

}  // namespace
}  // namespace quillary::screens::panels
