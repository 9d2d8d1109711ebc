// The file picker the social preview and the repurpose window open: the library's fitting files, best first,
// and a chooser for files on disk, as a `Want` asks.
#pragma once

#include <filesystem>
#include <vector>

#include <kestrum/library/pick.hpp>

#include "platform/ui/ui.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

struct FilePickerProps {
  kestrum::library::pick::Want want;
  ui::Callback<std::vector<std::filesystem::path>> on_pick;
  ui::Callback<> on_close;
  bool operator==(const FilePickerProps&) const = default;
};
ui::Element FilePicker(ui::Scope& s, const FilePickerProps& p);

}  // namespace quillary::screens::channels
