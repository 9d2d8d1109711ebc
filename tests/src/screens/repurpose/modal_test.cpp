// The repurpose window on its own: the form's readiness, the selects a site calls for, a run against a gateway
// on 127.0.0.1 with its outcome, and a run stopped by Cancel or by the time limit (on the fake clock).
#include "screens/repurpose/modal.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/api/site_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace quillary::repurpose::window {
namespace {

using namespace std::chrono_literals;
using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpRequest;
using test_support::HttpResponse;

// One LinkedIn post, one X post and one blog post, so a run on a site without Instagram and TikTok
// ends with three drafts.
const char* kPlan =
    R"({"title": "Big launch", "summary": "We shipped.", "linkedin": "LinkedIn post", "x": "X post",
        "blog": {"title": "Launch notes", "summary": "S", "body": "## Body"}})";

// The constructor and SetUp mount nothing. A test first calls serve and with_settings as it needs,
// then mount, so the window opens on the settings already saved. The cells are shared with the
// mounted window, which is how a test sees what a run wrote or whether the window closed.
class ModalTest : public ::testing::Test {
 public:
  // Members are destroyed in reverse: the gateway (and any answer it holds back) goes before the harness.
  ui::Headless h;
  // Declared before the two variables below because their values are built from its path; it is
  // also destroyed after them.
  test_support::TempDir home;
  test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  test_support::ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
  test_support::Site site;
  ui::Cell<bool> open{true};
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::string> status;
  // Empty until serve is called, so tests that never start a run have no server.
  std::optional<FakeGateway> gateway;

  void SetUp() override {
    // The recording is only a line of text. That is enough because the runs here take their
    // transcript from the paste field.
    test_support::write_file(home.path(), "rec/talk.mp4", "not really a video");
    config.set(state::AppConfig{.project_path = site.root().string()});
  }
  std::filesystem::path recording() const { return home.path() / "rec/talk.mp4"; }
  // Each call starts again from the site's own settings, not from the change before: in
  // SelectsFollowTheSite the blog and clips selects are back right after the case that took them
  // away. It returns void because ASSERT macros return from the function they stand in.
  void with_settings(const std::function<void(state::ProjectConfig&)>& change) {
    auto settings = site.settings();
    change(settings);
    ASSERT_TRUE(state::ProjectConfig::save_reporting(settings, site.root()));
  }
  // Only the user text is handed to the answer; the request itself is dropped. A second call would
  // destroy the earlier gateway, and the requests it recorded, before starting the new one.
  void serve(std::function<HttpResponse(const std::string&)> answer) {
    gateway.emplace([answer](const std::string& user, const HttpRequest&) { return answer(user); });
  }
  void mount(std::optional<Handoff> handoff) {
    h.mount(RepurposeModal, RepurposeModalProps{open, config, posts, status, std::move(handoff)});
  }
  // The result tests false when the button is not there, which is the case after a successful run,
  // so ready and busy are then false too.
  ui::Found run_button() const { return h.find(".repurpose-run"); }
  bool ready() const { return run_button() && !run_button().attr("disabled"); }
  // A run under way is known only by the button's label, so a new wording in the window has to be
  // repeated here.
  bool busy() const { return run_button() && run_button().text() == "Writing the drafts…"; }
  // Starts a run whose gateway never answers, and waits until the request reached it.
  void start_held_run() {
    serve([](const std::string&) { return HttpResponse::hang(); });
    mount(Handoff{recording(), std::nullopt, ""});
    ASSERT_TRUE(h.find(".repurpose-paste").input("hello and welcome"));
    ASSERT_TRUE(run_button().click());
    // The click only starts the run. Without this wait a test could cancel, or move the clock,
    // before there was a held answer to speak of.
    ASSERT_TRUE(h.run_until([&] { return !gateway->requests().empty(); }));
    ASSERT_TRUE(busy());
  }
};

// Three mounts: no recording, a recording handed over, and a recording with a transcript file next
// to it. The window is unmounted in between so that each starts from a new form.
TEST_F(ModalTest, ReadyOnlyWithARecordingAndATranscript) {
  mount(std::nullopt);
  EXPECT_EQ(h.find_all(".repurpose-file").at(0).text(), "None chosen");
  EXPECT_EQ(h.find_all(".repurpose-file").at(1).text(), "None chosen: choose a file or paste it below");
  ASSERT_TRUE(h.find(".repurpose-paste"));
  EXPECT_FALSE(ready());
  ASSERT_TRUE(h.find(".repurpose-paste").input("some words"));
  EXPECT_FALSE(ready()) << "no recording yet";
  h.unmount();

  mount(Handoff{recording(), std::nullopt, ""});
  EXPECT_EQ(h.find(".repurpose-file").text(), "talk.mp4");
  // A space, a line break and a tab do not count as a transcript, while one visible character
  // among blanks, as in the next input, does.
  ASSERT_TRUE(h.find(".repurpose-paste").input(" \n\t "));
  EXPECT_FALSE(ready()) << "blank pasted text";
  ASSERT_TRUE(h.find(".repurpose-paste").input(" x\n"));
  EXPECT_TRUE(ready());
  h.unmount();

  // A transcript beside the recording is taken at once; removing it brings back the text pasted before.
  test_support::write_file(home.path(), "rec/talk.srt", "1\n00:00:01,000 --> 00:00:04,000\nHello.\n");
  // The .srt has to be on disk before this mount, since the window looks for it on opening. It
  // matches the recording by name: talk.mp4 and talk.srt.
  mount(Handoff{recording(), std::nullopt, ""});
  EXPECT_EQ(h.find_all(".repurpose-file").at(1).text(), "talk.srt");
  EXPECT_FALSE(h.find(".repurpose-paste"));
  EXPECT_TRUE(ready());
  ASSERT_TRUE(h.find_text(".repurpose-pick button", "Remove").click());
  ASSERT_TRUE(h.find(".repurpose-paste").input("pasted words"));
  EXPECT_TRUE(ready());
}

TEST_F(ModalTest, SelectsFollowTheSite) {
  struct Case {
    const char* name;
    std::function<void(state::ProjectConfig&)> change;
    // Whether each select should be on the form.
    bool language, clips, blog;
  };
  const Case cases[] = {
      {"one language, every network, blog on", [](state::ProjectConfig&) {}, false, true, true},
      {"LinkedIn and X only, blog off",
       [](state::ProjectConfig& s) {
         // With both of these hidden the clips select goes; LinkedIn and X alone do not call for
         // it.
         s.hidden_networks = {"instagram", "tiktok"};
         s.blog = false;
       },
       false, false, false},
      {"two languages",
       [](state::ProjectConfig& s) {
         // A second language is what brings the language select; the site as it comes has one and
         // shows none.
         s.content_paths = state::ContentPaths{
             {{"en", {"en/drafts", "en/posts", ""}}, {"de", {"de/drafts", "de/posts", ""}}}};
       },
       true, true, true},
  };
  for (const auto& c : cases) {
    with_settings(c.change);
    mount(Handoff{recording(), std::nullopt, ""});
    EXPECT_EQ(bool(h.find(".repurpose-lang")), c.language) << c.name;
    EXPECT_EQ(bool(h.find(".repurpose-clips")), c.clips) << c.name;
    EXPECT_EQ(bool(h.find(".repurpose-blog")), c.blog) << c.name;
    h.unmount();
  }
  // Values that do not read are ignored.
  mount(Handoff{recording(), std::nullopt, ""});
  // This window still has the settings of the last case, where both selects are shown. "seven" is
  // no number, so the choice stays at 5.
  ASSERT_TRUE(h.find(".repurpose-clips").change("seven"));
  EXPECT_TRUE(h.find(".repurpose-clips option[value=5]").attr("selected"));
  // A leading plus sign is accepted, so this reads as 7.
  ASSERT_TRUE(h.find(".repurpose-clips").change("+7"));
  EXPECT_TRUE(h.find(".repurpose-clips option[value=7]").attr("selected"));
  ASSERT_TRUE(h.find(".repurpose-blog").change("essay"));
  EXPECT_TRUE(h.find(".repurpose-blog option[value=draft]").attr("selected"));
}

TEST_F(ModalTest, ARunQueuesDraftsAndOnlyDoneCloses) {
  serve([](const std::string&) { return chat_answer(kPlan); });
  // Leaves LinkedIn, X and the blog, the same three that kPlan has text for.
  with_settings([](state::ProjectConfig& s) { s.hidden_networks = {"instagram", "tiktok"}; });
  mount(Handoff{recording(), std::nullopt, "Launch talk"});
  ASSERT_TRUE(h.find(".repurpose-paste").input("hello and welcome"));
  ASSERT_TRUE(run_button().click());
  // Nothing has waited for the gateway yet: the button changes and the field locks with the click
  // itself.
  EXPECT_TRUE(busy());
  EXPECT_TRUE(h.find(".repurpose-paste").attr("disabled"));
  // Both clicks reach their element, but neither may close the window until the run has ended.
  ASSERT_TRUE(h.find(".modal-backdrop").click());
  ASSERT_TRUE(h.find(".modal-close").click());
  EXPECT_TRUE(open.peek()) << "a run under way keeps the window";

  ASSERT_TRUE(h.run_until([&] { return bool(h.find(".repurpose-result")); }));
  EXPECT_EQ(h.find(".repurpose-result .settings-saved").text(), "3 drafts queued");
  EXPECT_EQ(h.find_all(".repurpose-result li").size(), 3u);
  EXPECT_EQ(status.peek(), "Repurposed: 3 drafts queued.");
  EXPECT_FALSE(posts.peek().languages.empty()) << "the posts were read again";
  EXPECT_FALSE(run_button()) << "no second run after a success";
  // One call to the gateway brings the text of all three drafts.
  ASSERT_EQ(gateway->requests().size(), 1u);
  EXPECT_NE(FakeGateway::user_text(gateway->requests()[0].body).find("It is about: Launch talk"), std::string::npos)
      << "the hand-off's title reaches the run";
  ASSERT_TRUE(h.find_text(".modal-footer .btn-primary", "Done").click());
  EXPECT_FALSE(open.peek());
}

TEST_F(ModalTest, AFailedRunKeepsTheFormAndCanRunAgain) {
  serve([](const std::string&) { return HttpResponse::json(500, R"({"error": "down"})"); });
  mount(Handoff{recording(), std::nullopt, ""});
  ASSERT_TRUE(h.find(".repurpose-paste").input("hello and welcome"));
  ASSERT_TRUE(run_button().click());
  ASSERT_TRUE(h.run_until([&] { return bool(h.find(".repurpose-error")); }));
  EXPECT_NE(h.find(".repurpose-error").text().find("500"), std::string::npos) << h.find(".repurpose-error").text();
  EXPECT_EQ(h.find(".repurpose-paste").text(), "hello and welcome");
  EXPECT_TRUE(ready());
  // With the run over, the backdrop closes the window again, which it refused to do during a run.
  ASSERT_TRUE(h.find(".modal-backdrop").click());
  EXPECT_FALSE(open.peek());
}

TEST_F(ModalTest, CancelStopsTheRunAndNothingLandsLater) {
  start_held_run();
  ASSERT_TRUE(h.find(".repurpose-cancel").click());
  // Checked without waiting: the click itself ends the run for the window, although the gateway is
  // still holding its answer.
  EXPECT_EQ(h.find(".repurpose-error").text(), kCancelledText);
  EXPECT_TRUE(ready()) << "the form is offered again";
  EXPECT_FALSE(h.find(".repurpose-cancel"));
  // The held answer ends now; the stopped run writes nothing.
  gateway->server().stop();
  // The condition never holds, so this just lets events run for 300 ms. A late result gets its
  // chance to arrive; without the pause the checks below would pass before it could.
  h.run_until([] { return false; }, 300ms);
  EXPECT_EQ(h.find(".repurpose-error").text(), kCancelledText);
  EXPECT_EQ(status.peek(), "");
  ASSERT_TRUE(h.find(".modal-close").click());
  EXPECT_FALSE(open.peek());
}

TEST_F(ModalTest, TheTimeLimitStopsARunThatDoesNotAnswer) {
  start_held_run();
  // The clock is moved by hand, so no real time is spent. One second short of the limit the run
  // goes on; reaching the limit exactly stops it.
  h.advance(kRunLimit - 1s);
  EXPECT_TRUE(busy());
  h.advance(1s);
  EXPECT_FALSE(busy());
  EXPECT_EQ(h.find(".repurpose-error").text(), too_long_text());
  EXPECT_TRUE(ready());
}

// Take a limit of 100 s. The first run starts at 0 and is cancelled at 50, where the second
// starts. At 101 the first run's limit has passed but the second is only 51 s old and must still
// be busy; at 151 its own limit of 150 has passed and it stops.
TEST_F(ModalTest, TheLimitOfAnEarlierRunDoesNotStopALaterOne) {
  start_held_run();
  h.advance(kRunLimit / 2);
  ASSERT_TRUE(h.find(".repurpose-cancel").click());
  ASSERT_TRUE(run_button().click());  // a second run, also held
  // The cancelled run's request still counts, so the second run has arrived when there are two.
  ASSERT_TRUE(h.run_until([&] { return gateway->requests().size() == 2; }));
  h.advance(kRunLimit / 2 + 1s);  // past the first run's limit, not the second's
  EXPECT_TRUE(busy());
  h.advance(kRunLimit / 2);
  EXPECT_EQ(h.find(".repurpose-error").text(), too_long_text());
}

}  // namespace
}  // namespace quillary::repurpose::window
