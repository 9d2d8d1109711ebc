#include "screens/services.hpp"

#include <utility>

#include "editor/flush.hpp"

namespace quillary::screens {

EditorFlush::EditorFlush(std::function<void()> flush)
    : id_(editor::add_flusher([flush = std::move(flush)] {
        if (flush) flush();
        return true;
      })) {}

EditorFlush::~EditorFlush() { editor::remove_flusher(id_); }

bool flush_pending_edits() { return editor::flush_pending(); }

}  // namespace quillary::screens
