/*
 * Runs translate_post against a fake model gateway and checks the German file it leaves, the
 * requests it sends and the error it returns. A translation asks the gateway twice, once for the
 * body and once for the title and description, and the handlers tell the two apart by the opening
 * words of the user message. The gateway object has to be alive while the translation runs.
 * TwoLanguages supplies the saved settings and a source post, and read_title_reply is also tested
 * on its own.
 */
#include "api/translate.hpp"

#include <gtest/gtest.h>

#include "api/queue.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/api/site_fixture.hpp"

namespace quillary::api::files {
namespace {

using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpRequest;
using test_support::HttpResponse;

// Carries both lang and language, so a test can see that each is changed to the new language.
const std::string kPost =
    "---\ntitle: \"Hello\"\ndescription: \"A greeting\"\nlang: \"en\"\nlanguage: \"en\"\ndate: \"2026-01-02\"\n"
    "status: \"draft\"\n---\n\nHello world.\n";

// A site with English and German folders of its own.
class TwoLanguages {
 public:
  explicit TwoLanguages(state::Drafts drafts = state::Drafts::folder)
      : site_(test_support::SiteOptions{.drafts = drafts}) {
    settings_ = site_.settings();
    settings_.drafts = drafts;
    // In the flag style the queue is the posts folder itself, so en_queue and en/posts are the
    // same place.
    std::string queue = drafts == state::Drafts::folder ? "drafts" : "posts";
    settings_.content_paths = state::ContentPaths{
        {{"en", {"en/" + queue, "en/posts", ""}}, {"de", {"de/" + queue, "de/posts", ""}}}};
    // Site has already saved an English-only layout. translate_post gets the root and no settings,
    // so the two-language layout must be on disk before it runs.
    EXPECT_TRUE(state::ProjectConfig::save_reporting(settings_, site_.root()));
    queue_ = queue;
  }
  const test_support::Site& site() const { return site_; }
  std::filesystem::path en_queue() const { return site_.root() / "en" / queue_; }
  std::filesystem::path de_queue() const { return site_.root() / "de" / queue_; }
  std::filesystem::path de_blog() const { return site_.root() / "de" / "posts"; }

  // Writes the file and returns a Source with the same text; the two agree until a test removes
  // the file or changes one of them.
  Source post(const std::string& text = kPost) const {
    site_.write("en/" + queue_ + "/hello.md", text);
    return Source{en_queue() / "hello.md", "hello.md", "en", text};
  }

 private:
  test_support::Site site_;
  state::ProjectConfig settings_;
  std::string queue_;
};

// A message with neither opening gets a 404, so a changed prompt shows up as a failed translation.
HttpResponse routed(const std::string& user, const std::string& body, const std::string& title) {
  if (user.starts_with("Translate this markdown")) return chat_answer(body);
  if (user.starts_with("Translate this blog post's title")) return chat_answer(title);
  return HttpResponse::text(404, "unexpected request");
}

platform::Result<std::filesystem::path> translate(const TwoLanguages& site, Source post) {
  return platform::rt::block_on(
      translate_post(site.site().root(), std::move(post), "de", state::LlmProvider{"europe"}, "k"));
}

TEST(TranslatePost, WritesTheTranslationAsAGermanDraft) {
  TwoLanguages site;
  FakeGateway gw([](const std::string& user, const HttpRequest&) {
    // The replies are untidy on purpose: blank lines before the body and a code fence round the
    // JSON. Neither may reach the file.
    return routed(user, "\n\nHallo Welt.\n", "```json\n{\"title\": \"Hallo\", \"description\": \"Ein Gruß\"}\n```");
  });
  auto source = site.post();
  auto got = translate(site, source);
  ASSERT_TRUE(got) << got.error().full();
  EXPECT_EQ(*got, site.de_queue() / "hello.md");
  auto text = platform::fs::read(*got).value_or("");
  auto fields = frontmatter::fields(text);
  EXPECT_EQ(frontmatter::text(fields, "title"), "Hallo");
  EXPECT_EQ(frontmatter::text(fields, "description"), "Ein Gruß");
  EXPECT_EQ(frontmatter::text(fields, "lang"), "de");
  EXPECT_EQ(frontmatter::text(fields, "language"), "de");
  EXPECT_EQ(frontmatter::text(fields, "status"), "draft");
  // The draft gets today's date in the shape of the source's date, here a bare one, not the
  // source's date itself.
  EXPECT_EQ(frontmatter::text(fields, "date"), queue::today_like("2026-01-02"));
  EXPECT_EQ(frontmatter::body(text), "Hallo Welt.\n");
  // The source post must be left exactly as it was.
  EXPECT_EQ(platform::fs::read(source.path).value_or(""), kPost);

  auto seen = gw.requests();
  // One request for the body and one for the title; both must carry the system text with the
  // languages spelled out.
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_TRUE(FakeGateway::system_text(request.body)
                    .starts_with("You translate blog posts from English into German, as a native German writer"));
  }
}

TEST(TranslatePost, KeysTheReplyLeavesOutAndAFlagSite) {
  TwoLanguages site(state::Drafts::flag);
  // A title that isn't a string is treated like a missing one, so the source's title stays. The
  // reply has no summary either, so that stays too.
  FakeGateway gw([](const std::string& user, const HttpRequest&) { return routed(user, "Text", "{\"title\": 5}"); });
  auto got = translate(site, site.post("---\ntitle: Hi\nsummary: S\nstatus: review\n---\nBody\n"));
  ASSERT_TRUE(got) << got.error().full();
  auto fields = frontmatter::fields(platform::fs::read(*got).value_or(""));
  EXPECT_EQ(frontmatter::text(fields, "title"), "Hi");
  EXPECT_EQ(frontmatter::text(fields, "summary"), "S");
  EXPECT_EQ(frontmatter::flag(fields, "draft"), true);
  // The flag site adds draft: true but leaves a status that the post already had.
  EXPECT_EQ(frontmatter::text(fields, "status"), "review");
  // A language key is changed where it exists and not added where it doesn't, whereas a date is
  // written even though the source had none.
  EXPECT_FALSE(fields.contains("lang"));
  EXPECT_EQ(frontmatter::text(fields, "date"), queue::today_like(""));
}

TEST(TranslatePost, AnExistingTranslationIsNeverOverwritten) {
  TwoLanguages site;
  // The German file is in the blog folder, not the queue, so both places have to be looked at.
  site.site().write("de/posts/hello.md", "published already");
  FakeGateway gw([](const std::string& user, const HttpRequest&) { return routed(user, "B", "{}"); });
  auto got = translate(site, site.post());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full(), "German already has hello.md");
  // The look for an existing file comes before the first request, so no model call is spent.
  EXPECT_TRUE(gw.requests().empty());
}

TEST(TranslatePost, ATranslationThatAppearsDuringTheCallsWins) {
  TwoLanguages site;
  auto target = site.de_queue() / "hello.md";
  FakeGateway gw([&](const std::string& user, const HttpRequest&) {
    // The file appears only once the body is asked for, after the first look has passed. The write
    // at the end must therefore refuse an existing file by itself.
    if (user.starts_with("Translate this markdown")) {
      std::filesystem::create_directories(target.parent_path());
      (void)platform::fs::replace(target, "written meanwhile");
    }
    return routed(user, "B", "{\"title\": \"T\"}");
  });
  auto got = translate(site, site.post());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full(), "German already has hello.md");
  EXPECT_EQ(platform::fs::read(target).value_or(""), "written meanwhile");
}

TEST(TranslatePost, FailuresInTheirOrder) {
  // When both requests fail, the body's error is the one reported. The title's error, or a title
  // reply that isn't JSON, shows only once the body has succeeded.
  struct Case {
    HttpResponse body;
    HttpResponse title;
    std::string message;
  } cases[] = {
      {HttpResponse::text(500, "body down"), HttpResponse::text(401, "title down"),
       "\xf0\x9f\x87\xaa\xf0\x9f\x87\xba Europe error 500 Internal Server Error: body down"},
      {chat_answer("B"), HttpResponse::text(401, "title down"),
       "\xf0\x9f\x87\xaa\xf0\x9f\x87\xba Europe error 401 Unauthorized: title down"},
      {chat_answer("B"), chat_answer("Titel: Hallo"), "the model's title and description weren't JSON"},
  };
  for (const auto& c : cases) {
    TwoLanguages site;
    FakeGateway gw([&](const std::string& user, const HttpRequest&) {
      return user.starts_with("Translate this markdown") ? c.body : c.title;
    });
    auto got = translate(site, site.post());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
    // A good body without a usable title must not leave half a translation behind.
    EXPECT_FALSE(std::filesystem::exists(site.de_queue() / "hello.md"));
  }
}

TEST(TranslatePost, AVanishedFileIsTranslatedFromTheEditorsText) {
  TwoLanguages site;
  FakeGateway gw([](const std::string& user, const HttpRequest&) { return routed(user, "B", "{}"); });
  auto source = site.post();
  // With the file gone, the text held in the Source is all that is left to translate.
  std::filesystem::remove(source.path);
  auto got = translate(site, source);
  ASSERT_TRUE(got) << got.error().full();
  bool saw_body = false;
  for (const auto& request : gw.requests())
    if (FakeGateway::user_text(request.body).ends_with("\n\nHello world.\n")) saw_body = true;
  EXPECT_TRUE(saw_body);
}

TEST(ReadTitleReply, FencesAreDropped) {
  // The fence may be longer than three backticks, name its language twice or close on the last
  // line of the JSON; spaces round the reply are dropped too.
  for (const char* reply : {"```json\n{\"title\": \"T\"}\n```", "``````{\"title\": \"T\"}``````",
                            "  {\"title\": \"T\"}  ", "```json```json {\"title\": \"T\"}```"}) {
    auto got = read_title_reply(reply);
    ASSERT_TRUE(got) << reply;
    EXPECT_EQ((*got)["title"], "T") << reply;
  }
  // Only fences and outer space are removed. Words before the JSON make the reply fail.
  EXPECT_FALSE(read_title_reply("Here: {\"title\": \"T\"}"));
}

}  // namespace
}  // namespace quillary::api::files
