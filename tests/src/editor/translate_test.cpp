// The editor's translate buttons against a gateway on 127.0.0.1: what the click saves and starts, what the
// translation writes, and what the editor shows of it.
#include "editor/translate.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/editor.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/api/site_fixture.hpp"

namespace quillary::editor {
namespace {

using namespace std::chrono_literals;
using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpRequest;
using test_support::HttpResponse;

const char* kHello = "---\ntitle: Hello\ndescription: A greeting\nlang: en\nstatus: draft\n---\n\nHello world.\n";

// A site in English and French, two English drafts, the editor on the first.
class TranslateTest : public ::testing::Test {
 public:
  // The language folders are saved to the project settings before the posts are loaded, because
  // load_posts receives nothing but the root. post() searches the posts cell, so that cell must be
  // filled before a post can be selected, and the editor is mounted last, on complete state.
  void SetUp() override {
    auto settings = site.settings();
    settings.content_paths = state::ContentPaths{
        {{"en", {"en/drafts", "en/posts", ""}}, {"fr", {"fr/drafts", "fr/posts", ""}}}};
    ASSERT_TRUE(state::ProjectConfig::save_reporting(settings, site.root()));
    site.write("en/drafts/hello.md", kHello);
    site.write("en/drafts/other.md", "---\ntitle: Other\nlang: en\nstatus: draft\n---\n\nOther body.\n");
    state::AppConfig config_value;
    config_value.project_path = site.root().string();
    config.set(config_value);
    posts.set(state::posts::load_posts(site.root()));
    selected.set(post("en", "hello.md"));
    h.mount(PostEditor, PostEditorProps{config, posts, selected});
  }
  // Looks in the posts cell and not on disk, so a file written after the last load is not found.
  // The tests use this to tell whether the posts were read again.
  std::optional<state::Post> post(const char* lang, const char* name) {
    for (const auto& p : state::ProjectPosts::blog(posts.peek(), lang).unpublished)
      if (p.name == name) return p;
    return std::nullopt;
  }
  // Searches the page anew on each call, so a test sees the button as last drawn, including its
  // disabled state.
  ui::Found french() { return h.find_text(".editor-toolbar button", "→ FR"); }
  std::string footer() { return h.find(".status-msg").text(); }

  test_support::Site site;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Headless h;
};

// Answers the body and the title requests of a translation.
HttpResponse translated(const std::string& user) {
  // A translation sends two requests, one for the body and one for the title and description, told
  // apart here by how the prompt starts. Anything else gets a 404.
  if (user.starts_with("Translate this markdown")) return chat_answer("Bonjour le monde.");
  if (user.starts_with("Translate this blog post's title"))
    return chat_answer(R"({"title": "Bonjour", "description": "Une salutation"})");
  return HttpResponse::text(404, "unexpected request");
}

TEST_F(TranslateTest, OneButtonPerOtherLanguage) {
  ASSERT_TRUE(french());
  EXPECT_EQ(french().attr("title"), "Translate into French as a new draft");
  EXPECT_FALSE(h.find_text(".editor-toolbar button", "→ EN")) << "the post's own language has no button";

  // A site with a single language offers none.
  test_support::Site single;
  single.write("drafts/a.md", kHello);
  // This config names the project and nothing more, and the site keeps its default single
  // language.
  ui::Cell<state::AppConfig> one_config(state::AppConfig{.project_path = single.root().string()});
  ui::Cell<state::ProjectPosts> one_posts(state::posts::load_posts(single.root()));
  ui::Cell<std::optional<state::Post>> one_selected(
      state::ProjectPosts::blog(one_posts.peek(), "en").unpublished.at(0));
  ui::Headless other;
  other.mount(PostEditor, PostEditorProps{one_config, one_posts, one_selected});
  // Checks for the arrow at the start of the label, so a button for any language would fail, not
  // just the French one.
  for (const auto& b : other.find_all(".editor-toolbar button"))
    EXPECT_EQ(b.text().rfind("→ ", 0), std::string::npos) << b.text();
}

TEST_F(TranslateTest, SavesFirstThenWritesTheDraftAndListsIt) {
  FakeGateway gateway([](const std::string& user, const HttpRequest&) { return translated(user); });
  ASSERT_TRUE(h.find("#md-editor").input("Hello edited world.\n"));
  // The click saves the file before it returns: the next checks read the new body and the footer
  // text without letting the page run on.
  ASSERT_TRUE(french().click());
  // The typed text reached the file before the translation started.
  EXPECT_EQ(frontmatter::body(site.read("en/drafts/hello.md")), "Hello edited world.\n");
  EXPECT_EQ(footer(), "Translating into French…");
  // The disabled state appears once the page is drawn again, so it is read after settling.
  h.settle();
  EXPECT_TRUE(french().attr("disabled"));
  EXPECT_FALSE(h.find("#md-editor").attr("disabled")) << "the rest of the editor stays usable";

  // The button comes back when the translation has ended, whether it worked or not. The tests wait
  // for that and then read the footer to learn which it was.
  ASSERT_TRUE(h.run_until([&] { return !french().attr("disabled"); }));
  EXPECT_EQ(footer(), "French draft saved: hello.md");
  const std::string draft = site.read("fr/drafts/hello.md");
  auto fields = frontmatter::fields(draft);
  EXPECT_EQ(frontmatter::text(fields, "title"), "Bonjour");
  EXPECT_EQ(frontmatter::text(fields, "lang"), "fr");
  EXPECT_EQ(frontmatter::body(draft), "Bonjour le monde.");
  // Only one of the requests has to carry the edited body, so the requests are searched as a
  // group.
  bool sent_edit = false;
  for (const auto& r : gateway.requests())
    sent_edit = sent_edit || FakeGateway::user_text(r.body).find("Hello edited world.") != std::string::npos;
  EXPECT_TRUE(sent_edit) << "the text as edited is what gets translated";
  EXPECT_TRUE(post("fr", "hello.md")) << "the posts were read again";
  ASSERT_TRUE(selected.peek());
  EXPECT_EQ(selected.peek()->name, "hello.md");
  EXPECT_EQ(selected.peek()->lang, "en") << "the editor stays on the post it showed";

  // Again into French: refused, and nothing is written over the first draft.
  const auto requests = gateway.requests().size();
  // The draft from the first run is now in the way. The equal request count shows that the name is
  // checked before the gateway is asked for anything.
  ASSERT_TRUE(french().click());
  ASSERT_TRUE(h.run_until([&] { return !french().attr("disabled"); }));
  EXPECT_EQ(footer(), "Couldn't translate: French already has hello.md");
  EXPECT_EQ(site.read("fr/drafts/hello.md"), draft);
  EXPECT_EQ(gateway.requests().size(), requests);
}

TEST_F(TranslateTest, AFailureIsShownAndThePostsAreNotReadAgain) {
  struct Case {
    const char* name;
    HttpResponse (*answer)(const std::string&);
    const char* shown;  // the start of the status text
  };
  // In the second case the body translates well and just the title answer is bad. No draft may
  // appear then either, so both answers must be in hand before the file is written.
  const Case cases[] = {
      {"gateway down", [](const std::string&) { return HttpResponse::json(500, R"({"error": "down"})"); },
       "Couldn't translate: "},
      {"title not JSON",
       [](const std::string& user) {
         return user.starts_with("Translate this markdown") ? chat_answer("Bonjour.") : chat_answer("Bonjour");
       },
       "Couldn't translate: the model's title and description weren't JSON"},
  };
  for (const auto& c : cases) {
    FakeGateway gateway([&c](const std::string& user, const HttpRequest&) { return c.answer(user); });
    // A file written meanwhile shows whether the posts were read again.
    site.write("fr/drafts/elsewhere.md", "---\ntitle: Ailleurs\nlang: fr\n---\n\nTexte.\n");
    // The same editor serves both cases, so the second also shows that a failure leaves the button
    // ready for another try.
    ASSERT_TRUE(french().click());
    ASSERT_TRUE(h.run_until([&] { return !french().attr("disabled"); })) << c.name;
    // Both cases share the opening words, and the longer text of the second makes sure that it
    // failed for its own reason.
    EXPECT_EQ(footer().rfind(c.shown, 0), 0u) << c.name << ": " << footer();
    EXPECT_FALSE(site.exists("fr/drafts/hello.md")) << c.name;
    EXPECT_FALSE(post("fr", "elsewhere.md")) << c.name;
  }
}

TEST_F(TranslateTest, AResultForAPostNoLongerShownIsDropped) {
  FakeGateway gateway([](const std::string& user, const HttpRequest&) {
    auto answer = translated(user);
    // Holding back each answer for 300 ms leaves time to select the other post while the
    // translation is still running.
    answer.delay = 300ms;
    return answer;
  });
  ASSERT_TRUE(french().click());
  selected.set(post("en", "other.md"));
  h.settle();
  EXPECT_EQ(h.find("input").attr("value"), "Other");
  // The button stays disabled across the change of post, so its return marks the end of the
  // translation here too.
  ASSERT_TRUE(h.run_until([&] { return !french().attr("disabled"); }));
  EXPECT_EQ(footer(), "") << "the other post's editor does not show the outcome";
  EXPECT_TRUE(site.exists("fr/drafts/hello.md")) << "the translation itself was kept";
  // Leaving the post drops the message alone. The list is still read again, so the new draft shows
  // up in it.
  EXPECT_TRUE(post("fr", "hello.md"));
}

TEST_F(TranslateTest, ASaveThatStopsStartsNoTranslation) {
  FakeGateway gateway([](const std::string& user, const HttpRequest&) { return translated(user); });
  ASSERT_TRUE(h.find("#md-editor").input("Typed here.\n"));
  // The order matters: the editor has loaded and changed the post before the file changes under
  // it, so the save finds a text it didn't load and stops.
  site.write("en/drafts/hello.md", "changed by another program");
  ASSERT_TRUE(french().click());
  h.settle();
  // The save stopped the click, so nothing is running and the button must not be left disabled.
  EXPECT_FALSE(french().attr("disabled"));
  EXPECT_EQ(site.read("en/drafts/hello.md"), "changed by another program");
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace quillary::editor
