// The window that shows how to connect an assistant to the program, with the program's own texts.
#pragma once

#include "platform/ui/ui.hpp"

namespace quillary::mcp::modal {

struct McpModalProps {
  platform::ui::Cell<bool> open{false};  // the main layout's flag; closing sets it to false
  bool operator==(const McpModalProps&) const = default;
};
platform::ui::Element McpModal(platform::ui::Scope& s, const McpModalProps& p);

extern const char* const kWhat;
extern const char* const kTryIt;

}  // namespace quillary::mcp::modal
