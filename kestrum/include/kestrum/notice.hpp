// Short notices from the maker's website, filtered for the app and for the
// notices the user dismissed before (in a file all of the maker's apps share).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/app.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::notice {

namespace stdfs = std::filesystem;

struct Notice {
  std::string id;
  std::string text;
  std::optional<std::string> url;
  std::optional<std::string> link_text;
  std::optional<std::vector<std::string>> apps;  // none: every app
  bool operator==(const Notice&) const = default;
};

// None when the text is no valid notice document.
std::optional<Notice> parse(std::string_view text);

// The app's own notice, else the shared one; filtered. Nothing while
// DISABLE_UPDATE_CHECK is present or the app is unnamed.
platform::rt::Task<std::optional<Notice>> fetch();
platform::rt::Task<std::optional<Notice>> fetch_via(const app::App* app, std::string website);
// One GET (5 s) read as a notice.
platform::rt::Task<std::optional<Notice>> get(std::string address);
platform::rt::Task<std::optional<Notice>> get_via(const app::App* app, std::string address);

// The notice with "{app}" filled in, when it is meant for the app and not dismissed.
std::optional<Notice> for_app(Notice notice, std::string_view app_id, std::string_view app_name,
                              const std::vector<std::string>& dismissed);

std::optional<stdfs::path> dismissed_path();
std::vector<std::string> dismissed_ids();
// Records the id for good; never fails.
void dismiss(const std::string& id);

// The banner's notice task: 4 s, one fetch, the result handed over once.
platform::rt::Task<void> run_task(std::function<void(std::optional<Notice>)> set_notice);

}  // namespace kestrum::notice
