#include "editor/images.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/editor.hpp"
#include "platform/encoding.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace quillary::editor {
namespace {

namespace stdfs = std::filesystem;

TEST(EditorImages, AltTextAndPastedExtension) {
  EXPECT_EQ(alt_text("/x/Team_photo-2024.png"), "Team photo 2024");
  EXPECT_EQ(alt_text("My_holiday-photo.JPG"), "My holiday photo");
  EXPECT_EQ(alt_text("/x/"), "");
  const std::pair<ui::Json, const char*> rows[] = {
      {"image/gif", "gif"}, {"image/svg+xml", "svg"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"},
      {"image/png", "png"}, {"image/bmp", "png"},     {ui::Json(), "png"},   {ui::Json(7), "png"}};
  for (const auto& [type, ext] : rows) EXPECT_EQ(pasted_extension(type), ext) << type.dump();
}

// A 1×1 PNG.
const std::string kPng = *platform::encoding::base64_decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

class EditorImagesTest : public ::testing::Test {
 public:
  void SetUp() override {
    site.write("drafts/a.md", "---\ntitle: Alpha\nstatus: draft\n---\n\nBody.\n");
    state::AppConfig settings;
    settings.project_path = site.root().string();
    config.set(settings);
    posts.set(state::posts::load_posts(site.root()));
    selected.set(state::ProjectPosts::blog(posts.peek(), "en").unpublished.at(0));
    h.mount(PostEditor, PostEditorProps{config, posts, selected});
  }
  // The blocks the editor asked the page to insert, in order.
  std::vector<std::string> inserted() const {
    std::vector<std::string> out;
    for (const auto& s : h.scripts())
      if (s.js == kInsertBlockScript) out.push_back(s.args.at("text"));
    return out;
  }
  std::string status() const { return h.find(".status-msg").text(); }

  test_support::Site site;
  test_support::TempDir runtime;
  test_support::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Headless h;
};

TEST_F(EditorImagesTest, APastedPngIsCopiedIntoTheSiteAndItsWaitingFileRemoved) {
  const auto script = h.script_matching("qvPasteSink");
  EXPECT_TRUE(script.open) << "the editor script stays open while the editor is shown";
  h.send(script.id, {{"type", "image/png"}, {"data", platform::encoding::base64_encode(kPng)}});
  h.send(script.id, {{"type", "image/png"}, {"data", "not base64 !"}});  // dropped without a word

  auto blocks = inserted();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0].starts_with("![pasted ")) << blocks[0];
  EXPECT_TRUE(status().starts_with("Added ")) << status();
  const std::string address = status().substr(6);
  EXPECT_NE(blocks[0].find("](" + address + ")"), std::string::npos);
  EXPECT_EQ(test_support::read_file(site.root() / address.substr(1)), kPng);

  const stdfs::path folder = runtime.path() / "quillary-pasted";
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(stdfs::is_empty(folder)) << "the waiting file goes once copied";
}

TEST_F(EditorImagesTest, DroppedFilesAreTakenInOrderAndATextFileIsRefused) {
  site.write("elsewhere/notes.txt", "notes");
  site.write("elsewhere/Team_photo.png", kPng);
  ASSERT_TRUE(h.find("#md-editor").drop({(site.root() / "elsewhere/notes.txt").string(),
                                         (site.root() / "elsewhere/Team_photo.png").string()}));
  auto blocks = inserted();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], "![Team photo](" + status().substr(6) + ")");
  EXPECT_TRUE(status().starts_with("Added ")) << "the image's outcome replaces the text file's refusal";

  ASSERT_TRUE(h.find("#md-editor").drop({(site.root() / "elsewhere/notes.txt").string()}));
  EXPECT_NE(status().find("is not an image Quillary adds"), std::string::npos) << status();
}

TEST(PastedImages, KeepsEachPasteInANewFile) {
  test_support::TempDir runtime;
  test_support::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  ui::Json msg = {{"type", "image/jpeg"}, {"data", platform::encoding::base64_encode("jpeg")}};
  auto first = keep_pasted(msg);
  auto second = keep_pasted(msg);
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_NE(**first, **second) << "a paste within the same second never overwrites another";
  EXPECT_EQ((*first)->extension(), ".jpg");
  EXPECT_FALSE(keep_pasted({{"type", "image/png"}}));
  EXPECT_FALSE(keep_pasted(ui::Json("text")));

  // A link in place of the folder is refused.
  test_support::TempDir other;
  test_support::ScopedEnv env2{"XDG_RUNTIME_DIR", other.path().string()};
  stdfs::create_symlink(runtime.path(), other.path() / "quillary-pasted");
  EXPECT_FALSE(pasted_folder());
}

}  // namespace
}  // namespace quillary::editor
