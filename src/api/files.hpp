// Deleting queued drafts, file-name slugs and images copied into the site.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "state/config.hpp"

namespace quillary::api::files {

namespace stdfs = std::filesystem;

platform::Done delete_queued(const stdfs::path& site, std::string_view lang, std::string_view name,
                             const state::ProjectConfig& settings);

// Lower-case letters and digits joined by single hyphens ("Crème brûlée" -> "creme-brulee").
std::string slugify(std::string_view text);

// The largest image or video taken into a site.
inline constexpr size_t kLargestTaken = size_t{2} << 30;

// Copies an image for a post; the result is the address to write into the post. The image is read without
// following a final link and only when it is a regular file.
platform::Result<std::string> add_image(const stdfs::path& site, const state::ProjectConfig& settings,
                                        const stdfs::path& image, const stdfs::path& post);

}  // namespace quillary::api::files
