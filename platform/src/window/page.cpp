/*
 * Supplies the page as constant text: an empty shell, its base rules and the script joining it to
 * the program. Events, channel values and results leave as JSON through one message handler;
 * patches come in through the frozen __ui object and are morphed into the shell. An event carries
 * the generation of the patches last applied, and apply raises it only after the whole batch is
 * in. Frequent events wait for a frame, but any other post flushes them first to keep the order.
 * The ready message goes out once the document is parsed.
 */
#include "page.hpp"

namespace platform::window::page {

// The shell that patches fill. The bridge finds the element ui-root by its id and treats it as
// component 0, and apply skips a patch whose target it cannot find, so renaming it here alone
// would leave the page blank with no error. The doctype keeps the engine in standards mode, and
// the charset comes first so that the rest is decoded as UTF-8. There is no script element because
// the bridge is injected from outside, into a world of its own.
const char* const kIndexHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/base.css"></head>
<body><div id="ui-root"></div></body></html>
)";

// Component boundaries and raw markup holders must not change the layout.
const char* const kBaseCss = R"(ui-c, ui-raw { display: contents; }
html, body { margin: 0; padding: 0; }
)";

// Injected at document start, in the main frame only, in the app's script world after DOMPurify and idiomorph.
// Talks to the program through the "ui" message handler, which only that world reaches.
const char* const kBridgeJs = R"JS((() => {
  if (location.protocol !== 'app:' || window.top !== window || window.__ui) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ui;
  if (!handler) return;
  // A field's input sends what changed since the value it sent last, once that value is long: the program
  // holds those, and asks for the whole value again (resync) should its copy not be the one the edit is from.
  const LONG = 4096;
  const edited = (m) => {
    if (m.t !== 'e' || typeof m.v !== 'string' || !m.n) return m;
    const prev = lastSent.get(m.s);
    remember(m);
    if (m.ty !== 'input' || !prev || prev.v.length < LONG) return m;
    const d = editOf(prev.v, m.v, m.c);
    d.b = prev.n;
    d.l = m.v.length;
    const out = Object.assign({}, m, {d});
    delete out.v;
    return out;
  };
  const send = (m) => {
    m = edited(m);
    delete m.c;
    let text;
    try {
      text = JSON.stringify(m);
    } catch (e) {
      if (m.t !== 'r' && m.t !== 'v') return;
      text = JSON.stringify({t: 'r', id: m.id, err: 'the answer is not JSON: ' + String((e && e.message) || e)});
    }
    handler.postMessage(text);
  };
  // The edit turning `a` into `b` in UTF-16 units: the first p units kept, r removed after them, i put in. The
  // caret after the edit gives the likely one; otherwise the common head and tail are found by halving.
  const same = (a, b, from, to) => a.slice(from, to) === b.slice(from, to);
  const editOf = (a, b, caret) => {
    let p = -1, s = -1;
    const grew = Math.max(b.length - a.length, 0);
    if (typeof caret === 'number' && caret >= grew && caret <= b.length) {
      const head = caret - grew, tail = b.length - caret;
      if (head + tail <= a.length && same(a, b, 0, head) && a.slice(a.length - tail) === b.slice(caret)) {
        p = head;
        s = tail;
      }
    }
    if (p < 0) {
      const most = Math.min(a.length, b.length);
      let lo = 0, hi = most;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (same(a, b, 0, mid)) lo = mid; else hi = mid - 1;
      }
      p = lo;
      let slo = 0, shi = most - p;
      while (slo < shi) {
        const mid = (slo + shi + 1) >> 1;
        if (a.slice(a.length - mid) === b.slice(b.length - mid)) slo = mid; else shi = mid - 1;
      }
      s = slo;
    }
    // Never between the two halves of a surrogate pair.
    const high = (c) => c >= 0xD800 && c <= 0xDBFF, low = (c) => c >= 0xDC00 && c <= 0xDFFF;
    if (p > 0 && high(b.charCodeAt(p - 1))) p--;
    if (s > 0 && low(b.charCodeAt(b.length - s))) s--;
    return {p, r: a.length - p - s, i: b.slice(p, b.length - s)};
  };
  // Mouse moves, scrolling and drag-overs go at most once a frame, the latest per handler; anything else sends
  // what is waiting first, so the order stays.
  const waiting = new Map();
  let frame = 0;
  const flushWaiting = () => {
    frame = 0;
    const ms = [...waiting.values()];
    waiting.clear();
    for (const m of ms) send(m.later ? m.later() : m);
  };
  const post = (m) => { if (waiting.size) flushWaiting(); send(m); };
  const postLater = (m) => {
    waiting.set(m.s, m);
    if (!frame) frame = requestAnimationFrame(flushWaiting);
  };
  // A field's inputs go once a frame too, the latest per field, so a page that fell behind catches up at once;
  // a hidden page draws no frames and sends them straight away. The value is read when it goes: reading a long
  // text area's value costs about as much as the key, so keys that came in the same frame read it once. A field
  // marked data-ui-now (a search) sends its first input in a frame at once, so that the program's answer can make
  // the frame that shows the key.
  const sentThisFrame = new Set();
  let frameSent = 0;
  const postInput = (slot, ev, el) => {
    const g = gen;
    const later = () => Object.assign(describe('input', ev, el), {s: slot, g});
    if (document.visibilityState === 'hidden') {
      post(later());
    } else if (el.hasAttribute('data-ui-now') && !sentThisFrame.has(slot) && !waiting.has(slot)) {
      post(later());
      sentThisFrame.add(slot);
      if (!frameSent) frameSent = requestAnimationFrame(() => { frameSent = 0; sentThisFrame.clear(); });
    } else {
      postLater({s: slot, later});
    }
  };

  let gen = 0;
  const open = new Set();
  const closers = new Map();
  const target = (id) => id === 0 ? document.getElementById('ui-root')
                                  : document.querySelector('ui-c[data-c="' + id + '"]');

  // Markup put in as raw HTML can neither run script, nor carry the program's marks (handler slots, component
  // and key marks are data attributes), nor bring style sheets; its ids and names are prefixed.
  const purifyConfig = {
    ALLOW_DATA_ATTR: false, SANITIZE_DOM: true, SANITIZE_NAMED_PROPS: true, RETURN_DOM_FRAGMENT: true,
    FORBID_TAGS: ['style', 'link', 'meta', 'base', 'form', 'template', 'ui-c', 'ui-raw'],
    FORBID_ATTR: ['style'],
  };
  const clean = (html) => window.DOMPurify && DOMPurify.isSupported
      ? DOMPurify.sanitize(html, purifyConfig) : document.createDocumentFragment();

  // Idiomorph matches elements by id: components and keyed elements get one for the length of a morph.
  const MARK = '\u2063';
  const markIds = (root) => {
    for (const el of root.querySelectorAll('ui-c[data-c], [data-k]')) {
      if (el.id) continue;
      el.id = MARK + (el.hasAttribute('data-c') ? 'c' + el.getAttribute('data-c') : 'k' + el.getAttribute('data-k'));
    }
  };
  const unmarkIds = (root) => {
    for (const el of root.querySelectorAll('[id^="' + MARK + '"]')) el.removeAttribute('id');
  };
  const isField = (el) => el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT');
  let toFocus = null;
  // The values each field sent since the program last rendered what it holds: a render with one of them is an
  // echo of the typing (perhaps behind it), anything else the program's own value (a field emptied after use).
  const sent = new WeakMap();
  // Each field's value as the program last rendered it: rendered again unchanged, it was set by nobody (a render
  // from before the program read the latest input).
  const rendered = new WeakMap();
  let overwrite = null;
  // The latest value each field's slot sent, with its number: a render may name it instead of carrying it.
  const lastSent = new Map();
  let numbered = 0;
  const remember = (m) => {
    lastSent.delete(m.s);
    lastSent.set(m.s, {n: m.n, v: m.v});
    if (lastSent.size > 32) lastSent.delete(lastSent.keys().next().value);
  };
  const valueOf = (slot) => {
    const e = lastSent.get(slot);
    if (e) return e.v;
    for (const f of document.querySelectorAll('input, textarea'))
      for (const a of f.attributes)
        if (a.name.startsWith('data-on-') && parseInt(a.value, 10) === slot) return f.value;
    return null;
  };
  // An input's echo gets its value here; a text area's is filled only where the page has none to keep (one the
  // morph puts in new), as copying a long text in only for the morph to leave it out costs a key's time.
  const fill = (f) => {
    const v = valueOf(parseInt(f.getAttribute('data-ui-same'), 10));
    f.removeAttribute('data-ui-same');
    if (v === null) return;
    if (f.tagName === 'TEXTAREA') f.textContent = v; else f.setAttribute('value', v);
  };
  const fillEchoes = (root) => {
    for (const f of root.querySelectorAll('[data-ui-same]')) if (f.tagName !== 'TEXTAREA') fill(f);
  };
  const fillNewAreas = (root) => { for (const f of root.querySelectorAll('textarea[data-ui-same]')) fill(f); };
  // A text area that echoes what it sent stays as it is, its value and text untouched; its attributes follow.
  const keepEcho = (oldNode, newNode) => {
    const v = valueOf(parseInt(newNode.getAttribute('data-ui-same'), 10));
    if (v !== null) {
      rendered.set(oldNode, v);
      const had = sent.get(oldNode);
      if (had && had.has(v)) for (const x of had) { if (x === v) break; had.delete(x); }
    }
    for (const a of newNode.attributes)
      if (a.name !== 'data-ui-same' && oldNode.getAttribute(a.name) !== a.value) oldNode.setAttribute(a.name, a.value);
    for (const a of [...oldNode.attributes]) if (!newNode.hasAttribute(a.name)) oldNode.removeAttribute(a.name);
  };
  // A component that is only a text area, rendered again to echo what the page sent: the morph would keep the text
  // area and follow its attributes, which is done here without one. The morph reads the focused field's selection,
  // and in a long text that costs each key milliseconds.
  const soleEcho = (el, content) => {
    const now = el.childNodes.length === 1 ? el.firstChild : null;
    const next = content.childNodes.length === 1 ? content.firstChild : null;
    return now && next && now.nodeName === 'TEXTAREA' && next.nodeName === 'TEXTAREA' && now.id === next.id &&
        next.hasAttribute('data-ui-same') ? now : null;
  };
  const morphConfig = {
    morphStyle: 'innerHTML',
    restoreFocus: true,
    callbacks: {
      // A child the program did not render again stays as the page shows it.
      beforeNodeMorphed: (oldNode, newNode) => {
        if (oldNode.tagName === 'TEXTAREA' && newNode.tagName === 'TEXTAREA' && newNode.hasAttribute('data-ui-same')) {
          keepEcho(oldNode, newNode);
          return false;
        }
        // Only where the program renders a value: an input without one is the page's alone.
        const owned = newNode.tagName === 'TEXTAREA' || (newNode.tagName === 'INPUT' && newNode.hasAttribute('value'));
        if (isField(oldNode) && owned) {
          const v = newNode.value;
          const last = rendered.has(oldNode) ? rendered.get(oldNode) : oldNode.defaultValue;
          rendered.set(oldNode, v);
          const had = sent.get(oldNode);
          // What was sent before the value echoed now is never echoed again.
          if (had && had.has(v)) for (const x of had) { if (x === v) break; had.delete(x); }
          if (oldNode === document.activeElement) {
            if (v === oldNode.value) sent.set(oldNode, new Set([v]));
            else if (v !== last && !(sent.get(oldNode) || new Set()).has(v)) overwrite = oldNode;
          }
        }
        return !(newNode.nodeType === 1 && newNode.tagName === 'UI-C' && newNode.hasAttribute('data-keep'));
      },
      // The focused field keeps its value (and so its caret) while the program echoes it; anything else, its
      // label included, updates.
      beforeAttributeUpdated: (name, el) =>
        !(name === 'value' && el === document.activeElement && isField(el) && el !== overwrite),
      afterNodeAdded: (node) => {
        if (toFocus || node.nodeType !== 1) return;
        toFocus = node.hasAttribute('data-ui-focus') ? node : node.querySelector('[data-ui-focus]');
      },
    },
  };

  const ui = {
    apply(g, patches) {
      toFocus = null;
      overwrite = null;
      const focused = document.activeElement;
      for (const [id, html, raws] of patches) {
        const el = target(id);
        if (!el) continue;
        const tpl = document.createElement('template');
        tpl.innerHTML = html;
        for (const r of tpl.content.querySelectorAll('ui-raw[data-r]')) {
          const i = parseInt(r.getAttribute('data-r'), 10);
          r.removeAttribute('data-r');
          r.replaceChildren(clean((raws && raws[i]) || ''));
        }
        const area = soleEcho(el, tpl.content);
        if (area) {
          keepEcho(area, tpl.content.firstChild);
        } else {
          fillEchoes(tpl.content);
          markIds(el);
          markIds(tpl.content);
          if (window.Idiomorph) {
            Idiomorph.morph(el, tpl.content, morphConfig);
          } else {
            el.replaceChildren(tpl.content);
          }
          unmarkIds(el);
        }
        if (el.id && el.id.startsWith(MARK)) el.removeAttribute('id');
        fillNewAreas(el);
      }
      gen = g;
      // A focused field that went (a dialog closed) leaves its caret where it stood in the page, and the engine
      // would scroll the panel behind to show that caret.
      if (focused && focused !== document.body && !focused.isConnected && getSelection().type === 'Caret')
        getSelection().removeAllRanges();
      if (toFocus && toFocus.isConnected) toFocus.focus();
      toFocus = null;
    },
    start(id, fn, args) {
      open.add(id);
      const sendValue = (v) => { if (open.has(id)) post({t: 'v', id, v: v === undefined ? null : v}); };
      const onclose = (f) => { if (!closers.has(id)) closers.set(id, []); closers.get(id).push(f); };
      Promise.resolve().then(() => fn(args, sendValue, onclose)).then(
        (v) => { if (open.delete(id)) post({t: 'r', id, v: v === undefined ? null : v}); },
        (e) => { if (open.delete(id)) post({t: 'r', id, err: String((e && e.message) || e)}); });
    },
    // The program's copy of a field's value went astray: the field sends its whole value with an input.
    resync(slot) {
      lastSent.delete(slot);
      if (waiting.has(slot)) return;  // goes whole at the next frame
      for (const f of document.querySelectorAll('input, textarea')) {
        if (parseInt(f.getAttribute('data-on-input'), 10) !== slot) continue;
        const m = describe('input', {}, f);
        m.s = slot;
        post(m);
        return;
      }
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
                    'mouseup', 'dragstart', 'dragend', 'dragover', 'dragenter', 'dragleave', 'drop', 'focusin',
                    'focusout', 'contextmenu', 'paste'];
  const direct = ['mouseleave', 'mouseenter', 'scroll'];
  const coalesced = new Set(['mousemove', 'scroll', 'dragover']);
  const describe = (ty, ev, el) => {
    const m = {t: 'e', ty, g: gen};
    // Read once: each read of a long field's value copies it.
    const value = el.value;
    if (typeof value === 'string') m.v = value;
    if (isField(el)) {
      (sent.get(el) || sent.set(el, new Set()).get(el)).add(value);
      if (typeof m.v === 'string') m.n = ++numbered;
      try {
        if (typeof el.selectionEnd === 'number') m.c = el.selectionEnd;
      } catch (e) { /* a field without a caret */ }
    }
    if (typeof el.checked === 'boolean') m.checked = el.checked;
    if (typeof ev.key === 'string') {
      m.key = ev.key; m.ctrl = ev.ctrlKey; m.shift = ev.shiftKey; m.alt = ev.altKey; m.meta = ev.metaKey;
    }
    if (typeof ev.clientX === 'number') {
      m.x = ev.clientX; m.y = ev.clientY; m.button = ev.button; m.buttons = ev.buttons;
      const r = el.getBoundingClientRect();
      m.ox = ev.clientX - r.left; m.oy = ev.clientY - r.top;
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
      if (ty === 'input' && isField(el)) {
        postInput(slot, ev, el);
      } else {
        const m = describe(ty, ev, el);
        m.s = slot;
        if (coalesced.has(ty)) postLater(m);
        else post(m);
      }
      if (mark.includes('s')) { ev.stopPropagation(); break; }
    }
  };
  // Each key press and release is counted to the program, which holds pointer buttons until the keys before them
  // are in.
  const reportKey = (ev) => { if (ev.isTrusted) handler.postMessage('{"t":"k"}'); };
  document.addEventListener('keydown', reportKey, true);
  document.addEventListener('keyup', reportKey, true);
  // A field that loses focus sends its waiting input now, while its value is still what was typed: unfocused, it
  // takes the next render's value, which may be an echo from before its last keys.
  document.addEventListener('focusout', () => { if (waiting.size) flushWaiting(); }, true);
  for (const ty of bubbling) document.addEventListener(ty, (ev) => dispatch(ty, ev, true), true);
  for (const ty of direct) document.addEventListener(ty, (ev) => dispatch(ty, ev, false), true);
  // The window's own chrome (its menu bar) follows the colour scheme the page declares on its root element.
  let dark = null;
  const reportScheme = () => {
    const scheme = getComputedStyle(document.documentElement).colorScheme || '';
    const now = scheme.includes('dark') && !scheme.includes('light');
    if (now !== dark) handler.postMessage(JSON.stringify({t: 'scheme', dark: (dark = now)}));
  };
  // Read once the page has drawn, when its style is clean: read as the root changes, it would work out the whole
  // page's style there and then, ahead of the frame.
  let schemeDue = false;
  const reportSoon = () => {
    if (schemeDue) return;
    schemeDue = true;
    const report = () => { schemeDue = false; reportScheme(); };
    if (document.visibilityState === 'hidden') setTimeout(report, 0);
    else requestAnimationFrame(() => setTimeout(report, 0));
  };
  new MutationObserver(reportSoon).observe(document.documentElement, {attributes: true});
  // An element that stands for a button (role=button, focusable) takes Enter and Space as a button does.
  document.addEventListener('keydown', (ev) => {
    const el = ev.target;
    if ((ev.key !== 'Enter' && ev.key !== ' ') || ev.ctrlKey || ev.altKey || ev.metaKey || ev.defaultPrevented) return;
    if (!el || !el.getAttribute || el.getAttribute('role') !== 'button' || el.tagName === 'BUTTON') return;
    ev.preventDefault();
    el.click();
  });
  document.addEventListener('DOMContentLoaded', () => post({t: 'ready'}));
})();
)JS";

}  // namespace platform::window::page
