// Queued drafts and social posts as files, and the naming and dating rules every
// writer of post files shares.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontmatter/frontmatter.hpp"
#include "plan/when.hpp"
#include "platform/dates.hpp"
#include "platform/result.hpp"
#include "state/limits.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::api::queue {

namespace stdfs = std::filesystem;
using ExtraPairs = std::vector<std::pair<std::string, frontmatter::Field>>;

// A new draft in the language's drafts folder; the result is its path.
platform::Result<std::string> save_to_queue(const stdfs::path& site, std::string_view title,
                                            std::string_view description, std::string_view lang, std::string_view body,
                                            const state::ProjectConfig& settings);
// The front matter and body of a new draft (the file's text), dated `today`.
std::string draft_text(std::string_view title, std::string_view description, std::string_view lang,
                       std::string_view body, const state::ProjectConfig& settings, const platform::dates::Date& today);

// The post file `path` of `site` as text, read at the end of the confined walk from the site, as every writer
// here writes it: a link on the way that leads out of the site is followed only where the user allowed it, and
// refused otherwise with the sentence that says where it leads. Without a site the file is read as it is.
platform::Result<std::string> read_post(const stdfs::path& site, const stdfs::path& path);

// Writes the post's companion file (atomically, no folder created).
platform::Done save_social(const stdfs::path& site, const stdfs::path& post, const state::SocialPosts& texts);

// A new queued social post in the network's queue folder; the result is its path.
platform::Result<std::string> save_social_with(const stdfs::path& site, const state::ProjectConfig& settings,
                                               state::Channel channel, std::string_view lang, std::string_view topic,
                                               std::string_view body, const ExtraPairs& extra);

platform::Done delete_social_queued(const stdfs::path& site, const state::ProjectConfig& settings,
                                    state::Channel channel, std::string_view lang, std::string_view file_name);

platform::Done set_url(const stdfs::path& site, const stdfs::path& path, std::string_view address);
platform::Done set_body(const stdfs::path& site, const stdfs::path& path, std::string_view body);
platform::Done set_date(const stdfs::path& site, const stdfs::path& path, bool social, const plan::When& time,
                        frontmatter::Format syntax);

// The first of stem.ext, stem-2.ext, ... at which nothing exists.
stdfs::path free_path(const stdfs::path& folder, std::string_view stem, std::string_view extension);
// Creates a new file of that naming with `bytes`, exclusively: a name another
// writer took in the meantime is skipped for the next one.
platform::Result<stdfs::path> create_free(const stdfs::path& folder, std::string_view stem, std::string_view extension,
                                          std::string_view bytes);
// How many index files (language versions) a bundle folder holds.
std::size_t bundle_posts(const stdfs::path& folder);
// Today's local date ("%Y-%m-%d"), or the date and time with its offset when
// `previous` holds a "T".
std::string today_like(std::string_view previous);
std::string today_like(std::string_view previous, const platform::dates::LocalDateTime& now);
// "description", "summary" or "excerpt": the key a post keeps its description under.
std::string description_key(std::string_view text);

}  // namespace quillary::api::queue
