/*
 * Holds the whole look of the picker window as one CSS text that the UI code can emit into the
 * page. A fixed backdrop centres the window, and the window stacks heading, search field, list and
 * footer in a column where the list takes the spare height and scrolls. State arrives as extra
 * classes on the same elements: kestrum-drop-over on the window draws a dashed frame, and
 * kestrum-on on a row colours its border. Colours mostly come from the shared --kestrum-*
 * variables, each with a dark fallback used when the variable is not set.
 */
#include "kestrum/ui/picker/picker.hpp"

namespace kestrum::ui::picker {

// Several rules depend on each other. The 64px taken from the viewport height is the backdrop's
// 32px padding twice, so a 600px viewport gives a 536px window. min-height: 0 lets the list shrink
// below its content; without it the list would push the footer out instead of scrolling. Rows
// carry a transparent border so that kestrum-on does not shift them, and kestrum-pick-where is
// hidden by visibility so that it keeps its space. The drop frame ignores the pointer, so it does
// not cover the drop target. On kestrum-pick-path, direction: rtl moves the ellipsis to the start,
// keeping a long path's end readable.
const char* const STYLESHEET = R"CSS(
/* Above the dialogs (z-index 1000 and 1001) that open it. */
.kestrum-pick-backdrop { position: fixed; inset: 0; z-index: 1100; display: flex; align-items: center; justify-content: center; padding: 32px; background: rgba(0, 0, 0, 0.5); }
.kestrum-pick-window { position: relative; display: flex; flex-direction: column; gap: 10px; width: 100%; max-width: 680px; height: min(640px, calc(100vh - 64px)); box-sizing: border-box; padding: 16px 18px 12px; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 12px; background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); box-shadow: 0 16px 48px rgba(0, 0, 0, 0.4); font-size: 13.5px; }
.kestrum-pick-window.kestrum-drop-over::after { content: ""; position: absolute; inset: 6px; border: 2px dashed var(--kestrum-accent, #6ea8fe); border-radius: 9px; pointer-events: none; }
.kestrum-pick-head { display: flex; align-items: center; justify-content: space-between; gap: 12px; }
.kestrum-pick-head h2 { margin: 0; font-size: 16px; font-weight: 700; }
.kestrum-pick-close { padding: 0 4px; border: none; background: transparent; color: var(--kestrum-muted, #8a909c); font-size: 22px; line-height: 1; cursor: pointer; }
.kestrum-pick-close:hover { color: var(--kestrum-text, #e6e8ec); }
.kestrum-pick-window > .kestrum-lib-search { flex: none; width: 100%; }
.kestrum-pick-list { flex: 1; min-height: 0; overflow-y: auto; margin: 0 -8px; padding: 0 8px; }
.kestrum-pick-section { margin: 12px 0 4px; color: var(--kestrum-muted, #8a909c); font-size: 11.5px; font-weight: 700; letter-spacing: 0.04em; text-transform: uppercase; }
.kestrum-pick-section:first-child { margin-top: 4px; }
.kestrum-pick-row { display: flex; align-items: center; gap: 10px; padding: 7px 8px; border: 1px solid transparent; border-radius: 8px; cursor: pointer; outline: none; }
.kestrum-pick-row:hover, .kestrum-pick-row:focus-visible { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); }
.kestrum-pick-row.kestrum-on { border-color: var(--kestrum-accent, #6ea8fe); }
.kestrum-pick-kind { flex: none; width: 26px; text-align: center; font-size: 16px; color: var(--kestrum-muted, #8a909c); }
.kestrum-pick-video { color: #7aa7ff; }
.kestrum-pick-audio { color: #c58cf0; }
.kestrum-pick-image { color: #6cc7a0; }
.kestrum-pick-main { flex: 1; min-width: 0; }
.kestrum-pick-row:focus-visible { outline: 2px solid var(--kestrum-accent, #6ea8fe); outline-offset: -2px; }
.kestrum-pick-title { font-weight: 600; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.kestrum-pick-meta { display: flex; gap: 10px; color: var(--kestrum-muted, #8a909c); font-size: 12px; white-space: nowrap; overflow: hidden; }
.kestrum-pick-meta span:empty { display: none; }
.kestrum-pick-used { color: #e5a050; }
.kestrum-pick-reason { flex: none; padding: 2px 8px; border-radius: 10px; background: var(--kestrum-accent-bg, #1c71d8); color: var(--kestrum-accent-fg, #ffffff); font-size: 11.5px; font-weight: 600; }
.kestrum-pick-where { flex: none; visibility: hidden; padding: 2px 6px; border: none; border-radius: 6px; background: transparent; color: var(--kestrum-muted, #8a909c); font-size: 15px; cursor: pointer; }
.kestrum-pick-row:hover .kestrum-pick-where { visibility: visible; }
.kestrum-pick-where:hover { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); color: var(--kestrum-text, #e6e8ec); }
.kestrum-pick-empty { margin: 32px 0; text-align: center; color: var(--kestrum-muted, #8a909c); }
.kestrum-pick-empty p { margin: 4px auto; max-width: 440px; }
div.kestrum-pick-empty p:first-child { color: var(--kestrum-text, #e6e8ec); font-weight: 600; }
.kestrum-pick-foot { flex: none; display: flex; align-items: center; gap: 10px; padding-top: 10px; border-top: 1px solid var(--kestrum-line, #2a2f3a); }
.kestrum-pick-path { flex: 1; min-width: 0; overflow: hidden; white-space: nowrap; text-overflow: ellipsis; direction: rtl; text-align: left; color: var(--kestrum-muted, #8a909c); font-size: 12px; }
.kestrum-pick-disk { flex: none; display: inline-flex; align-items: center; height: 28px; padding: 0 10px; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 14px; color: var(--kestrum-text, #e6e8ec); font-size: 12.5px; cursor: pointer; }
.kestrum-pick-disk:hover { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); }
/* The add button is the window's default action: filled once something is ticked. */
.kestrum-pick-foot .kestrum-chip:not(:disabled) { border-color: transparent; background: var(--kestrum-accent-bg, #1c71d8); color: var(--kestrum-accent-fg, #ffffff); font-weight: 600; }
.kestrum-pick-foot .kestrum-chip:not(:disabled):hover { background: var(--kestrum-accent-bg, #1c71d8); filter: brightness(1.1); }
)CSS";

}  // namespace kestrum::ui::picker
