// A site of the program's own layout for the network tabs' panels: social posts written by relative path, the
// settings, posts and selection cells the panels are given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "state/app_config.hpp"
#include "state/posts.hpp"
#include "platform/ui/ui.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::channels::testing {

namespace stdfs = std::filesystem;
namespace ui = platform::ui;

// `extra` is put in as raw front matter lines and must end with a newline, or the closing "---"
// would join its last line. The topic is not escaped, so it can't contain a double quote. Language
// and status are fixed, whatever folder the post is written to.
inline std::string social_post(const std::string& topic, const std::string& extra = "",
                               const std::string& body = "The text.") {
  return "---\ntopic: \"" + topic + "\"\ndate: \"2024-05-01\"\nlang: \"en\"\nstatus: \"draft\"\n" + extra + "---\n\n" +
         body + "\n";
}

// write() changes the disk alone; the posts cell follows at the next reload(). The cells are
// public because panels and tests share them.
class SocialSite {
 public:
  // `languages` beyond "en" get folders of their own.
  explicit SocialSite(const std::vector<std::string>& languages = {"en"}) {
    std::string yaml = "site_name: Lantern\nsite_url: https://me.example\npreset: quillary\ncontent_paths:\n  langs:\n";
    for (const auto& code : languages)
      yaml += "    " + code + ":\n      queue: content/" + code + "/queue\n      blog: content/" + code + "/blog\n";
    write("quillary.yaml", yaml);
    // Gives each language a blog folder that exists from the start; folders for social posts
    // appear when a test writes into them.
    for (const auto& code : languages) write("content/" + code + "/blog/.keep", "");
    config.set(state::AppConfig{.project_path = root().string()});
    reload();
  }
  stdfs::path root() const { return dir_.path() / "site"; }
  void write(const std::string& relative, const std::string& text) const {
    test_support::write_file(root(), relative, text);
  }
  std::string read(const std::string& relative) const { return test_support::read_file(root() / relative); }
  bool exists(const std::string& relative) const { return stdfs::exists(root() / relative); }
  // Replaces the posts but not the selection, which keeps the copy it had.
  void reload() { posts.set(state::posts::load_posts(root())); }
  std::optional<state::SocialPost> find(state::Channel channel, const std::string& name,
                                        const std::string& lang = "en") const {
    // Kept in a local because the loop points into its lists. Queued posts are searched first, so
    // a file name present in both sections gives the queued one. The name is the file's, such as
    // "p.md", not the topic, and the posts are those of the last reload.
    const auto shelf = state::ProjectPosts::social(posts.peek(), channel, lang);
    for (const auto* list : {&shelf.unpublished, &shelf.published})
      for (const auto& p : *list)
        if (p.name == name) return p;
    return std::nullopt;
  }

  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;

 private:
  test_support::TempDir dir_;
};

}  // namespace quillary::screens::channels::testing
