// Handing files, folders and sibling apps to the desktop: through the desktop portal where one runs on the
// session bus, else through xdg-open. Nothing started here is waited for; every child is reaped in the
// background.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "platform/result.hpp"

namespace kestrum::launch {

// The display name of a sibling app; an unknown id is its own name.
std::string name(std::string_view id);

// Whether the id is one of the sibling apps that open_app may start.
bool is_known_app(std::string_view id);

// Opens the folder holding `path` in the file manager.
platform::Done reveal(const std::filesystem::path& path);
// Opens `path` with the desktop's default application for it. Only a regular file that is neither a
// desktop entry nor a program or script that could run as it is ("{path} isn't a media file: it won't be
// opened" otherwise).
platform::Done open_file(const std::filesystem::path& path);
// Starts the sibling app whose command is `id` (known ids only).
platform::Done open_app(std::string_view id);

// The same through an explicit process runner.
platform::Done reveal(platform::process::Runner& runner, const std::filesystem::path& path);
platform::Done open_file(platform::process::Runner& runner, const std::filesystem::path& path);
platform::Done open_app(platform::process::Runner& runner, std::string_view id);

}  // namespace kestrum::launch
