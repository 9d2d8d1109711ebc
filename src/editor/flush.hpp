// Saving the open editor's unsaved edits from outside it: before a change of site, when the window closes, and
// before an action moves or removes the post's file (publish, delete, cross-post, translate).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillary::editor {

// Writes the unsaved edits of every editor on screen now, with the editor's own guards (a file changed on disk
// or gone is reported in the editor, not written). True when no editor is left with unsaved edits. UI thread.
bool flush_pending();
// The same, saying why: none when all is saved, else the first refusal's reason ("changed on disk: …").
std::optional<std::string> flush_refusal();

// Editors register themselves while they are on screen; the function saves and answers why the edits are still
// unsaved, or none.
std::uint64_t add_flusher(std::function<std::optional<std::string>()> flush);
void remove_flusher(std::uint64_t id);

}  // namespace quillary::editor
