/*
 * Builds the dialog that tells a user how to connect other programs to the running app over MCP.
 * ConnectWindow reads the app's id and name, gets the matching config entry and commands from
 * mcp::Connect, and lays them out as numbered steps with a closing note. Each piece of code to
 * copy becomes its own Snippet, whose button runs copy_script in the page. Escape, a click on the
 * backdrop and the close button all lead to the same on_close callback.
 */
#include "kestrum/ui/connect.hpp"

#include <kestrum/app.hpp>
#include <kestrum/mcp/connect.hpp>
#include <kestrum/mcp/text.hpp>
#include <kestrum/ui/escape.hpp>

namespace kestrum::ui::connect {

namespace ui = platform::ui;

// The window's max-height repeats the backdrop's top and bottom padding, so the two must change
// together. In a viewport 900px high the top padding is min(90, 80) = 80px and the window may grow
// to 900 - 80 - 24 = 796px; beyond that its content scrolls inside it.
const char* const DIALOG_STYLESHEET =
    R"CSS(.kestrum-dialog-backdrop { position: fixed; inset: 0; z-index: 1000; display: flex; align-items: flex-start; justify-content: center; padding: min(10vh, 80px) 24px 24px; background: rgba(0, 0, 0, 0.5); }
.kestrum-dialog-window { position: relative; width: 100%; max-width: 480px; max-height: calc(100vh - min(10vh, 80px) - 24px); overflow-y: auto; box-sizing: border-box; background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 12px; box-shadow: 0 16px 48px rgba(0, 0, 0, 0.4); font-family: var(--kestrum-font, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"); font-size: 13.5px; line-height: 1.5; }
.kestrum-dialog-head { display: flex; flex-direction: row; align-items: center; justify-content: space-between; padding: 16px 18px 0; }
.kestrum-dialog-head h2 { margin: 0; font-size: 17px; font-weight: 700; }
.kestrum-dialog-close { padding: 0 4px; margin: 0; border: none; background: transparent; color: var(--kestrum-muted, #8a909c); font-size: 22px; line-height: 1; cursor: pointer; }
.kestrum-dialog-close:hover { color: var(--kestrum-text, #e6e8ec); }
.kestrum-dialog-body { padding: 10px 18px 18px; }
.kestrum-dialog-body p { margin: 0 0 10px; }
.kestrum-dialog-hint { color: var(--kestrum-muted, #8a909c); font-size: 12.5px; }
)CSS";

// Must come after DIALOG_STYLESHEET: both window rules use a single class, so the later 620px
// width wins over 480px. The note is selected by two classes because one alone would lose to the
// margin of .kestrum-dialog-body p. The 96px right padding of pre covers the copy button's 6px
// offset plus its 80px minimum width, which leaves 10px between text and button.
const char* const STYLESHEET = R"CSS(.kestrum-connect-window { max-width: 620px; }
.kestrum-connect-step { margin-top: 14px; }
.kestrum-connect-step h3 { margin: 0 0 4px; font-size: 13.5px; font-weight: 700; }
.kestrum-connect-num { display: inline-flex; align-items: center; justify-content: center; width: 18px; height: 18px; margin-right: 6px; border-radius: 50%; background: var(--kestrum-accent-bg, #1c71d8); color: var(--kestrum-accent-fg, #ffffff); font-size: 11px; vertical-align: 1px; }
.kestrum-connect-snippet { position: relative; margin: 6px 0; }
.kestrum-connect-snippet pre { margin: 0; padding: 10px 96px 10px 10px; overflow-x: auto; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 6px; background: rgba(127, 127, 127, 0.08); font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: 12px; white-space: pre-wrap; word-break: break-all; }
.kestrum-connect-copy, .kestrum-connect-open { padding: 2px 8px; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 5px; background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); font: inherit; font-size: 11.5px; cursor: pointer; }
/* Wide enough for "Copied" too, and the snippet keeps clear of it. */
.kestrum-connect-copy { position: absolute; top: 6px; right: 6px; min-width: 80px; }
.kestrum-connect-copy:hover, .kestrum-connect-open:hover { border-color: var(--kestrum-accent, #6ea8fe); }
.kestrum-connect-window code { font-family: ui-monospace, SFMono-Regular, Menlo, monospace; font-size: 12px; }
.kestrum-dialog-hint.kestrum-connect-note { margin-top: 14px; }
)CSS";

namespace {

constexpr const char* kAssistantSite = "https://claude.ai";

ui::Element step(const char* number, const char* heading, std::vector<ui::Element> rest) {
  std::vector<ui::Element> kids;
  kids.push_back(ui::h3({}, ui::span({ui::cls("kestrum-connect-num")}, number), heading));
  for (auto& e : rest) kids.push_back(std::move(e));
  return ui::div({ui::cls("kestrum-connect-step")}, std::move(kids));
}

// Goes through ui::component instead of calling Snippet directly, so each block has its own scope
// and copied flag: copying one does not change the label of another.
ui::Element snippet(const std::string& code) { return ui::component(Snippet, SnippetProps{code}); }

}  // namespace

// Quotes the text into a JavaScript string literal, so quotes or line breaks in it can't end the
// script early. The outer braces keep t and fallback local, which lets the script run again in the
// same page without declaring a const twice. The textarea path is used both when
// navigator.clipboard is absent and when writeText is refused.
std::string copy_script(const std::string& text) {
  return "{const t=" + mcp::text::quoted(text) +
         ";const fallback=()=>{const a=document.createElement('textarea');a.value=t;document.body.appendChild(a);"
         "a.select();document.execCommand('copy');a.remove();};if(navigator.clipboard){navigator.clipboard."
         "writeText(t).catch(fallback);}else{fallback();}}";
}

ui::Element Snippet(ui::Scope& s, const SnippetProps& p) {
  auto copied = s.cell(false);
  // Holds the page and the code by value, because the click comes after this render has returned
  // and p may be gone.
  auto copy = [copied, page = s.page(), code = p.code] {
    page.run(copy_script(code));
    copied.set(true);
  };
  return ui::div({ui::cls("kestrum-connect-snippet")}, ui::pre({}, p.code),
                 ui::button({ui::cls("kestrum-connect-copy"), ui::type("button"), ui::on_click(copy)},
                            copied.get() ? "Copied \u2713" : "Copy"));
}

ui::Element ConnectWindow(ui::Scope& s, const ConnectWindowProps& p) {
  const app::App* a = app::get();
  // With no app registered, id and name stay empty, so the rest of the function needs no null
  // check.
  const std::string id = a ? a->id : std::string();
  const std::string name = a ? a->name : std::string();
  const auto c = mcp::Connect::running(id);
  auto message = s.cell<std::optional<std::string>>(std::nullopt);
  escape::use_escape(s, p.on_close);

  // An empty result clears an earlier message, so the extra line under the file button appears
  // only after an attempt that returned text.
  auto open_file = [message] { message.set(mcp::open_desktop_config()); };

  std::vector<ui::Element> body;
  body.push_back(ui::p({}, p.what));
  if (p.extra) body.push_back(*p.extra);

  std::vector<ui::Element> one;
  one.push_back(ui::p({ui::cls("kestrum-dialog-hint")},
                      "Open Claude\u2019s config file, paste this in and save, then quit Claude completely and open it "
                      "again. " +
                          name + " then shows under Connectors. If the file already has an ",
                      ui::code({}, "mcpServers"), " section, add just the ", ui::code({}, id), " entry to it."));
  one.push_back(snippet(c.desktop_entry));
  one.push_back(ui::p(
      {ui::cls("kestrum-dialog-hint")}, "The file: " + c.file_label + " ",
      ui::button({ui::cls("kestrum-connect-open"), ui::type("button"), ui::on_click(open_file)}, "Open config file")));
  if (message.get()) one.push_back(ui::p({ui::cls("kestrum-dialog-hint kestrum-connect-error")}, *message.get()));
  body.push_back(step("1", "Claude Desktop \u2013 Chat", std::move(one)));

  std::vector<ui::Element> two;
  two.push_back(ui::p({ui::cls("kestrum-dialog-hint")},
                      "Run this once in a terminal. It connects the claude command and the Code tab, not the Chat side "
                      "above. If it says the server already exists, it is already connected there."));
  two.push_back(snippet(c.claude_command));
  body.push_back(step("2", "Claude Code \u2013 terminal and the desktop app\u2019s Code tab", std::move(two)));

  std::vector<ui::Element> three;
  three.push_back(ui::p({ui::cls("kestrum-dialog-hint")}, "Run this once in a terminal:"));
  three.push_back(snippet(c.codex_command));
  body.push_back(step("3", "Codex", std::move(three)));

  std::vector<ui::Element> four;
  four.push_back(ui::p({ui::cls("kestrum-dialog-hint")}, "Ask: " + p.try_it));
  body.push_back(step("4", "Try it", std::move(four)));

  // The command is the quoted path with mcp added after the quoting, so that it stays a separate
  // argument even when the path has spaces.
  body.push_back(ui::p({ui::cls("kestrum-dialog-hint kestrum-connect-note")},
                       (p.footnote ? *p.footnote + " " : std::string()) + "Claude in the browser (" + kAssistantSite +
                           ") can\u2019t use this: it only connects to servers on the internet, and " + name +
                           " runs on your computer. Any other app that speaks MCP can, with the same command: ",
                       ui::code({}, mcp::shell_quote(c.executable) + " mcp")));

  auto close = [cb = p.on_close] { cb(); };
  // A click bubbles from the window up to the backdrop, which would close the dialog, so the
  // window takes clicks with an empty handler that stops them there. The close button sits inside
  // the window and therefore needs its own handler.
  return ui::fragment(
      {ui::style_sheet(DIALOG_STYLESHEET), ui::style_sheet(STYLESHEET),
       ui::div({ui::cls("kestrum-dialog-backdrop"), ui::on_click(close)},
               ui::div({ui::cls("kestrum-dialog-window kestrum-connect-window"), ui::attr("role", "dialog"),
                        ui::aria_label("Use " + name + " from Claude or Codex"),
                        ui::on_click([] {}, {.stop_propagation = true})},
                       ui::div({ui::cls("kestrum-dialog-head")}, ui::h2({}, "Use " + name + " from Claude or Codex"),
                               ui::button({ui::cls("kestrum-dialog-close"), ui::type("button"), ui::title("Close"),
                                           ui::aria_label("Close"), ui::on_click(close)},
                                          "\u00d7")),
                       ui::div({ui::cls("kestrum-dialog-body")}, std::move(body))))});
}

}  // namespace kestrum::ui::connect
