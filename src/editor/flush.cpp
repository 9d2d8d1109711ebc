/*
 * One table of save functions, shared by the whole process and keyed by registration id, is run
 * through whenever unsaved edits must reach the disk.
 */
#include "editor/flush.hpp"

#include <map>

namespace quillary::editor {

namespace {
std::map<std::uint64_t, std::function<std::optional<std::string>()>>& flushers() {
  static std::map<std::uint64_t, std::function<std::optional<std::string>()>> all;
  return all;
}
std::uint64_t next_id = 0;
}  // namespace

std::optional<std::string> flush_refusal() {
  auto all = flushers();  // a save may mount or unmount editors
  std::optional<std::string> first;
  // Later flushers still run after a refusal, so one blocked editor doesn't keep another from
  // saving; ids ascend, so the earliest registered refusal is the one reported.
  for (auto& [id, flush] : all)
    if (auto why = flush(); why && !first) first = std::move(why);
  return first;
}

bool flush_pending() { return !flush_refusal(); }

std::uint64_t add_flusher(std::function<std::optional<std::string>()> flush) {
  auto id = ++next_id;
  flushers().emplace(id, std::move(flush));
  return id;
}

void remove_flusher(std::uint64_t id) { flushers().erase(id); }

}  // namespace quillary::editor
