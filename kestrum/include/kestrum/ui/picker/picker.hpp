// The file picker: a modal window offering the library's files that fit what a
// screen asks for, ranked, with search, a "Suggested" section, one section per app,
// files dropped from the desktop and files chosen from the disk.
//
// The picker never closes itself: the caller shows it while a flag of its own is
// set and clears the flag in both handlers.
//
//   namespace pick = kestrum::library::pick;
//   auto want = pick::Want::make("quillary", "Add images")
//                   .with_roles({Role::Image, Role::Thumbnail})
//                   .with_extensions({"png", "jpg", "jpeg", "webp", "gif"})
//                   .about(post.title);
//   want.many = true;                                   // several files; a button hands them over
//   if (picking.get())
//     ui::component(kestrum::ui::picker::FilePicker,
//                   kestrum::ui::picker::FilePickerProps{
//                       .want = want,
//                       .on_pick = s.callback<std::vector<std::filesystem::path>>(
//                           [picking](const std::vector<std::filesystem::path>& paths) {
//                             picking.set(false);
//                             ... attach paths ...
//                           }),
//                       .on_close = s.callback<>([picking] { picking.set(false); })});
//
// What on_pick receives: with `many` off, the clicked row's path (or, on Enter, the
// first row's); with `many` on, every ticked path in path order; for a drop or a
// choice from the disk, every delivered file in the order delivered (after they were
// offered to the library, whatever their kind). Escape, the × button and a click on
// the backdrop call on_close.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestrum/library/pick.hpp"
#include "platform/ui/ui.hpp"

namespace kestrum::ui::picker {

using Paths = std::vector<std::filesystem::path>;

struct FilePickerProps {
  kestrum::library::pick::Want want;
  platform::ui::Callback<Paths> on_pick;
  platform::ui::Callback<> on_close;
  bool operator==(const FilePickerProps&) const = default;
};
platform::ui::Element FilePicker(platform::ui::Scope& s, const FilePickerProps& p);

// The picker's own stylesheet, put after the library's.
extern const char* const STYLESHEET;

// How the shown candidates (ranked) are laid out: the first `suggested` of them
// under "Suggested", the rest in groups by app label, each group in the order its
// first candidate ranks; headings only when `headings`.
struct Layout {
  struct Group {
    std::string label;
    std::vector<size_t> members;  // indexes into the shown list
  };
  size_t suggested = 0;
  std::vector<Group> groups;
  bool headings = false;
};
Layout lay_out(const std::vector<const kestrum::library::pick::Candidate*>& shown, std::string_view query);

// "Add", "Add 1 file", "Add {} files".
std::string add_label(size_t chosen);
// "In 1 draft", "In {} drafts".
std::string used_label(size_t works);

}  // namespace kestrum::ui::picker
