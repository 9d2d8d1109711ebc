// A user's scratch home for the window's screens: settings folder, documents folder, site folders. (The folder
// picker is the headless backend's: Headless::services().)
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "state/app_config.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::testing {

namespace stdfs = std::filesystem;

class ScreenHome {
 public:
  // A site folder with a settings file holding `yaml` (none when empty) and one queued post.
  std::string site(const std::string& name, const std::string& yaml = "") {
    auto dir = dir_.path() / "sites" / name;
    test_support::write_file(dir, "content/en/queue/first.md", "---\ntitle: First\n---\nHello.\n");
    test_support::write_file(dir, "content/en/blog/", "");
    if (!yaml.empty()) test_support::write_file(dir, "quillary.yaml", yaml);
    return dir.string();
  }
  void write_settings(const state::AppConfig& c) { state::AppConfig::save(c); }
  state::AppConfig saved() const { return state::AppConfig::load(); }
  std::string config_text() const { return test_support::read_file(state::AppConfig::config_path()); }
  stdfs::path documents() const { return dir_.path() / "docs"; }
  const stdfs::path& root() const { return dir_.path(); }

 private:
  test_support::TempDir dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  test_support::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  // The settings dialog asks the gateway for its offers: a closed port on this machine unless a test serves one.
  test_support::ScopedEnv gateway_{"TOVU_GATEWAY_URL", "http://127.0.0.1:9"};
};

// The settings of a site of the program's own layout, in a language "en".
inline std::string own_layout(const std::string& extra = "") {
  return "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
         "      blog: content/en/blog\n" +
         extra;
}

}  // namespace quillary::screens::testing
