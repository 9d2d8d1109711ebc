// Small file trees and generated sites for tests and benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// Writes one file under `root`, creating its folders.
void write_file(const std::filesystem::path& root, std::string_view relative, std::string_view text);
// Writes each (relative path, text); a path ending in "/" makes an empty folder.
void write_tree(const std::filesystem::path& root, const std::vector<std::pair<std::string, std::string>>& files);
// The whole file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

struct SiteSpec {
  std::size_t posts = 1000;       // blog posts per language, a quarter of them queued
  std::size_t body_bytes = 3000;  // Markdown body of each post
  std::vector<std::string> languages = {"en"};
  std::size_t social_per_channel = 5;  // queued social posts per channel and language
};

// A site in the program's own layout with a settings file naming its layout, posts
// alternating YAML and TOML heads, companion files for some, social posts and a plan.
void generate_site(const std::filesystem::path& root, const SiteSpec& spec);

}  // namespace test_support
