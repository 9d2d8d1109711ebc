// Saving the open editor's unsaved edits from outside it: before a change of site, when the window closes, and
// before an action moves or removes the post's file (publish, delete, cross-post, translate).
#pragma once

#include <cstdint>
#include <functional>

namespace quillary::editor {

// Writes the unsaved edits of every editor on screen now, with the editor's own guards (a file changed on disk
// or gone is reported in the editor, not written). True when no editor is left with unsaved edits. UI thread.
bool flush_pending();

// Editors register themselves while they are on screen; the function saves and says whether all is saved.
std::uint64_t add_flusher(std::function<bool()> flush);
void remove_flusher(std::uint64_t id);

}  // namespace quillary::editor
