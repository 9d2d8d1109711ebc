// One post looked up alone comes back exactly as the whole site's load has it, and the posts
// counted without loading them are those the load holds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "state/posts.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_tree;

// Describes one test site before anything is written. OnDisk uses the lists in the order files,
// links, unreadable. A link's target is relative to the folder the link sits in, so "a.md" names a
// neighbour of the link.
struct Site {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> links;  // link, target
  std::vector<std::string> unreadable;                     // files made unreadable
};

// Plan entries are keyed by language and post name, so "fr/b.fr.md" keeps the language mark inside
// the name. The plan is part of every site, which means a lookup of one post has to take its stage
// and publish time from here just as the whole load does.
const char* const kPlan = R"({"drafts": {"en/a.md": {"stage": "review", "publish_at": "2026-01-01T09:00"},
  "en/trip/index.md": {"stage": "idea"}, "fr/b.fr.md": {"stage": "review"}, "en/b.md": {"stage": "review"}}})";

std::vector<Site> sites() {
  // "DIR" is a placeholder that the lambda below swaps for a real folder. On a POSIX system
  // odd\index.md is one file whose name holds a backslash, next to the bundle odd/index.md. Post
  // names turn backslashes into slashes, so both are called "odd/index.md" and a lookup by name
  // has to choose the one the load lists first.
  std::vector<std::pair<std::string, std::string>> common = {
      {".quillary/plan.json", kPlan},
      {"DIR/a.md", "---\ntitle: A\ndate: 2025-01-02\n---\nBody A\n"},
      {"DIR/a.social.json", R"({"linkedin": "L", "twitter": "T"})"},
      {"DIR/b.md", "---\ntitle: B\nstatus: draft\n---\n"},
      {"DIR/b.fr.md", "---\ntitle: B fr\ndraft: true\n---\n"},
      {"DIR/c.mdx", "+++\ntitle = \"C\"\ndraft = false\n+++\nC\n"},
      {"DIR/trip/index.md", "---\ntitle: Trip\n---\nT\n"},
      {"DIR/trip/index.social.json", R"(["L2", "T2"])"},
      {"DIR/trip/index.fr.md", "---\ntitle: Voyage\ndraft: true\n---\n"},
      {"DIR/trip/notes.md", "---\ntitle: not a post\n---\n"},
      {"DIR/index.md", "---\ntitle: section\n---\n"},
      {"DIR/_index.md", "---\ntitle: section\n---\n"},
      {"DIR/folder.md/index.md", "---\ntitle: a bundle named like a file\n---\n"},
      {"DIR/empty-bundle/", ""},
      {"DIR/broken.md", "---\ntitle: \xff\n---\n"},
      {"DIR/locked.md", "---\ntitle: Locked\n---\n"},
      {"DIR/odd\\index.md", "---\ntitle: Backslash\ndate: 2024-01-01\n---\n"},
      {"DIR/odd/index.md", "---\ntitle: Bundle\ndate: 2024-02-02\n---\n"},
      {"DIR/bad-\xff-name.md", "---\ntitle: Bytes\n---\n"},
      {"DIR/notes.txt", "not a post"},
  };
  // Moves the common files into one folder and adds the files special to a layout. With dir
  // "posts", "DIR/a.md" becomes "posts/a.md", because substr(3) keeps the slash. The plan has no
  // "DIR/" prefix and stays at the site's root.
  auto in = [&](std::string dir, std::vector<std::pair<std::string, std::string>> extra) {
    std::vector<std::pair<std::string, std::string>> out;
    // The pair is copied on purpose: path is rewritten below, and the common list must stay
    // unchanged for the next layout.
    for (auto [path, text] : common) {
      if (path.rfind("DIR/", 0) == 0) path = dir + path.substr(3);
      out.emplace_back(path, text);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  };
  std::vector<std::pair<std::string, std::string>> links = {
      {"DIR/linked.md", "a.md"}, {"DIR/gone.md", "missing.md"}, {"DIR/linked-bundle", "trip"}};
  // Works on a copy, like the files above. Here the first three characters are cut without a test,
  // so a new link has to start with "DIR".
  auto links_in = [&](const std::string& dir) {
    auto out = links;
    for (auto& [link, target] : out) link = dir + link.substr(3);
    return out;
  };
  // The three layouts differ in what makes a post a draft: its own queue folder, a flag in its
  // head, or a folder that serves as both queue and blog. In the last one "posts" and "./posts/"
  // name the same folder in two spellings.
  return {
      {"default folders",
       in("content/en/blog", {{"content/en/queue/a.md", "---\ntitle: queued A\n---\n"},
                              {"content/en/queue/q/index.md", "---\ntitle: Q\n---\n"},
                              {"content/en/x/queue/teaser.md", "---\nstatus: draft\n---\nText\n"},
                              {"content/en/x/queue/broken.md", "---\ntopic: \xff\n---\n"}}),
       links_in("content/en/blog"),
       {"content/en/blog/locked.md"}},
      {"flag drafts, shared by two languages with marks",
       in("content/posts", {{"quillary.yaml",
                             "preset: hugo\ndrafts: flag\ncontent_paths:\n  langs:\n"
                             "    en: {queue: content/posts, blog: content/posts}\n"
                             "    fr: {queue: content/posts, blog: content/posts, suffix: fr}\n"}}),
       links_in("content/posts"),
       {"content/posts/locked.md"}},
      {"one folder for drafts and posts",
       in("posts", {{"quillary.yaml",
                     "preset: quillary\ncontent_paths:\n  langs:\n"
                     "    en: {queue: posts, blog: ./posts/}\n"
                     "    fr: {queue: drafts, blog: posts, suffix: fr}\n"},
                    {"drafts/b.fr.md", "---\ntitle: queued B fr\n---\n"}}),
       links_in("posts"),
       {"posts/locked.md"}},
  };
}

// A site written into a temporary folder; its unreadable files become readable again on the
// way out, so the folder can be removed even after a failed check.
struct OnDisk {
  // Permissions are taken away last, since the files must be written first. The links are made
  // after the files, though one of them points at nothing and needs no target to exist.
  explicit OnDisk(const Site& site_case) : unreadable(site_case.unreadable) {
    write_tree(site, site_case.files);
    for (const auto& [link, target] : site_case.links) fs::create_symlink(target, site / link);
    for (const auto& file : unreadable) fs::permissions(site / file, fs::perms::none);
  }
  // The body of a destructor runs before the members are destroyed, so the folder held by tmp is
  // still there when the permissions are restored.
  ~OnDisk() {
    for (const auto& file : unreadable) fs::permissions(site / file, fs::perms::owner_all);
  }
  // Must stay above site: members are initialised in the order they are declared, and the path of
  // site is built from tmp.
  TempDir tmp;
  fs::path site = tmp.path() / "site";
  std::vector<std::string> unreadable;
};

// The slow but plain answer that find_post is measured against. Both paths are normalised as text
// only, so "blog/./a.md" matches "blog/a.md", while a symbolic link stays different from its
// target.
std::optional<Post> by_path(const ProjectPosts& all, std::string_view lang, const fs::path& path) {
  const auto* shelf = all.blog_shelf(lang);
  if (!shelf) return std::nullopt;
  // Unpublished posts are searched first, so a path present on both shelves gives the unpublished
  // post.
  for (const auto* list : {&shelf->unpublished, &shelf->published})
    for (const auto& p : *list)
      if (p.path.lexically_normal() == path.lexically_normal()) return p;
  return std::nullopt;
}

// The measure for find_draft: published posts are left out and the name must match exactly, so
// "trip/" or "a.md/" finds nothing here, and find_draft has to refuse them too.
std::optional<Post> by_name(const ProjectPosts& all, std::string_view lang, std::string_view name) {
  if (const auto* shelf = all.blog_shelf(lang))
    for (const auto& p : shelf->unpublished)
      if (p.name == name) return p;
  return std::nullopt;
}

TEST(FindPost, SameAsTheWholeLoad) {
  // Root can read a file whatever its permissions say, so the check on the locked file at the end
  // is skipped for root.
  bool root = ::geteuid() == 0;
  for (const auto& site_case : sites()) {
    OnDisk on_disk(site_case);
    const fs::path& site = on_disk.site;

    // Every path below the site, spelled as listed and in other ways that name the same file.
    std::vector<fs::path> paths;
    std::vector<std::string> names = {"",        "missing.md",     "trip",
                                      "trip/",   "odd/index.md",   "a.md/",
                                      "../a.md", "trip\\index.md", "bad-\xEF\xBF\xBD-name.md"};
    // The iterator does not follow links to folders by default, so linked-bundle is listed itself
    // but the files reached through it are not.
    for (auto it = fs::recursive_directory_iterator(site); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path& p = it->path();
      paths.push_back(p);
      paths.push_back(p.parent_path() / "." / p.filename());
      paths.push_back(p.parent_path() / ".." / p.parent_path().filename() / p.filename());
      for (const auto* folder : {"content/en/blog", "content/en/queue", "content/posts", "posts", "drafts"}) {
        // The relative path is worked out on the text alone. A result that begins with ".." lies
        // outside the folder and is dropped; the rest is what a post in that folder would be
        // called.
        auto rel = p.lexically_relative(site / folder);
        if (!rel.empty() && rel.native().rfind("..", 0) != 0) names.push_back(rel.native());
      }
    }
    paths.push_back(site / "posts" / "missing.md");

    // Each lookup is compared with a load of the same kind, so a text that is kept by one and left
    // out by the other counts as a difference.
    for (auto contents : {posts::Contents::heads, posts::Contents::whole, posts::Contents::drafts}) {
      auto all = posts::load_posts(site, contents);
      for (const char* lang : {"en", "fr", "de"}) {
        size_t found = 0;
        for (const auto& path : paths) {
          auto want = by_path(all, lang, path);
          // Adds one for a match. Without the count, a load that finds nothing would agree with a
          // lookup that finds nothing and the test would still pass.
          found += want.has_value();
          EXPECT_EQ(posts::find_post(site, lang, path, contents), want)
              << site_case.label << ", " << lang << ": " << path;
        }
        for (const auto& name : names)
          EXPECT_EQ(posts::find_draft(site, lang, name, contents), by_name(all, lang, name))
              << site_case.label << ", " << lang << ": " << name;
        if (std::string_view(lang) == "en") {
          EXPECT_GT(found, 0u) << site_case.label;
        }
      }
    }
    if (!root) {
      auto all = posts::load_posts(site);
      EXPECT_FALSE(by_path(all, "en", site / site_case.unreadable.front())) << site_case.label;
    }
  }
}

TEST(CountPosts, SameAsTheWholeLoad) {
  for (const auto& site_case : sites()) {
    OnDisk on_disk(site_case);
    const fs::path& site = on_disk.site;

    auto all = posts::load_posts(site);
    // Only the languages are copied here; the counts are filled in below from the sizes of the
    // loaded shelves.
    ProjectCounts want{.languages = all.languages};
    for (const auto& [lang, shelf] : all.blog_shelves)
      want.blog[lang] = {.unpublished = shelf.unpublished.size(), .published = shelf.published.size()};
    for (const auto& [channel, langs] : all.social_shelves)
      for (const auto& [lang, shelf] : langs)
        want.social[channel][lang] = {.unpublished = shelf.unpublished.size(), .published = shelf.published.size()};
    auto got = posts::count_posts(site);
    EXPECT_EQ(got.languages, want.languages) << site_case.label;
    // These checks name the language that differs. The comparison of the whole value after them
    // also covers the social counts and entries that only got has.
    for (const auto& [lang, counts] : want.blog) {
      EXPECT_EQ(got.blog[lang].unpublished, counts.unpublished) << site_case.label << ", " << lang;
      EXPECT_EQ(got.blog[lang].published, counts.published) << site_case.label << ", " << lang;
    }
    EXPECT_TRUE(got == want) << site_case.label;
    EXPECT_GT(want.blog["en"].unpublished + want.blog["en"].published, 3u) << site_case.label;
  }
  // A folder that does not exist still yields an entry for "en", with both counts at zero; at()
  // would throw if the entry were absent.
  EXPECT_EQ(posts::count_posts(fs::path("/nowhere/at/all")).blog.at("en"), ShelfCounts{});
}

}  // namespace
}  // namespace quillary::state
