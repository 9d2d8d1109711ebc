/*
 * Fetches a small JSON notice from the website, checks its shape and decides whether this app
 * should show it. Control runs from run_task through fetch to parse; for_app then drops a notice
 * meant for other apps or already dismissed, and fills in the app's name. Dismissed ids are kept
 * in one JSON file under the user's data folder, which dismiss rewrites. A failed download and a
 * malformed notice both end as an empty result.
 */
#include "kestrum/notice.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "kestrum/endpoints.hpp"
#include "kestrum/http.hpp"
#include "platform/dirs.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/rt/timer.hpp"

namespace kestrum::notice {

namespace {

using platform::json::Json;

constexpr std::chrono::seconds kTimeout{5};

// An absent key and a null both count as fine and leave out untouched; only a value of another
// type gives false, which makes parse refuse the whole notice.
bool optional_text(const Json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Going on after the inserted text keeps a replacement that contains the placeholder from
    // being expanded again. from must not be empty, or the search would match forever.
    at += to.size();
  }
}

}  // namespace

std::optional<Notice> parse(std::string_view text) {
  auto parsed = platform::json::parse(text);
  if (!parsed.ok() || !parsed->duplicates.empty() || !parsed->value.is_object()) return std::nullopt;
  const Json& j = parsed->value;
  auto id = j.find("id");
  auto body = j.find("text");
  if (id == j.end() || !id->is_string() || body == j.end() || !body->is_string()) return std::nullopt;
  Notice n{id->get<std::string>(), body->get<std::string>(), {}, {}, {}};
  if (!optional_text(j, "url", n.url) || !optional_text(j, "link_text", n.link_text)) return std::nullopt;
  // Without a list, or with null, n.apps stays unset and the notice is for every app. An empty
  // list is kept as such and matches no app.
  if (auto apps = j.find("apps"); apps != j.end() && !apps->is_null()) {
    if (!apps->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& a : *apps) {
      if (!a.is_string()) return std::nullopt;
      list.push_back(a.get<std::string>());
    }
    n.apps = std::move(list);
  }
  return n;
}

platform::rt::Task<std::optional<Notice>> get(std::string address) { return get_via(app::get(), std::move(address)); }

platform::rt::Task<std::optional<Notice>> get_via(const app::App* app, std::string address) {
  auto body = co_await http::get_ok_via(app, std::move(address), kTimeout, "notice");
  if (!body) co_return std::nullopt;
  co_return parse(*body);
}

platform::rt::Task<std::optional<Notice>> fetch() { return fetch_via(app::get(), endpoints::website()); }

platform::rt::Task<std::optional<Notice>> fetch_via(const app::App* app, std::string website) {
  // Only the presence of the variable counts, so an empty value turns the check off too.
  if (std::getenv("DISABLE_UPDATE_CHECK") != nullptr) co_return std::nullopt;
  if (!app) co_return std::nullopt;
  auto found = co_await get_via(app, website + "/downloads/" + app->id + "/notice.json");
  // The general notice is asked for when the app's own is missing or malformed, but not when the
  // app's own has been dismissed, since that is decided afterwards.
  if (!found) found = co_await get_via(app, website + "/downloads/notice.json");
  if (!found) co_return std::nullopt;
  co_return for_app(std::move(*found), app->id, app->name, dismissed_ids());
}

std::optional<Notice> for_app(Notice notice, std::string_view app_id, std::string_view app_name,
                              const std::vector<std::string>& dismissed) {
  if (notice.apps && std::find(notice.apps->begin(), notice.apps->end(), app_id) == notice.apps->end())
    return std::nullopt;
  if (std::find(dismissed.begin(), dismissed.end(), notice.id) != dismissed.end()) return std::nullopt;
  replace_all(notice.text, "{app}", app_name);
  return notice;
}

std::optional<stdfs::path> dismissed_path() {
  auto data = platform::dirs::data_home();
  if (!data) return std::nullopt;
  return *data / "orvendel" / "dismissed-notices.json";
}

std::vector<std::string> dismissed_ids() {
  auto path = dismissed_path();
  if (!path) return {};
  auto text = platform::fs::read(*path);
  if (!text.ok()) return {};
  auto parsed = platform::json::parse(*text);
  if (!parsed.ok() || !parsed->value.is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& v : parsed->value) {
    // One entry that is not a string discards the whole list.
    if (!v.is_string()) return {};
    ids.push_back(v.get<std::string>());
  }
  return ids;
}

void dismiss(const std::string& id) {
  try {
    auto ids = dismissed_ids();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    auto path = dismissed_path();
    if (!path) return;
    platform::fs::ReplaceOptions options;
    options.create_parents = true;
    (void)platform::fs::replace(*path, platform::json::compact(Json(ids)), options);
  } catch (...) {
    // A dismissal that can't be stored only lasts until the window closes.
  }
}

platform::rt::Task<void> run_task(std::function<void(std::optional<Notice>)> set_notice) {
  // The wait is awaited, so the runtime's thread stays free for those four seconds.
  co_await platform::rt::sleep(std::chrono::seconds(4));
  auto found = co_await fetch();
  // The callback also runs with an empty value when there is nothing to show.
  if (set_notice) set_notice(std::move(found));
}

}  // namespace kestrum::notice
