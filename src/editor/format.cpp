/*
 * Formats Markdown inside the page instead of in C++: a button press spawns a task that calls the
 * page's qvFormat, which edits the text area and raises an input event. qvFormat exists only once
 * kEditorScript has been evaluated in that page, so the buttons depend on the script having run
 * first. The same script sends pasted images back through its channel. A format call that fails is
 * reported in the status text handed to the bar.
 */
#include "editor/format.hpp"

namespace quillary::editor {

// Assigning a text area's value raises no input event, so qvFormat dispatches one itself; without
// it, listeners would miss the edit. Line formats toggle: with h2, "### Title" becomes "## Title"
// and a second press leaves "Title", but the prefix comes off only when every selected line has
// it. A selection ending right after a newline doesn't take in the next line, hence e - 1. The
// document listeners outlive one evaluation, so they look up qvPasteSink at paste time, and
// onclose clears it only if a newer evaluation hasn't replaced it.
const char* const kEditorScript = R"JS(window.qvFormat = (kind) => {
  const el = document.getElementById('md-editor');
  if (!el) return;
  const s = el.selectionStart, e = el.selectionEnd, v = el.value;
  const sel = v.slice(s, e);
  const wrap = (open, close, placeholder) => {
    const inner = sel || placeholder;
    el.value = v.slice(0, s) + open + inner + close + v.slice(e);
    el.selectionStart = s + open.length;
    el.selectionEnd = s + open.length + inner.length;
  };
  const lines = (prefix) => {
    const start = s === 0 ? 0 : v.lastIndexOf('\n', s - 1) + 1;
    let end = v.indexOf('\n', e > s ? e - 1 : e);
    if (end < 0) end = v.length;
    const block = v.slice(start, end).split('\n');
    const on = block.every((l) => l.startsWith(prefix));
    const marker = /^(#{1,6} |- |> )/;
    const out = block.map((l) => on ? l.slice(prefix.length) : prefix + l.replace(marker, '')).join('\n');
    el.value = v.slice(0, start) + out + v.slice(end);
    el.selectionStart = start;
    el.selectionEnd = start + out.length;
  };
  switch (kind) {
    case 'bold': wrap('**', '**', 'bold text'); break;
    case 'italic': wrap('_', '_', 'text'); break;
    case 'link': wrap('[', '](https://)', 'link text'); break;
    case 'code': sel.includes('\n') ? wrap('```\n', '\n```', 'code') : wrap('`', '`', 'code'); break;
    case 'h2': lines('## '); break;
    case 'h3': lines('### '); break;
    case 'list': lines('- '); break;
    case 'quote': lines('> '); break;
    default: break;
  }
  el.focus();
  el.dispatchEvent(new Event('input', {bubbles: true}));
};
window.qvPasteSink = send;
onclose(() => { if (window.qvPasteSink === send) window.qvPasteSink = null; });
if (window.qvEditorListening !== true) {
  window.qvEditorListening = true;
  const shortcuts = {b: 'bold', i: 'italic', k: 'link'};
  document.addEventListener('keydown', (ev) => {
    if (!ev.target || ev.target.id !== 'md-editor' || !(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    const kind = shortcuts[String(ev.key).toLowerCase()];
    if (!kind) return;
    ev.preventDefault();
    window.qvFormat(kind);
  });
  document.addEventListener('paste', (ev) => {
    if (!ev.target || ev.target.id !== 'md-editor' || !ev.clipboardData) return;
    let images = [];
    for (const item of Array.from(ev.clipboardData.items || [])) {
      if (item.kind !== 'file' || !String(item.type).startsWith('image/')) continue;
      const file = item.getAsFile();
      if (file) images.push(file);
    }
    if (images.length === 0)
      images = Array.from(ev.clipboardData.files || []).filter((f) => String(f.type).startsWith('image/'));
    if (images.length === 0) return;
    ev.preventDefault();
    for (const file of images) {
      const reader = new FileReader();
      reader.onload = () => {
        const url = String(reader.result);
        const sink = window.qvPasteSink;
        if (sink) sink({type: file.type, data: url.slice(url.indexOf(',') + 1)});
      };
      reader.readAsDataURL(file);
    }
  });
}
await new Promise(() => {});)JS";

namespace {

// Takes its parameters by value because the coroutine is suspended after the click handler has
// returned. The key travels as an argument, not as part of the script's text, so it needs no
// quoting.
platform::rt::Task<> apply_format(ui::Page page, std::string key, ui::Cell<std::string> status_text) {
  auto running = page.eval("window.qvFormat(args.kind); return null;", ui::Json{{"kind", key}});
  auto answer = co_await running;
  if (!answer) status_text.set("Couldn't format: " + answer.error().message());
}

}  // namespace

ui::Element format_bar(ui::Page page, ui::Spawner spawner, ui::Cell<std::string> status_text) {
  std::vector<ui::Element> buttons;
  for (const auto& kind : kFormats) {
    // Preventing the mousedown default stops the button from taking the focus, so the text area
    // keeps it and its selection until the click is handled.
    buttons.push_back(ui::button({ui::cls(std::string("format-btn format-") + kind.key), ui::title(kind.tooltip),
                                  ui::on_mousedown([] {}, {.prevent_default = true}),
                                  ui::on_click([page, spawner, status_text, key = std::string(kind.key)] {
                                    spawner.spawn(
                                        [page, status_text, key] { return apply_format(page, key, status_text); });
                                  })},
                                 kind.label));
  }
  buttons.push_back(ui::span({ui::cls("format-hint")}, "Paste or drop images into the text"));
  return ui::div({ui::cls("format-bar")}, std::move(buttons));
}

}  // namespace quillary::editor
