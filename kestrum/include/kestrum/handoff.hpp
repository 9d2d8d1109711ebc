// Small JSON messages between the maker's apps: "{app}-{topic}.json" in the
// shared hand-off folder, taken (and deleted) by the receiving app.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace kestrum::handoff {

// How old a hand-off may be and still count.
inline constexpr std::uint64_t max_age_seconds = 3600;

// Whether `name` may be an app id or a topic: [a-z0-9_-]+.
bool is_valid_name(std::string_view name);

// The hand-off folder: "orvendel/handoff" in the per-user config folder.
std::optional<std::filesystem::path> folder();

// The file for this receiver and topic; nothing without a config folder or
// for a name that is not valid.
std::optional<std::filesystem::path> path(std::string_view app, std::string_view topic);

// Writes `value` (an object gets "from" and "at") for `app` and `topic`,
// replacing an earlier one. Returns the file's path.
platform::Result<std::filesystem::path> send(std::string_view app, std::string_view topic, std::string_view from,
                                             platform::json::Json value);

// The fresh hand-off for `app` and `topic`, or nothing. The file is deleted
// once it could be read, whatever it holds.
std::optional<platform::json::Json> take(std::string_view app, std::string_view topic);

// The parsed hand-off when `text` is one that is fresh at `now` (seconds
// since the epoch).
std::optional<platform::json::Json> judge(std::string_view text, std::uint64_t now);

// Seconds since the epoch; 0 when the clock reads earlier.
std::uint64_t now_seconds();

}  // namespace kestrum::handoff
