// A small site on disk for the publishing tests: settings written with a layout,
// files written by relative path, the plan set through its own writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "plan/plan.hpp"
#include "platform/fs.hpp"
#include "state/config.hpp"
#include "state/trust.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

// Tests set these with designated initialisers, which must follow the order of declaration. The
// defaults give a YAML site with a drafts folder and no commands.
struct SiteOptions {
  quillary::state::Drafts drafts = quillary::state::Drafts::folder;
  quillary::frontmatter::Format format = quillary::frontmatter::Format::yaml;
  bool date_in_filename = false;
  std::string publish_command;
  std::string deploy_command;
  bool deploy_after_publish = false;
  std::string name = "Test site";
  bool commands_allowed = true;
};

class Site {
 public:
  explicit Site(const SiteOptions& options = {}) {
    using namespace quillary::state;
    // The site is a subfolder of the temporary one, so a path a level above the root still lies
    // inside it.
    root_ = dir_.path() / "site";
    std::filesystem::create_directories(root_);
    settings_ = ProjectConfig::neutral(root_);
    settings_.site_name = options.name;
    settings_.preset = Preset::quillary;
    settings_.drafts = options.drafts;
    settings_.front_matter = options.format;
    settings_.date_in_filename = options.date_in_filename;
    settings_.publish_command = options.publish_command;
    settings_.deploy_command = options.deploy_command;
    settings_.deploy_after_publish = options.deploy_after_publish;
    // In the folder style drafts wait in "drafts"; otherwise queue and blog are the same "posts"
    // folder.
    LangPaths en{.queue = options.drafts == Drafts::folder ? "drafts" : "posts", .blog = "posts"};
    settings_.content_paths = ContentPaths{{{"en", en}}};
    // Saved as well as kept in settings_, since code that is handed only the root has to load
    // them. Changing a copy of settings() leaves the saved ones alone.
    EXPECT_TRUE(ProjectConfig::save_reporting(settings_, root_));
    // The user's own commands: allowed as typed, unless the test is about a cloned site.
    if (options.commands_allowed) {
      EXPECT_TRUE(quillary::state::trust::allow_command(root_, options.publish_command));
      EXPECT_TRUE(quillary::state::trust::allow_command(root_, options.deploy_command));
    }
  }

  const std::filesystem::path& root() const { return root_; }
  const quillary::state::ProjectConfig& settings() const { return settings_; }
  std::filesystem::path drafts() const { return root_ / settings_.content_paths->langs.at("en").queue; }
  std::filesystem::path posts() const { return root_ / "posts"; }

  // Creates parent folders as needed. A failed write is recorded with EXPECT, so the test goes on
  // and later checks may fail too.
  void write(const std::filesystem::path& relative, std::string_view text) const {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(platform::fs::replace(path, text));
  }
  std::string read(const std::filesystem::path& relative) const {
    return platform::fs::read(root_ / relative).value_or("<missing>");
  }
  bool exists(const std::filesystem::path& relative) const { return std::filesystem::exists(root_ / relative); }

  void plan(std::string_view name, std::string at) const {
    EXPECT_TRUE(quillary::plan::update(root_, "en", name, [&](quillary::plan::Entry& e) { e.publish_at = at; }));
  }
  // Loads the plan from disk on each call, so it sees what the code under test has written.
  std::optional<std::string> planned(std::string_view name) const {
    return quillary::plan::Plan::get(quillary::plan::Plan::load(root_), "en", name).publish_at;
  }
  bool in_plan(std::string_view name) const {
    // Plan entries are keyed by language and name, such as "en/hello.md".
    return quillary::plan::Plan::load(root_).drafts.count("en/" + std::string(name)) > 0;
  }

 private:
  TempDir dir_;
  std::filesystem::path root_;
  quillary::state::ProjectConfig settings_;
};

// A post the checks let through: a title and enough of a body.
inline std::string good_post(std::string_view title, std::string_view extra_head = "status: draft\n") {
  return "---\ntitle: " + std::string(title) + "\n" + std::string(extra_head) + "---\n\nA short body with words.\n";
}

}  // namespace test_support
