#include "kestrum/ui/library/view.hpp"

namespace kestrum::ui::library {

// Colours other than the statuses' come from the window theme's variables, with dark fallbacks.
const char* const STYLESHEET = R"CSS(
.kestrum-status-planned { --kestrum-status: #5fb3b3; }
.kestrum-status-recording { --kestrum-status: #e5534b; }
.kestrum-status-polishing { --kestrum-status: #e5a050; }
.kestrum-status-ready { --kestrum-status: #57ab5a; }
.kestrum-status-queued { --kestrum-status: #6ea8fe; }
.kestrum-status-posted { --kestrum-status: #b083f0; }
.kestrum-status-published { --kestrum-status: #8a909c; }
.kestrum-dot { display: inline-block; width: 8px; height: 8px; border-radius: 50%; flex: none; background: var(--kestrum-status, #8a909c); }
.kestrum-missing { color: #e5a050; }
.kestrum-lib-file.kestrum-missing { text-decoration: line-through; }

/* As tall as its content (not stretched to the pane), so that the bar stays in sight to the list's end. */
.kestrum-library { position: relative; flex: 1; align-self: flex-start; min-width: 0; min-height: 100%; box-sizing: border-box; display: flex; flex-direction: column; gap: 12px; padding: 18px 24px 24px; color: var(--kestrum-text, #e6e8ec); font-size: 13.5px; }
.kestrum-library.kestrum-drop-over::after { content: ""; position: absolute; inset: 6px; border: 2px dashed var(--kestrum-accent, #6ea8fe); border-radius: 12px; pointer-events: none; }
/* Stays at the top of the scrolling pane while the list moves under it; only the chips wrap. */
.kestrum-lib-bar { position: sticky; top: 0; z-index: 2; display: flex; align-items: center; gap: 8px 10px; margin: -18px 0 0; padding: 18px 0 10px; background: var(--kestrum-bg, #0f1115); }
.kestrum-lib-bar > .kestrum-chip { flex: none; }
.kestrum-lib-search::placeholder, .kestrum-lib-tags::placeholder, .kestrum-lib-notes-input::placeholder { color: var(--kestrum-muted, #8a909c); opacity: 1; }
.kestrum-lib-search, .kestrum-lib-select, .kestrum-lib-tags, .kestrum-lib-notes-input { height: 32px; box-sizing: border-box; padding: 0 10px; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 6px; background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); font: inherit; font-size: 13px; outline: none; }
.kestrum-lib-search { flex: 1 1 220px; min-width: 180px; }
.kestrum-lib-bar > .kestrum-lib-select { flex: none; }
.kestrum-lib-search:focus, .kestrum-lib-select:focus, .kestrum-lib-tags:focus, .kestrum-lib-notes-input:focus { border-color: var(--kestrum-accent, #6ea8fe); box-shadow: 0 0 0 1px var(--kestrum-accent, #6ea8fe); }
.kestrum-lib-select { -webkit-appearance: none; appearance: none; padding-right: 28px; cursor: pointer; background-image: linear-gradient(45deg, transparent 50%, var(--kestrum-muted, #8a909c) 50%), linear-gradient(135deg, var(--kestrum-muted, #8a909c) 50%, transparent 50%); background-position: calc(100% - 15px) 55%, calc(100% - 10px) 55%; background-size: 5px 5px; background-repeat: no-repeat; }
.kestrum-lib-select option { background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); }
.kestrum-lib-select:disabled { opacity: 0.6; cursor: default; }
.kestrum-lib-chips { flex: 1 1 auto; min-width: 0; display: flex; flex-wrap: wrap; gap: 4px; }
.kestrum-chip { display: inline-flex; align-items: center; gap: 6px; height: 28px; box-sizing: border-box; padding: 0 10px; margin: 0; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 14px; background: transparent; color: var(--kestrum-muted, #8a909c); font: inherit; font-size: 12.5px; white-space: nowrap; cursor: pointer; }
.kestrum-chip:hover { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); color: var(--kestrum-text, #e6e8ec); }
.kestrum-chip.kestrum-on { border-color: var(--kestrum-accent, #6ea8fe); color: var(--kestrum-text, #e6e8ec); }
.kestrum-chip:disabled { opacity: 0.5; cursor: default; }
/* A fixed width, so that the search field keeps its size as the count changes. */
.kestrum-lib-count { flex: none; margin-left: auto; width: 13ch; text-align: right; white-space: nowrap; color: var(--kestrum-muted, #8a909c); font-size: 12.5px; font-variant-numeric: tabular-nums; }
.kestrum-lib-plan { display: grid; grid-template-columns: 1fr 160px 150px; gap: 8px; padding: 12px; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 10px; background: var(--kestrum-bar, #1a1d24); }
.kestrum-lib-plan .kestrum-lib-search { min-width: 0; }
.kestrum-lib-notes-input { grid-column: 1 / -1; height: 72px; padding: 8px 10px; resize: vertical; }
.kestrum-lib-plan .kestrum-chip { grid-column: 3; justify-self: end; }
.kestrum-lib-error { margin: 0; padding: 8px 12px; border-radius: 8px; background: rgba(229, 83, 75, 0.12); color: #e5534b; font-size: 13px; }
.kestrum-lib-empty { margin: 24px 0; text-align: center; color: var(--kestrum-muted, #8a909c); }
.kestrum-lib-empty p { margin: 4px auto; max-width: 520px; }
.kestrum-lib-empty p:first-child { color: var(--kestrum-text, #e6e8ec); font-size: 15px; font-weight: 600; }
.kestrum-lib-list { flex: none; display: flex; flex-direction: column; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 10px; overflow: hidden; }
/* A class rather than :empty: the engine restyles all of an :empty-styled element's rows whenever one comes or goes. */
.kestrum-lib-list.kestrum-lib-none { display: none; }
.kestrum-lib-row { display: flex; align-items: center; gap: 16px; padding: 7px 14px; border-top: 1px solid var(--kestrum-line, #2a2f3a); background: var(--kestrum-bar, #1a1d24); }
/* Each row sits in its component's wrapper; a spacer above it stands for rows, so only a first wrapper's row has no line. */
.kestrum-lib-list > ui-c:first-child > .kestrum-lib-row { border-top: none; }
.kestrum-lib-row:hover { background-image: linear-gradient(var(--kestrum-hover, rgba(255, 255, 255, 0.06)), var(--kestrum-hover, rgba(255, 255, 255, 0.06))); }
/* Title and meta line; notes and links share a third line when there are any. */
.kestrum-lib-main { flex: 1; min-width: 0; display: grid; grid-template-columns: minmax(0, 1fr) auto; gap: 2px 12px; }
.kestrum-lib-title, .kestrum-lib-meta { grid-column: 1 / -1; }
.kestrum-lib-notes { grid-column: 1; }
.kestrum-lib-links { grid-column: 2; grid-row: 3; }
.kestrum-lib-title { display: flex; align-items: baseline; gap: 8px; min-width: 0; }
.kestrum-lib-kind { flex: none; padding: 1px 7px; border-radius: 4px; background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); color: var(--kestrum-muted, #8a909c); font-size: 11.5px; font-weight: 600; }
.kestrum-lib-name { min-width: 0; padding: 0; margin: 0; border: none; background: none; color: var(--kestrum-text, #e6e8ec); font: inherit; font-size: 14px; font-weight: 600; text-align: left; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; cursor: pointer; }
.kestrum-lib-name:hover { color: var(--kestrum-accent, #6ea8fe); text-decoration: underline; }
.kestrum-lib-name:focus-visible { outline: 2px solid var(--kestrum-accent, #6ea8fe); outline-offset: 2px; border-radius: 3px; }
.kestrum-lib-meta { display: flex; flex-wrap: nowrap; overflow: hidden; white-space: nowrap; gap: 4px 12px; color: var(--kestrum-muted, #8a909c); font-size: 12px; }
.kestrum-lib-file { max-width: 260px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.kestrum-lib-notes { margin: 0; color: var(--kestrum-text, #e6e8ec); opacity: 0.85; font-size: 12.5px; display: -webkit-box; -webkit-line-clamp: 1; overflow-wrap: anywhere; -webkit-box-orient: vertical; overflow: hidden; }
.kestrum-lib-links { display: flex; flex-wrap: wrap; gap: 6px; }
.kestrum-link { padding: 0; border: none; background: none; color: var(--kestrum-accent, #6ea8fe); font: inherit; font-size: 12px; cursor: pointer; }
.kestrum-link:hover { text-decoration: underline; }
/* The status, tags and actions sit on one line beside the title and meta line. */
.kestrum-lib-side { flex: none; display: flex; align-items: center; gap: 6px; }
.kestrum-lib-side .kestrum-status-select { width: 132px; }
.kestrum-status-select { border-left: 4px solid var(--kestrum-status, #8a909c); }
.kestrum-lib-tags { width: 170px; }
.kestrum-lib-actions { display: flex; gap: 4px; justify-content: flex-end; width: 256px; }
.kestrum-lib-hint { margin: 4px 0 0; text-align: center; color: var(--kestrum-muted, #8a909c); font-size: 12px; }
)CSS";

}  // namespace kestrum::ui::library
