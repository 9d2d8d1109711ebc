// The library screen: every item of the shared media library with a search box,
// a filter by kind, status chips, a form for planning an idea, and one row per item.
// Files dropped on it from the desktop become items where they are.
//
//   auto items = kestrum::ui::library::use_library(s);
//   ui::component(LibraryView, LibraryViewProps{.app = "quillary", .items = items, .on_open = open_post});
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/library/item.hpp"
#include "kestrum/ui/library/watch.hpp"
#include "platform/ui/ui.hpp"

namespace kestrum::ui::library {

// The library stylesheet: the rows, chips and one colour per status
// ("kestrum-status-{key}" sets --kestrum-status), shared by every library screen.
extern const char* const STYLESHEET;

// Which items the list offers.
class Shown {
 public:
  enum class Which : std::uint8_t { Media, All, Kind };
  static Shown media() { return Shown(Which::Media, kestrum::library::Kind::Video); }
  static Shown all() { return Shown(Which::All, kestrum::library::Kind::Video); }
  static Shown of(kestrum::library::Kind kind) { return Shown(Which::Kind, kind); }
  // Media, All, then one per kind in the kinds' order.
  static std::vector<Shown> every();

  Which which() const { return which_; }
  // "media", "all", or the kind's capitalised name ("Video" ... "Social").
  std::string key() const;
  std::string label() const;
  bool admits(const kestrum::library::Item& item) const;
  // The first value whose key equals `key` exactly; Media when none does.
  static Shown from_key(std::string_view key);

  bool operator==(const Shown& o) const { return which_ == o.which_ && (which_ != Which::Kind || kind_ == o.kind_); }

 private:
  Shown(Which w, kestrum::library::Kind k) : which_(w), kind_(k) {}
  Which which_;
  kestrum::library::Kind kind_;
};

// The items the list shows, in the cell's order.
std::vector<const kestrum::library::Item*> shown_items(const std::vector<kestrum::library::Item>& items,
                                                       const Shown& shown,
                                                       const std::optional<kestrum::library::Status>& status,
                                                       std::string_view query);

struct LibraryViewProps {
  std::string app;  // this application's id: its items open through on_open
  Items items;      // replaced whole by the view after each change it makes
  platform::ui::Callback<std::string> on_open;
  bool operator==(const LibraryViewProps&) const = default;
};
platform::ui::Element LibraryView(platform::ui::Scope& s, const LibraryViewProps& p);

inline constexpr std::string_view kNothingAdded =
    "Nothing added: drop videos, audio or pictures that aren't in the library yet.";

}  // namespace kestrum::ui::library
