/*
 * Runs the post editor headless over a temporary site and image library, and gives it images by
 * paste, drop, library picker and disk chooser. An image that is taken shows up twice: as a script
 * call inserting a Markdown block, and as a status of "Added " plus its address in the site. The
 * tests check these against each other, and for a paste against the copied file. Picker work ends
 * later, so those tests wait with run_until, while pastes and drops are checked at once. The
 * helpers for names, topic words and pasted files are also called directly.
 */
#include "editor/images.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/editor.hpp"
#include "kestrum/library/library_env.hpp"
#include "kestrum/library/store.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace quillary::editor {
namespace {

namespace stdfs = std::filesystem;

// The alt text is the file name without its extension, with "_" and "-" turned into spaces and the
// case kept. A path ending in "/" has no file name, so the result is empty.
TEST(EditorImages, AltTextAndPastedExtension) {
  EXPECT_EQ(alt_text("/x/Team_photo-2024.png"), "Team photo 2024");
  EXPECT_EQ(alt_text("My_holiday-photo.JPG"), "My holiday photo");
  EXPECT_EQ(alt_text("/x/"), "");
  // Unknown image types and JSON that isn't a string, here null and 7, fall back to png rather
  // than fail.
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
  // The cells are filled before the mount, so the first render already has a project and a
  // selected post. The draft is the site's only unpublished post here; `at(0)` throws if it wasn't
  // loaded.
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
    // The list covers everything since the mount and is never reset. A test that expects no
    // further insertion therefore checks that the size stays the same.
    std::vector<std::string> out;
    for (const auto& s : h.scripts())
      if (s.js == kInsertBlockScript) out.push_back(s.args.at("text"));
    return out;
  }
  std::string status() const { return h.find(".status-msg").text(); }
  // A library item holding one file of that role, titled `title`.
  stdfs::path put(const std::string& title, const std::string& file, kestrum::library::Kind kind,
                  kestrum::library::Role role) {
    // Every file gets the same PNG bytes, even "talk.mp4", so the content can't be what keeps a
    // video out of the picker. The path is returned so that a test can swap the file after the
    // item is recorded.
    auto path = lib.touch("media/" + file, kPng);
    auto item = test_support::sample_item(file.substr(0, file.find('.')), kind);
    item.title = title;
    item.files = {{path, role}};
    EXPECT_TRUE(kestrum::library::write(lib.folder(), item).ok());
    return path;
  }
  // The list may arrive after the window opens, so this waits for either a row or the empty
  // notice. Returning earlier would let a test look for rows too soon.
  void open_picker() {
    ASSERT_TRUE(h.find_text("button", "Image…").click());
    ASSERT_TRUE(
        h.run_until([&] { return h.find(".kestrum-pick-row").exists() || h.find(".kestrum-pick-empty").exists(); }));
  }
  // The picker's row whose title is `title`.
  ui::Found row(const std::string& title) const {
    // The closing tag is part of the match, so "Crowd" wouldn't find a row titled "Crowded". With
    // no match the result is an empty Found.
    for (auto& r : h.find_all(".kestrum-pick-row"))
      if (r.html().find("kestrum-pick-title\">" + title + "</div>") != std::string::npos) return r;
    return {};
  }
  std::vector<std::string> offered() const {
    std::vector<std::string> out;
    for (auto& f : h.find_all(".kestrum-pick-title")) out.push_back(f.text());
    return out;
  }

  test_support::LibraryEnv lib;
  test_support::Site site;
  test_support::TempDir runtime;
  // Declared after `runtime`, whose path it reads: members are built in the order they are
  // declared. Pasted files wait in a folder under this directory.
  test_support::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  // Last on purpose to keep: members are destroyed in reverse, so the mounted editor goes before
  // the cells and directories it uses.
  ui::Headless h;
};

// Follows one paste from the script's message to the block, the copied file and the emptied
// waiting folder.
TEST_F(EditorImagesTest, APastedPngIsCopiedIntoTheSiteAndItsWaitingFileRemoved) {
  const auto script = h.script_matching("qvPasteSink");
  EXPECT_TRUE(script.open) << "the editor script stays open while the editor is shown";
  h.send(script.id, {{"type", "image/png"}, {"data", platform::encoding::base64_encode(kPng)}});
  // This data doesn't decode. The single block and the "Added" status below show that it neither
  // inserts anything nor replaces the earlier outcome.
  h.send(script.id, {{"type", "image/png"}, {"data", "not base64 !"}});  // dropped without a word

  auto blocks = inserted();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0].starts_with("![pasted ")) << blocks[0];
  EXPECT_TRUE(status().starts_with("Added ")) << status();
  // "Added " is six characters long, so the rest of the status is the address.
  const std::string address = status().substr(6);
  EXPECT_NE(blocks[0].find("](" + address + ")"), std::string::npos);
  // The address starts with "/". Joining it as it is would replace the site's root, because an
  // absolute right-hand path wins in std::filesystem, so the slash is cut first.
  EXPECT_EQ(test_support::read_file(site.root() / address.substr(1)), kPng);

  const stdfs::path folder = runtime.path() / "quillary-pasted";
  struct stat st {};
  // lstat doesn't follow links, so this looks at the folder entry itself. The mask drops the file
  // type bits and leaves the permissions: 0700 means the owner alone.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(stdfs::is_empty(folder)) << "the waiting file goes once copied";
}

TEST_F(EditorImagesTest, DroppedFilesAreTakenInOrderAndATextFileIsRefused) {
  site.write("elsewhere/notes.txt", "notes");
  site.write("elsewhere/Team_photo.png", kPng);
  // The refused file comes first, so the later success has the last word in the status. It also
  // shows that a refusal doesn't stop the files after it.
  ASSERT_TRUE(
      h.find("#md-editor")
          .drop({(site.root() / "elsewhere/notes.txt").string(), (site.root() / "elsewhere/Team_photo.png").string()}));
  auto blocks = inserted();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], "![Team photo](" + status().substr(6) + ")");
  EXPECT_TRUE(status().starts_with("Added ")) << "the image's outcome replaces the text file's refusal";

  // Dropped alone, the text file's refusal stays in the status, where it can be read.
  ASSERT_TRUE(h.find("#md-editor").drop({(site.root() / "elsewhere/notes.txt").string()}));
  EXPECT_NE(status().find("is not an image Quillary adds"), std::string::npos) << status();
}

TEST_F(EditorImagesTest, TheImageButtonOffersTheLibrarysImagesAndInsertsTheTickedOnes) {
  using kestrum::library::Kind;
  using kestrum::library::Role;
  put("Lantern photo", "Lantern_photo-2024.png", Kind::Image, Role::Image);
  put("Crowd", "crowd.png", Kind::Image, Role::Image);
  put("Talk", "talk.mp4", Kind::Video, Role::Video);
  open_picker();
  EXPECT_EQ(h.find(".kestrum-pick-head h2").text(), "Images for this post");
  EXPECT_EQ(offered().size(), 2u) << "a video is not offered for a post's images";
  // Settling after each click lets the editor render again before the next row is looked up.
  for (const char* title : {"Lantern photo", "Crowd"}) {
    ASSERT_TRUE(row(title).click()) << title;
    h.settle();
  }
  EXPECT_TRUE(h.find(".kestrum-pick-window").exists()) << "a click ticks a row and hands nothing over";
  EXPECT_TRUE(inserted().empty());

  // The button's label carries the number of ticked rows, so finding it also checks that both
  // clicks counted.
  ASSERT_TRUE(h.find_text(".kestrum-pick-foot button", "Add 2 files").click());
  ASSERT_TRUE(h.run_until([&] { return inserted().size() == 2; }));
  h.settle();
  EXPECT_FALSE(h.find(".kestrum-pick-window").exists()) << "adding closes the picker";
  auto blocks = inserted();
  // The item's title lacks "2024", so this prefix can only come from the file name. Compared byte
  // by byte, "L" sorts before "c".
  EXPECT_TRUE(blocks[0].starts_with("![Lantern photo 2024](")) << "in path order; the alt text is the source's stem";
  // Each image overwrites the status, so only the last block can be compared with a full address.
  EXPECT_EQ(blocks[1], "![crowd](" + status().substr(6) + ")") << "the last image's outcome stays";
  EXPECT_TRUE(status().starts_with("Added ")) << status();

  // Dismissed: nothing is inserted or said.
  open_picker();
  ASSERT_TRUE(h.find(".kestrum-pick-close").click());
  h.settle();
  EXPECT_FALSE(h.find(".kestrum-pick-window").exists());
  // Still the two blocks from before: closing the window added none.
  EXPECT_EQ(inserted().size(), 2u);
  open_picker();
  ASSERT_TRUE(h.find(".kestrum-pick-window").keydown("Escape"));
  h.settle();
  EXPECT_FALSE(h.find(".kestrum-pick-window").exists());
  EXPECT_EQ(inserted().size(), 2u);
}

// Both items are listed as images and can be ticked; the refusal comes when the file itself is
// taken.
TEST_F(EditorImagesTest, ALibraryItemThatIsALinkOrNotTheImageItClaimsIsRefused) {
  using kestrum::library::Kind;
  using kestrum::library::Role;
  site.write("secret/notes.md", "my private notes");
  // "Team photo" is a link to the site's private notes; "Crowd" holds text under an image's name.
  const stdfs::path linked = put("Team photo", "team-photo.png", Kind::Image, Role::Image);
  // The old file has to go first, since create_symlink fails when the name already exists.
  stdfs::remove(linked);
  stdfs::create_symlink(site.root() / "secret/notes.md", linked);
  const stdfs::path fake = put("Crowd", "crowd.png", Kind::Image, Role::Image);
  // The item was recorded before this, so the library still calls the file an image while its
  // bytes are text.
  ASSERT_TRUE(platform::fs::replace(fake, "my private notes"));
  const std::pair<const char*, std::string> picks[] = {
      {"Team photo", linked.string() + " is a link: only the file itself can be taken"},
      {"Crowd", fake.string() + " isn't a png image"},
  };
  for (const auto& [title, why] : picks) {
    open_picker();
    ASSERT_TRUE(row(title).click()) << title;
    h.settle();
    ASSERT_TRUE(h.find_text(".kestrum-pick-foot button", "Add 1 file").click()) << title;
    // Each message holds its own file's path, so the second wait can't be met by the status left
    // from the first pick.
    ASSERT_TRUE(h.run_until([&] { return status() == "Couldn't add the image: " + why; })) << status();
    h.settle();
  }
  EXPECT_TRUE(inserted().empty());
  // Nothing of either reached the site.
  for (const auto& e : stdfs::recursive_directory_iterator(site.root())) {
    // notes.md is left out because it holds that text from the start; the search is for a copy
    // under another name.
    if (e.is_regular_file() && e.path().filename() != "notes.md") {
      EXPECT_NE(test_support::read_file(e.path()), "my private notes") << e.path();
    }
  }
}

// The same refusal as for a library item, reached by a drop. The link's name ends in .png, so its
// extension doesn't give it away.
TEST_F(EditorImagesTest, ADroppedLinkSaysWhyItIsRefused) {
  site.write("secret/notes.md", "my private notes");
  stdfs::create_directories(site.root() / "elsewhere");
  stdfs::create_symlink(site.root() / "secret/notes.md", site.root() / "elsewhere/team-photo.png");
  ASSERT_TRUE(h.find("#md-editor").drop({(site.root() / "elsewhere/team-photo.png").string()}));
  EXPECT_TRUE(inserted().empty());
  EXPECT_EQ(status(), "Couldn't add the image: " + (site.root() / "elsewhere/team-photo.png").string() +
                          " is a link: only the file itself can be taken");
}

TEST_F(EditorImagesTest, FilesFromTheDiskAreInsertedInTheOrderChosen) {
  // The names sort the opposite way to the order chosen below, so a chooser that sorted them would
  // fail the test.
  site.write("elsewhere/b-second.png", kPng);
  site.write("elsewhere/a-first.png", kPng);
  open_picker();
  EXPECT_EQ(h.find("input.kestrum-pick-file").attr("accept"), ".png,.jpg,.jpeg,.gif,.webp,.svg,.avif");
  // Fires the input's change event with the paths, standing for a choice made in the system's file
  // dialog.
  ASSERT_TRUE(h.find("input.kestrum-pick-file")
                  .fire("change", {{"files",
                                    {(site.root() / "elsewhere/b-second.png").string(),
                                     (site.root() / "elsewhere/a-first.png").string()}}}));
  ASSERT_TRUE(h.run_until([&] { return inserted().size() == 2; }));
  h.settle();
  auto blocks = inserted();
  EXPECT_TRUE(blocks[0].starts_with("![b second](")) << blocks[0];
  EXPECT_EQ(blocks[1], "![a first](" + status().substr(6) + ")") << "the last image's outcome stays";
  EXPECT_FALSE(h.find(".kestrum-pick-window").exists());
}

// The title is split into lower-case words and the tags follow in their own order. No selected
// post gives no words.
TEST(EditorImages, ThePickersTopicWordsComeFromTheSelectedPost) {
  EXPECT_TRUE(image_want(std::nullopt).words.empty());
  state::Post post;
  post.title = "Lantern festival";
  post.tags = {"night", "photos"};
  const auto want = image_want(post);
  EXPECT_EQ(want.words, (std::vector<std::string>{"lantern", "festival", "night", "photos"}));
  EXPECT_TRUE(want.many);
}

TEST(PastedImages, KeepsEachPasteInANewFile) {
  test_support::TempDir runtime;
  test_support::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  // The bytes are just the word "jpeg", so the .jpg extension checked below comes from the
  // message's type.
  ui::Json msg = {{"type", "image/jpeg"}, {"data", platform::encoding::base64_encode("jpeg")}};
  auto first = keep_pasted(msg);
  auto second = keep_pasted(msg);
  // The result has two layers, and both must hold a value before `**first` is read.
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_NE(**first, **second) << "a paste within the same second never overwrites another";
  EXPECT_EQ((*first)->extension(), ".jpg");
  // A message without data, or one that isn't an object, gives a false outer result.
  EXPECT_FALSE(keep_pasted({{"type", "image/png"}}));
  EXPECT_FALSE(keep_pasted(ui::Json("text")));

  // A link in place of the folder is refused.
  test_support::TempDir other;
  test_support::ScopedEnv env2{"XDG_RUNTIME_DIR", other.path().string()};
  // The link leads to a real, existing directory, so the refusal is due to the link and not to a
  // missing target.
  stdfs::create_symlink(runtime.path(), other.path() / "quillary-pasted");
  EXPECT_FALSE(pasted_folder());
}

}  // namespace
}  // namespace quillary::editor
