// One item of the library screen: what it is, where it comes from, its files and
// notes, and its actions. A row holds no state: it writes the view's error line and
// has the view read the library again after each change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kestrum/library/item.hpp"
#include "kestrum/ui/library/open.hpp"
#include "platform/ui/ui.hpp"

namespace kestrum::ui::library {

// "Video", "Audio", "Image", "Blog post"; for a social item its network's name
// ("X", "LinkedIn", ... any other network as written), "Social post" without one.
std::string kind_label(const kestrum::library::Item& item);
// "Added by hand" for the app `library`, else the app's display name.
std::string app_label(std::string_view app);

// What a change made on the pool leaves for the screen: the error line's new text
// (none clears it) and, when the library was read again, the new list.
struct Done {
  std::optional<std::string> error;
  std::optional<std::vector<kestrum::library::Item>> items;
};
// A change to run on the worker pool; the screen applies its Done on the UI thread.
using Change = std::function<Done()>;
// `op` and then, when `reload`, the whole library read again (also after a failure).
Done run_op(const std::function<platform::Done()>& op, bool reload = true);

struct LibraryRowProps {
  kestrum::library::Item item;
  std::vector<char> absent;  // per file of the item: gone from the disk
  std::string app;
  platform::ui::Callback<std::string> on_open;
  platform::ui::Cell<std::optional<std::string>> error;
  platform::ui::Callback<Change> change;  // runs a Change on the view's behalf
  bool operator==(const LibraryRowProps&) const = default;
};
platform::ui::Element LibraryRow(platform::ui::Scope& s, const LibraryRowProps& p);

// The tags box's text cut at every ",", pieces as they are.
std::vector<std::string> split_tags(std::string_view text);

}  // namespace kestrum::ui::library
