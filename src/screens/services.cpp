#include "screens/services.hpp"

#include <cstdlib>
#include <string>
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

std::vector<const std::string*>& running() {
  static std::vector<const std::string*> r;
  return r;
}

std::function<void()>& quit_hook() {
  static std::function<void()> q;
  return q;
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

RunningWork::RunningWork(std::string what) : what_(std::move(what)) { running().push_back(&what_); }

RunningWork::~RunningWork() { std::erase(running(), &what_); }

std::optional<std::string> running_work() {
  if (running().empty()) return std::nullopt;
  return *running().front();
}

void set_quit(std::function<void()> quit) { quit_hook() = std::move(quit); }

void quit_window() {
  if (quit_hook()) {
    auto quit = quit_hook();
    quit();
    return;
  }
  std::exit(0);
}

std::optional<std::string> prepare_restart() {
  flush_pending_edits();
  if (auto what = running_work()) return "wait until " + *what + " has finished, then try again";
  return std::nullopt;
}

}  // namespace quillary::screens
