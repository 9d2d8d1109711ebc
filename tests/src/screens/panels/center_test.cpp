/*
 * Checks the centre panel, where a post is started by hand or written by the model, and the
 * divider beside it. The fixture loads a generated site into cells, mounts CenterPanel on them,
 * and the tests type into the form and read the cells, the page and the site's files. Model
 * requests go to a fake gateway inside the test and run in the background, so their end is awaited
 * through the button's text.
 */
#include "screens/panels/center.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/api/site_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::panels {
namespace {

class CenterTest : public ::testing::Test {
 public:
  void SetUp() override {
    state::AppConfig settings;
    settings.project_path = site.root().string();
    config.set(settings);
    posts.set(state::posts::load_posts(site.root()));
    h.mount(CenterPanel, CenterPanelProps{config, posts, selected, editing});
  }
  // Both buttons are looked up afresh on each call, so a check made after typing or clicking reads
  // the present page.
  ui::Found write_it() { return h.find("button.btn-link"); }
  ui::Found generate() { return h.find("button.btn-generate"); }

  test_support::Site site;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<bool> editing{false};
  ui::Headless h;
};

// The two buttons judge the form differently. Generate needs an angle and takes the title
// untrimmed, so three spaces pass; writing by hand needs only a title, but one that isn't blank
// after trimming.
TEST_F(CenterTest, ButtonsFollowTheForm) {
  EXPECT_FALSE(h.find(".lang-tabs"));  // one language
  EXPECT_TRUE(h.find_text("button", "Edit selected").attr("disabled"));
  ASSERT_TRUE(h.find("input").input("   "));
  ASSERT_TRUE(h.find("textarea").input("angle"));
  EXPECT_FALSE(generate().attr("disabled"));  // as typed
  EXPECT_TRUE(write_it().attr("disabled"));   // trimmed
  ASSERT_TRUE(h.find("textarea").input(""));
  ASSERT_TRUE(h.find("input").input("A title"));
  EXPECT_TRUE(generate().attr("disabled"));
  EXPECT_FALSE(write_it().attr("disabled"));
}

// The spaces around the typed title are dropped before the draft is made, and the new draft is
// selected and opened for editing at once.
TEST_F(CenterTest, WriteItYourselfQueuesAndOpensTheDraft) {
  ASSERT_TRUE(h.find("input").input("  My own post "));
  ASSERT_TRUE(write_it().click());
  h.settle();
  ASSERT_TRUE(selected.peek());
  EXPECT_EQ(selected.peek()->title, "My own post");
  EXPECT_TRUE(editing.peek());
  EXPECT_TRUE(h.find(".editor-wrap"));
  EXPECT_TRUE(h.find_text("button", "Edit selected").has_class("active"));
  ASSERT_TRUE(h.find_text("button", "+ New post").click());
  EXPECT_FALSE(selected.peek());
  EXPECT_EQ(h.find("input").attr("value"), "");  // the form was emptied
}

// Unlike a post written by hand, a generated one is saved without being selected, and the form
// keeps its title. With a 500 answer the status must begin with "Error: " and include the code.
TEST_F(CenterTest, GenerateQueuesTheModelsBodyOrShowsItsError) {
  for (bool ok : {true, false}) {
    test_support::FakeGateway gateway([ok](const std::string&, const test_support::HttpRequest&) {
      auto answer = ok ? test_support::chat_answer("The model's body.")
                       : test_support::HttpResponse::json(500, "{\"error\":\"down\"}");
      answer.delay = std::chrono::milliseconds(300);  // still running when the button is looked at
      return answer;
    });
    ASSERT_TRUE(h.find("input").input(ok ? "Generated" : "Failing"));
    ASSERT_TRUE(h.find("textarea").input("An angle"));
    ASSERT_TRUE(generate().click());
    h.settle();
    EXPECT_EQ(generate().text(), "Generating…");
    ASSERT_TRUE(h.run_until([&] { return generate().text() == "Generate & queue"; }));
    std::string status = h.find(".status-msg").text();
    if (ok) {
      EXPECT_EQ(status, "Saved: generated.md");
      EXPECT_NE(site.read("drafts/generated.md").find("The model's body."), std::string::npos);
      EXPECT_FALSE(selected.peek());
      EXPECT_EQ(h.find("input").attr("value"), "Generated");
    } else {
      EXPECT_EQ(status.rfind("Error: ", 0), 0u) << status;
      EXPECT_NE(status.find("500"), std::string::npos) << status;
    }
  }
  // A gateway that cannot be reached: the message alone, without the transport's cause after it.
  test_support::ScopedEnv closed("TOVU_GATEWAY_URL", "http://127.0.0.1:9");
  test_support::ScopedEnv key("TOVU_API_KEY", "k");
  // Only the title is typed again; the angle is still in the form from the loop above, which keeps
  // the generate button enabled.
  ASSERT_TRUE(h.find("input").input("Unreachable"));
  ASSERT_TRUE(generate().click());
  h.settle();
  ASSERT_TRUE(h.run_until([&] { return generate().text() == "Generate & queue"; }));
  const std::string status = h.find(".status-msg").text();
  EXPECT_TRUE(status.ends_with(" request failed")) << status;
}

// The config directory is pointed at a temporary one first, because the double click saves the
// settings and would otherwise write to the user's own. Resetting shows the width 240 but stores
// null, so the default isn't recorded as a width the user chose.
TEST(PanelResizer, PressStartsTheDragDoubleClickResets) {
  test_support::TempDir home;
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", (home.path() / "config").string());
  ui::Cell<bool> dragging(false);
  ui::Cell<double> width(400);
  state::AppConfig settings;
  settings.left_panel_width = 400;
  ui::Cell<state::AppConfig> config(settings);
  ui::Headless h;
  h.mount(PanelResizer, PanelResizerProps{dragging, width, config});
  ASSERT_TRUE(h.find(".panel-resizer").fire("mousedown"));
  EXPECT_TRUE(dragging.peek());
  ASSERT_TRUE(h.find(".panel-resizer").fire("dblclick"));
  EXPECT_EQ(width.peek(), 240);
  EXPECT_FALSE(config.peek().left_panel_width);
  EXPECT_NE(test_support::read_file(state::AppConfig::config_path()).find("\"left_panel_width\": null"),
            std::string::npos);
}

}  // namespace
}  // namespace quillary::screens::panels
