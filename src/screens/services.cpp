#include "screens/services.hpp"

#include <utility>
#include <vector>

namespace quillary::screens {

namespace {

FolderPicker& picker() {
  static FolderPicker p;
  return p;
}

// The registered flushes, newest last; the newest is the editor on screen.
std::vector<const std::function<void()>*>& flushes() {
  static std::vector<const std::function<void()>*> f;
  return f;
}

}  // namespace

void set_folder_picker(FolderPicker p) { picker() = std::move(p); }

platform::rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title) {
  if (!picker()) co_return std::nullopt;
  auto pick = picker();  // the task keeps its own copy, should the picker be replaced meanwhile
  auto task = pick(std::move(title));
  co_return co_await std::move(task);
}

EditorFlush::EditorFlush(std::function<void()> flush) : flush_(std::move(flush)) { flushes().push_back(&flush_); }

EditorFlush::~EditorFlush() { std::erase(flushes(), &flush_); }

void flush_pending_edits() {
  for (size_t i = 0; i < flushes().size(); ++i)
    if (*flushes()[i]) (*flushes()[i])();
}

}  // namespace quillary::screens
