// The format bar above the Markdown text and the editor script behind it: formats applied to the textarea's
// selection or lines, keyboard shortcuts, and images pasted into the text sent back to the program.
#pragma once

#include <array>
#include <string>

#include "platform/ui/ui.hpp"

namespace quillary::editor {

namespace ui = platform::ui;

struct FormatKind {
  const char* key;      // handed to the page's qvFormat
  const char* label;    // the button's text
  const char* tooltip;  // its title
};

inline constexpr std::array<FormatKind, 8> kFormats = {{
    {"bold", "B", "Bold (⌘B)"},
    {"italic", "I", "Italic (⌘I)"},
    {"link", "Link", "Link (⌘K)"},
    {"h2", "H2", "Section heading"},
    {"h3", "H3", "Sub-heading"},
    {"list", "•", "List"},
    {"quote", "❝", "Quote"},
    {"code", "</>", "Code"},
}};

// The buttons and the closing hint, inside the "format-bar" div.
ui::Element format_bar(ui::Page page, ui::Spawner spawner, ui::Cell<std::string> status_text);

// The editor script: the body of a page script (args, send, onclose). Defines window.qvFormat, points
// window.qvPasteSink at this evaluation's `send`, installs the shortcut and paste listeners once per page, and
// never finishes, so that its channel stays open while the editor is shown.
extern const char* const kEditorScript;

}  // namespace quillary::editor
