#include "page.hpp"

namespace platform::window::page {

const char* const kIndexHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/base.css">
<script src="/idiomorph.min.js"></script></head>
<body><div id="ui-root"></div></body></html>
)";

// Component boundaries must not change the layout.
const char* const kBaseCss = R"(ui-c { display: contents; }
html, body { margin: 0; padding: 0; }
)";

// Injected at document start, in the main frame only. Talks to the program through the "ui" message handler.
const char* const kBridgeJs = R"JS((() => {
  if (location.protocol !== 'app:' || window.top !== window || window.__ui) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ui;
  if (!handler) return;
  const post = (m) => handler.postMessage(JSON.stringify(m));
  let gen = 0;
  const open = new Set();
  const closers = new Map();
  const target = (id) => id === 0 ? document.getElementById('ui-root')
                                  : document.querySelector('ui-c[data-c="' + id + '"]');
  const ui = {
    apply(g, patches) {
      for (const [id, html] of patches) {
        const el = target(id);
        if (!el) continue;
        if (window.Idiomorph) {
          Idiomorph.morph(el, html, {morphStyle: 'innerHTML', ignoreActiveValue: true});
        } else {
          el.innerHTML = html;
        }
      }
      gen = g;
    },
    start(id, fn, args) {
      open.add(id);
      const send = (v) => { if (open.has(id)) post({t: 'v', id, v: v === undefined ? null : v}); };
      const onclose = (f) => { if (!closers.has(id)) closers.set(id, []); closers.get(id).push(f); };
      Promise.resolve().then(() => fn(args, send, onclose)).then(
        (v) => { if (open.delete(id)) post({t: 'r', id, v: v === undefined ? null : v}); },
        (e) => { if (open.delete(id)) post({t: 'r', id, err: String((e && e.message) || e)}); });
    },
    close(id) {
      open.delete(id);
      const fs = closers.get(id) || [];
      closers.delete(id);
      for (const f of fs) { try { f(); } catch (e) { /* the page's own clean-up failed */ } }
    },
  };
  Object.defineProperty(window, '__ui', {value: Object.freeze(ui)});

  const bubbling = ['click', 'dblclick', 'input', 'change', 'keydown', 'keyup', 'submit', 'mousedown', 'mousemove',
                    'mouseup', 'dragover', 'dragenter', 'dragleave', 'drop', 'focusin', 'focusout', 'contextmenu',
                    'paste'];
  const direct = ['mouseleave', 'mouseenter', 'scroll'];
  const describe = (ty, ev, el) => {
    const m = {t: 'e', ty, g: gen};
    if (typeof el.value === 'string') m.v = el.value;
    if (typeof el.checked === 'boolean') m.checked = el.checked;
    if (typeof ev.key === 'string') {
      m.key = ev.key; m.ctrl = ev.ctrlKey; m.shift = ev.shiftKey; m.alt = ev.altKey; m.meta = ev.metaKey;
    }
    if (typeof ev.clientX === 'number') { m.x = ev.clientX; m.y = ev.clientY; m.button = ev.button; }
    if (typeof ev.clientX === 'number' && el.getBoundingClientRect) {
      const r = el.getBoundingClientRect(); m.ex = ev.clientX - r.left; m.ey = ev.clientY - r.top;
    }
    if (ty === 'drop') m.nf = 'drop';
    if (ty === 'change' && el.type === 'file') m.nf = 'input';
    return m;
  };
  const dispatch = (ty, ev, walk) => {
    for (let el = ev.target; el && el.getAttribute; el = walk ? el.parentElement : null) {
      const mark = el.getAttribute('data-on-' + ty);
      if (mark === null) continue;
      const slot = parseInt(mark, 10);
      if (mark.includes('p')) ev.preventDefault();
      const m = describe(ty, ev, el);
      m.s = slot;
      post(m);
      if (mark.includes('s')) { ev.stopPropagation(); break; }
    }
  };
  for (const ty of bubbling) document.addEventListener(ty, (ev) => dispatch(ty, ev, true), true);
  for (const ty of direct) document.addEventListener(ty, (ev) => dispatch(ty, ev, false), true);
  document.addEventListener('DOMContentLoaded', () => post({t: 'ready'}));
})();
)JS";

}  // namespace platform::window::page
