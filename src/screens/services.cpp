/*
 * Keeps the window's shared hooks: running work is registered by object lifetime, quitting goes
 * through one replaceable function, and prepare_restart() saves edits before it asks whether work
 * is still running.
 */
#include "screens/services.hpp"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "editor/flush.hpp"

namespace quillary::screens {

namespace {

// Holds pointers to the text inside each RunningWork, which is why that class can't be copied.
std::vector<const std::string*>& running() {
  static std::vector<const std::string*> r;
  return r;
}

std::function<void()>& quit_hook() {
  static std::function<void()> q;
  return q;
}

}  // namespace

EditorFlush::EditorFlush(std::function<void()> flush)
    : id_(editor::add_flusher([flush = std::move(flush)] {
        if (flush) flush();
        return std::optional<std::string>();
      })) {}

EditorFlush::~EditorFlush() { editor::remove_flusher(id_); }

bool flush_pending_edits() { return editor::flush_pending(); }

RunningWork::RunningWork(std::string what) : what_(std::move(what)) { running().push_back(&what_); }

// Compares addresses, not texts, so two works with the same name are removed separately.
RunningWork::~RunningWork() { std::erase(running(), &what_); }

std::optional<std::string> running_work() {
  if (running().empty()) return std::nullopt;
  return *running().front();
}

void set_quit(std::function<void()> quit) { quit_hook() = std::move(quit); }

void quit_window() {
  if (quit_hook()) {
    // Called through a copy, so a hook that calls set_quit() doesn't destroy the function being
    // run.
    auto quit = quit_hook();
    quit();
    return;
  }
  std::exit(0);
}

std::optional<std::string> prepare_restart() {
  if (!flush_pending_edits()) return "the open post's edits couldn't be saved: save them, then try again";
  if (auto what = running_work()) return "wait until " + *what + " has finished, then try again";
  return std::nullopt;
}

}  // namespace quillary::screens
