#include <glib.h>

#include <algorithm>
#include <cassert>
#include <thread>

#include "tree.hpp"

namespace platform::ui {

namespace detail {

// ---- observers and cells ----

Observer::~Observer() { untrack_all(); }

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

static uint64_t handler_path(uint64_t path, std::string_view event) {
  uint64_t h = path;
  for (char c : event) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h ^ 0x9e3779b97f4a7c15ull;
}

bool is_void_tag(std::string_view t) {
  static constexpr std::string_view kVoid[] = {"area", "base", "br",   "col",   "embed",  "hr",  "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), t) != std::end(kVoid);
}

// ---- instances ----

Instance::Instance(RootCore* r, Instance* p, uint64_t i, std::shared_ptr<const ComponentNode> n)
    : root(r), parent(p), id(i), depth(p ? p->depth + 1 : 0), node(std::move(n)) {}

Instance::~Instance() {
  if (root) root->dirty.erase(this);
}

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
  owner_->root->pending_effects.push_back(std::static_pointer_cast<Effect>(
      std::shared_ptr<Effect>(owner_->shared_from_this(), this)));
  owner_->root->schedule();
}

void Effect::cleanup() {
  if (undo) {
    auto u = std::move(undo);
    undo = nullptr;
    u();
  }
}

void Effect::run() {
  dirty = false;
  cleanup();
  untrack_all();
  Recording rec(this);
  if (fn) undo = fn();
}

rt::Executor& executor_of(const Instance& inst) { return inst.root->ex; }

Page page_of(const Instance& inst) { return Page(inst.root->weak_from_this()); }

// ---- rendering ----

namespace {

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
};

std::shared_ptr<Instance> take_match(RenderCtx& c, const ComponentNode& node, size_t ordinal) {
  // Unkeyed uses match the old unkeyed use at the same ordinal; keyed ones match by key.
  size_t unkeyed_seen = 0;
  for (size_t i = 0; i < c.old.size(); ++i) {
    auto& o = c.old[i];
    bool o_keyed = !o->node->key.empty();
    if (!o_keyed) ++unkeyed_seen;
    if (c.taken[i]) continue;
    if (o->node->fn_id() != node.fn_id()) continue;
    if (node.key.empty()) {
      if (!o_keyed && unkeyed_seen - 1 == ordinal) {
        c.taken[i] = true;
        return o;
      }
    } else if (o->node->key == node.key) {
      c.taken[i] = true;
      return o;
    }
  }
  return nullptr;
}

void emit(RenderCtx& c, const Element& e, uint64_t path);

void emit_children(RenderCtx& c, const Node& n, uint64_t path) {
  for (size_t i = 0; i < n.children.size(); ++i) emit(c, n.children[i], child_path(path, n.children[i], i));
}

void emit(RenderCtx& c, const Element& e, uint64_t path) {
  const Node* n = e.node();
  if (!n) return;
  switch (n->kind) {
    case Element::Kind::Empty:
      return;
    case Element::Kind::Text:
      c.out += c.in_style ? n->tag : escape_text(n->tag);
      return;
    case Element::Kind::Raw:
      c.out += n->tag;
      return;
    case Element::Kind::Fragment:
      emit_children(c, *n, path);
      return;
    case Element::Kind::Component: {
      size_t ordinal = n->component->key.empty() ? c.unkeyed++ : 0;
      auto child = take_match(c, *n->component, ordinal);
      if (!child) {
        child = std::make_shared<Instance>(&c.root, &c.inst, c.root.next_id++, n->component);
        c.root.render(*child);
      } else if (child->dirty || !child->node->same_props(*n->component)) {
        child->node = n->component;
        c.root.render(*child);
      } else {
        child->node = n->component;  // equal properties: keep the markup
      }
      c.out += "<ui-c data-c=\"";
      c.out += std::to_string(child->id);
      c.out += "\">";
      c.out += child->html;
      c.out += "</ui-c>";
      c.inst.children.push_back(std::move(child));
      return;
    }
    case Element::Kind::Tag:
      break;
  }
  c.out += '<';
  c.out += n->tag;
  for (const auto& [name, value] : n->attrs) {
    c.out += ' ';
    c.out += name;
    c.out += "=\"";
    c.out += escape_attr(value);
    c.out += '"';
  }
  for (const auto& h : n->handlers) {
    uint64_t hp = handler_path(path, h.event);
    uint64_t slot;
    if (auto it = c.old_slots.find(hp); it != c.old_slots.end()) {
      slot = it->second;
      c.old_slots.erase(it);
      c.root.slots[slot].fn = h.fn;
    } else if (auto it2 = c.new_slots.find(hp); it2 != c.new_slots.end()) {
      slot = it2->second;  // two handlers for one event on one element: the last wins
      c.root.slots[slot].fn = h.fn;
    } else {
      slot = c.root.next_slot++;
      c.root.slots[slot] = RootCore::Slot{&c.inst, h.fn, c.root.gen + 1};
    }
    c.new_slots[hp] = slot;
    c.out += " data-on-";
    c.out += escape_attr(h.event);
    c.out += "=\"";
    c.out += std::to_string(slot);
    if (h.prevent_default) c.out += 'p';
    if (h.stop_propagation) c.out += 's';
    c.out += '"';
  }
  c.out += '>';
  if (is_void_tag(n->tag)) return;
  bool was_style = c.in_style;
  c.in_style = n->tag == "style";
  emit_children(c, *n, path);
  c.in_style = was_style;
  c.out += "</";
  c.out += n->tag;
  c.out += '>';
}

}  // namespace

void RootCore::render(Instance& inst) {
  inst.untrack_all();
  inst.hook_index = 0;
  Element out;
  {
    Recording rec(&inst);
    Scope scope(inst);
    try {
      out = inst.node->render(scope);
    } catch (const std::exception& e) {
      g_warning("component render failed: %s", e.what());
      out = Element();
    } catch (...) {
      g_warning("component render failed");
      out = Element();
    }
  }
  inst.first_render = false;

  RenderCtx c{*this, inst, {}, std::move(inst.children), {}, 0, std::move(inst.slot_of), {}, false};
  c.taken.assign(c.old.size(), false);
  inst.children.clear();
  emit(c, out, kRootPath);

  for (size_t i = 0; i < c.old.size(); ++i)
    if (!c.taken[i]) destroy(*c.old[i]);
  for (auto& [_, slot] : c.old_slots) slots.erase(slot);

  inst.slot_of = std::move(c.new_slots);
  inst.last = std::move(out);
  inst.html = std::move(c.out);
  inst.dirty = false;
  inst.rendered_in = flush_no;
  dirty.erase(&inst);
  for (auto& e : inst.effects)
    if (e->dirty) pending_effects.push_back(e);
}

void RootCore::destroy(Instance& inst) {
  if (!inst.mounted) return;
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
  for (auto& [_, slot] : inst.slot_of) slots.erase(slot);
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
  for (int round = 0; round < 100; ++round) {
    if (dirty.empty() && pending_effects.empty()) break;
    ++flush_no;
    std::vector<Instance*> todo(dirty.begin(), dirty.end());
    std::sort(todo.begin(), todo.end(), [](Instance* a, Instance* b) {
      return a->depth != b->depth ? a->depth < b->depth : a->id < b->id;
    });
    std::vector<Patch> patches;
    // Keep the instances alive while rendering: a parent's render may drop a child further down the list.
    std::vector<std::shared_ptr<Instance>> hold;
    for (Instance* i : todo) hold.push_back(i->shared_from_this());
    for (auto& i : hold) {
      if (!i->mounted || !i->dirty || i->rendered_in == flush_no) continue;
      render(*i);
      patches.push_back(Patch{i->parent ? i->id : 0, i->html});
    }
    if (!patches.empty()) {
      ++gen;
      backend.apply(gen, patches);
    }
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

bool RootCore::deliver(const Json& msg) {
  if (!msg.is_object()) return false;
  auto t = msg.value("t", std::string());
  if (t == "e") {
    auto s = msg.find("s");
    auto g = msg.find("g");
    if (s == msg.end() || !s->is_number_unsigned() || g == msg.end() || !g->is_number_unsigned()) return false;
    auto it = slots.find(s->get<uint64_t>());
    // An event from an element this slot was not on yet, or from one that has gone, does nothing.
    if (it == slots.end() || it->second.born > g->get<uint64_t>() || !it->second.inst->mounted) {
      ++dropped;
      return false;
    }
    auto fn = it->second.fn;
    try {
      (*fn)(Event(msg));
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
struct Walker {
  Visitor& v;
  const Instance& inst;
  size_t next_child = 0;

  void element(const Element& e, uint64_t path) {
    const Node* n = e.node();
    if (!n) return;
    switch (n->kind) {
      case Element::Kind::Empty:
        return;
      case Element::Kind::Text:
        v.text(n->tag, false);
        return;
      case Element::Kind::Raw:
        v.text(n->tag, true);
        return;
      case Element::Kind::Fragment:
        for (size_t i = 0; i < n->children.size(); ++i)
          element(n->children[i], child_path(path, n->children[i], i));
        return;
      case Element::Kind::Component: {
        if (next_child >= inst.children.size()) return;
        const Instance& child = *inst.children[next_child++];
        v.enter_component(child);
        walk(child, v);
        v.leave_component(child);
        return;
      }
      case Element::Kind::Tag:
        break;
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
  auto top = std::move(core_->top);
  core_->destroy(*top);
}

void Root::flush() { core_->flush(); }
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
    bool same_props(const ComponentNode&) const override { return true; }
    Element render(Scope& s) const override { return fn(s); }
  };
  auto n = std::make_shared<NoArg>();
  n->fn = fn;
  n->key = key;
  detail::Node node;
  node.kind = Element::Kind::Component;
  node.key = std::move(key);
  node.component = std::move(n);
  return Element::make(std::move(node));
}

// ---- Page and Channel ----

namespace {
// Holds a plain pointer: the caller keeps the state alive, and g++ 12 mishandles awaiter temporaries that own
// resources.
struct WaitEval {
  detail::EvalState* st;
  bool await_ready() const { return st->finished || !st->values.empty(); }
  void await_suspend(std::coroutine_handle<> h) { st->waiter = rt::detail::Waker::current(h); }
  void await_resume() const {}
};
}  // namespace

void Page::run(std::string js, Json args) const {
  if (auto r = root_.lock()) {
    auto st = r->start_eval(js, args, false);
    r->evals.erase(st->id);  // nobody waits for the answer
  }
}

rt::Task<Result<Json>> Page::eval(std::string js, Json args) const {
  return eval_task(*this, std::move(js), std::move(args));
}

rt::Task<Result<Json>> Page::eval_task(Page self, std::string js, Json args) {
  auto r = self.root_.lock();
  if (!r) co_return fail("the page has gone");
  auto st = r->start_eval(js, args, false);
  r.reset();
  co_await WaitEval{st.get()};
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
rt::Task<Result<std::optional<Json>>> next_value(std::shared_ptr<detail::EvalState> st) {
  if (!st) co_return fail("no channel");
  if (st->values.empty() && !st->finished) co_await WaitEval{st.get()};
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
