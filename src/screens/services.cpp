#include "screens/services.hpp"

#include <utility>

#include "editor/flush.hpp"

namespace quillary::screens {

namespace {

FolderPicker& picker() {
  static FolderPicker p;
  return p;
}

}  // namespace

void set_folder_picker(FolderPicker p) { picker() = std::move(p); }

platform::rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title) {
  if (!picker()) co_return std::nullopt;
  auto pick = picker();  // the task keeps its own copy, should the picker be replaced meanwhile
  auto task = pick(std::move(title));
  co_return co_await std::move(task);
}

EditorFlush::EditorFlush(std::function<void()> flush)
    : id_(editor::add_flusher([flush = std::move(flush)] {
        if (flush) flush();
        return true;
      })) {}

EditorFlush::~EditorFlush() { editor::remove_flusher(id_); }

bool flush_pending_edits() { return editor::flush_pending(); }

}  // namespace quillary::screens
