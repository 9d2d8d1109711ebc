/*
 * Checks how a tool call's JSON arguments are read, how a post's name becomes a path kept to its
 * folder, and how posts become result rows. The readers return a value or an error, and the tests
 * compare the error's full text, so a reworded message has to be changed here too. Text that fails
 * its check is an error, while a member of the wrong JSON type is often taken as not given. Path
 * tests build a small site in temporary folders, and ProjectPath also swaps the user's
 * configuration folder so that no real settings are read.
 */
#include "mcp/args.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "state/app_config.hpp"
#include "support/temp_dir.hpp"

namespace quillary::mcp {
namespace {

// Points the user's configuration folder at a temporary one for one test.
class UserFolders {
 public:
  // The old values are copied into strings before the first setenv, since a pointer from getenv
  // may go stale once the environment changes. A variable that was unset is kept as nullopt, apart
  // from one that was set but empty.
  UserFolders() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
  }
  // The body runs before dir_ is destroyed, so the variables point back at the old folders before
  // the temporary one goes.
  ~UserFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // Saves a new configuration over the earlier one, which is how ProjectPath switches sites. On
  // failure the ASSERT leaves only this helper, and the calling test carries on.
  void open_site(const std::string& path) {
    state::AppConfig config;
    config.project_path = path;
    ASSERT_TRUE(state::AppConfig::save_reporting(config));
  }

 private:
  test_support::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void put(const stdfs::path& path, const std::string& text) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A success gives a fixed text, so a call that should have failed shows up as a mismatch, and
// error() is not asked of a result that has none.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().full(); }

// Blog folders sit under posts/ here, not content/, so a draft found there shows that the settings
// were followed.
state::ProjectConfig two_languages() {
  state::ProjectConfig s;
  s.content_paths = state::ContentPaths{
      {{"en", {"posts/en/queue", "posts/en/blog", ""}}, {"fr", {"posts/fr/queue", "posts/fr/blog", ""}}}};
  return s;
}

TEST(Args, MembersOfAnythingButAnObjectReadAsAbsent) {
  // None of these values has members, so the readers must behave as for an empty object: defaults
  // for kind and published, the required error for title.
  for (const char* args : {"null", "[1]", "\"x\"", "3"}) {
    Json a = Json::parse(args);
    EXPECT_TRUE(arg(a, "kind").is_null()) << args;
    EXPECT_TRUE(kind(a).ok()) << args;
    EXPECT_EQ(error_of(text(a, "title")), "title is required") << args;
    EXPECT_FALSE(*published(a)) << args;
  }
}

TEST(Args, ProjectPath) {
  UserFolders user;
  test_support::TempDir site;
  put(site.path() / "file.md", "x");
  const std::string s = site.path().string();
  // No configuration has been saved yet, so there is no open site to fall back on. Blank text and
  // a number count as no project given.
  EXPECT_EQ(error_of(project_path(Json::object())), "no site is open in Quillary: pass project, the site's folder");
  EXPECT_EQ(error_of(project_path(Json{{"project", "   "}})),
            "no site is open in Quillary: pass project, the site's folder");
  EXPECT_EQ(*project_path(Json{{"project", "  " + s + "\t"}}), site.path());
  EXPECT_EQ(error_of(project_path(Json{{"project", "site"}})), "site is not a folder (an absolute path)");
  EXPECT_EQ(error_of(project_path(Json{{"project", s + "/file.md"}})),
            s + "/file.md is not a folder (an absolute path)");
  EXPECT_EQ(error_of(project_path(Json{{"project", 5}})),
            "no site is open in Quillary: pass project, the site's folder");

  user.open_site(s);
  EXPECT_EQ(*project_path(Json::object()), site.path());
  // The saved path gets the same folder check as a given one, so a site that has since been
  // removed is named in the error.
  user.open_site(s + "/gone");
  EXPECT_EQ(error_of(project_path(Json::object())), s + "/gone is not a folder (an absolute path)");
}

TEST(Args, Kind) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "blog"},
      {Json{{"kind", nullptr}}, "blog"},
      {Json{{"kind", 3}}, "blog"},
      {Json{{"kind", "blog"}}, "blog"},
      {Json{{"kind", "x"}}, "x"},
      {Json{{"kind", "tiktok"}}, "tiktok"},
      {Json{{"kind", "linkedin"}}, "linkedin"},
  };
  for (const auto& [args, expected] : cases) {
    auto got = kind(args);
    ASSERT_TRUE(got) << args;
    EXPECT_EQ(kind_key(*got), expected) << args;
  }
  // Kinds are matched with case and spaces intact, unlike project or lang, which are trimmed. The
  // message repeats the value as given, hence the two spaces before the second x.
  EXPECT_EQ(error_of(kind(Json{{"kind", "X"}})), "kind is blog, linkedin, x, instagram or tiktok, not X");
  EXPECT_EQ(error_of(kind(Json{{"kind", " x"}})), "kind is blog, linkedin, x, instagram or tiktok, not  x");
}

TEST(Args, Filename) {
  // Two shapes pass: a single .md or .mdx file, or one folder holding an index file, which may
  // carry a language as in index.fr.md. Spaces inside a name are fine and those at its ends are
  // dropped.
  for (const char* ok : {"my-post.md", "my-post.mdx", "my-post/index.md", "my-post/index.mdx", "a post.md",
                         "  my-post.md  ", "x/index.fr.md"}) {
    auto got = filename(Json{{"filename", ok}});
    EXPECT_TRUE(got) << ok << ": " << error_of(got);
  }
  EXPECT_EQ(*filename(Json{{"filename", " my-post.md "}}), "my-post.md");
  // Each entry breaks a rule, such as one folder at most, no leading dot, no backslash, or a
  // lower-case extension. ../index.md and ./index.md look like a bundle, but . and .. don't count
  // as its folder.
  for (const char* bad :
       {"my-post/index.md/x", "/etc/x.md", "../x.md", "my-post/readme.md", ".md", "index", ".hidden.md", "a/b/index.md",
        "dir\\post.md", "post.txt", "post.MD", "../index.md", "./index.md", "a\\b/index.md"}) {
    EXPECT_EQ(error_of(filename(Json{{"filename", bad}})),
              std::string(bad) + " is not a post's file name (like my-post.md, or my-post/index.md for a bundle)");
  }
  EXPECT_EQ(error_of(filename(Json::object())), "filename is required");
}

TEST(Args, Language) {
  auto settings = two_languages();
  // The value is trimmed and lower-cased before it is looked up among the site's languages, so FR
  // finds fr.
  EXPECT_EQ(*language(Json{{"lang", "FR"}}, settings), "fr");
  EXPECT_EQ(*language(Json{{"lang", " en "}}, settings), "en");
  EXPECT_EQ(error_of(language(Json{{"lang", "de"}}, settings)), "no language de in this site; it has en, fr");
  EXPECT_EQ(error_of(language(Json{{"lang", "  "}}, settings)), "lang is required");
  state::ProjectConfig plain;
  EXPECT_EQ(*language(Json{{"lang", "EN"}}, plain), "en");
  // Full Unicode lower-casing, not ASCII only.
  EXPECT_EQ(error_of(language(Json{{"lang", "ÉS"}}, plain)), "no language és in this site; it has en");
}

TEST(Args, When) {
  // Two layers are unwrapped: the result says whether the text was valid, the optional inside it
  // whether a date was given at all. Testing both first keeps (*day) from opening an empty one.
  auto day = when(Json{{"d", "2026-10-16"}}, "d");
  ASSERT_TRUE(day && *day);
  EXPECT_TRUE((*day)->is_date());
  auto at = when(Json{{"d", " 2026-10-16T09:00 "}}, "d");
  ASSERT_TRUE(at && *at);
  EXPECT_EQ((*at)->social_date(), "2026-10-16T09:00");
  // The wall-clock time is kept and the offset is not applied: 09:00+02:00 stays 09:00 and does
  // not become 07:00.
  auto offset = when(Json{{"d", "2026-10-16T09:00:00+02:00"}}, "d");
  ASSERT_TRUE(offset && *offset);
  EXPECT_EQ((*offset)->social_date(), "2026-10-16T09:00");
  // Empty, absent and non-string values are a success without a date; a caller that needs one has
  // to refuse that itself.
  EXPECT_FALSE(*when(Json{{"d", ""}}, "d"));
  EXPECT_FALSE(*when(Json::object(), "d"));
  EXPECT_FALSE(*when(Json{{"d", 5}}, "d"));
  EXPECT_EQ(error_of(when(Json{{"published_at", "tomorrow"}}, "published_at")),
            "published_at is a date like 2026-10-16, or with its local time like 2026-10-16T09:00, not tomorrow");
}

TEST(Args, Media) {
  auto two = media(Json{{"media", {"/tmp/a.jpg", "  b.jpg "}}});
  ASSERT_TRUE(two && *two);
  // The first * opens the result, the second the optional. Entries are trimmed and keep their
  // order.
  EXPECT_EQ(**two, (std::vector<std::string>{"/tmp/a.jpg", "b.jpg"}));
  // An empty list is a given value, unlike null or an absent member, so a caller can tell a
  // request for no media from no request.
  auto empty = media(Json{{"media", Json::array()}});
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());
  EXPECT_FALSE(*media(Json{{"media", nullptr}}));
  EXPECT_FALSE(*media(Json::object()));
  const std::string tail = " in media is neither an absolute path nor the name of a file the post has";
  EXPECT_EQ(error_of(media(Json{{"media", {"sub/b.jpg"}}})), "\"sub/b.jpg\"" + tail);
  EXPECT_EQ(error_of(media(Json{{"media", {"./b.jpg"}}})), "\"./b.jpg\"" + tail);
  EXPECT_EQ(error_of(media(Json{{"media", {".."}}})), "\"..\"" + tail);
  // A non-string entry reads as empty text, so 3 is reported as "", and one bad entry fails the
  // whole list although /a.jpg is fine.
  EXPECT_EQ(error_of(media(Json{{"media", {"/a.jpg", 3}}})), "\"\"" + tail);
  EXPECT_EQ(error_of(media(Json{{"media", {"  "}}})), "\"\"" + tail);
  EXPECT_EQ(error_of(media(Json{{"media", {"s/a\"b"}}})), "\"s/a\\\"b\"" + tail);
  EXPECT_EQ(error_of(media(Json{{"media", "/a.jpg"}})), "media is a list of file paths");
}

TEST(Args, Published) {
  EXPECT_FALSE(*published(Json::object()));
  EXPECT_FALSE(*published(Json{{"where", "queue"}}));
  EXPECT_TRUE(*published(Json{{"where", "published"}}));
  // A number counts as absent and so means the queue, but unknown text is an error, and the match
  // is case-sensitive.
  EXPECT_FALSE(*published(Json{{"where", 1}}));
  EXPECT_EQ(error_of(published(Json{{"where", "all"}})), "where is queue or published, not all");
  EXPECT_EQ(error_of(published(Json{{"where", "Published"}})), "where is queue or published, not Published");
}

TEST(Args, InsideKeepsToTheFolderOnceLinksAreResolved) {
  test_support::TempDir site;
  const stdfs::path queue = site.path() / "content/en/queue";
  put(queue / "a.md", "a");
  put(queue / "b/index.md", "b");
  put(site.path() / "content/en/blog/p.md", "published");            // a sibling folder, same depth
  put(site.path() / "outside/x/y/z/w/index.md", "deep");             // deeper than the folder, elsewhere
  put(site.path() / "content/en/queue-old/index.md", "look-alike");  // shares the folder's name as a prefix
  stdfs::create_symlink("../blog/p.md", queue / "sibling.md");
  stdfs::create_directory_symlink(site.path() / "content/en/blog", queue / "sibling");
  stdfs::create_directory_symlink(site.path() / "outside/x/y/z/w", queue / "deep");
  stdfs::create_directory_symlink(site.path() / "content/en/queue-old", queue / "old");
  stdfs::create_symlink("a.md", queue / "alias.md");
  stdfs::create_directory_symlink(queue / "b", queue / "c");
  struct Case {
    const char* name;
    bool inside;
  };
  for (const Case& c : {
           Case{"a.md", true},
           Case{"b/index.md", true},
           Case{"alias.md", true},        // a link to a file of the folder
           Case{"c/index.md", true},      // a link to a folder within it
           Case{"new.md", true},          // not there yet
           Case{"sibling.md", false},     // a file link into a sibling folder
           Case{"sibling/p.md", false},   // a folder link to a sibling folder
           Case{"deep/index.md", false},  // a folder link to a deeper folder outside
           Case{"old/index.md", false},
           Case{"../blog/p.md", false},
           Case{"../queue-old/index.md", false},
           Case{"../../../outside/x/y/z/w/index.md", false},
           Case{"", false},
           Case{".", false},
       }) {
    // A name that passes comes back joined to the folder as given, not as the resolved target:
    // alias.md gives queue/alias.md, not queue/a.md. A missing file passes too, so existence is
    // for the caller to check.
    auto got = inside(queue, c.name);
    EXPECT_EQ(got.has_value(), c.inside) << c.name << " -> " << (got ? got->string() : "(none)");
    if (got) {
      EXPECT_EQ(*got, queue / c.name) << c.name;
    }
  }
}

// A post's name may also lead out of the site through a link, for the confined walk to judge; it never names
// another folder of the site, nor climbs or starts at the root.
TEST(Args, NamedInsideAlsoTakesLinksOutOfTheSite) {
  test_support::TempDir site;
  test_support::TempDir away;
  const stdfs::path queue = site.path() / "content/en/queue";
  put(queue / "a.md", "a");
  put(site.path() / "content/en/blog/p.md", "published");
  put(away.path() / "note.md", "mine");
  put(away.path() / "trip/index.md", "trip");
  stdfs::create_symlink("../blog/p.md", queue / "sibling.md");
  stdfs::create_symlink(away.path() / "note.md", queue / "note.md");
  stdfs::create_directory_symlink(away.path() / "trip", queue / "trip");
  stdfs::create_directory_symlink(away.path(), queue / "away");
  stdfs::create_symlink(site.path() / "content/en/blog/p.md", away.path() / "back.md");
  struct Case {
    std::string name;
    bool taken;
  };
  for (const Case& c : {
           Case{"a.md", true},
           Case{"note.md", true},        // a file link out of the site
           Case{"trip/index.md", true},  // a bundle folder linked out of it
           Case{"sibling.md", false},    // a link to another folder of the site
           Case{"away/back.md", false},  // out of the site and back into another folder of it
           Case{"trip/../a.md", false},
           Case{"../blog/p.md", false},
           Case{"away/../../blog/p.md", false},
           Case{(away.path() / "note.md").string(), false},
           Case{"", false},
           Case{".", false},
       }) {
    // The / of std::filesystem drops the left side when the right is absolute, so an absolute name
    // has to be refused and not just joined. trip/../a.md is refused too: followed on disk,
    // trip/.. is the parent of the linked folder, not the queue.
    auto got = named_inside(site.path(), queue, c.name);
    EXPECT_EQ(got.has_value(), c.taken) << c.name << " -> " << (got ? got->string() : "(none)");
    if (got) {
      EXPECT_EQ(*got, queue / c.name) << c.name;
    }
  }
}

TEST(Args, DraftPath) {
  test_support::TempDir site;
  auto settings = two_languages();
  put(site.path() / "posts/en/queue/a.md", "---\ntitle: A\n---\nbody\n");
  put(site.path() / "posts/en/queue/b/index.md", "---\ntitle: B\n---\n");
  // X drafts are looked up under content/en/x/queue, although the blog folders of these settings
  // are under posts/.
  put(site.path() / "content/en/x/queue/x.md", "---\ntopic: t\n---\nhi\n");
  put(site.path() / "secret.md", "---\ndraft: true\n---\n");
  stdfs::create_symlink(site.path() / "secret.md", site.path() / "posts/en/queue/link.md");

  EXPECT_EQ(*draft_path(site.path(), settings, "en", PostKind{}, "a.md"), site.path() / "posts/en/queue/a.md");
  EXPECT_TRUE(draft_path(site.path(), settings, "en", PostKind{}, "b/index.md"));
  EXPECT_TRUE(draft_path(site.path(), settings, "en", state::Channel::X, "x.md"));
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "en", PostKind{}, "none.md")), "no draft none.md in en");
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "fr", PostKind{}, "a.md")), "no draft a.md in fr");
  // A link that leads out of the folder is no draft of it.
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "en", PostKind{}, "link.md")), "no draft link.md in en");
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "en", PostKind{}, "b")), "no draft b in en");

  // From here a blog draft needs draft: true in its front matter, as a boolean or as the text
  // "true". a.md was found above and is now refused for lack of it.
  settings.drafts = state::Drafts::flag;
  put(site.path() / "posts/en/queue/t.md", "---\ndraft: true\n---\n");
  put(site.path() / "posts/en/queue/s.md", "---\ndraft: \"true\"\n---\n");
  put(site.path() / "posts/en/queue/f.md", "---\ndraft: false\n---\n");
  EXPECT_TRUE(draft_path(site.path(), settings, "en", PostKind{}, "t.md"));
  EXPECT_TRUE(draft_path(site.path(), settings, "en", PostKind{}, "s.md"));
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "en", PostKind{}, "f.md")), "no draft f.md in en");
  EXPECT_EQ(error_of(draft_path(site.path(), settings, "en", PostKind{}, "a.md")), "no draft a.md in en");
  // Network posts need no draft flag.
  EXPECT_TRUE(draft_path(site.path(), settings, "en", state::Channel::X, "x.md"));
}

TEST(Args, SplitFrontMatterAndCounts) {
  // The part returned stops right after the closing fence, without its line end, be it LF or CRLF.
  EXPECT_EQ(*split_front_matter("---\ntitle: A\n---\n\nbody"), "---\ntitle: A\n---");
  EXPECT_EQ(*split_front_matter("+++\ntitle = 'A'\n+++\r\n\r\nbody"), "+++\ntitle = 'A'\n+++");
  EXPECT_FALSE(split_front_matter("just text"));
  EXPECT_EQ(words("one two\tthree\n"), 3u);
  EXPECT_EQ(words("a  b\nc"), 3u);
  // Characters are counted after trimming and not by byte: é takes two bytes, so the six bytes
  // left make 5.
  EXPECT_EQ(characters("  caf\xC3\xA9s  "), 5u);
}

TEST(Args, Rows) {
  state::Post post;
  post.name = "my-post/index.md";
  post.title = "T";
  post.description = "D";
  post.date = "2026-05-01T08:30:00+02:00";
  post.when = plan::When::parse(post.date);
  post.status = "published";
  post.tags = {"a", "b"};
  post.text = "one two three";
  // The stage is set but must not show while the post is published; the same value appears in the
  // row once status is draft.
  post.stage = plan::Stage::review;
  Json row = post_row(post);
  EXPECT_EQ(row["time"], "08:30");
  EXPECT_TRUE(row["stage"].is_null());
  EXPECT_TRUE(row["publish_at"].is_null());
  EXPECT_EQ(row["words"], 3);
  EXPECT_EQ(row["has_social"], false);
  EXPECT_EQ(row["filename"], "my-post/index.md");

  post.status = "draft";
  post.date = "2026-05-01";
  post.when = plan::When::parse(post.date);
  post.publish_at = "2026-06-01T09:00";
  // An empty SocialPosts still counts: has_social tells whether there is one, not whether it has
  // text.
  post.social = state::SocialPosts{};
  row = post_row(post);
  EXPECT_EQ(row["stage"], "review");
  EXPECT_TRUE(row["time"].is_null());
  EXPECT_EQ(row["publish_at"], "2026-06-01T09:00");
  EXPECT_EQ(row["has_social"], true);

  state::SocialPost social;
  social.name = "hi.md";
  social.topic = "Hi";
  social.body = "  caf\xC3\xA9s and more \n";
  social.media = {"a.jpg"};
  Json srow = social_row(social);
  // Trimmed, the body is "cafés and more": 5 + 1 + 3 + 1 + 4 = 14.
  EXPECT_EQ(srow["characters"], 14);
  EXPECT_EQ(srow["words"], 3);
  EXPECT_EQ(srow["media"], Json({"a.jpg"}));
  EXPECT_EQ(srow["date"], "");
}

TEST(Args, Page) {
  std::vector<Json> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(Json{{"n", i}, {"description", "d"}});
  // Of 25 rows, offset 20 leaves 20 to 24, so a limit of 10 yields five. An offset past the end
  // and a limit of 0 both give an empty list, and a row that isn't an object passes through
  // unchanged.
  Json p = page(rows, 20, 10);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0]["n"], 20);
  for (const auto& row : p) EXPECT_FALSE(row.contains("description"));
  EXPECT_TRUE(page(rows, 30, 10).empty());
  EXPECT_TRUE(page(rows, 0, 0).empty());
  EXPECT_EQ(page({Json(1)}, 0, 5), Json({1}));
}

}  // namespace
}  // namespace quillary::mcp
