// Per-user folders after the XDG base-directory and user-dirs conventions.
// Environment values that are empty or not absolute are ignored, as the
// conventions ask; each reader falls back to the usual folder under home.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/result.hpp"

namespace platform::dirs {

namespace stdfs = std::filesystem;

// HOME, else the password database's entry for this user.
std::optional<stdfs::path> home();
// XDG_CONFIG_HOME, else ~/.config.
std::optional<stdfs::path> config_home();
// XDG_DATA_HOME, else ~/.local/share.
std::optional<stdfs::path> data_home();
// XDG_CACHE_HOME, else ~/.cache.
std::optional<stdfs::path> cache_home();
// XDG_STATE_HOME, else ~/.local/state.
std::optional<stdfs::path> state_home();
// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs in the config
// home ("$HOME/..." or an absolute path), else ~/Documents.
std::optional<stdfs::path> documents();
// XDG_RUNTIME_DIR; none when unset (there is no standard fallback).
std::optional<stdfs::path> runtime();
// TMPDIR, else /tmp.
stdfs::path temp();

// Makes `folder` (and its missing parents) a folder only the user can enter (0700). Refuses a link, something
// that is not a folder, or a folder another user owns. The folder.
Result<stdfs::path> private_folder(const stdfs::path& folder);

}  // namespace platform::dirs
