/*
 * Styles the settings dialog on top of the page's base sheet, which supplies both the .modal
 * skeleton and the colour variables such as --card and --line. Selectors like
 * .modal.settings-modal carry two classes, so they beat the base sheet's single-class .modal rules
 * whichever sheet loads first. The head and footer stick to the edges of the scrolling dialog, and
 * the save note sticks just above the footer. Rules such as .region, .meta-row and .secret-input
 * aren't scoped to the dialog, so they would also style those classes elsewhere on the page.
 */
#include "screens/settings/settings_modal.hpp"

namespace quillary::screens::settings {

// The dialog's own rules, on the page stylesheet's colours.
extern const char* const kSettingsStylesheet;
// A const pointer at namespace scope is private to its file unless declared extern first, so the
// line above is what lets other files link to it. The footer's height and the save note's offset
// share --settings-foot-h; change the variable, not one of them. The note's margin of -22px and
// -18px cancels the body's padding, so the two must change together. Order matters where selectors
// tie: the select's arrows must follow the field rule, whose background shorthand would erase
// them, and .secret-clearable's 56px right padding must follow the 10px it replaces.
const char* const kSettingsStylesheet = R"CSS(
.modal.settings-modal { width: min(600px, calc(100vw - 48px)); max-height: calc(100vh - min(10vh, 80px) - 24px); }
.settings-modal .modal-head { position: sticky; top: 0; z-index: 2; background: var(--card);
  border-bottom: 1px solid var(--line); padding: 14px 18px 12px; }
.settings-modal .modal-body { gap: 18px; padding: 16px 22px 18px; }
.settings-modal .modal-footer { position: sticky; bottom: 0; height: var(--settings-foot-h); background: var(--card); }
/* The save outcome closes the body; it stays in sight just above the footer however far the body scrolls. */
.settings-modal { --settings-foot-h: 64px; }
.settings-modal .modal-body > .settings-saved { position: sticky; bottom: var(--settings-foot-h); z-index: 2;
  margin: 0 -22px -18px; padding: 10px 22px; background: var(--card); border-top: 1px solid var(--line); }
.settings-section { margin: 10px 0 -4px; padding-top: 14px; border-top: 1px solid var(--line); font-size: 15px;
  font-weight: 700; }
.settings-modal input[type=text], .settings-modal input[type=password], .settings-modal select,
.settings-modal textarea { width: 100%; min-width: 120px; min-height: 36px; padding: 7px 10px; border-radius: 8px;
  border: 1px solid var(--line-strong); background: var(--view); color: var(--text); outline: none; }
.settings-modal textarea { resize: vertical; line-height: 1.45; }
.settings-modal select { cursor: pointer; -webkit-appearance: none; appearance: none; padding-right: 30px;
  background-image: linear-gradient(45deg, transparent 50%, var(--muted) 50%),
    linear-gradient(135deg, var(--muted) 50%, transparent 50%);
  background-position: calc(100% - 16px) 16px, calc(100% - 11px) 16px; background-size: 5px 5px;
  background-repeat: no-repeat; }
.settings-modal select option { background: var(--card); color: var(--text); }
.settings-modal input:focus, .settings-modal select:focus, .settings-modal textarea:focus {
  border-color: var(--accent); box-shadow: 0 0 0 2px rgba(53, 132, 228, 0.35); }
.settings-modal input::placeholder, .settings-modal textarea::placeholder { color: var(--muted); opacity: 1; }
.settings-checks { display: flex; flex-wrap: wrap; gap: 8px 18px; }
.meta-row { display: flex; gap: 8px; }
.meta-row > .field { flex: 1; min-width: 0; }
.secret-input { position: relative; display: flex; align-items: center; }
.secret-input input { flex: 1; }
.secret-input .secret-clear { position: absolute; right: 8px; font-size: 12.5px; }
.secret-input.secret-clearable input { padding-right: 56px; }
.region-row { display: flex; gap: 8px; }
.region { flex: 1; display: flex; flex-direction: column; align-items: center; gap: 4px; padding: 10px 6px 9px;
  border-radius: 10px; border: 1px solid var(--line-strong); background: var(--view); cursor: pointer; }
.region:hover:not(:disabled) { background: var(--hover); }
.region.active { border-color: var(--accent); box-shadow: 0 0 0 1px var(--accent) inset;
  background: rgba(53, 132, 228, 0.12); }
.region:disabled { opacity: 0.5; cursor: default; }
.region .kestrum-flag, .region svg { width: 30px; height: 20px; flex: none; border-radius: 3px; }
.region-label { font-weight: 600; font-size: 13px; }
.region-note { font-size: 12px; color: var(--muted); }
.settings-error { color: var(--danger); }
.settings-saved { margin: 0; font-weight: 600; color: var(--accent-text); }
.settings-saved.settings-error { color: var(--danger); }
)CSS";

}  // namespace quillary::screens::settings
