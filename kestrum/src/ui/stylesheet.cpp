#include "kestrum/ui/header.hpp"

namespace kestrum::ui::header {

// Rendered with the toolbar alone: while it shows, what sits under the header (the banners) goes below it too.
const char* const TOOLBAR_STYLESHEET =
    R"CSS(:root { --kestrum-header-h: calc(44px + var(--kestrum-toolbar-h)); }
)CSS";

// Colours come from variables the app sets on the body, so the theme's "light" class changes them too.
const char* const STYLESHEET = R"CSS(:root { --kestrum-toolbar-h: 38px; }
.kestrum-header { display: flex; flex-direction: row; align-items: center; justify-content: flex-end; gap: 14px; height: 44px; box-sizing: border-box; padding: 0 10px 0 16px; background: var(--kestrum-bar, #1a1d24); border-bottom: 1px solid var(--kestrum-line, #2a2f3a); color: var(--kestrum-text, #e6e8ec); font-family: var(--kestrum-font, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"); font-size: 13px; line-height: 1; flex-shrink: 0; position: sticky; top: 0; z-index: 30; -webkit-user-select: none; user-select: none; }
.kestrum-toolbar { display: flex; flex-direction: row; align-items: center; justify-content: flex-start; gap: 10px; height: var(--kestrum-toolbar-h); box-sizing: border-box; padding: 0 10px; background: var(--kestrum-bar, #1a1d24); border-bottom: 1px solid var(--kestrum-line, #2a2f3a); color: var(--kestrum-text, #e6e8ec); font-family: var(--kestrum-font, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"); font-size: 13px; line-height: 1; flex-shrink: 0; overflow: hidden; position: sticky; top: 44px; z-index: 29; -webkit-user-select: none; user-select: none; }
.kestrum-toolbar .kestrum-spacer { flex: 1; }
.kestrum-right { display: flex; flex-direction: row; align-items: center; gap: 4px; flex-shrink: 0; }
.kestrum-header .kestrum-btn, .kestrum-toolbar .kestrum-btn { display: inline-flex; align-items: center; justify-content: center; gap: 5px; height: 28px; box-sizing: border-box; padding: 0 10px; margin: 0; border: 1px solid transparent; border-radius: 6px; background: transparent; color: var(--kestrum-text, #e6e8ec); font: inherit; font-size: 12.5px; font-weight: 500; white-space: nowrap; text-decoration: none; cursor: pointer; }
.kestrum-header .kestrum-btn:hover, .kestrum-toolbar .kestrum-btn:hover { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); border-color: var(--kestrum-line, #2a2f3a); }
.kestrum-header .kestrum-btn:disabled, .kestrum-toolbar .kestrum-btn:disabled { opacity: 0.5; cursor: default; }
.kestrum-header .kestrum-btn:disabled:hover, .kestrum-toolbar .kestrum-btn:disabled:hover { background: transparent; border-color: transparent; }
.kestrum-header .kestrum-btn.kestrum-on, .kestrum-toolbar .kestrum-btn.kestrum-on { color: var(--kestrum-accent, #6ea8fe); border-color: var(--kestrum-accent, #6ea8fe); }
.kestrum-tabs { display: flex; flex-direction: row; align-items: center; gap: 2px; }
.kestrum-header .kestrum-tab, .kestrum-toolbar .kestrum-tab { height: 28px; padding: 0 11px; border: none; border-radius: 6px; background: transparent; color: var(--kestrum-muted, #8a909c); font: inherit; font-size: 12.5px; font-weight: 500; cursor: pointer; white-space: nowrap; display: inline-flex; align-items: center; justify-content: center; gap: 6px; }
.kestrum-header .kestrum-tab:hover, .kestrum-toolbar .kestrum-tab:hover { color: var(--kestrum-text, #e6e8ec); background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); }
.kestrum-header .kestrum-tab.kestrum-on, .kestrum-toolbar .kestrum-tab.kestrum-on { color: var(--kestrum-text, #e6e8ec); background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); box-shadow: inset 0 -2px 0 var(--kestrum-accent, #6ea8fe); }
.kestrum-detail { font-size: 11.5px; color: var(--kestrum-muted, #8a909c); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; min-width: 0; }
.kestrum-header .kestrum-model, .kestrum-toolbar .kestrum-model { gap: 0; }
.kestrum-header .kestrum-flag, .kestrum-toolbar .kestrum-flag { width: 18px; height: 12px; border-radius: 2px; flex-shrink: 0; }
/* A flag keeps its own colours inside an icon button, whose outline icons draw in the text colour. */
.kestrum-header .kestrum-icon svg.kestrum-flag, .kestrum-toolbar .kestrum-icon svg.kestrum-flag, .kestrum-flag { fill: none; stroke: none; }
.kestrum-header .kestrum-icon, .kestrum-toolbar .kestrum-icon { width: 30px; padding: 0; }
.kestrum-header .kestrum-icon svg, .kestrum-toolbar .kestrum-icon svg { width: 16px; height: 16px; fill: none; stroke: currentColor; stroke-width: 1.75; stroke-linecap: round; stroke-linejoin: round; }
.kestrum-set-backdrop { position: fixed; inset: 0; z-index: 1000; display: flex; align-items: flex-start; justify-content: center; padding: min(10vh, 80px) 24px 24px; background: rgba(0, 0, 0, 0.5); }
.kestrum-set-window { outline: none; width: 100%; max-width: 480px; max-height: calc(100vh - min(10vh, 80px) - 24px); overflow-y: auto; box-sizing: border-box; padding: 16px 18px 18px; background: var(--kestrum-bar, #1a1d24); color: var(--kestrum-text, #e6e8ec); border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 12px; box-shadow: 0 16px 48px rgba(0, 0, 0, 0.4); font-family: var(--kestrum-font, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"); font-size: 13.5px; line-height: 1.5; }
.kestrum-set-head { display: flex; flex-direction: row; align-items: center; justify-content: space-between; margin-bottom: 8px; }
.kestrum-set-head h2 { margin: 0; font-size: 17px; font-weight: 700; }
.kestrum-set-close { padding: 0 4px; margin: 0; border: none; background: transparent; color: var(--kestrum-muted, #8a909c); font-size: 22px; line-height: 1; cursor: pointer; }
.kestrum-set-close:hover { color: var(--kestrum-text, #e6e8ec); }
.kestrum-set-general { display: flex; flex-direction: column; gap: 10px; padding: 8px 0; }
.kestrum-set-row { display: flex; flex-direction: row; align-items: center; justify-content: space-between; gap: 12px; }
.kestrum-set-label { font-weight: 500; }
.kestrum-set-muted { color: var(--kestrum-muted, #8a909c); font-size: 12.5px; font-variant-numeric: tabular-nums; }
.kestrum-set-seg { display: inline-flex; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 6px; overflow: hidden; }
.kestrum-set-seg button { height: 28px; padding: 0 12px; margin: 0; border: none; background: transparent; color: var(--kestrum-muted, #8a909c); font: inherit; font-size: 12.5px; cursor: pointer; }
.kestrum-set-seg button:disabled { opacity: 0.45; cursor: default; }
.kestrum-set-seg button.kestrum-on { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); color: var(--kestrum-text, #e6e8ec); }
.kestrum-set-actions { display: flex; flex-wrap: wrap; gap: 8px; padding: 8px 0; }
.kestrum-set-btn { display: inline-flex; align-items: center; justify-content: center; gap: 6px; height: 30px; padding: 0 12px; margin: 0; border: 1px solid var(--kestrum-line, #2a2f3a); border-radius: 6px; background: transparent; color: var(--kestrum-text, #e6e8ec); font: inherit; font-size: 12.5px; font-weight: 500; white-space: nowrap; cursor: pointer; }
.kestrum-set-btn:hover { background: var(--kestrum-hover, rgba(255, 255, 255, 0.06)); }
.kestrum-set-btn:disabled { opacity: 0.5; cursor: default; }
.kestrum-set-btn.kestrum-on { color: var(--kestrum-accent, #6ea8fe); border-color: var(--kestrum-accent, #6ea8fe); }
)CSS";

}  // namespace kestrum::ui::header
