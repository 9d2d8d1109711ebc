// The editor script's format function, run in node over a stand-in textarea.
#include "editor/format.hpp"

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace quillary::editor {
namespace {

struct Row {
  const char* kind;
  const char* before;  // the text with [ and ] around the selection ("|" for a caret)
  const char* after;   // the text with the new selection marked the same way
};

// Marks: "[" starts the selection, "]" ends it, "|" is an empty selection.
const Row kRows[] = {
    {"bold", "a |b", "a **[bold text]**b"},
    {"bold", "a [word] b", "a **[word]** b"},
    {"italic", "|", "_[text]_"},
    {"link", "[x]", "[[x]](https://)"},
    {"code", "run [ls] now", "run `[ls]` now"},
    {"code", "[one\ntwo]", "```\n[one\ntwo]\n```"},
    {"code", "|", "`[code]`"},
    {"quote", "pla|in line", "[> plain line]"},
    {"quote", "[> plain line]", "[plain line]"},
    {"h2", "[### Sub\nplain]", "[## Sub\n## plain]"},
    {"h3", "## Title|", "[### Title]"},
    {"list", "[- one\n- two]", "[one\ntwo]"},
    {"list", "[> quoted\nplain]", "[- quoted\n- plain]"},
    {"h2", "[first\n]second", "[## first]\nsecond"},
    {"h2", "a\n\n[b\n\nc]", "a\n\n[## b\n## \n## c]"},
    {"list", "\n|x", "\n[- x]"},
    {"nonsense", "[keep]", "[keep]"},
};

// Takes the rows as JSON in argv[2] and the editor script's path in argv[3]. The script is wrapped
// in an async function and called without await, so it must define qvFormat before its first
// pause. A "|" is looked for first; otherwise the end is the index of "]" minus one, because
// removing "[" shifts the text. "a [word] b" has its marks at 2 and 7, giving "a word b" selected
// from 2 to 6.
const char* kHarness = R"JS(
const rows = JSON.parse(process.argv[2]);
const events = [];
const el = {id: 'md-editor', value: '', selectionStart: 0, selectionEnd: 0, focus() {},
            dispatchEvent(e) { events.push(e.type + ':' + e.bubbles); }};
globalThis.window = globalThis;
globalThis.document = {getElementById: (id) => id === 'md-editor' ? el : null, addEventListener() {}};
globalThis.Event = class { constructor(type, o) { this.type = type; this.bubbles = !!(o && o.bubbles); } };
const body = require('fs').readFileSync(process.argv[3], 'utf8');
const script = new (Object.getPrototypeOf(async function(){}).constructor)('args', 'send', 'onclose', body);
script({}, () => {}, () => {});
const mark = (v, s, e) => s === e ? v.slice(0, s) + '|' + v.slice(s) : v.slice(0, s) + '[' + v.slice(s, e) + ']' + v.slice(e);
const out = rows.map(([kind, before]) => {
  const caret = before.indexOf('|');
  let s, e, v;
  if (caret >= 0) { v = before.replace('|', ''); s = e = caret; }
  else { s = before.indexOf('['); e = before.indexOf(']') - 1; v = before.replace('[', '').replace(']', ''); }
  Object.assign(el, {value: v, selectionStart: s, selectionEnd: e});
  window.qvFormat(kind);
  return mark(el.value, el.selectionStart, el.selectionEnd);
});
console.log(JSON.stringify({out, events}));
)JS";

// One node process runs the whole table over a single element, whose text and selection are set
// again before each call.
TEST(EditorScript, FormatsTheSelectionAsATableOfCases) {
  test_support::TempDir dir;
  ASSERT_TRUE(platform::fs::replace(dir.path() / "harness.js", kHarness).ok());
  ASSERT_TRUE(platform::fs::replace(dir.path() / "editor.js", kEditorScript).ok());
  platform::json::Json rows = platform::json::Json::array();
  // `rows` starts as an array, so each pair lands as a two-item array, which the harness unpacks
  // as [kind, before].
  for (const auto& r : kRows) rows.push_back({r.kind, r.before});
  auto run = platform::process::run(
      {.argv = {"node", (dir.path() / "harness.js").string(), rows.dump(), (dir.path() / "editor.js").string()}});
  // The outer result must hold before `run->` may be read; the next check is on the finished
  // process itself.
  ASSERT_TRUE(run.ok()) << run.error().full();
  ASSERT_TRUE(run->ok()) << run->err;
  auto got = platform::json::Json::parse(run->out);
  // The harness maps the rows in order, so answer i belongs to row i.
  for (size_t i = 0; i < std::size(kRows); ++i)
    EXPECT_EQ(got["out"][i].get<std::string>(), kRows[i].after) << kRows[i].kind << " on " << kRows[i].before;
  // Every kind, known or not, announces the change like typing.
  EXPECT_EQ(got["events"].size(), std::size(kRows));
  // An event is logged as its type and whether it bubbles. The count above proves one event per
  // row.
  EXPECT_EQ(got["events"][0], "input:true");
}

}  // namespace
}  // namespace quillary::editor
