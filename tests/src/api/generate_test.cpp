/*
 * Tests the path from settings and key to a finished text: finding the gateway and its key,
 * building the request, sending it, reading the answer, and the post and social-media generators
 * on top. Most calls run against a scripted local gateway, whose recorded requests show what was
 * really sent. The gateway is found through environment variables, so the fake one or a ScopedEnv
 * must exist before the call and outlive it. Coroutine-style calls are driven to their end with
 * block_on.
 */
#include "api/generate.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"
#include "state/accounts_store.hpp"
#include "support/silent_keyring.hpp"
#include "support/temp_dir.hpp"

namespace quillary::api::generate {
namespace {

using platform::rt::block_on;
using state::Channel;
using state::LlmProvider;
using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpResponse;
using test_support::ScopedEnv;

// The label is shared by the region test and the error texts below, since a failed call begins its
// message with it.
const std::string kEurope = "\xf0\x9f\x87\xaa\xf0\x9f\x87\xba Europe";

TEST(RegionLabel, KnownRegionsAndTheRest) {
  EXPECT_EQ(region_label("europe"), kEurope);
  // Blanks around the region are ignored but case is not: "Europe" falls through to the gateway's
  // own name, just like "mars".
  EXPECT_EQ(region_label("  europe \n"), kEurope);
  EXPECT_EQ(region_label("china"), "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3 China");
  EXPECT_EQ(region_label("usa"), "\xf0\x9f\x87\xba\xf0\x9f\x87\xb8 United States");
  EXPECT_EQ(region_label("mars"), "tovu");
  EXPECT_EQ(region_label("Europe"), "tovu");
}

TEST(GatewaySettings, AddressFromKestrumAndLimitsFromTheEnvironment) {
  // The closing slash must go before /v1 is added, or the address would hold a double slash.
  ScopedEnv url("TOVU_GATEWAY_URL", std::string("https://gw.example.org/"));
  ScopedEnv connect("QUILLARY_GATEWAY_CONNECT_SECONDS", std::string("7"));
  // A value that is not a number is ignored, and the built-in limit stays in force.
  ScopedEnv total("QUILLARY_GATEWAY_TIMEOUT_SECONDS", std::string("soon"));
  Gateway g = gateway();
  EXPECT_EQ(g.base, "https://gw.example.org/v1");
  EXPECT_EQ(g.connect_timeout, std::chrono::seconds(7));
  EXPECT_EQ(g.timeout, Gateway{}.timeout);
  // A lower bound and not an exact value: the default may grow, but a long answer must get at
  // least five minutes.
  EXPECT_GE(Gateway{}.timeout, std::chrono::minutes(5));
}

TEST(GatewayKey, EnvironmentThenSecretStoreThenFallbackFile) {
  test_support::TempDir dir;
  // The fallback file's path is derived from the config path, so this must be set before the path
  // is asked for, or the test would use the real user's folder.
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  auto memory = std::make_unique<platform::secrets::MemoryStore>();
  // Ownership moves into the state module on the next line; the raw pointer lets the test change
  // the store afterwards and is valid only until the store is replaced.
  auto* store = memory.get();
  state::set_secret_store(std::move(memory));

  ScopedEnv none("TOVU_API_KEY", std::nullopt);
  EXPECT_EQ(gateway_key(), "");

  platform::secrets::FileStore fallback(state::fallback_secrets_path(state::AppConfig::config_path()));
  ASSERT_TRUE(fallback.put(kKeyName, "from-file"));
  // With the store out of reach the file is read. Below, with the store back, the file still holds
  // its key but loses to the store.
  store->available = false;
  EXPECT_EQ(gateway_key(), "from-file");

  store->available = true;
  store->values[std::string(kKeyName)] = "from-store";
  EXPECT_EQ(gateway_key(), "from-store");

  // A second guard on the same variable. Locals are destroyed in reverse order, so this one ends
  // first and the outer one then restores the value from before the test.
  ScopedEnv env("TOVU_API_KEY", std::string("from-env"));
  EXPECT_EQ(gateway_key(), "from-env");
  // Removes the memory store, so later tests do not find this test's key in it.
  state::set_secret_store(nullptr);
}

// A desktop keyring that never answers: the key and the account secrets come from the
// user-only file, and the keyring is asked only by the first of them.
TEST(GatewayKey, SilentKeyringFallsBackToTheFileAndIsAskedOnce) {
  test_support::TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  ScopedEnv none("TOVU_API_KEY", std::nullopt);
  test_support::SilentKeyring keyring;
  // Without a bus of its own the keyring is never asked, and the counts below would mean nothing.
  ASSERT_TRUE(keyring.owned()) << "no private session bus";
  // Drops any store set by a test, so that the lookup goes to the desktop keyring.
  state::set_secret_store(nullptr);
  auto path = state::fallback_secrets_path(state::AppConfig::config_path());
  platform::secrets::FileStore fallback(path);
  ASSERT_TRUE(fallback.put(kKeyName, "from-file"));
  ASSERT_TRUE(fallback.put("devto_key", "dk-file"));

  EXPECT_EQ(gateway_key(), "from-file");
  // The number of calls for one lookup is an implementation detail, so it is only recorded here
  // and must not grow later.
  int asked = keyring.calls();
  EXPECT_GT(asked, 0);
  crosspost::Accounts accounts;
  // Reads a different secret by a different route. The keyring's silence has to be remembered
  // across both, or each lookup would wait for it again.
  state::read_secrets(accounts, state::AppConfig::config_path());
  EXPECT_EQ(accounts.devto_key, "dk-file");
  EXPECT_EQ(gateway_key(), "from-file");
  EXPECT_EQ(keyring.calls(), asked);
}

TEST(ChatRequest, HeadersInOrderAndACompactSortedBody) {
  // Three and nine seconds differ, so a swap of the connect limit and the total limit would show
  // below.
  Gateway g{"https://gw/v1", std::chrono::seconds(3), std::chrono::seconds(9)};
  auto request = chat_request(g, LlmProvider{" europe "}, "k1", "sys \"q\"", "user\n");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://gw/v1/chat/completions");
  EXPECT_EQ(request.headers, (platform::net::Headers{{"Authorization", "Bearer k1"},
                                                     {"Content-Type", "application/json"},
                                                     {"X-Client-App", "quillary"},
                                                     {"X-Task", "text"}}));
  // The keys are in alphabetical order and there are no blanks, so the body can be compared as a
  // string. The model is sent exactly as given, blanks included, although the region label trims
  // them.
  EXPECT_EQ(*request.body,
            R"({"messages":[{"content":"sys \"q\"","role":"system"},{"content":"user\n","role":"user"}],)"
            R"("model":" europe ","temperature":0.75})");
  EXPECT_EQ(request.connect_timeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(9000));
  // No certificate file is named in the request.
  EXPECT_TRUE(request.ca_file.empty());
}

// One gateway answer and the result it must lead to. An empty message means the call succeeds,
// which is how an empty reply can still be a success.
struct Scripted {
  const char* name;
  HttpResponse answer;
  std::string region;
  std::string reply;    // when it succeeds
  std::string message;  // when it fails: the error's own message
  bool has_cause = false;
};

TEST(Call, ReadsTheFirstChoiceOrFailsWithTheRegionInTheMessage) {
  // An empty string is a valid reply, but null, a number or a missing choice is an "Empty" error.
  // A non-200 status is reported with its body as received, without an inner cause; only failed
  // parsing and a broken connection carry one. The long page is cut by characters, not bytes: 299
  // e's and the é make 300, though the é takes two bytes, so no character is split.
  const Scripted cases[] = {
      {"one choice", chat_answer("Hello there"), "europe", "Hello there", "", false},
      {"two choices",
       HttpResponse::json(200, R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})"),
       "europe", "first", "", false},
      {"untrimmed", chat_answer("  spaced \n"), "europe", "  spaced \n", "", false},
      {"empty content", chat_answer(""), "europe", "", "", false},
      {"null content", HttpResponse::json(200, R"({"choices":[{"message":{"content":null}}]})"), "europe", "",
       "Empty " + kEurope + " response", false},
      {"number content", HttpResponse::json(200, R"({"choices":[{"message":{"content":4}}]})"), "europe", "",
       "Empty " + kEurope + " response", false},
      {"no choices", HttpResponse::json(200, R"({"id":"x"})"), "europe", "", "Empty " + kEurope + " response", false},
      {"empty choices", HttpResponse::json(200, R"({"choices":[]})"), "europe", "", "Empty " + kEurope + " response",
       false},
      {"no message", HttpResponse::json(200, R"({"choices":[{"text":"x"}]})"), "europe", "",
       "Empty " + kEurope + " response", false},
      {"not JSON", HttpResponse::text(200, "<html>oops</html>"), "europe", "", kEurope + " parse failed", true},
      {"401", HttpResponse::text(401, "{\"error\":\"bad key\"}\n"), "europe", "",
       kEurope + " error 401 Unauthorized: {\"error\":\"bad key\"}\n", false},
      {"500", HttpResponse::text(500, "boom"), "mars", "", "tovu error 500 Internal Server Error: boom", false},
      {"a long error page, cut at 300 characters",
       HttpResponse::text(502, std::string(299, 'e') + "\u00e9tail" + std::string(5000, 'x')), "europe", "",
       kEurope + " error 502 Bad Gateway: " + std::string(299, 'e') + "\u00e9", false},
      {"500 without body", HttpResponse::text(500, ""), "europe", "",
       kEurope + " error 500 Internal Server Error: ", false},
      {"closed early", HttpResponse::close(), "europe", "", kEurope + " request failed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so the recorded requests belong to this case alone. It also sets
    // the gateway address that the call below reads.
    FakeGateway gw([&](const std::string&, const test_support::HttpRequest&) { return c.answer; });
    auto got = block_on(call(LlmProvider{c.region}, "secret-key", "system text", "user text"));
    if (c.message.empty()) {
      ASSERT_TRUE(got) << got.error().full();
      EXPECT_EQ(*got, c.reply);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.message);
      // A chain longer than one means that a lower-level error is attached below the message.
      EXPECT_EQ(got.error().chain().size() > 1, c.has_cause) << got.error().full();
      // Errors may be shown or logged, so the key must not turn up in any part of the chain.
      EXPECT_EQ(got.error().full().find("secret-key"), std::string::npos);
    }
    auto seen = gw.requests();
    // Exactly one request, also after a 500 or a dropped connection: a failed call is not
    // repeated.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/chat/completions");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer secret-key");
    EXPECT_EQ(seen[0].header("X-Client-App"), "quillary");
    EXPECT_EQ(seen[0].header("X-Task"), "text");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // The raw region is sent as the model, even "mars", which has no label of its own.
    EXPECT_EQ(seen[0].body, R"({"messages":[{"content":"system text","role":"system"},)"
                            R"({"content":"user text","role":"user"}],"model":")" +
                                c.region + R"(","temperature":0.75})");
  }
}

TEST(Call, HeadersGoOutInTheirOrder) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) { return chat_answer("ok"); });
  ASSERT_TRUE(block_on(call(LlmProvider{"usa"}, "k", "s", "u")));
  std::vector<std::string> ours;
  auto seen = gw.requests();
  // The HTTP client may add headers of its own, so only these four are compared, and their order
  // counts.
  for (const auto& [name, value] : seen.at(0).headers)
    if (name == "Authorization" || name == "Content-Type" || name == "X-Client-App" || name == "X-Task")
      ours.push_back(name);
  EXPECT_EQ(ours, (std::vector<std::string>{"Authorization", "Content-Type", "X-Client-App", "X-Task"}));
}

TEST(Call, AnAnswerThatNeverFinishesFailsAtTheLimit) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) { return HttpResponse::hang(); });
  // Read after the fake gateway is up, so the address already points to it; only the total limit
  // is then changed.
  Gateway g = gateway();
  // Short enough to keep the test quick, as the default is at least five minutes.
  g.timeout = std::chrono::milliseconds(300);
  auto got = block_on(call(g, LlmProvider{"china"}, "k", "s", "u"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3 China request failed");
  // The outer message only says that the request failed; the reason is found further down the
  // chain.
  EXPECT_NE(got.error().full().find("timed out"), std::string::npos) << got.error().full();
}

TEST(Call, AnUnknownRegionNamesTheGatewayWhenNothingAnswers) {
  // No server is started here, so the address is set by hand to a port on which nothing listens.
  ScopedEnv url("TOVU_GATEWAY_URL", "http://127.0.0.1:" + std::to_string(test_support::closed_port()));
  // Otherwise a proxy set on the machine could answer in place of the closed port.
  ScopedEnv no_proxy("NO_PROXY", std::string("127.0.0.1"));
  auto got = block_on(call(LlmProvider{"mars"}, "k", "s", "u"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "tovu request failed");
  EXPECT_GT(got.error().chain().size(), 1u);
}

TEST(WriteIn, LanguageNames) {
  // The country part of "pt-BR" is dropped to find the name; an unknown code is used as it stands.
  EXPECT_EQ(write_in("pt-BR"), "Write entirely in Portuguese.");
  EXPECT_EQ(write_in("de"), "Write entirely in German.");
  EXPECT_EQ(write_in("xx"), "Write entirely in xx.");
}

TEST(GeneratePost, BriefAndLanguageAsSystemTextAndTheReplyUnchanged) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) { return chat_answer("\nBody text\n"); });
  state::ProjectConfig settings;
  // With an empty brief the system text starts with the blank that joins brief and language, as
  // the check below shows.
  settings.system_prompt = "";
  auto got = block_on(generate_post(LlmProvider{"europe"}, "k", settings, "fr", "My \"title\"", "an angle"));
  ASSERT_TRUE(got) << got.error().full();
  // The line breaks around the body survive: a post is returned untrimmed, unlike a single social
  // post further down.
  EXPECT_EQ(*got, "\nBody text\n");
  const std::string body = gw.requests().at(0).body;
  EXPECT_EQ(FakeGateway::system_text(body), " Write entirely in French.");
  // The quotes inside the title are not escaped in the prompt; only the JSON around it escapes
  // them, and user_text undoes that.
  EXPECT_EQ(FakeGateway::user_text(body),
            "Write a blog post with this title: \"My \"title\"\"\nSummary / angle: an angle\n\nOutput ONLY the "
            "markdown body (no frontmatter). Start directly with the first paragraph. Structure: intro, 3-4 "
            "sections with ## headings, a conclusion. Aim for ~600-800 words.");
}

TEST(ReadSocialPosts, FencesAndShapes) {
  struct Case {
    const char* reply;
    bool ok;
  } cases[] = {
      {"```json\n{\"linkedin\": \"L\", \"twitter\": \"T\"}\n```", true},
      {"```\n{\"linkedin\": \"L\", \"twitter\": \"T\"}\n```", true},
      {"  \n {\"linkedin\": \"L\", \"twitter\": \"T\", \"extra\": 1} \n", true},
      {"{\"linkedin\": \"L\", \"twitter\": \"T\"}```", false},
      {"```json\n{\"linkedin\": \"L\", \"twitter\": \"T\"}", false},
      {"{\"linkedin\": \"L\"}", false},
      {"{\"linkedin\": \"L\", \"twitter\": 3}", false},
      {"[\"L\", \"T\"]", false},
      {"Sure! {\"linkedin\": \"L\", \"twitter\": \"T\"}", false},
  };
  for (const auto& c : cases) {
    auto got = read_social_posts(c.reply);
    EXPECT_EQ(got.ok(), c.ok) << c.reply;
    if (got) {
      EXPECT_EQ(*got, (state::SocialPosts{"L", "T"})) << c.reply;
    } else {
      EXPECT_EQ(got.error().message(), "Failed to parse social posts JSON from LLM response");
      // The message is the same for each failure, so the cause in the chain is what tells them
      // apart.
      EXPECT_GT(got.error().chain().size(), 1u);
    }
  }
}

TEST(GenerateSocialPosts, SendsTheTeaserPromptAndReadsTheReply) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) {
    return chat_answer("```json\n{\"linkedin\": \" Read it \", \"twitter\": \"Go\"}\n```");
  });
  auto got = block_on(generate_social_posts(LlmProvider{"europe"}, "k", "en", "T", "S", "https://s/p"));
  ASSERT_TRUE(got) << got.error().full();
  // The fence is stripped, but the blanks inside the texts are kept.
  EXPECT_EQ(*got, (state::SocialPosts{" Read it ", "Go"}));
  const std::string body = gw.requests().at(0).body;
  // Only the parts that carry the arguments and the reply's shape are checked, so the wording
  // around them may change freely.
  EXPECT_NE(FakeGateway::user_text(body).find("Title: \"T\"\nSummary: S\nURL: https://s/p\n\n"), std::string::npos);
  EXPECT_NE(FakeGateway::user_text(body).find("{\"linkedin\": \"...\", \"twitter\": \"...\"}"), std::string::npos);
  EXPECT_EQ(FakeGateway::system_text(body),
            "You generate social media posts to promote blog articles. Write entirely in English. Be concise, "
            "engaging, and professional. Do NOT use hashtags excessively \xe2\x80\x94 max 3 for LinkedIn, max 2 for "
            "Twitter/X.");
}

TEST(SocialPrompt, LinkRuleByNetwork) {
  // The link is trimmed before it goes into the prompt, so the model is asked to copy the bare
  // address.
  EXPECT_EQ(social_prompt(Channel::X, "Topic", "Angle", "  https://a.b/c "),
            "Write a X post about: \"Topic\"\nAngle / key points: Angle\nLink: https://a.b/c\nPut this link exactly "
            "as given, on a line of its own near the end of the post. Plain text only: no markdown link, no angle "
            "brackets, no URL shortener, no other link.\n\nOutput ONLY the post text, ready to publish (no markdown "
            "headers, no frontmatter).");
  // A caption can't hold a working link, so the address is given as background only, with an order
  // to leave it out.
  EXPECT_EQ(social_prompt(Channel::TikTok, "T", "A", "https://a.b"),
            "Write a TikTok post about: \"T\"\nAngle / key points: A\nThe post is about this page: https://a.b\nDo "
            "not put the address in the caption, where it can't be clicked: say the link is in the bio instead.\n"
            "\nOutput ONLY the post text, ready to publish (no markdown headers, no frontmatter).");
  // A link of nothing but blanks counts as none, and the whole link paragraph disappears.
  EXPECT_EQ(social_prompt(Channel::LinkedIn, "T", "A", "  "),
            "Write a LinkedIn post about: \"T\"\nAngle / key points: A\n\nOutput ONLY the post text, ready to "
            "publish (no markdown headers, no frontmatter).");
}

TEST(SocialSystem, CompanyFallsBackWhenTheSiteHasNoName) {
  state::ProjectConfig settings;
  settings.site_name = "";
  EXPECT_EQ(social_system(settings, Channel::LinkedIn, "en").substr(0, 58),
            "You write LinkedIn posts for the company's company page, p");
  settings.site_name = "Acme";
  EXPECT_EQ(social_system(settings, Channel::X, "de").substr(0, 48),
            "You write posts on X for Acme. Write entirely in");
}

TEST(GenerateSocialPost, PlacesTheTrimmedLinkOnlyForLinkedInAndX) {
  struct Case {
    Channel channel;
    std::string reply;
    std::string link;
    std::string want;
  } cases[] = {
      {Channel::X, "  Big news <https://a.b/p> \n", " https://a.b/p ", "Big news https://a.b/p"},
      {Channel::LinkedIn, "Big news\n\n#ai #ml\n", "https://a.b/p", "Big news\n\nhttps://a.b/p\n\n#ai #ml"},
      {Channel::LinkedIn, " Plain ", "", "Plain"},
      {Channel::Instagram, "See [it](https://a.b/p)", "https://a.b/p", "See [it](https://a.b/p)"},
  };
  for (const auto& c : cases) {
    FakeGateway gw([&](const std::string&, const test_support::HttpRequest&) { return chat_answer(c.reply); });
    auto got = block_on(generate_social_post(LlmProvider{"europe"}, "k", state::ProjectConfig{}, c.channel, "en",
                                             "Topic", "Angle", c.link));
    ASSERT_TRUE(got) << got.error().full();
    EXPECT_EQ(*got, c.want) << c.reply;
  }
}

TEST(GenerateSocialPost, GatewayErrorsPassUnchanged) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) { return HttpResponse::text(401, "no"); });
  auto got = block_on(generate_social_post(LlmProvider{"europe"}, "k", state::ProjectConfig{}, Channel::X, "en", "T",
                                           "A", "https://a.b"));
  ASSERT_FALSE(got);
  // Comparing the full chain shows that the generator adds no message of its own around the
  // gateway's error.
  EXPECT_EQ(got.error().full(), kEurope + " error 401 Unauthorized: no");
}

}  // namespace
}  // namespace quillary::api::generate
