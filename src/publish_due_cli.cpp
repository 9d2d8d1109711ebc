/*
 * Publishes what is due in one or more sites from the command line and reports through the exit
 * status. The sites come from the argument, from --all or from the saved project path, and those
 * that aren't folders are dropped before the work starts. Outcomes go to stdout and errors to
 * stderr. The status is 2 with no usable site, 1 if anything failed and 0 otherwise.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "api/publish.hpp"
#include "startup.hpp"
#include "state/app_config.hpp"
#include "state/names.hpp"

namespace quillary {

namespace {

constexpr std::string_view kNoSite =
    "quillary publish-due: give the site's folder or --all, or open a site in Quillary first\n";

bool is_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void write_line(std::FILE* to, const std::string& line) {
  std::string with_end = line + "\n";
  std::fwrite(with_end.data(), 1, with_end.size(), to);
}

// An outcome can still hold a failed step. Either part may be absent, and an absent part doesn't
// count as a failure.
bool run_failed(const api::publish::Published& published) {
  if (published.publish && !published.publish->ok) return true;
  return published.deploy && !published.deploy->ok;
}

}  // namespace

int publish_due_cli(int argc, char** argv) {
  prepare_mode(false);
  std::vector<std::string> sites;
  if (argc <= 2) {
    auto settings = state::AppConfig::load();
    if (settings.project_path) sites.push_back(*settings.project_path);
  } else if (std::string_view(argv[2]) == "--all") {
    sites = state::AppConfig::sites(state::AppConfig::load());
  } else {
    sites.emplace_back(argv[2]);
  }
  std::erase_if(sites, [](const std::string& site) { return !is_folder(site); });
  if (sites.empty()) {
    std::fwrite(kNoSite.data(), 1, kNoSite.size(), stderr);
    return 2;
  }

  bool failed = false;
  for (const auto& site : sites) {
    std::string prefix = sites.size() == 1 ? std::string() : state::site_label(site) + ": ";
    for (auto& [key, outcome] : api::publish::publish_due(site)) {
      if (outcome) {
        write_line(stdout, prefix + key + ": " + api::publish::Published::summary(*outcome));
        failed = failed || run_failed(*outcome);
      } else {
        write_line(stderr, prefix + key + ": couldn't publish: " + outcome.error().full());
        failed = true;
      }
    }
    // Flushed per site, so finished results show before the next site's work begins even when
    // stdout is buffered.
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}

}  // namespace quillary
