#include "screens/app.hpp"

namespace quillary::screens {

// The network tabs and the repurpose window.
const char* const kSocialStylesheet = R"CSS(
.empty-hint { color: var(--muted); font-size: 12.5px; margin: 6px 4px; line-height: 1.4; }
.section-label-published { margin-top: 16px; }
.post-item-media { padding: 0 6px; border-radius: 10px; background: var(--hover); font-size: 11px; }
.post-item-media.missing { color: var(--danger); }
.mark-posted { flex-wrap: wrap; }
.mark-posted input { height: 26px; padding: 0 6px; border-radius: 6px; border: 1px solid var(--line-strong);
  background: var(--view); font-size: 12px; min-width: 110px; }
.mark-posted .posted-url { flex: 1 1 120px; }
.mark-posted .status-msg { flex-basis: 100%; margin: 2px 0 0; font-size: 12px; }
.field-head { display: flex; align-items: baseline; justify-content: space-between; }
.field-head > label { font-size: 11.5px; font-weight: 700; color: var(--muted); text-transform: uppercase; letter-spacing: 0.04em; }
.field-row { flex-direction: row; align-items: center; gap: 12px; }
.field-row .lang-tabs { margin: 0; }
.char-count { font-size: 12px; color: var(--muted); font-variant-numeric: tabular-nums; }
.char-count.over { color: var(--danger); font-weight: 700; }
.social-text { resize: vertical; line-height: 1.5; }
.panel-center .status-msg { margin: 0; color: var(--muted); }
.btn-generate { align-self: flex-start; }
.ai-open { align-self: flex-start; }
.ai-box { display: flex; flex-direction: column; gap: 10px; padding: 12px 14px; border-radius: 10px;
  background: var(--card); border: 1px solid var(--line); min-width: 0; overflow-wrap: anywhere; }
.ai-box-head { display: flex; align-items: center; justify-content: space-between; font-weight: 600; font-size: 13px; }
.ai-box .btn-small { align-self: flex-start; }
.social-card-actions { margin-left: auto; display: flex; flex-wrap: wrap; gap: 6px; justify-content: flex-end; }
.social-card-header .social-card-actions .btn-copy { margin-left: 0; }
.social-card-foot { display: flex; justify-content: flex-end; margin-top: 8px; }
.social-link { color: var(--accent-text); text-decoration: none; }
.social-link:hover { text-decoration: underline; }
.social-note { margin: 8px 0 0; padding: 6px 10px; border-radius: 8px; background: rgba(246, 211, 45, 0.12);
  font-size: 12.5px; line-height: 1.4; }
.social-card .status-msg { color: var(--muted); }
.social-icon-ig { background: linear-gradient(45deg, #f09433, #dc2743 50%, #bc1888); }
.social-icon-tt { background: #111; }
.social-edit { display: flex; flex-direction: column; gap: 6px; margin-top: 8px; }
.social-edit textarea { width: 100%; padding: 7px 10px; border-radius: 8px; border: 1px solid var(--line-strong);
  background: var(--view); outline: none; resize: vertical; line-height: 1.5; }
.social-edit-bar { display: flex; align-items: center; gap: 6px; }
.social-edit-bar .char-count { margin-right: auto; }
.media-first { display: flex; flex-direction: column; }
.media-first .li-media { order: 1; }
.media-first .social-card-header { order: 0; }
.media-first > :not(.social-card-header):not(.li-media) { order: 2; }
.li-media { display: grid; grid-template-columns: repeat(2, 1fr); gap: 6px; margin-top: 10px; }
.li-media.single { grid-template-columns: 1fr; }
.li-media.media-ig .li-media-item { aspect-ratio: 4 / 5; }
.li-media.media-tt .li-media-item { aspect-ratio: 9 / 16; max-height: 420px; }
.li-media-cell { position: relative; }
.li-media-item { display: block; width: 100%; border-radius: 8px; object-fit: cover; max-height: 320px; }
.li-media-file { min-height: 90px; display: flex; align-items: center; justify-content: center; gap: 8px;
  border: 1px solid var(--line); background: var(--hover); cursor: pointer; font-size: 12.5px; }
.li-media-file.missing { cursor: default; color: var(--danger); flex-direction: column; gap: 2px; }
.li-media-play { font-size: 18px; }
.li-media-remove { position: absolute; top: 6px; right: 6px; width: 24px; height: 24px; border-radius: 50%; border: none;
  background: rgba(0, 0, 0, 0.6); color: #fff; cursor: pointer; font-size: 12px; }
.repurpose-origin { margin-bottom: 10px; padding: 10px 12px; border-radius: 10px; border: 1px dashed var(--line-strong);
  font-size: 13px; display: flex; flex-direction: column; gap: 4px; }
.repurpose-origin p { margin: 0; overflow-wrap: anywhere; }
.repurpose-origin-head { display: flex; align-items: center; color: var(--muted); }
.repurpose-cut { font-weight: 600; }
.repurpose-slides { margin: 4px 0; padding-left: 20px; }
.repurpose-origin .btn-micro { align-self: flex-start; }
.repurpose-modal { width: min(620px, calc(100vw - 48px)); max-height: calc(100vh - min(10vh, 80px) - 24px); overflow-y: auto; }
.repurpose-pick { display: flex; align-items: center; gap: 8px; }
.repurpose-file { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap;
  padding: 6px 10px; border-radius: 8px; background: var(--hover); font-size: 13px; }
.repurpose-paste { margin-top: 8px; width: 100%; padding: 7px 10px; border-radius: 8px; border: 1px solid var(--line-strong);
  background: var(--view); resize: vertical; }
.repurpose-row { display: flex; gap: 12px; }
.repurpose-row .settings-field { flex: 1; }
.repurpose-row select { width: 100%; height: 32px; border-radius: 8px; border: 1px solid var(--line-strong);
  background: var(--view); padding: 0 8px; }
.repurpose-result ul { margin: 6px 0; padding-left: 18px; line-height: 1.6; }
.repurpose-kind { padding: 1px 7px; border-radius: 10px; background: var(--hover); font-size: 11px; font-weight: 700; }
.settings-saved { margin: 0; font-weight: 700; color: #57e389; }
body.light .settings-saved { color: #26a269; }
.repurpose-error { margin: 0; color: var(--danger); font-size: 13px; }
)CSS";

}  // namespace quillary::screens
