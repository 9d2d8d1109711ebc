// Shared pieces of the assistant tool tests: the user's folders in a temporary
// place and a small site on disk.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::mcp::testing {

using Json = platform::json::Json;

// Points HOME and the XDG folders at a temporary folder for one test.
class UserFolders {
 public:
  UserFolders() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "ORVENDEL_LIBRARY"}) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    }
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::unsetenv("ORVENDEL_LIBRARY");
  }
  ~UserFolders() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  void save(const state::AppConfig& config) { ASSERT_TRUE(state::AppConfig::save_reporting(config)); }
  void open_site(const std::string& path) {
    state::AppConfig config;
    config.project_path = path;
    save(config);
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  test_support::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A site with the given languages, drafts in content/{lang}/queue and published
// posts in content/{lang}/blog, its settings saved.
class Site {
 public:
  explicit Site(std::vector<std::string> langs = {"en"}) {
    settings_.site_name = "Demo";
    state::ContentPaths paths;
    for (const auto& l : langs) paths.langs[l] = {"content/" + l + "/queue", "content/" + l + "/blog", ""};
    settings_.content_paths = paths;
    settings_.preset = state::Preset::generic;
    save();
  }
  state::ProjectConfig& settings() { return settings_; }
  void save() { ASSERT_TRUE(state::ProjectConfig::save_reporting(settings_, dir_.path())); }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.path().string(); }
  void put(const std::string& relative, const std::string& text) {
    test_support::write_file(dir_.path(), relative, text);
  }
  std::string read(const std::string& relative) const { return test_support::read_file(dir_.path() / relative); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(dir_.path() / relative); }
  // Arguments naming this site, with more members.
  Json args(Json more = Json::object()) const {
    more["project"] = str();
    return more;
  }

 private:
  test_support::TempDir dir_;
  state::ProjectConfig settings_;
};

inline std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().full(); }

}  // namespace quillary::mcp::testing
