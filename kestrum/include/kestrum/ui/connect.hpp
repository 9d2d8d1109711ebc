// The window that shows how to connect an outside assistant to the app, and its copyable code blocks.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::connect {

// The dialog look (backdrop to hint) and the window's own classes.
extern const char* const DIALOG_STYLESHEET;
extern const char* const STYLESHEET;

struct ConnectWindowProps {
  std::string what;                            // the opening paragraph
  std::string try_it;                          // the example request after "Ask: "
  std::optional<std::string> footnote;         // put before the browser remark
  std::optional<platform::ui::Element> extra;  // drawn after the opening paragraph
  platform::ui::Callback<> on_close;
  bool operator==(const ConnectWindowProps&) const = default;
};
platform::ui::Element ConnectWindow(platform::ui::Scope& s, const ConnectWindowProps& p);

struct SnippetProps {
  std::string code;
  bool operator==(const SnippetProps&) const = default;
};
platform::ui::Element Snippet(platform::ui::Scope& s, const SnippetProps& p);

// The page script that copies `text` to the clipboard.
std::string copy_script(const std::string& text);

}  // namespace kestrum::ui::connect
