/*
 * Keeps a tree of component instances up to date and turns their changes into patches for the
 * page. A write to a cell invalidates the instances and effects that read it; schedule() posts one
 * flush(), which renders dirty instances parents first, sends patches through the backend, then
 * runs effects. render() takes over children and handler slots from the last render where they
 * match, so their numbers in the page stay valid. Messages from the page return through deliver(),
 * which calls handlers or completes evals. Handlers are found by paths, which emit() and the walk
 * must compute alike.
 */
#include <glib.h>

#include <algorithm>
#include <cassert>
#include <optional>
#include <thread>

#include "tree.hpp"

namespace platform::ui {

namespace detail {

// ---- observers and cells ----

Observer::~Observer() { untrack_all(); }

// Links both ways: the observer owns its cells, a cell holds a plain pointer back. The duplicate
// check keeps one link per pair, so a single remove_reader() undoes it, and the destructor must
// undo all of them before the pointers dangle.
void Observer::track(const std::shared_ptr<CellBase>& cell) {
  for (const auto& s : sources_)
    if (s == cell) return;
  sources_.push_back(cell);
  cell->add_reader(this);
}

void Observer::untrack_all() {
  auto sources = std::move(sources_);
  sources_.clear();
  for (auto& s : sources) s->remove_reader(this);
}

void CellBase::remove_reader(Observer* o) {
  auto it = std::find(readers_.begin(), readers_.end(), o);
  if (it != readers_.end()) {
    *it = readers_.back();
    readers_.pop_back();
  }
}

void CellBase::notify() {
  auto readers = readers_;
  for (Observer* o : readers) o->invalidate();
}

Observer*& CellBase::current() {
  thread_local Observer* o = nullptr;
  return o;
}

namespace {
std::atomic<std::thread::id> ui_thread{};
}

void check_ui_thread() {
  [[maybe_unused]] auto t = ui_thread.load();
  assert((t == std::thread::id() || t == std::this_thread::get_id()) && "cells are written on the UI thread only");
}

// ---- paths ----

uint64_t child_path(uint64_t parent, const Element& child, size_t index) {
  // Hashes one step down from the parent's path. A keyed child ignores its index, so it keeps its
  // path, and with it its handler slots, when it moves among its siblings. The leading 'k' or '#'
  // tells keys from positions. An index goes in low byte first, without leading zeros: 300 mixes
  // 44, then 1, and 0 mixes nothing.
  uint64_t h = parent;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  const std::string& k = child.key();
  if (!k.empty()) {
    mix('k');
    for (char c : k) mix(static_cast<unsigned char>(c));
  } else {
    mix('#');
    for (size_t i = index; i; i >>= 8) mix(static_cast<unsigned char>(i & 0xff));
  }
  mix('/');
  return h;
}

// Must stay the one formula for handlers: emit() files slots under it and Root::slot_for() looks
// them up by it.
static uint64_t handler_path(uint64_t path, std::string_view event) {
  uint64_t h = path;
  for (char c : event) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h ^ 0x9e3779b97f4a7c15ull;
}

bool is_void_tag(std::string_view t) {
  static constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), t) != std::end(kVoid);
}

// ---- instances ----

Instance::Instance(RootCore* r, Instance* p, uint64_t i, std::shared_ptr<const ComponentNode> n)
    : root(r), parent(p), id(i), depth(p ? p->depth + 1 : 0), node(std::move(n)) {}

Instance::~Instance() {
  if (root) root->dirty.erase(this);
}

// Ignored once destroy() has cleared `mounted`, so late cell writes cannot queue a dead component.
// During a flush schedule() posts nothing; the next round picks the instance up.
void Instance::invalidate() {
  if (!mounted) return;
  dirty = true;
  root->dirty.insert(this);
  root->schedule();
}

Effect::~Effect() = default;

void Effect::invalidate() {
  if (dirty || !owner_->mounted) return;
  dirty = true;
  // The pointer made here points to the effect but shares ownership with its instance. The queue
  // is locked entry by entry in flush(), so an effect whose instance has gone is passed over.
  owner_->root->pending_effects.push_back(
      std::static_pointer_cast<Effect>(std::shared_ptr<Effect>(owner_->shared_from_this(), this)));
  owner_->root->schedule();
}

void Effect::cleanup() {
  if (undo) {
    // Taken out before the call, so a clean-up runs once even if it throws or leads back here.
    auto u = std::move(undo);
    undo = nullptr;
    u();
  }
}

// `dirty` is cleared first, so a cell that `fn` reads and then writes queues the effect for
// another round. The old clean-up runs and the old links go before `fn` runs, and the recording
// then holds just the cells of this run.
void Effect::run() {
  dirty = false;
  cleanup();
  untrack_all();
  Recording rec(this);
  if (fn) undo = fn();
}

rt::Executor& executor_of(const Instance& inst) { return inst.root->ex; }

}  // namespace detail

WindowServices& Scope::services() const { return inst_.root->services ? *inst_.root->services : no_window_services(); }

namespace detail {

Page page_of(const Instance& inst) { return Page(inst.root->weak_from_this()); }

// ---- rendering ----

namespace {

// The state of one render of one instance; children that are components get a context of their
// own. Entries still in `old_slots` and children not marked in `taken` at the end are the ones the
// new markup no longer uses.
struct RenderCtx {
  RootCore& root;
  Instance& inst;
  std::string out;
  // The previous children, matched by (function, key or position among unkeyed siblings).
  std::vector<std::shared_ptr<Instance>> old;
  std::vector<bool> taken;
  size_t unkeyed = 0;
  std::unordered_map<uint64_t, uint64_t> old_slots;
  std::unordered_map<uint64_t, uint64_t> new_slots;
  bool in_style = false;
  std::vector<size_t> old_unkeyed;                    // indexes into `old`, in order
  std::unordered_map<std::string, size_t> old_keyed;  // key -> index into `old`
  std::unordered_set<uint64_t> keyed_paths;           // to report keys used twice
  std::vector<Instance::Mark> marks;
  std::string context;  // the tag the markup being written sits in
};

// A component directly in one of these tags is `bare`: HTML parsers move a foreign element out of
// a table, for one. Its markup goes in without a ui-c wrapper, and a change to it is sent as a
// patch of its nearest wrapped ancestor, or of the top.
bool wrapper_moved_out(std::string_view tag) {
  static constexpr std::string_view kTags[] = {"table",    "thead",  "tbody",    "tfoot",   "tr",
                                               "colgroup", "select", "optgroup", "datalist"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

void index_old(RenderCtx& c) {
  for (size_t i = 0; i < c.old.size(); ++i) {
    const auto& k = c.old[i]->node->key;
    if (k.empty()) c.old_unkeyed.push_back(i);
    else c.old_keyed.emplace(k, i);
  }
}

std::shared_ptr<Instance> take_match(RenderCtx& c, const ComponentNode& node, size_t ordinal) {
  // Unkeyed uses match the old unkeyed use at the same ordinal; keyed ones match by key.
  size_t i;
  // Both ways count over the whole instance, not per parent element. With old uses A, B and new
  // use B alone, ordinal 0 finds A, the functions differ, and B starts afresh; a key would have
  // kept its state.
  if (node.key.empty()) {
    if (ordinal >= c.old_unkeyed.size()) return nullptr;
    i = c.old_unkeyed[ordinal];
  } else {
    auto it = c.old_keyed.find(node.key);
    if (it == c.old_keyed.end()) return nullptr;
    i = it->second;
  }
  if (c.taken[i] || c.old[i]->node->fn_id() != node.fn_id()) return nullptr;
  c.taken[i] = true;
  return c.old[i];
}

void note_key(RenderCtx& c, const Element& e, uint64_t path) {
  if (!e.key().empty() && !c.keyed_paths.insert(path).second)
    g_warning("key \"%s\" is used by two siblings: their handlers and state get mixed up", e.key().c_str());
}

std::string hex(uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out += kDigits[v & 15];
    v >>= 4;
  } while (v);
  return out;
}

// Appends `s` escaped as escape_text (attr false) or escape_attr (attr true) would, without a string of its own.
void append_escaped(std::string& out, std::string_view s, bool attr) {
  const std::string_view specials = attr ? std::string_view("&<>\"'") : std::string_view("&<>");
  for (size_t pos = 0;;) {
    size_t at = s.find_first_of(specials, pos);
    if (at == std::string_view::npos) {
      out.append(s, pos);
      return;
    }
    out.append(s, pos, at - pos);
    switch (s[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&#39;"; break;
    }
    pos = at + 1;
  }
}

void emit(RenderCtx& c, const Element& e, uint64_t path);

void emit_children(RenderCtx& c, const Node& n, uint64_t path) {
  for (size_t i = 0; i < n.children.size(); ++i) emit(c, n.children[i], child_path(path, n.children[i], i));
}

void emit(RenderCtx& c, const Element& e, uint64_t path) {
  const Node* n = e.node();
  if (!n) return;
  switch (n->kind) {
    case Element::Kind::Empty: return;
    case Element::Kind::Text:
      if (c.in_style) c.out += n->tag;
      else append_escaped(c.out, n->tag, false);
      return;
    case Element::Kind::Raw:
      // A style element's own text is the program's; any other raw markup is sanitised by the page.
      if (c.in_style) c.out += n->tag;
      else c.marks.push_back(Instance::Mark{c.out.size(), nullptr, &n->tag});
      return;
    case Element::Kind::Fragment: emit_children(c, *n, path); return;
    case Element::Kind::Component: {
      size_t ordinal = n->component->key.empty() ? c.unkeyed++ : 0;
      auto child = take_match(c, *n->component, ordinal);
      // A child renders within its parent's render. That stamps `rendered_in`, so flush() does not
      // render it again in this round, and expand() writes it in full.
      if (!child) {
        child = std::make_shared<Instance>(&c.root, &c.inst, c.root.next_id++, n->component);
        child->context = c.context;
        child->bare = wrapper_moved_out(c.context);
        c.root.render(*child);
      } else if (child->dirty || !child->node->same_props(*n->component) || child->context != c.context) {
        child->node = n->component;
        child->context = c.context;
        child->bare = wrapper_moved_out(c.context);
        c.root.render(*child);
      } else {
        child->node = n->component;  // equal properties: the page keeps what it shows
      }
      note_key(c, e, path);
      c.marks.push_back(Instance::Mark{c.out.size(), child.get(), nullptr});
      c.inst.children.push_back(std::move(child));
      return;
    }
    case Element::Kind::Tag: break;
  }
  std::string handlers;
  std::vector<uint64_t> own_slots;
  for (const auto& h : n->handlers) {
    uint64_t hp = handler_path(path, h.event);
    uint64_t slot;
    // A handler at the same path takes over the slot of the last render, with the new function.
    // The number in the page therefore stays, and an event already on its way reaches the current
    // handler.
    if (auto it = c.old_slots.find(hp); it != c.old_slots.end()) {
      slot = it->second;
      c.old_slots.erase(it);
      c.root.slots[slot].fn = h.fn;
    } else if (auto it2 = c.new_slots.find(hp); it2 != c.new_slots.end()) {
      slot = it2->second;  // two handlers for one event on one element: the last wins
      c.root.slots[slot].fn = h.fn;
    } else {
      slot = c.root.next_slot++;
      // flush() raises `gen` before it sends this render, so gen + 1 is the first generation that
      // shows the slot. Made at gen 4, it is born at 5, and deliver() refuses an event that
      // carries 4.
      c.root.slots[slot] = RootCore::Slot{&c.inst, h.fn, c.root.gen + 1};
    }
    c.new_slots[hp] = slot;
    own_slots.push_back(slot);
    handlers += " data-on-";
    append_escaped(handlers, h.event, true);
    handlers += "=\"";
    handlers += std::to_string(slot);
    // Flags follow the number: slot 12 with both gives "12ps".
    if (h.prevent_default) handlers += 'p';
    if (h.stop_propagation) handlers += 's';
    handlers += '"';
  }
  // A field's long value that the page itself sent last goes back as its number.
  const std::string* value = nullptr;
  const bool area = n->tag == "textarea";
  if (area) {
    if (n->children.size() == 1 && n->children.front().kind() == Element::Kind::Text)
      value = &n->children.front().node()->tag;
  } else if (n->tag == "input") {
    for (const auto& [name, v] : n->attrs)
      if (name == "value") value = &v;
  }
  std::optional<std::pair<uint64_t, uint64_t>> echo;
  // Compares with what the page last reported for this field. The same text is named by slot and
  // number instead of being sent again, as in 7:3. A different text removes the report, so a later
  // edit based on it fails and asks for the whole value.
  if (value && !own_slots.empty())
    for (uint64_t slot : own_slots) {
      auto it = c.root.reported.find(slot);
      if (it == c.root.reported.end()) continue;
      if (it->second.value == *value) echo.emplace(slot, it->second.n);
      else c.root.reported.erase(it);  // the program's own value now
      if (echo) break;
    }
  c.out += '<';
  c.out += n->tag;
  for (const auto& [name, v] : n->attrs) {
    if (echo && !area && name == "value") continue;
    c.out += ' ';
    c.out += name;
    c.out += "=\"";
    append_escaped(c.out, v, true);
    c.out += '"';
  }
  c.out += handlers;
  if (echo) {
    c.root.echoes = true;
    c.out += " data-ui-same=\"" + std::to_string(echo->first) + ':' + std::to_string(echo->second) + '"';
  }
  if (!n->key.empty()) {
    // Keyed elements keep their identity in the page's morph.
    note_key(c, e, path);
    c.out += " data-k=\"";
    c.out += hex(c.inst.id);
    c.out += '-';
    c.out += hex(path);
    c.out += '"';
  }
  c.out += '>';
  if (is_void_tag(n->tag)) return;
  if (echo && area) {
    c.out += "</textarea>";
    return;
  }
  // The parser drops a line feed right after these start tags: a second one keeps the text's own.
  if ((n->tag == "textarea" || n->tag == "pre" || n->tag == "listing") && !n->children.empty() &&
      n->children.front().kind() == Element::Kind::Text && !n->children.front().node()->tag.empty() &&
      n->children.front().node()->tag.front() == '\n')
    c.out += '\n';
  bool was_style = c.in_style;
  c.in_style = n->tag == "style";
  std::string was_context = std::exchange(c.context, n->tag);
  emit_children(c, *n, path);
  c.context = std::move(was_context);
  c.in_style = was_style;
  c.out += "</";
  c.out += n->tag;
  c.out += '>';
}

}  // namespace

void RootCore::render(Instance& inst) {
  // Starts without cells, so a cell that this render no longer reads stops causing renders. After
  // a failure, the cells read up to the throw stay linked, and a write to one of them tries again.
  inst.untrack_all();
  inst.hook_index = 0;
  Element out;
  {
    Recording rec(&inst);
    Scope scope(inst);
    // A failed render keeps the last good one, and the state of everything in it.
    try {
      out = inst.node->render(scope);
    } catch (const std::exception& e) {
      g_warning("component render failed: %s", e.what());
      out = inst.last;
    } catch (...) {
      g_warning("component render failed");
      out = inst.last;
    }
  }
  inst.first_render = false;

  RenderCtx c{*this, inst, {},          std::move(inst.children), {}, 0, std::move(inst.slot_of), {}, false, {}, {},
              {},    {},   inst.context};
  c.taken.assign(c.old.size(), false);
  index_old(c);
  inst.children.clear();
  emit(c, out, kRootPath);

  for (size_t i = 0; i < c.old.size(); ++i)
    if (!c.taken[i]) destroy(*c.old[i]);
  for (auto& [_, slot] : c.old_slots) drop_slot(slot);

  inst.slot_of = std::move(c.new_slots);
  // Marks point at raw strings inside this tree, and walk() reads it together with `children`, so
  // all of them must come from the same render.
  inst.last = std::move(out);
  inst.html = std::move(c.out);
  inst.marks = std::move(c.marks);
  inst.dirty = false;
  inst.rendered_in = flush_no;
  dirty.erase(&inst);
  for (auto& e : inst.effects)
    if (e->dirty) pending_effects.push_back(e);
}

void RootCore::destroy(Instance& inst) {
  if (!inst.mounted) return;
  // First, so that cell writes from the clean-ups below cannot queue this instance or its effects,
  // and a second call returns at once.
  inst.mounted = false;
  for (auto& child : inst.children) destroy(*child);
  dirty.erase(&inst);
  inst.untrack_all();
  // Tasks go first, so nothing they own outlives the state their frames point at.
  inst.tasks->cancel_all();
  for (auto& e : inst.effects) {
    e->untrack_all();
    try {
      e->cleanup();
    } catch (...) {
      g_warning("effect clean-up failed");
    }
  }
  for (auto& f : inst.on_unmount) {
    try {
      f();
    } catch (...) {
      g_warning("unmount callback failed");
    }
  }
  inst.on_unmount.clear();
  for (auto& [_, slot] : inst.slot_of) drop_slot(slot);
  inst.slot_of.clear();
}

void RootCore::schedule() {
  if (scheduled || flushing) return;
  scheduled = true;
  ex.post([w = weak_from_this()] {
    if (auto r = w.lock()) r->flush();
  });
}

void RootCore::flush() {
  scheduled = false;
  if (flushing) return;
  flushing = true;
  // Effects and renders may write cells, which makes another round. After 100 rounds the rest goes
  // to a posted flush, so components that keep waking each other do not block the executor's other
  // work.
  for (int round = 0; round < 100; ++round) {
    if (dirty.empty() && pending_effects.empty()) break;
    ++flush_no;
    // Parents first: a parent's render may render, keep or destroy a dirty child, and the checks
    // below then skip the child when there is nothing left to do.
    std::vector<Instance*> todo(dirty.begin(), dirty.end());
    std::sort(todo.begin(), todo.end(),
              [](Instance* a, Instance* b) { return a->depth != b->depth ? a->depth < b->depth : a->id < b->id; });
    std::vector<Patch> patches;
    // Keep the instances alive while rendering: a parent's render may drop a child further down the list.
    std::vector<std::shared_ptr<Instance>> hold;
    for (Instance* i : todo) hold.push_back(i->shared_from_this());
    std::vector<Instance*> targets;
    for (auto& i : hold) {
      if (!i->mounted || !i->dirty || i->rendered_in == flush_no) continue;
      render(*i);
      Instance* t = i.get();
      while (t->bare && t->parent) t = t->parent;
      if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    }
    for (Instance* t : targets) {
      // A target inside another one's patch is already there.
      bool inside = false;
      // Climbs while the ancestors are written in full. If P was rendered, its child Q kept and
      // Q's child R rendered, P's patch holds Q as data-keep only; the climb from R stops at Q,
      // and R gets its own patch. The test for a target comes first, as a target counts even when
      // only a bare child of it was rendered.
      for (Instance* a = t->parent; a; a = a->parent) {
        if (std::find(targets.begin(), targets.end(), a) != targets.end()) {
          inside = true;
          break;
        }
        if (a->rendered_in != flush_no && !a->bare) break;  // kept as it is: `t` needs a patch of its own
      }
      if (inside) continue;
      Patch p{t->parent ? t->id : 0, {}, {}};
      expand(*t, false, p.html, p.raw);
      patches.push_back(std::move(p));
    }
    if (!patches.empty()) {
      ++gen;
      backend.apply(gen, patches);
    }
    // Moved out, so effects queued while these run wait for the next round. An effect may be
    // queued twice; its `dirty` flag lets it run once.
    auto effects = std::move(pending_effects);
    pending_effects.clear();
    for (auto& w : effects) {
      auto e = w.lock();
      if (!e || !e->dirty) continue;
      try {
        e->run();
      } catch (const std::exception& ex) {
        g_warning("effect failed: %s", ex.what());
      }
    }
  }
  flushing = false;
  if (!dirty.empty() || !pending_effects.empty()) schedule();
}

// Joins an instance's markup with that of its children at the marks, which emit() left in rising
// offset order: a mark at offset 3 of an empty p element puts the child between its tags. Children
// not rendered in this round become data-keep wrappers unless `all` is set. Raw strings travel
// apart in `raw`, each named by its index.
void RootCore::expand(const Instance& inst, bool all, std::string& out, std::vector<std::string>& raw) const {
  size_t pos = 0;
  for (const auto& m : inst.marks) {
    out.append(inst.html, pos, m.at - pos);
    pos = m.at;
    if (m.raw) {
      out += "<ui-raw data-r=\"" + std::to_string(raw.size()) + "\"></ui-raw>";
      raw.push_back(*m.raw);
      continue;
    }
    if (m.child->bare) {
      expand(*m.child, all, out, raw);  // no wrapper to keep: its current markup goes in
      continue;
    }
    out += "<ui-c data-c=\"" + std::to_string(m.child->id) + '"';
    if (!all && m.child->rendered_in != flush_no) {
      out += " data-keep></ui-c>";
      continue;
    }
    out += '>';
    expand(*m.child, all, out, raw);
    out += "</ui-c>";
  }
  out.append(inst.html, pos, std::string::npos);
}

void RootCore::fail_evals(const std::string& why) {
  auto pending = std::move(evals);
  evals.clear();
  for (auto& [_, w] : pending) {
    auto st = w.lock();
    if (!st || st->finished) continue;
    st->finished = true;
    st->error = why;
    st->wake();
  }
}

// Counts UTF-16 code units, the page's measure, in UTF-8 text: continuation bytes count 0,
// four-byte characters 2, others 1. An "a", an accented e of two bytes and an emoji of four take 7
// bytes and 4 units.
size_t utf16_units(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
  return n;
}

// Gives the byte offset `units` further on from `from`, which must be the start of a character.
// There is no offset when the text ends too soon or the count falls inside a surrogate pair, as 1
// unit into a four-byte character does.
std::optional<size_t> advance_units(std::string_view s, size_t from, size_t units) {
  size_t pos = from;
  for (size_t count = 0; count < units;) {
    if (pos >= s.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(s[pos]);
    const size_t width = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const size_t u = width == 4 ? 2 : 1;
    if (count + u > units) return std::nullopt;
    count += u;
    pos += width;
  }
  return pos <= s.size() ? std::optional<size_t>(pos) : std::nullopt;
}

std::optional<size_t> retreat_units(std::string_view s, size_t from, size_t units) {
  size_t pos = from;
  for (size_t count = 0; count < units;) {
    if (pos == 0) return std::nullopt;
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
    const size_t u = static_cast<unsigned char>(s[pos]) >= 0xF0 ? 2 : 1;
    if (count + u > units) return std::nullopt;
    count += u;
  }
  return pos;
}

// Replaces `r` units after the first `p` with `i`, on the value numbered `b`; `l` is the expected
// new length. With "hello" held, p 4, r 1, i "p!" and l 6, `after` is 0, so the offsets are found
// from the end: 5, then 4, giving "hellp!". On false the held value is unchanged, and deliver()
// asks for the whole text.
bool RootCore::apply_edit(uint64_t slot, uint64_t n, const Json& edit) {
  auto it = reported.find(slot);
  auto field = [&edit](const char* k) -> std::optional<uint64_t> {
    auto f = edit.find(k);
    if (f == edit.end() || !f->is_number_unsigned()) return std::nullopt;
    return f->get<uint64_t>();
  };
  const auto base = field("b"), p = field("p"), r = field("r"), length = field("l");
  auto ins = edit.find("i");
  if (it == reported.end() || !base || !p || !r || !length || ins == edit.end() || !ins->is_string() ||
      *base != it->second.n)
    return false;
  Reported& held = it->second;
  const std::string& text = ins->get_ref<const std::string&>();
  // Tested in this order, and by subtraction, so that no unsigned difference can wrap.
  if (*p > held.units || *r > held.units - *p || held.units - *r + utf16_units(text) != *length) return false;
  // Counted from the nearer end: typing at the end of a long text looks at its last characters only.
  const size_t after = held.units - *p - *r;
  std::optional<size_t> start, end;
  if (*p <= after) {
    start = advance_units(held.value, 0, *p);
    if (start) end = advance_units(held.value, *start, *r);
  } else {
    end = retreat_units(held.value, held.value.size(), after);
    if (end) start = retreat_units(held.value, *end, *r);
  }
  if (!start || !end) return false;
  held.value.replace(*start, *end - *start, text);
  held.units = *length;
  held.n = n;
  return true;
}

// Takes "e" for events, "r" for a script's final answer and "v" for one channel value. For an
// event, true means that a handler was called, even if it threw.
bool RootCore::deliver(const Json& msg) {
  if (!msg.is_object()) return false;
  auto t = msg.value("t", std::string());
  if (t == "e") {
    auto s = msg.find("s");
    auto g = msg.find("g");
    if (s == msg.end() || !s->is_number_unsigned() || g == msg.end() || !g->is_number_unsigned()) return false;
    const uint64_t slot = s->get<uint64_t>();
    auto it = slots.find(slot);
    // An event from an element this slot was not on yet, or from one that has gone, does nothing.
    if (it == slots.end() || it->second.born > g->get<uint64_t>() || !it->second.inst->mounted) {
      ++dropped;
      return false;
    }
    auto num = msg.find("n");
    const bool numbered = num != msg.end() && num->is_number_unsigned();
    std::optional<Json> whole;  // the event with the value an edit gave
    if (auto d = msg.find("d"); d != msg.end()) {
      // Until the whole value comes back, edits have nothing to apply to: it holds them all.
      if (resyncing.contains(slot)) return false;
      if (!numbered || !d->is_object() || !apply_edit(slot, num->get<uint64_t>(), *d)) {
        // The held text cannot be matched with the page's any more. Until an event brings a whole
        // value, further edits are refused.
        reported.erase(slot);
        resyncing.insert(slot);
        auto st = start_eval("__ui.resync(args.slot);", Json{{"slot", slot}}, false);
        evals.erase(st->id);  // nobody waits for the answer
        return false;
      }
      whole = msg;
      whole->erase("d");
      (*whole)["v"] = reported.at(slot).value;
    } else if (auto v = msg.find("v"); numbered && v != msg.end() && v->is_string()) {
      // A long value is kept with the page's number for it, so a render of the same value can name it and
      // later edits can apply to it.
      resyncing.erase(slot);
      const auto& value = v->get_ref<const std::string&>();
      if (value.size() >= kEchoAt) reported[slot] = Reported{num->get<uint64_t>(), value, utf16_units(value)};
      else reported.erase(slot);
    }
    // A copy keeps the function alive when the call itself leads to a render that replaces it or
    // to an unmount.
    auto fn = it->second.fn;
    try {
      (*fn)(Event(whole ? std::move(*whole) : msg));
    } catch (const std::exception& e) {
      g_warning("event handler failed: %s", e.what());
    } catch (...) {
      g_warning("event handler failed");
    }
    return true;
  }
  if (t == "r" || t == "v") {
    auto idv = msg.find("id");
    if (idv == msg.end() || !idv->is_number_unsigned()) return false;
    auto it = evals.find(idv->get<uint64_t>());
    if (it == evals.end()) return false;
    auto st = it->second.lock();
    if (!st) {
      evals.erase(it);
      return false;
    }
    if (t == "v") {
      if (!st->channel || st->finished) return false;
      st->values.push_back(msg.contains("v") ? msg["v"] : Json());
    } else {
      st->finished = true;
      if (auto e = msg.find("err"); e != msg.end()) {
        st->error = e->is_string() ? e->get<std::string>() : e->dump();
      } else {
        st->answer = msg.contains("v") ? msg["v"] : Json();
      }
      evals.erase(it);
    }
    st->wake();
    return true;
  }
  return false;
}

// `evals` keeps a weak entry, so the caller must hold the state or the answer is lost. The entry
// is made before backend.eval(), so an answer during that call finds it.
std::shared_ptr<EvalState> RootCore::start_eval(const std::string& js, const Json& args, bool channel) {
  auto st = std::make_shared<EvalState>();
  st->id = next_eval++;
  st->channel = channel;
  st->root = weak_from_this();
  evals[st->id] = st;
  backend.eval(st->id, js, args);
  return st;
}

void RootCore::close_eval(uint64_t id) {
  if (evals.erase(id)) backend.close(id);
}

// ---- walking ----

namespace {
// Replays an instance's last tree without rendering. Component nodes carry no pointer to their
// instance, so they are paired with `children` by order; this must be the depth-first order in
// which emit() appended them.
struct Walker {
  Visitor& v;
  const Instance& inst;
  size_t next_child = 0;

  void element(const Element& e, uint64_t path) {
    const Node* n = e.node();
    if (!n) return;
    switch (n->kind) {
      case Element::Kind::Empty: return;
      case Element::Kind::Text: v.text(n->tag, false); return;
      case Element::Kind::Raw: v.text(n->tag, true); return;
      case Element::Kind::Fragment:
        for (size_t i = 0; i < n->children.size(); ++i) element(n->children[i], child_path(path, n->children[i], i));
        return;
      case Element::Kind::Component: {
        if (next_child >= inst.children.size()) return;
        const Instance& child = *inst.children[next_child++];
        v.enter_component(child);
        walk(child, v);
        v.leave_component(child);
        return;
      }
      case Element::Kind::Tag: break;
    }
    if (v.enter(*n, inst, path)) {
      for (size_t i = 0; i < n->children.size(); ++i) element(n->children[i], child_path(path, n->children[i], i));
    }
    v.leave(*n);
  }
};
}  // namespace

void walk(const Instance& inst, Visitor& v) {
  Walker w{v, inst};
  w.element(inst.last, kRootPath);
}

}  // namespace detail

// ---- Root ----

namespace {
struct Top final : detail::ComponentNode {
  Element tree;
  const void* fn_id() const override { return this; }
  bool same_props(const ComponentNode& o) const override { return &o == this; }
  Element render(Scope&) const override { return tree; }
};
}  // namespace

Root::Root(rt::Executor& ex, Backend& backend) : core_(std::make_shared<detail::RootCore>(ex, backend)) {
  detail::ui_thread.store(std::this_thread::get_id());
}

Root::~Root() { unmount(); }

void Root::mount(Element tree) {
  unmount();
  auto top = std::make_shared<Top>();
  top->tree = std::move(tree);
  core_->top = std::make_shared<detail::Instance>(core_.get(), nullptr, 0, top);
  core_->dirty.insert(core_->top.get());
  core_->flush();
}

void Root::unmount() {
  if (!core_->top) return;
  // Taken out first: clean-ups then see no top, and an unmount() from one of them returns at once.
  // The page is sent nothing.
  auto top = std::move(core_->top);
  core_->destroy(*top);
}

void Root::flush() { core_->flush(); }

void Root::resend() {
  // Every component renders again for the new page: the fields that named a value it never sent get theirs in
  // full, and addresses handed to the old page may have been withdrawn.
  core_->echoes = false;
  core_->reported.clear();
  core_->resyncing.clear();
  auto mark = [&](auto& self, detail::Instance& i) -> void {
    i.invalidate();
    for (auto& ch : i.children) self(self, *ch);
  };
  if (core_->top) mark(mark, *core_->top);
  core_->flush();
  if (!core_->top) return;
  // The flush may have sent patches with data-keep marks, which a new page cannot fill. This one
  // holds the whole tree, under the next generation.
  Patch p{0, {}, {}};
  core_->expand(*core_->top, true, p.html, p.raw);
  ++core_->gen;
  core_->backend.apply(core_->gen, {p});
}

void Root::page_lost(const std::string& why) { core_->fail_evals(why); }

void Root::set_services(WindowServices* services) { core_->services = services; }
bool Root::deliver(const Json& message) { return core_->deliver(message); }
uint64_t Root::generation() const { return core_->gen; }
Page Root::page() const { return Page(core_); }
rt::Executor& Root::executor() const { return core_->ex; }
const detail::Instance* Root::top() const { return core_->top.get(); }
size_t Root::dropped() const { return core_->dropped; }

uint64_t Root::slot_for(const detail::Instance& inst, uint64_t path, std::string_view event) {
  auto it = inst.slot_of.find(detail::handler_path(path, event));
  return it == inst.slot_of.end() ? 0 : it->second;
}

Element component(Element (*fn)(Scope&), std::string key) {
  struct NoArg final : detail::ComponentNode {
    Element (*fn)(Scope&);
    const void* fn_id() const override { return reinterpret_cast<const void*>(fn); }
    // There are no properties to differ, so a parent's render leaves this child alone unless it is
    // dirty or its context changed.
    bool same_props(const ComponentNode&) const override { return true; }
    Element render(Scope& s) const override { return fn(s); }
  };
  auto n = std::make_shared<NoArg>();
  n->fn = fn;
  // Copied here and moved below: take_match() reads the component's key, paths use the element's.
  n->key = key;
  detail::Node node;
  node.kind = Element::Kind::Component;
  node.key = std::move(key);
  node.component = std::move(n);
  return Element::make(std::move(node));
}

// ---- Page and Channel ----

void Page::run(std::string js, Json args) const {
  if (auto r = root_.lock()) {
    auto st = r->start_eval(js, args, false);
    r->evals.erase(st->id);  // nobody waits for the answer
  }
}

rt::Task<Result<Json>> Page::eval(std::string js, Json args) const {
  // The coroutine is static and takes a copy, so it does not depend on this Page outliving the
  // wait.
  return eval_task(*this, std::move(js), std::move(args));
}

rt::Task<Result<Json>> Page::eval_task(Page self, std::string js, Json args) {
  auto r = self.root_.lock();
  if (!r) co_return fail("the page has gone");
  auto st = r->start_eval(js, args, false);
  // Let go before the wait, so a suspended task does not keep the root alive. The test below
  // covers a script answered during start_eval().
  r.reset();
  if (!st->finished && st->values.empty()) co_await st->waiter.wait();
  if (st->error) co_return fail(*st->error);
  co_return st->answer;
}

Channel Page::channel(std::string js, Json args) const {
  auto r = root_.lock();
  if (!r) {
    auto st = std::make_shared<detail::EvalState>();
    st->channel = true;
    st->finished = true;
    st->error = "the page has gone";
    return Channel(st);
  }
  return Channel(r->start_eval(js, args, true));
}

Channel::Channel(Channel&&) noexcept = default;
Channel& Channel::operator=(Channel&& o) noexcept {
  if (this != &o) {
    // Takes the old state, and its destructor closes the old script if it still runs.
    Channel dropped(std::move(*this));
    st_ = std::move(o.st_);
  }
  return *this;
}

Channel::~Channel() {
  if (!st_ || st_->finished) return;
  if (auto r = st_->root.lock()) r->close_eval(st_->id);
}

namespace {
// Values queued before the end are handed out first: after 1, 2 and an error, three calls give 1,
// 2 and the failure. An empty optional marks an end without an error.
rt::Task<Result<std::optional<Json>>> next_value(std::shared_ptr<detail::EvalState> st) {
  if (!st) co_return fail("no channel");
  if (st->values.empty() && !st->finished) co_await st->waiter.wait();
  if (!st->values.empty()) {
    Json v = std::move(st->values.front());
    st->values.pop_front();
    co_return std::optional<Json>(std::move(v));
  }
  if (st->error) co_return fail(*st->error);
  co_return std::optional<Json>();
}
}  // namespace

rt::Task<Result<std::optional<Json>>> Channel::next() { return next_value(st_); }

}  // namespace platform::ui

namespace platform::ui {

// Stands in where a Root has no services, so callers need no null check. Dialogs answer nothing,
// and the clipboard reports a failure.
WindowServices& no_window_services() {
  struct None final : WindowServices {
    rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string) override { co_return std::nullopt; }
    rt::Task<std::optional<std::filesystem::path>> open_file(std::string, std::vector<FileFilter>) override {
      co_return std::nullopt;
    }
    rt::Task<std::optional<std::filesystem::path>> save_file(std::string, std::string,
                                                             std::vector<FileFilter>) override {
      co_return std::nullopt;
    }
    void close_window() override {}
    void quit(int) override {}
    Done write_clipboard(std::string) override { return fail("there is no window to own the clipboard"); }
  };
  static None none;
  return none;
}

}  // namespace platform::ui
