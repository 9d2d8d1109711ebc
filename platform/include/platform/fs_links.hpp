// Links that lead out of a confined walk's root: which of them the walk may follow.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/owned.hpp"
#include "platform/result.hpp"

namespace platform::fs {

namespace stdfs = std::filesystem;

// Asked when a link under `root` (its real path) leads to `to` (absolute, normal)
// outside it: the allowed folder holding `to` (it or a parent of it), none to refuse.
// The walk then goes on from that folder's descriptor as from the root's.
using LinkPolicy = std::function<std::optional<stdfs::path>(const stdfs::path& root, const stdfs::path& to)>;

// Replaces the policy of every later walk (empty: every link out is refused).
// Set it before the walks start on other threads.
void set_link_policy(LinkPolicy policy);

// A link met on the way from a root to a path that leads outside the root.
struct OutsideLink {
  stdfs::path link;  // relative to the root when it lies in it, else absolute
  stdfs::path to;    // where it leads, absolute and normal
};

// The first link on the way from `root` to `path` (which may be `root` itself
// spelled otherwise) that leads outside it to a place the policy refused; none
// when the way stays in the root or allowed folders, or fails for another reason.
std::optional<OutsideLink> outside_link(const stdfs::path& root, const stdfs::path& path);

// The folder `path` inside `root` opened for listing and reading below it, at the end of
// the same walk (links followed only while they stay inside or lead where the policy
// allows); "{path} leads outside the site" otherwise.
Result<Fd> open_folder_within(const stdfs::path& root, const stdfs::path& path);

}  // namespace platform::fs
