// What the window around the page offers a component: native dialogs, closing and quitting, the clipboard.
// A component reaches it through its scope:
//
//   auto svc = &s.services();                      // stays valid while the root lives
//   s.spawner().spawn([svc]() -> rt::Task<> {
//     auto dir = svc->pick_folder("Choose the site folder");
//     auto picked = co_await dir;                  // nothing when the user cancelled
//     ...
//   });
//
// The headless backend answers with FakeServices (headless.hpp), which the test sets up and inspects.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/rt/task.hpp"

namespace platform::ui {

// One entry of a file dialog's type list: "Markdown" with {"*.md", "*.markdown"}.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  // The native folder picker. Nothing when the user cancels.
  virtual rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title) = 0;
  // The native open dialog for one existing file. Nothing when the user cancels.
  virtual rt::Task<std::optional<std::filesystem::path>> open_file(std::string title,
                                                                   std::vector<FileFilter> filters) = 0;
  // The native save dialog, offering `suggested_name`; it asks before a file is overwritten. Nothing when the
  // user cancels.
  virtual rt::Task<std::optional<std::filesystem::path>> save_file(std::string title, std::string suggested_name,
                                                                   std::vector<FileFilter> filters) = 0;
  // Closes the window (as its close button does).
  virtual void close_window() = 0;
  // Ends the program with `status` once the current event is handled.
  virtual void quit(int status) = 0;
  // Puts `text` on the clipboard; an error when the clipboard could not be taken.
  virtual Done write_clipboard(std::string text) = 0;
  // Completes once the page has drawn its first frame of what the components rendered; at once where there is no
  // page to wait for. Work that can wait and would slow the page's own start (starting other processes) waits
  // for it.
  virtual rt::Task<void> shown() { co_return; }
  // Whether shown() would answer at once.
  virtual bool drawn() const { return true; }
};

// Services when no window is there: dialogs answer nothing, the clipboard fails, closing does nothing.
WindowServices& no_window_services();

}  // namespace platform::ui
