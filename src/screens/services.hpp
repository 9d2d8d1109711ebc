// The hook that saves the editor's pending edits before the open site changes or the window closes. Process-wide,
// used on the UI thread only. (Dialogs and the clipboard come from the window: Scope::services().)
#pragma once

#include <cstdint>
#include <functional>

namespace quillary::screens {

// Registers a flush with the editors' own (editor/flush.hpp) for as long as the holder lives.
class EditorFlush {
 public:
  explicit EditorFlush(std::function<void()> flush);
  ~EditorFlush();
  EditorFlush(const EditorFlush&) = delete;
  EditorFlush& operator=(const EditorFlush&) = delete;

 private:
  std::uint64_t id_;
};
// Saves every editor's pending edits now; false when one is left unsaved.
bool flush_pending_edits();

}  // namespace quillary::screens
