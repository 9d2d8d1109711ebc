/*
 * Runs the slug, draft-deletion and image-adding calls on real files and checks both the returned
 * value and what is left on disk. Each test that touches files builds its own Site, writes the
 * files it needs, passes the site's root and settings to the call, then looks at the folder again.
 * Failures are compared by their full text, so rewording an error in the API breaks these tests.
 * Sources for images come from a second temporary folder, which shows that the picture is copied
 * in from outside the site.
 */
#include "api/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site_fixture.hpp"

namespace {

namespace files = quillary::api::files;
using quillary::state::Drafts;
using test_support::Site;
using test_support::SiteOptions;

TEST(Slugify, KeepsLettersAndDigitsJoinedByHyphens) {
  struct Case {
    std::string in, out;
  };
  // Spaces, underscores, dots and slashes turn into hyphens, while other punctuation vanishes
  // without a gap: "Q&A: 5 + 5" loses &, : and +, and the two blanks left between the fives
  // collapse into one hyphen, giving "qa-5-5". A backslash and a tab vanish too. Accented Latin
  // letters lose their accents, but ß, Cyrillic and Japanese stay. Hyphens at either end are
  // trimmed, so "___" becomes empty and a caller has to expect an empty slug.
  std::vector<Case> cases = {
      {"Hello, World!", "hello-world"},
      {"Crème brûlée", "creme-brulee"},
      {"10 Tips_for.NET", "10-tips-for-net"},
      {"Q&A: 5 + 5", "qa-5-5"},
      {"Don't panic", "dont-panic"},
      {"Привет мир", "привет-мир"},
      {"...Hello...", "hello"},
      {"___", ""},
      {"", ""},
      {"Ünïcödé Straße", "unicode-straße"},
      {"two\twords", "twowords"},
      {"a/b\\c", "a-bc"},
      {"日本語 テキスト", "日本語-テキスト"},
      {"--x--y--", "x-y"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::slugify(c.in), c.out) << c.in;
}

TEST(DeleteQueued, RemovesTheDraftItsCompanionAndItsPlanEntry) {
  Site site;
  site.write("drafts/hello.md", "---\ntitle: Hi\n---\n");
  site.write("drafts/hello.social.json", "{}");
  site.plan("hello.md", "2030-01-01T08:00");
  ASSERT_TRUE(files::delete_queued(site.root(), "en", "hello.md", site.settings()));
  EXPECT_FALSE(site.exists("drafts/hello.md"));
  EXPECT_FALSE(site.exists("drafts/hello.social.json"));
  EXPECT_FALSE(site.in_plan("hello.md"));

  // The first call removed the file, so the same name now yields an error instead of a silent
  // success.
  auto again = files::delete_queued(site.root(), "en", "hello.md", site.settings());
  EXPECT_FALSE(again);
}

TEST(DeleteQueued, BundlesGoWholeOnlyWithTheirLastLanguage) {
  Site site;
  site.write("drafts/my-trip/index.md", "---\ntitle: Trip\n---\n");
  site.write("drafts/my-trip/index.fr.md", "---\ntitle: Voyage\n---\n");
  site.write("drafts/my-trip/photo.png", "png");
  // The French text is still in the folder, so only index.md goes and the shared photo has to stay
  // for it.
  ASSERT_TRUE(files::delete_queued(site.root(), "en", "my-trip/index.md", site.settings()));
  EXPECT_FALSE(site.exists("drafts/my-trip/index.md"));
  EXPECT_TRUE(site.exists("drafts/my-trip/index.fr.md"));
  EXPECT_TRUE(site.exists("drafts/my-trip/photo.png"));

  // The name picks the file, even though the language passed is still "en". No index file is left
  // after this one, so the photo goes with the folder.
  ASSERT_TRUE(files::delete_queued(site.root(), "en", "my-trip/index.fr.md", site.settings()));
  EXPECT_FALSE(site.exists("drafts/my-trip"));
}

TEST(DeleteQueued, FlagModeDeletesOnlyWhatIsMarkedADraft) {
  // In flag mode the file is deleted from posts/, so only its front matter tells a draft from a
  // published post.
  Site site(SiteOptions{.drafts = Drafts::flag});
  struct Case {
    std::string text;
    bool deleted;
  };
  // A quoted "true" counts like a bare one. A status field does not count, and a text without
  // front matter is taken as published, so in doubt the file is kept.
  std::vector<Case> cases = {
      {"---\ntitle: A\ndraft: true\n---\n", true},
      {"---\ntitle: A\ndraft: \"true\"\n---\n", true},
      {"---\ntitle: A\nstatus: draft\n---\n", false},
      {"---\ntitle: A\ndraft: false\n---\n", false},
      {"no head", false},
  };
  for (const auto& c : cases) {
    // Writing the file anew in each round keeps a post left by a refused case from deciding the
    // next one.
    site.write("posts/a.md", c.text);
    auto done = files::delete_queued(site.root(), "en", "a.md", site.settings());
    EXPECT_EQ(bool(done), c.deleted) << c.text;
    EXPECT_EQ(site.exists("posts/a.md"), !c.deleted) << c.text;
    if (!c.deleted) {
      EXPECT_EQ(done.error().full(), "a.md is published, not a draft");
    }
  }
}

TEST(DeleteQueued, RefusesNamesThatLeaveTheFolder) {
  Site site;
  site.write("keep.md", "x");
  // From drafts/, "../keep.md" would reach the file written above. "a/../../keep.md" goes down one
  // folder and up two, so looking at the start of the name is not enough to catch it.
  for (std::string name : {"../keep.md", "/abs.md", "a/../../keep.md", ".."}) {
    auto done = files::delete_queued(site.root(), "en", name, site.settings());
    ASSERT_FALSE(done) << name;
    // Checking the text proves that the name itself was refused, not that a file was merely
    // missing.
    EXPECT_EQ(done.error().full(), name + " is not a name inside its folder");
  }
  EXPECT_TRUE(site.exists("keep.md"));
}

TEST(AddImage, CopiesIntoTheImagesFolderUnderAFreeName) {
  Site site;
  test_support::TempDir elsewhere;
  auto photo = elsewhere.path() / "Photo.JPEG";
  ASSERT_TRUE(platform::fs::replace(photo, "jpeg-bytes"));
  auto post = site.posts() / "hello.md";
  // The folder is where the copy lands on disk; the prefix is what the returned reference starts
  // with.
  auto [folder, prefix] = quillary::state::ProjectConfig::images(site.settings(), site.root());

  auto first = files::add_image(site.root(), site.settings(), photo, post);
  ASSERT_TRUE(first) << first.error().full();
  EXPECT_EQ(*first, prefix + "/photo.jpeg");
  // The same source again must not overwrite the first copy, so the name gets a number:
  // photo.jpeg, then photo-2.jpeg.
  auto second = files::add_image(site.root(), site.settings(), photo, post);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, prefix + "/photo-2.jpeg");
  EXPECT_EQ(site.read(std::filesystem::path(folder) / "photo-2.jpeg"), "jpeg-bytes");
  EXPECT_TRUE(std::filesystem::exists(photo));
}

TEST(AddImage, BundlesKeepTheirImagesBesideThePost) {
  Site site;
  test_support::TempDir elsewhere;
  auto photo = elsewhere.path() / "My Photo.png";
  ASSERT_TRUE(platform::fs::replace(photo, "png"));
  site.write("drafts/my-trip/index.md", "---\ntitle: Trip\n---\n");
  // A post named index.md inside its own folder is a bundle: the image lands beside it and the
  // reference is the bare file name, without the images prefix.
  auto added = files::add_image(site.root(), site.settings(), photo, site.drafts() / "my-trip/index.md");
  ASSERT_TRUE(added) << added.error().full();
  EXPECT_EQ(*added, "my-photo.png");
  EXPECT_EQ(site.read("drafts/my-trip/my-photo.png"), "png");

  // A bare "index.md" has no parent folder, so there is no place beside it to copy to.
  auto no_folder = files::add_image(site.root(), site.settings(), photo, "index.md");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().full(), "a bundle's post is in a folder");
}

TEST(AddImage, RefusesOtherFilesAndAClimbingImagesFolder) {
  Site site;
  auto refused = files::add_image(site.root(), site.settings(), "/tmp/notes.txt", site.posts() / "a.md");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full(), "/tmp/notes.txt is not an image Quillary adds (png, jpg, gif, webp, svg, avif)");

  auto settings = site.settings();
  // This path starts inside the site but resolves to a folder next to the site's root: one step
  // down, two up.
  settings.images_dir = "static/../../outside";
  test_support::TempDir elsewhere;
  auto photo = elsewhere.path() / "a.png";
  ASSERT_TRUE(platform::fs::replace(photo, "png"));
  auto climbing = files::add_image(site.root(), settings, photo, site.posts() / "a.md");
  ASSERT_FALSE(climbing);
  EXPECT_FALSE(std::filesystem::exists(site.root().parent_path() / "outside"));
}

}  // namespace
