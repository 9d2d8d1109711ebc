// Opening a library item where it belongs: in this app through a callback, in the
// app that made it through an "open" hand-off and the start of that app, or as
// its main file through the system's opener.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kestrum/library/item.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"

namespace kestrum::ui::library {

using OpenCallback = std::function<void(const std::string&)>;

inline constexpr std::string_view kNoFileToOpen = "It has no file to open.";

// The item's `open` value for the app `owner`: this app calls `on_open`; another
// known sibling app gets the hand-off {"open": value} and is started. The error's
// message is the text to show.
platform::Done open_in(std::string_view this_app, std::string_view owner, std::string_view value,
                       const OpenCallback& on_open);
// A planned idea without files does nothing; another app's item with an `open`
// value goes to open_in; otherwise the main file is opened.
platform::Done open_item(std::string_view this_app, const kestrum::library::Item& item, const OpenCallback& on_open);

// The same through an explicit process runner.
platform::Done open_in(platform::process::Runner& runner, std::string_view this_app, std::string_view owner,
                       std::string_view value, const OpenCallback& on_open);
platform::Done open_item(platform::process::Runner& runner, std::string_view this_app,
                         const kestrum::library::Item& item, const OpenCallback& on_open);

}  // namespace kestrum::ui::library
