/*
 * Passes JSON messages between apps through files in a shared settings folder. send stamps an
 * object with its sender and time and writes it to the file named by app and topic; take reads
 * that file, removes it and lets judge decide whether the message is still fresh. There is one
 * file per app and topic, so a later send replaces a message not yet taken.
 */
#include "kestrum/handoff.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/dirs.hpp"
#include "platform/fs.hpp"

namespace kestrum::handoff {

// No slash or dot gets through, so a name can't lead out of the folder.
bool is_valid_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::filesystem::path> folder() {
  auto config = platform::dirs::config_home();
  if (!config) return std::nullopt;
  return *config / "orvendel" / "handoff";
}

std::optional<std::filesystem::path> path(std::string_view app, std::string_view topic) {
  if (!is_valid_name(app) || !is_valid_name(topic)) return std::nullopt;
  auto dir = folder();
  if (!dir) return std::nullopt;
  return *dir / (std::string(app) + "-" + std::string(topic) + ".json");
}

std::uint64_t now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

platform::Result<std::filesystem::path> send(std::string_view app, std::string_view topic, std::string_view from,
                                             platform::json::Json value) {
  // path makes the same check, but testing here first means its empty result below can only come
  // from a missing settings folder.
  if (!is_valid_name(app) || !is_valid_name(topic))
    return platform::Error("Can't hand over to " + std::string(app) + " under " + std::string(topic) +
                           ": names may only hold a-z, 0-9, _ and -");
  auto file = path(app, topic);
  if (!file) return platform::Error("This computer has no settings folder to hand it over through");
  const auto dir = file->parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return platform::Error("Couldn't create " + dir.string() + ": " + ec.message());
  if (value.is_object()) {
    // Replaces any "from" or "at" the caller had put in the value.
    value["from"] = std::string(from);
    value["at"] = now_seconds();
  }
  // Written beside and renamed into place, so a receiver never reads half a file.
  auto written = platform::fs::replace(*file, platform::json::pretty(value));
  if (!written.ok()) return platform::Error("Couldn't write " + written.error().full());
  return *file;
}

std::optional<platform::json::Json> judge(std::string_view text, std::uint64_t now) {
  auto parsed = platform::json::parse(text);
  if (!parsed.ok()) return std::nullopt;
  const auto& value = parsed->value;
  if (!value.is_object()) return std::nullopt;
  auto at = value.find("at");
  if (at == value.end()) return std::nullopt;
  std::uint64_t sent = 0;
  // Whole numbers from zero up are accepted; a fraction, a negative number or text refuses the
  // message.
  if (at->is_number_unsigned()) {
    sent = at->get<std::uint64_t>();
  } else if (at->is_number_integer() && at->get<std::int64_t>() >= 0) {
    sent = static_cast<std::uint64_t>(at->get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  // A time ahead of this clock counts as age 0 instead of wrapping to a huge unsigned number. An
  // age of exactly max_age_seconds still passes.
  const std::uint64_t age = now > sent ? now - sent : 0;
  if (age > max_age_seconds) return std::nullopt;
  return std::move(parsed->value);
}

std::optional<platform::json::Json> take(std::string_view app, std::string_view topic) {
  auto file = path(app, topic);
  if (!file) return std::nullopt;
  auto text = platform::fs::read_text(*file);
  if (!text.ok()) return std::nullopt;
  ::unlink(file->c_str());
  // Judging comes after the removal, so a stale or malformed message isn't kept for a later take.
  return judge(*text, now_seconds());
}

}  // namespace kestrum::handoff
