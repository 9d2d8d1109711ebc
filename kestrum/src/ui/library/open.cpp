/*
 * Decides how a library item is opened: through a callback in this app, by a message to another
 * app, or as a plain file. open_item picks the route and leaves targets inside an app to open_in.
 * The overloads without a runner use the system one.
 */
#include "kestrum/ui/library/open.hpp"

#include "kestrum/handoff.hpp"
#include "kestrum/launch.hpp"

namespace kestrum::ui::library {

using kestrum::library::Item;
using kestrum::library::Status;

platform::Done open_in(platform::process::Runner& runner, std::string_view this_app, std::string_view owner,
                       std::string_view value, const OpenCallback& on_open) {
  if (owner == this_app) {
    if (on_open) on_open(std::string(value));
    return {};
  }
  // The owner comes from an item file any app may write: nothing is handed to
  // or started for an app that is not one of the known siblings.
  if (!launch::is_known_app(owner)) return platform::Error(std::string(owner) + " isn't a known app.");
  platform::json::Json payload = platform::json::Json::object();
  payload["open"] = std::string(value);
  // The message goes out before the app is started, and a failed send returns early, so the app is
  // not opened with nothing to act on.
  auto sent = handoff::send(owner, "open", this_app, std::move(payload));
  if (!sent) return std::move(sent).error();
  return launch::open_app(runner, owner);
}

platform::Done open_item(platform::process::Runner& runner, std::string_view this_app, const Item& item,
                         const OpenCallback& on_open) {
  // A planned item with no files has nothing to open yet, which counts as success and not as an
  // error.
  if (item.status == Status::Planned && item.files.empty()) return {};
  // Items added by hand, or without an open target, go on to their main file.
  if (item.app != "library" && !item.open.empty()) return open_in(runner, this_app, item.app, item.open, on_open);
  const auto* file = item.main_file();
  if (!file) return platform::Error(std::string(kNoFileToOpen));
  return launch::open_file(runner, file->path);
}

platform::Done open_in(std::string_view this_app, std::string_view owner, std::string_view value,
                       const OpenCallback& on_open) {
  return open_in(platform::process::system_runner(), this_app, owner, value, on_open);
}

platform::Done open_item(std::string_view this_app, const Item& item, const OpenCallback& on_open) {
  return open_item(platform::process::system_runner(), this_app, item, on_open);
}

}  // namespace kestrum::ui::library
