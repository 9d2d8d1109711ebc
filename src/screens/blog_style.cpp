#include "screens/app.hpp"

namespace quillary::screens {

// The Blog tab: post list, centre panel with the editor and its tools, preview.
const char* const kBlogStylesheet = R"CSS(
.panel { overflow-y: auto; min-height: 0; }
.panel-left { display: flex; flex-direction: column; gap: 4px; padding: 12px 10px; border-right: 1px solid var(--line);
  overflow-x: hidden; }
.panel-left > * { flex: none; min-width: 0; }
.lang-tabs, .mode-tabs { display: flex; gap: 4px; margin-bottom: 8px; }
.tab { border: none; background: transparent; padding: 6px 12px; border-radius: 6px; cursor: pointer; color: var(--muted);
  font-weight: 600; font-size: 13px; }
.tab:hover { background: var(--hover); color: var(--text); }
.tab.active { background: var(--press); color: var(--text); }
.tab:disabled { opacity: 0.45; cursor: default; background: none; }
.list-filters { display: flex; flex-direction: column; gap: 6px; margin-bottom: 6px; }
.list-filters input, .list-filters select, .field input, .field textarea, .field select, .md-editor {
  width: 100%; min-width: 80px; padding: 7px 10px; border-radius: 8px; border: 1px solid var(--line-strong); background: var(--view);
  outline: none; }
.list-filters select, .field select { height: 34px; padding: 0 30px 0 10px; cursor: pointer; -webkit-appearance: none;
  appearance: none; background-image: linear-gradient(45deg, transparent 50%, var(--muted) 50%),
  linear-gradient(135deg, var(--muted) 50%, transparent 50%);
  background-position: calc(100% - 15px) 15px, calc(100% - 11px) 15px; background-size: 4px 4px;
  background-repeat: no-repeat; }
.list-filters select option, .field select option { background: var(--card); color: var(--text); }
.field input:not([type=checkbox]) { height: 34px; }
.list-filters input:focus, .field input:focus, .field textarea:focus, .field select:focus, .list-filters select:focus,
.md-editor:focus {
  border-color: var(--accent); box-shadow: 0 0 0 2px rgba(53, 132, 228, 0.3); }
.list-notice { margin: 4px 0; padding: 8px 10px; border-radius: 8px; background: var(--card); font-size: 12.5px;
  color: var(--muted); line-height: 1.4; }
.section-label { margin: 10px 4px 2px; font-size: 11.5px; font-weight: 700; text-transform: uppercase;
  letter-spacing: 0.05em; color: var(--muted); }
.post-item { padding: 8px 10px; border-radius: 8px; cursor: pointer; min-width: 0; overflow-wrap: anywhere; }
.post-item:hover { background: var(--hover); }
.post-item.selected { background: var(--press); }
.post-item-title { font-weight: 600; font-size: 13.5px; }
.post-item-desc { color: var(--muted); font-size: 12.5px; margin-top: 2px; overflow: hidden; text-overflow: ellipsis;
  white-space: nowrap; }
/* A date or a badge never breaks inside; the row wraps between them. */
.post-item-date { color: var(--muted); font-size: 11.5px; margin-top: 3px; display: flex; flex-wrap: wrap; gap: 3px 6px;
  align-items: center; white-space: nowrap; overflow-wrap: normal; }
.post-item-actions { display: flex; flex-wrap: wrap; gap: 6px; margin-top: 6px; }
.stage-badge, .schedule-badge, .status-badge, .preview-lang-badge { padding: 1px 7px; border-radius: 10px;
  background: var(--hover); font-size: 11px; font-weight: 600; }
.btn-micro, .btn-copy, .format-btn { height: 26px; padding: 0 10px; border-radius: 6px; border: 1px solid var(--line);
  background: var(--hover); cursor: pointer; font-size: 12px; }
.btn-micro:hover, .btn-copy:hover, .format-btn:hover { background: var(--press); }
.btn-micro:disabled, .btn-copy:disabled, .btn-small:disabled { opacity: 0.5; cursor: default; }
.btn-delete { color: var(--danger); }
.panel-center { padding: 14px 20px; }
.form, .editor-wrap { display: flex; flex-direction: column; gap: 12px; max-width: 860px; }
.field { display: flex; flex-direction: column; gap: 5px; flex: 1; min-width: 0; }
/* The editor fills the panel: its rows stay compact above, the text area takes the height left, and the save line
   stays in sight at the bottom. */
.panel-center.panel-editor { display: flex; flex-direction: column; padding: 10px 20px 0; }
.panel-center.panel-editor > .mode-tabs { flex: none; margin-bottom: 6px; }
.panel-center.panel-editor > .mode-tabs .tab { padding: 4px 12px; }
.editor-wrap { flex: 1 0 auto; gap: 7px; }
.editor-wrap > .field, .editor-wrap > .meta-row > .field { display: grid; grid-template-columns: 84px minmax(0, 1fr);
  align-items: center; gap: 8px; }
.editor-wrap > .meta-row > .field { flex: 1 1 0; grid-template-columns: auto minmax(0, 1fr); }
.editor-wrap > .meta-row > .field + .field { flex-grow: 1.6; }
.editor-wrap .schedule-row input { min-width: 180px; }
.editor-wrap > .field.field-area { align-items: start; }
.editor-wrap > .field.field-area > label { padding-top: 8px; }
.editor-wrap > .field > label, .editor-wrap > .meta-row > .field > label { font-size: 11px; white-space: nowrap; }
.editor-wrap .field input:not([type=checkbox]), .editor-wrap .field select { height: 30px; }
.editor-wrap .field select { background-position: calc(100% - 15px) 13px, calc(100% - 11px) 13px; }
.editor-wrap .field textarea { padding: 5px 10px; resize: vertical; }
.editor-wrap > .meta-row { gap: 10px; }
.editor-wrap .schedule-row .btn-small { height: 30px; }
.editor-wrap .btn-small { height: 28px; padding: 0 12px; }
.editor-wrap .checks { flex-direction: row; flex-wrap: wrap; align-items: center; gap: 3px 10px; padding: 5px 10px;
  max-height: 92px; overflow-y: auto; flex: none; }
.editor-wrap .checks .check { flex: 1 1 100%; line-height: 1.35; }
/* The last finding shares its line with the links button. */
.editor-wrap .checks .check:nth-last-child(2) { flex: 1 1 0; min-width: 160px; }
.editor-wrap .checks .btn-micro { margin-top: 0; }
/* The text area's layout is its own: a key typed in it lays out nothing around it. */
.editor-wrap .md-editor { flex: 1 1 240px; min-height: 240px; resize: none; contain: strict; }
.editor-wrap .editor-footer { position: sticky; bottom: 0; z-index: 3; padding: 8px 0 10px; background: var(--view); }
.field > label { font-size: 11.5px; font-weight: 700; color: var(--muted); text-transform: uppercase; letter-spacing: 0.04em; }
.meta-row { display: flex; gap: 12px; }
.schedule-row { display: flex; gap: 6px; }
.editor-toolbar, .crosspost-row, .format-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; }
.editor-stats { margin-left: auto; color: var(--muted); font-size: 12.5px; }
.crosspost-label { font-size: 11.5px; font-weight: 700; color: var(--muted); text-transform: uppercase;
  letter-spacing: 0.04em; margin-right: 4px; }
.crosspost-link { color: var(--accent-text); text-decoration: none; padding: 0 4px; }
.checks { display: flex; flex-direction: column; align-items: flex-start; gap: 4px; padding: 10px 12px; border-radius: 10px;
  background: var(--card); border: 1px solid var(--line); font-size: 13px; }
.checks-ok { color: #57e389; font-weight: 600; }
body.light .checks-ok { color: #26a269; }
.check { padding-left: 18px; position: relative; line-height: 1.4; }
.check::before { position: absolute; left: 0; }
.check.problem::before { content: "●"; color: var(--danger); }
.check.warning::before { content: "▲"; color: #f6d32d; font-size: 11px; top: 2px; }
body.light .check.warning::before { color: #c88800; }
.checks .btn-micro { margin-top: 4px; }
.format-btn { min-width: 30px; font-weight: 700; }
.format-btn.format-italic { font-style: italic; }
.format-hint { margin-left: auto; color: var(--muted); font-size: 12px; }
.md-editor { min-height: 320px; resize: vertical; font-family: "Source Code Pro", "DejaVu Sans Mono", monospace,
  "Noto Color Emoji";
  font-size: 13.5px; line-height: 1.55; }
.editor-footer { display: flex; align-items: center; gap: 10px; }
.editor-footer-text { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 2px; }
.editor-footer .status-msg { margin: 0; color: var(--muted); overflow-wrap: anywhere; }
.editor-footer .status-msg.error { color: var(--danger); }
.editor-conflict { position: sticky; top: 0; z-index: 2; display: flex; align-items: center; gap: 10px;
  padding: 8px 12px; border-radius: 8px; border: 1px solid var(--danger); background: var(--view); }
.editor-conflict .status-msg { margin: 0; margin-right: auto; color: var(--danger); }
.editor-head-error, .post-item-error { color: var(--danger); }
.post-item-error { font-size: 12px; margin-top: 2px; }
.status-kept { margin: 0; color: var(--muted); font-size: 12px; overflow-wrap: anywhere; }
.editor-empty-text { color: var(--muted); }
.panel-right { padding: 16px 22px; }
.preview-empty { height: 100%; display: flex; align-items: center; justify-content: center; color: var(--muted); }
.preview-meta, .share-row { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; margin-bottom: 10px; }
.preview-date { color: var(--muted); font-size: 12.5px; white-space: nowrap; }
.panel-right { overflow-wrap: anywhere; }
.status-badge.published { background: rgba(38, 162, 105, 0.25); }
.social-section { margin: 8px 0 14px; display: flex; flex-direction: column; gap: 8px; }
.social-heading { margin: 0; font-size: 13px; color: var(--muted); text-transform: uppercase; letter-spacing: 0.05em; }
.social-card { padding: 10px 12px; border-radius: 10px; background: var(--card); border: 1px solid var(--line);
  min-width: 0; overflow-wrap: anywhere; }
.social-card-header { display: flex; align-items: center; gap: 8px; font-weight: 600; font-size: 13px; }
.social-card-header .btn-copy { margin-left: auto; }
.social-icon { width: 22px; height: 22px; border-radius: 5px; background: #0a66c2; color: #fff; display: inline-flex;
  align-items: center; justify-content: center; font-size: 12px; font-weight: 800; }
.social-icon-x { background: #000; }
.social-card-body { margin: 8px 0 0; white-space: pre-wrap; font-size: 13px; line-height: 1.45; }
.social-share { display: flex; gap: 6px; margin-top: 8px; }
.preview-content { line-height: 1.65; font-size: 15px; overflow-wrap: anywhere; contain: layout paint; overflow: hidden; }
.preview-content img { max-width: 100%; height: auto; border-radius: 6px; }
.preview-content pre { padding: 10px 12px; border-radius: 8px; background: var(--card); overflow-x: auto; }
.preview-content blockquote { margin: 0; padding-left: 14px; border-left: 3px solid var(--line-strong); color: var(--muted); }
.preview-content a { color: var(--accent-text); }
.preview-content table { border-collapse: collapse; }
.preview-content td, .preview-content th { border: 1px solid var(--line); padding: 4px 8px; }
)CSS";

}  // namespace quillary::screens
