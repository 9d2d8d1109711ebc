// What the user allowed a site to do: run its commands, and follow its links that
// lead out of it. Kept in trust.json beside the user's config.json, never in the
// site, per site folder (its real path), as SHA-256 digests of what was allowed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace quillary::state::trust {

namespace stdfs = std::filesystem;

// trust.json in the folder of AppConfig::config_path().
stdfs::path trust_path();

// The line for a command that did not run because its exact text was never allowed.
inline constexpr std::string_view kNotAllowed =
    "this site's command hasn't been allowed yet: open the site in Quillary to allow it";
// The same where the window asks about the command beside the line.
inline constexpr std::string_view kNotAllowedYet = "this site's command hasn't been allowed yet";

// Whether the command (trimmed) was allowed for the site as it is written.
bool command_allowed(const stdfs::path& site, std::string_view command);
// Allows the command's text for the site; a blank command needs nothing.
platform::Done allow_command(const stdfs::path& site, std::string_view command);

// The allowed place, `to` or a folder holding it, that links of the site may lead to.
std::optional<stdfs::path> allowed_link(const stdfs::path& site, const stdfs::path& to);
// Allows the site's links to lead to `to`: a file, or a folder and everything below it.
platform::Done allow_link(const stdfs::path& site, const stdfs::path& to);

// A path of the site that leads outside it to a place not allowed yet.
struct Outside {
  std::string link;  // as shown: relative to the site
  stdfs::path to;
  // "content/en/queue leads outside the site, to /x/y"
  std::string message() const;
};
// The first link on the way to `path` (a folder or file of the site) that leads out
// unallowed; none when the way is open.
std::optional<Outside> outside(const stdfs::path& site, const stdfs::path& path);
// The posts of the site's posts folder `folder` that lead out unallowed: a post file or a bundle folder in
// it that is such a link, or a bundle's index file that is one. None when the folder itself is not open.
std::vector<Outside> outside_in(const stdfs::path& site, const stdfs::path& folder);
// The social post files of the site's social posts folder `folder` that are links leading out unallowed. None
// when the folder itself is not open.
std::vector<Outside> outside_social_in(const stdfs::path& site, const stdfs::path& folder);

// Makes every confined walk of the program follow the links the user allowed.
void install_link_policy();

}  // namespace quillary::state::trust
