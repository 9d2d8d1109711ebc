#include "views/board.hpp"

namespace quillary::views {

// Reads the window's colour variables (--bg, --card, --line, --accent...), so it follows light and dark.
const char* const kStylesheet = R"CSS(
.board, .calendar { display: flex; flex-direction: column; flex: 1; min-width: 0; min-height: 0; height: 100%;
  background: var(--bg); }
.board-bar, .calendar-bar { display: flex; align-items: center; gap: 10px; padding: 12px 16px;
  border-bottom: 1px solid var(--line); background: var(--bar); flex-wrap: wrap; }
.board-bar input { flex: 0 1 380px; height: 36px; padding: 0 12px; border-radius: 8px; border: 1px solid var(--line-strong);
  background: var(--view); outline: none; }
.board-bar input:focus, .calendar-edit input:focus { border-color: var(--accent); box-shadow: 0 0 0 2px rgba(53, 132, 228, 0.35); }
.board-bar .btn-primary:disabled { opacity: 0.5; cursor: default; filter: none; }
.board-notice { color: var(--muted); font-size: 13px; }
.lang-tabs { display: inline-flex; gap: 2px; padding: 2px; border-radius: 8px; background: var(--hover); }
.lang-tabs .tab { border: none; background: transparent; padding: 4px 10px; border-radius: 6px; cursor: pointer;
  font-size: 12px; font-weight: 700; color: var(--muted); }
.lang-tabs .tab.active { background: var(--card); color: var(--text); box-shadow: 0 1px 2px var(--shadow); }
.board-columns { display: flex; gap: 12px; padding: 16px; overflow-x: auto; overflow-y: hidden; flex: 1; min-height: 0; }
.board-column { flex: 1 0 220px; min-width: 220px; display: flex; flex-direction: column; gap: 8px; padding: 10px;
  border-radius: 12px; background: var(--hover); overflow-y: auto; }
.board-column-head { font-size: 12px; font-weight: 700; letter-spacing: 0.05em; text-transform: uppercase;
  color: var(--muted); padding: 2px 4px 6px; }
.board-count { display: inline-block; min-width: 20px; padding: 0 6px; border-radius: 10px; background: var(--press);
  text-align: center; font-size: 11px; color: var(--text); }
.board-empty { margin: 4px; font-size: 12.5px; color: var(--muted); line-height: 1.45; }
.board-card { padding: 10px 12px; border-radius: 10px; background: var(--card); border: 1px solid var(--line);
  box-shadow: 0 1px 2px var(--shadow); cursor: pointer; display: flex; flex-direction: column; gap: 6px; }
.board-card:hover { border-color: var(--line-strong); background: var(--card); filter: brightness(1.04); }
.board-card-title { font-weight: 600; line-height: 1.35; word-break: break-word; }
.board-card-meta { display: flex; align-items: center; gap: 6px; font-size: 12px; color: var(--muted); }
.board-card-meta > span:last-child { min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.preview-lang-badge { font-size: 10.5px; font-weight: 700; padding: 1px 5px; border-radius: 4px; background: var(--press); }
.board-card-actions { display: flex; gap: 6px; }
.btn-micro { border: 1px solid var(--line-strong); background: transparent; border-radius: 6px; padding: 2px 8px;
  font-size: 12px; cursor: pointer; color: var(--text); }
.btn-micro:hover { background: var(--hover); }
.calendar .btn-small { height: 30px; padding: 0 12px; background: var(--hover); color: var(--text); }
.calendar .btn-small:hover { background: var(--press); }
.calendar .btn-small.btn-primary { background: var(--accent-bg); color: var(--accent-fg); }
.calendar .btn-small:disabled { opacity: 0.5; cursor: default; }
.calendar-title { font-size: 16px; font-weight: 700; min-width: 150px; text-align: center; white-space: nowrap; }
.calendar-bar .settings-hint { flex: 1 1 300px; }
.calendar-edit { display: flex; align-items: center; gap: 8px; padding: 10px 16px; border-bottom: 1px solid var(--line);
  background: var(--view); }
/* A long title gives way to the date and time fields, which keep their full width. */
.calendar-edit > * { flex: none; }
.calendar-edit input { height: 30px; padding: 0 8px; border-radius: 6px; border: 1px solid var(--line-strong);
  background: var(--bg); outline: none; color-scheme: light dark; }
.calendar-edit-title { font-weight: 600; flex: 0 1 auto; min-width: 60px; overflow: hidden; text-overflow: ellipsis;
  white-space: nowrap; }
.calendar-error { margin: 8px 16px 0; color: var(--danger); font-size: 13px; }
.calendar-head, .calendar-grid { display: grid; grid-template-columns: repeat(7, minmax(0, 1fr)); gap: 1px; }
.calendar-head { padding: 8px 16px 4px; }
.calendar-weekday { font-size: 12px; font-weight: 700; color: var(--muted); text-transform: uppercase; padding: 0 8px; }
/* Weeks share the height; a day with more than fits scrolls inside its own cell, and lays out and paints on its
   own, so that a change in one day leaves the others be. */
.calendar-grid { grid-auto-rows: minmax(96px, 1fr); margin: 0 16px 16px; background: var(--line);
  border: 1px solid var(--line); border-radius: 10px; overflow: auto; flex: 1; min-height: 0; user-select: none; }
/* The cursor is inherited: only what sets its own is named, so that a drag restyles the chips alone. */
.calendar-grid.dragging, .calendar-grid.dragging .calendar-item, .calendar-grid.dragging .calendar-pen {
  cursor: grabbing; }
.calendar-day { background: var(--view); padding: 4px 6px 6px; display: flex; flex-direction: column; gap: 3px;
  min-width: 0; min-height: 0; overflow-x: hidden; overflow-y: auto; overscroll-behavior: contain;
  contain: layout paint style; }
.calendar-day > * { flex: none; }
/* A thin scrollbar of its own, beside the chips rather than over their pens. */
.calendar-day::-webkit-scrollbar { width: 6px; }
.calendar-day::-webkit-scrollbar-thumb { background: var(--line-strong); border-radius: 3px; }
.calendar-day.outside { background: var(--bg); }
.calendar-day.outside .calendar-day-number { opacity: 0.45; }
.calendar-day-number { font-size: 12px; font-weight: 600; color: var(--muted); padding: 2px 2px 0; }
.calendar-day.today .calendar-day-number { color: var(--accent-fg); background: var(--accent-bg); border-radius: 10px;
  align-self: flex-start; padding: 1px 7px; }
.calendar-day.drop { box-shadow: inset 0 0 0 2px var(--accent); }
.calendar-item { position: relative; font-size: 12px; line-height: 1.3; padding: 3px 20px 3px 6px; border-radius: 5px;
  background: var(--hover); border-left: 3px solid var(--accent); white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; cursor: grab; }
.calendar-item:hover { background: var(--press); }
/* A scheduled chip's dashed edge is a square border on an overlay that the chip's rounded clip cuts: it looks the
   same as a rounded dashed border and paints far faster. The padding stands in for the border it has not. */
.calendar-item.scheduled { border: none; padding: 4px 21px 4px 9px; }
.calendar-item.scheduled::before { content: ""; position: absolute; inset: 0; pointer-events: none;
  border: 1px dashed var(--line-strong); border-left: 3px dashed var(--accent); }
.calendar-item.scheduled.linkedin::before { border-left-color: #0a66c2; }
.calendar-item.scheduled .calendar-pen { right: 5px; top: 3px; }
.calendar-item.linkedin { border-left-color: #0a66c2; }
.calendar-item.media { border-left-color: var(--status, var(--muted)); }
.calendar-item.held { opacity: 0.4; }
.calendar-in { display: inline-block; font-size: 10px; font-weight: 700; padding: 0 4px; margin-right: 4px;
  border-radius: 3px; background: var(--press); }
.calendar-in.linkedin { background: #0a66c2; color: #ffffff; }
.calendar-item { min-height: calc(1.3em + 6px); }
.calendar-media { color: var(--muted); }
.calendar-pen { position: absolute; right: 4px; top: 2px; opacity: 0; cursor: pointer; color: var(--muted); }
.calendar-item:hover .calendar-pen { opacity: 1; }
.calendar-pen:hover { color: var(--text); }
.calendar-ghost { width: 180px; z-index: 100; background: var(--card); box-shadow: 0 4px 12px var(--shadow);
  opacity: 0.95; }
.calendar-ghost.idle { position: fixed; left: 0; top: 0; visibility: hidden; pointer-events: none; }
)CSS";

}  // namespace quillary::views
