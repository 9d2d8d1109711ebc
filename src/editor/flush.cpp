#include "editor/flush.hpp"

#include <map>

namespace quillary::editor {

namespace {
std::map<std::uint64_t, std::function<bool()>>& flushers() {
  static std::map<std::uint64_t, std::function<bool()>> all;
  return all;
}
std::uint64_t next_id = 0;
}  // namespace

bool flush_pending() {
  auto all = flushers();  // a save may mount or unmount editors
  bool ok = true;
  for (auto& [id, flush] : all) ok = flush() && ok;
  return ok;
}

std::uint64_t add_flusher(std::function<bool()> flush) {
  auto id = ++next_id;
  flushers().emplace(id, std::move(flush));
  return id;
}

void remove_flusher(std::uint64_t id) { flushers().erase(id); }

}  // namespace quillary::editor
