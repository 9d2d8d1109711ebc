/*
 * Supplies the page's base stylesheet and, separately, the rule that names its fonts. The base
 * sheet reads --kestrum-font, which font_sheet defines, so the page needs both. Colours are
 * variables on body, and body.light overrides them on that same element, so the --kestrum-*
 * aliases follow the theme without being repeated; --accent-bg isn't overridden and is shared by
 * both themes. The main layout fills the window height and its panels divide the rest, with
 * min-height and min-width of 0 letting them shrink below their content. In a window 1000px high,
 * a dialog starts at 80px and grows to 896px at most, leaving 24px below.
 */
#include "screens/app.hpp"

#include "platform/window/fonts.hpp"

namespace quillary::screens {

// Builds a body rule around whatever present_families returns for the wanted list: a result of
// "Inter", sans-serif gives body { --kestrum-font: "Inter", sans-serif; }. The base sheet uses the
// variable as its font-family with no fallback value, so without this rule the declaration would
// be invalid and body would inherit its font, normally the browser's default. The result goes into
// the CSS unescaped, so names with spaces must keep their quotes, and a stray semicolon or brace
// would end the rule early.
const std::string& font_sheet() {
  // Built on the first call and kept for the rest of the run, so the families are looked up once
  // and a font installed later isn't noticed until the next start. C++ makes this initialisation
  // safe when several threads call at once. The list runs from most to least wanted, and browsers
  // fall back character by character, so the emoji family at the end serves what the earlier ones
  // lack. Placed first, it could also take over the digits, for which it has glyphs of its own.
  static const std::string sheet =
      "body { --kestrum-font: " +
      platform::window::fonts::present_families(
          R"("Cantarell", "Inter", -apple-system, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji")") +
      "; }";
  // The string is static, so callers may hold on to the reference instead of copying the text.
  return sheet;
}

// Adwaita-like colours; kestrum's header and toolbar read the same variables.
const char* const kStylesheet = R"CSS(
body {
  --bg: #242424; --view: #1e1e1e; --card: #303030; --bar: #2e2e2e; --line: #3d3d3d; --line-strong: #4a4a4a;
  --text: #ffffff; --muted: #9a9a9a; --hover: rgba(255, 255, 255, 0.07); --press: rgba(255, 255, 255, 0.12);
  --accent: #3584e4; --accent-text: #78aeed; --accent-fg: #ffffff; --danger: #ff7b63; --shadow: rgba(0, 0, 0, 0.45);
  /* Filled accent areas carrying text: white on it reads at 4.6:1. */
  --accent-bg: #1c71d8;
  --kestrum-bar: var(--bar); --kestrum-line: var(--line); --kestrum-text: var(--text); --kestrum-muted: var(--muted);
  --kestrum-hover: var(--hover); --kestrum-accent: var(--accent-text); --kestrum-accent-bg: var(--accent-bg);
  --kestrum-accent-fg: var(--accent-fg); --kestrum-bg: var(--bg);
  color-scheme: dark; margin: 0; background: var(--bg); color: var(--text);
  font-family: var(--kestrum-font); font-size: 14px;
  -webkit-font-smoothing: antialiased;
}
body.light {
  color-scheme: light;
  --bg: #fafafa; --view: #ffffff; --card: #ffffff; --bar: #ebebeb; --line: #d9d9d9; --line-strong: #c0c0c0;
  --text: #2e3436; --muted: #666666; --hover: rgba(0, 0, 0, 0.06); --press: rgba(0, 0, 0, 0.1);
  --accent: #3584e4; --accent-text: #1c71d8; --accent-fg: #ffffff; --danger: #c01c28; --shadow: rgba(0, 0, 0, 0.18);
}
* { box-sizing: border-box; }
button, input, select, textarea { font: inherit; color: inherit; }
/* Placeholders are dimmer than typed text, still 4.5:1 on the fields' backgrounds. */
::placeholder { color: var(--muted); opacity: 1; }
/* Keyboard focus shows on rows and buttons as a ring, as GNOME lists do. */
[role=button]:focus-visible, button:focus-visible, a:focus-visible { outline: 2px solid var(--accent);
  outline-offset: -2px; }
code { font-family: "Source Code Pro", "DejaVu Sans Mono", monospace, "Noto Color Emoji"; font-size: 0.92em; background: var(--hover);
  padding: 1px 5px; border-radius: 4px; }

.btn-primary, .btn-small { display: inline-flex; align-items: center; justify-content: center; border-radius: 8px;
  border: none; cursor: pointer; font-weight: 600; white-space: nowrap; }
.btn-primary { height: 36px; padding: 0 18px; background: var(--accent-bg); color: var(--accent-fg); }
.btn-primary:hover { filter: brightness(1.08); }
.btn-primary:disabled { opacity: 0.5; cursor: default; filter: none; }
.btn-small { height: 32px; padding: 0 14px; background: var(--hover); color: var(--text); }
.btn-small:hover { background: var(--press); }
.btn-link { border: none; background: none; padding: 4px 2px; color: var(--accent-text); cursor: pointer; }
.btn-link:hover { text-decoration: underline; }
.status-msg { margin: 10px 0 0; color: var(--danger); font-size: 13px; }

/* First-run setup */
.setup-screen { min-height: 100vh; display: flex; align-items: center; justify-content: center; padding: 40px 24px; }
.setup-card { width: 100%; max-width: 540px; display: flex; flex-direction: column; align-items: stretch; gap: 14px;
  text-align: center; }
.setup-card h1 { margin: 0; font-size: 32px; font-weight: 800; letter-spacing: -0.01em; }
.setup-subtitle { margin: 0 0 8px; color: var(--muted); line-height: 1.5; }
.setup-hint { margin: 0; color: var(--muted); font-size: 13px; line-height: 1.5; }
.setup-sites { display: flex; flex-direction: column; background: var(--card); border: 1px solid var(--line);
  border-radius: 12px; overflow: hidden; text-align: left; box-shadow: 0 1px 3px var(--shadow); }
.setup-site { display: flex; flex-direction: column; gap: 3px; padding: 12px 16px; border: none; background: none;
  text-align: left; cursor: pointer; border-bottom: 1px solid var(--line); }
.setup-site:last-child { border-bottom: none; }
.setup-site:hover { background: var(--hover); }
.setup-site-name { font-weight: 600; }
.setup-site-path { color: var(--muted); font-size: 12px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.setup-card > .btn-primary { align-self: center; min-width: 220px; margin-top: 4px; }
.setup-social { margin-top: 18px; padding-top: 18px; border-top: 1px solid var(--line); display: flex;
  flex-direction: column; align-items: center; gap: 10px; }

/* Main layout */
.layout { height: 100vh; display: flex; flex-direction: column; overflow: hidden; }
/* While the usage question shows at the bottom edge, the layout ends above it rather than under it. */
.kestrum-asking { height: 100vh; display: flex; flex-direction: column; }
.kestrum-asking .layout { height: auto; flex: 1; min-height: 0; }
.kestrum-asking .kestrum-consent { position: static; order: 1; flex-shrink: 0; margin-top: auto; }
.panels { flex: 1; min-height: 0; display: flex; flex-direction: row; }
.panels.resizing, .panels.resizing * { cursor: col-resize !important; -webkit-user-select: none; user-select: none; }
/* While resizing, the release lands on the panels themselves, never on a disabled control that would swallow it. */
.panels.resizing * { pointer-events: none; }
.panel-group { flex: 1; min-width: 0; display: flex; flex-direction: row; }
.panel-left { width: var(--left-width, 240px); flex-shrink: 0; background: var(--bar); }
.panel-center { flex: 1; min-width: 0; background: var(--view); }
.panel-right { flex: 1; min-width: 0; background: var(--bg); border-left: 1px solid var(--line); }
/* The blog preview takes its size from the row alone, so a change inside it (the preview following each key) lays
   out that panel and not the window around it. Only that panel: containment makes a panel the box of the fixed
   dialogs it opens, as the social preview's media picker. */
.blog-preview-panel { contain: strict; }
.panel-resizer { width: 5px; flex-shrink: 0; cursor: col-resize; background: var(--line); background-clip: content-box;
  padding: 0 2px; }
.panel-resizer:hover, .panels.resizing .panel-resizer { background: var(--accent); padding: 0 1px; }
.library-pane { flex: 1; min-width: 0; overflow: auto; display: flex; }
.empty-panel { flex: 1; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 6px;
  padding: 24px; color: var(--muted); text-align: center; }
.panel-left.empty-panel { flex: none; }
.empty-title { font-size: 15px; font-weight: 700; color: var(--text); opacity: 0.55; }
.empty-note { font-size: 13px; }
.status-bar { flex-shrink: 0; padding: 6px 14px; border-top: 1px solid var(--line); background: var(--bar);
  color: var(--muted); font-size: 12.5px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }

/* Places of the site that lead outside it, each with its Allow */
.trust-links { flex-shrink: 0; display: flex; flex-direction: column; gap: 4px; padding: 6px 14px;
  border-bottom: 1px solid var(--line); background: var(--card); }
.trust-link { display: flex; align-items: center; gap: 10px; font-size: 12.5px; }
.trust-link span { flex: 1; min-width: 0; overflow-wrap: anywhere; }
.trust-link button { flex-shrink: 0; }

.site-switcher { height: 28px; max-width: 220px; padding: 0 26px 0 10px; border-radius: 6px; border: 1px solid var(--line);
  background: var(--hover); color: var(--text); font-size: 12.5px; font-weight: 600; cursor: pointer;
  -webkit-appearance: none; appearance: none;
  background-image: linear-gradient(45deg, transparent 50%, var(--muted) 50%), linear-gradient(135deg, var(--muted) 50%, transparent 50%);
  background-position: calc(100% - 13px) 12px, calc(100% - 9px) 12px; background-size: 4px 4px; background-repeat: no-repeat; }
.site-switcher option { background: var(--card); color: var(--text); }
.kestrum-toolbar .kestrum-btn.kestrum-deploy { background: var(--accent-bg); color: var(--accent-fg); border-color: transparent; }
.kestrum-toolbar .kestrum-btn.kestrum-deploy:hover { background: var(--accent-bg); filter: brightness(1.08); border-color: transparent; }

/* Dialogs */
.modal-backdrop { position: fixed; inset: 0; z-index: 1000; background: rgba(0, 0, 0, 0.45); }
/* Dialogs hang from a fixed top edge, so they do not jump as their content grows or shrinks. */
.modal { position: fixed; z-index: 1001; top: min(10vh, 80px); left: 50%; transform: translateX(-50%);
  width: min(520px, calc(100vw - 48px)); max-height: calc(100vh - min(10vh, 80px) - 24px); overflow-y: auto; display: flex; flex-direction: column; background: var(--card);
  color: var(--text); border-radius: 14px; border: 1px solid var(--line); box-shadow: 0 18px 50px var(--shadow); }
.modal-head { display: flex; align-items: center; justify-content: space-between; padding: 16px 18px 6px; }
.modal-head h2 { margin: 0; font-size: 17px; font-weight: 700; }
.modal-close { width: 30px; height: 30px; border-radius: 50%; border: none; background: transparent; font-size: 20px;
  line-height: 1; cursor: pointer; color: var(--muted); }
.modal-close:hover { background: var(--hover); color: var(--text); }
.modal-body { padding: 8px 18px 14px; display: flex; flex-direction: column; gap: 16px; }
.modal-footer { display: flex; align-items: center; justify-content: flex-end; gap: 8px; padding: 12px 18px 16px;
  border-top: 1px solid var(--line); position: sticky; bottom: 0; z-index: 2; background: var(--card); margin-top: auto; }
.deploy-footer .deploy-settings { margin-right: auto; }
.settings-field { display: flex; flex-direction: column; gap: 6px; }
.settings-field > label:not(.settings-check) { font-size: 12px; font-weight: 700; color: var(--muted); text-transform: uppercase;
  letter-spacing: 0.04em; }
.settings-hint { margin: 0; font-size: 12.5px; color: var(--muted); line-height: 1.45; }
.settings-check { display: flex; align-items: center; gap: 8px; cursor: pointer; }
.settings-check input { width: 16px; height: 16px; accent-color: var(--accent); }
.deploy-value { display: block; padding: 8px 10px; border-radius: 8px; background: var(--hover); overflow-wrap: anywhere; }
.deploy-command { height: 36px; padding: 0 10px; border-radius: 8px; border: 1px solid var(--line-strong);
  background: var(--view); outline: none; font-family: "Source Code Pro", "DejaVu Sans Mono", monospace; font-size: 13px; }
.deploy-command:focus { border-color: var(--accent); box-shadow: 0 0 0 2px rgba(53, 132, 228, 0.35); }
)CSS";

}  // namespace quillary::screens
