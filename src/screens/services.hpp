// What the screens share across the window: the hook that saves the editor's pending edits before the open site
// changes or the window closes, the work that must finish before a restart, and the way to quit. Process-wide,
// used on the UI thread only. (Dialogs and the clipboard come from the window: Scope::services().)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// Work on the pool that must not be cut short by a restart (a deploy): registered while it runs.
class RunningWork {
 public:
  explicit RunningWork(std::string what);
  ~RunningWork();
  RunningWork(const RunningWork&) = delete;
  RunningWork& operator=(const RunningWork&) = delete;

 private:
  std::string what_;
};
// What runs now ("the deploy"), the oldest first; none when nothing does.
std::optional<std::string> running_work();

// Ends the window; the window installs its own. Without one the process exits with status 0.
void set_quit(std::function<void()> quit);
void quit_window();

// Before an update replaces the program: the editor's edits are saved; a text refuses while work runs.
std::optional<std::string> prepare_restart();

}  // namespace quillary::screens
