// Components, their scope (state, effects, tasks), the page (script evaluation), and the root that renders them.
//
//   struct CounterProps {
//     ui::Cell<int> count;
//     bool operator==(const CounterProps&) const = default;   // equal properties: no render
//   };
//   ui::Element Counter(ui::Scope& s, const CounterProps& p) {
//     auto clicks = s.cell(0);                                // this instance's own state
//     s.spawn([c = p.count]() -> rt::Task<> { for (;;) { co_await rt::sleep(1s); c.set(c.peek() + 1); } });
//     return ui::button({ui::on_click([clicks] { clicks.set(clicks.peek() + 1); })},
//                       ui::number(p.count.get()));
//   }
//   ... ui::component(Counter, CounterProps{.count = c})
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/result.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/rt/task.hpp"
#include "platform/ui/cell.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/services.hpp"

namespace platform::ui {

class Root;
class Page;

namespace detail {
class Instance;
class RootCore;
struct EvalState;
Page page_of(const Instance& inst);
}  // namespace detail

// A script running in the page that sends values back more than once. Dropping it ends it on the page side.
class Channel {
 public:
  Channel() = default;
  Channel(Channel&&) noexcept;
  Channel& operator=(Channel&&) noexcept;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  // The next value; nothing once the script has finished; an error when the script failed or the page went.
  rt::Task<Result<std::optional<Json>>> next();

 private:
  friend class Page;
  explicit Channel(std::shared_ptr<detail::EvalState> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::EvalState> st_;
};

// The page the components are shown in. A copyable handle; once the root has gone it does nothing and every
// evaluation fails.
//
// Scripts are the body of an async function `(args, send, onclose) => { ... }`: `args` is the JSON given here
// (never spliced into the script text), `send(value)` sends a value to a channel, `onclose(fn)` registers what
// to undo when the program drops the channel, and the return value is the evaluation's answer.
class Page {
 public:
  Page() = default;
  // Runs a script without waiting for it; its answer and failures are dropped.
  void run(std::string js, Json args = Json::object()) const;
  // Runs a script and awaits its answer.
  rt::Task<Result<Json>> eval(std::string js, Json args = Json::object()) const;
  // Runs a script whose `send` calls arrive through the channel.
  Channel channel(std::string js, Json args = Json::object()) const;

 private:
  friend class Root;
  friend class detail::RootCore;
  friend Page detail::page_of(const detail::Instance&);
  explicit Page(std::weak_ptr<detail::RootCore> r) : root_(std::move(r)) {}
  static rt::Task<Result<Json>> eval_task(Page self, std::string js, Json args);
  std::weak_ptr<detail::RootCore> root_;
};

// Starts tasks bound to a mounted instance from outside its render (an event handler): they are dropped with the
// instance. Does nothing once the instance has gone.
class Spawner {
 public:
  Spawner() = default;
  template <class F>
  void spawn(F factory) const;

 private:
  friend class Scope;
  std::weak_ptr<detail::Instance> inst_;
};

namespace detail {

struct Hook {
  const std::type_info* type = nullptr;
  std::shared_ptr<void> value;
};

class Effect : public Observer {
 public:
  explicit Effect(Instance* owner) : owner_(owner) {}
  ~Effect() override;
  void invalidate() override;
  void run();
  void cleanup();
  std::function<std::function<void()>()> fn;
  std::function<void()> undo;
  bool dirty = true;

 private:
  Instance* owner_;
};

class Instance : public Observer, public std::enable_shared_from_this<Instance> {
 public:
  Instance(RootCore* root, Instance* parent, uint64_t id, std::shared_ptr<const ComponentNode> node);
  ~Instance() override;
  void invalidate() override;

  RootCore* root;
  Instance* parent;
  uint64_t id;
  int depth;
  std::shared_ptr<const ComponentNode> node;
  std::vector<Hook> hooks;
  size_t hook_index = 0;
  bool first_render = true;
  bool dirty = true;
  bool mounted = true;
  uint64_t rendered_in = 0;  // flush number of the last render
  std::shared_ptr<rt::TaskGroup> tasks = std::make_shared<rt::TaskGroup>();
  std::vector<std::shared_ptr<Effect>> effects;
  std::vector<std::function<void()>> on_unmount;

  Element last;      // the tree of the last render
  std::string html;  // its own markup, without its children's and without raw markup
  // Where the children's markup and the raw markup go into `html`, in order.
  struct Mark {
    size_t at;
    Instance* child;         // a child instance, or
    const std::string* raw;  // raw markup (owned by `last`)
  };
  std::vector<Mark> marks;
  // The tag the instance's markup sits in, and whether it goes without a wrapper element there (in tables and
  // selects, where the HTML parser would move a wrapper out): its patches are then its nearest wrapped ancestor's.
  std::string context;
  bool bare = false;
  std::vector<std::shared_ptr<Instance>> children;  // in the order the tree meets them
  std::unordered_map<uint64_t, uint64_t> slot_of;   // (element path, event) -> handler slot
};

template <class P>
struct ComponentOf final : ComponentNode {
  using Fn = Element (*)(Scope&, const P&);
  ComponentOf(Fn f, P p) : fn(f), props(std::move(p)) {}
  const void* fn_id() const override { return reinterpret_cast<const void*>(fn); }
  bool same_props(const ComponentNode& other) const override {
    return props == static_cast<const ComponentOf&>(other).props;
  }
  Element render(Scope& s) const override;
  Fn fn;
  P props;
};

struct NoProps {
  bool operator==(const NoProps&) const = default;
};

rt::Executor& executor_of(const Instance& inst);
Page page_of(const Instance& inst);

template <class F>
rt::Task<> run_factory(F f) {
  co_await f();
}

}  // namespace detail

// One mounted instance's view of itself, handed to its component function on every render. What it starts is
// started once per instance (on its first render), kept by call order like hooks, and ended with the instance.
class Scope {
 public:
  explicit Scope(detail::Instance& inst) : inst_(inst) {}

  // State kept across renders, created from `initial` on the first render.
  template <class T>
  Cell<T> cell(T initial) {
    return hook<Cell<T>>([&] { return Cell<T>(std::move(initial)); });
  }
  // State created from `init()` on the first render only (for costly initial values).
  template <class F>
  auto cell_with(F init) -> Cell<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    return hook<Cell<T>>([&] { return Cell<T>(init()); });
  }
  // A callback whose identity stays the same across renders while it always calls the latest `fn`.
  template <class... A, class F>
  Callback<A...> callback(F fn) {
    auto cb = hook<Callback<A...>>([] { return Callback<A...>([](A...) {}); });
    cb.replace(std::function<void(A...)>(std::move(fn)));
    return cb;
  }
  // Runs `fn` after the first render, and again after any render pass in which a cell it read changed. `fn`
  // returns nothing or a clean-up function, run before the next run and when the instance goes.
  template <class F>
  void effect(F fn) {
    auto e = hook<std::shared_ptr<detail::Effect>>([&] {
      auto made = std::make_shared<detail::Effect>(&inst_);
      inst_.effects.push_back(made);
      return made;
    });
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      e->fn = [fn = std::move(fn)]() mutable -> std::function<void()> {
        fn();
        return {};
      };
    } else {
      e->fn = [fn = std::move(fn)]() mutable -> std::function<void()> { return fn(); };
    }
  }
  // Starts `factory()` (a function returning an rt::Task) once, on the first render, on the UI executor. The
  // task is dropped when the instance goes; the factory lives as long as the task, so its captures are safe.
  template <class F>
  void spawn(F factory) {
    if (!once()) return;
    inst_.tasks->spawn(executor(), detail::run_factory(std::move(factory)));
  }
  // True on the instance's first render, the first time it is asked at this place.
  bool once() {
    auto flag = hook<std::shared_ptr<bool>>([] { return std::make_shared<bool>(true); });
    return std::exchange(*flag, false);
  }
  // Runs `fn` when the instance goes (registered on the first render only).
  template <class F>
  void on_unmount(F fn) {
    if (once()) inst_.on_unmount.push_back(std::move(fn));
  }

  Page page() const { return detail::page_of(inst_); }
  // The window's services (folder picker, file dialogs, close and quit, clipboard); they live as long as the root.
  WindowServices& services() const;
  Spawner spawner() const {
    Spawner s;
    s.inst_ = inst_.weak_from_this();
    return s;
  }
  rt::Executor& executor() const { return detail::executor_of(inst_); }
  bool first_render() const { return inst_.first_render; }

 private:
  template <class T, class Make>
  T hook(Make make) {
    auto& hooks = inst_.hooks;
    size_t i = inst_.hook_index++;
    if (i == hooks.size()) {
      hooks.push_back(detail::Hook{&typeid(T), std::make_shared<T>(make())});
    } else if (hooks[i].type != &typeid(T) && *hooks[i].type != typeid(T)) {
      throw std::logic_error("hooks called in a different order than on the first render");
    }
    return *static_cast<T*>(hooks[i].value.get());
  }

  detail::Instance& inst_;
};

template <class F>
void Spawner::spawn(F factory) const {
  if (auto inst = inst_.lock(); inst && inst->mounted)
    inst->tasks->spawn(detail::executor_of(*inst), detail::run_factory(std::move(factory)));
}

template <class P>
Element detail::ComponentOf<P>::render(Scope& s) const {
  return fn(s, props);
}

// A use of component `fn` with `props`. A key tells instances apart among siblings; without one they are matched
// by position. Equal properties (by operator==) do not render the instance again.
template <class P>
Element component(Element (*fn)(Scope&, const P&), P props, std::string key = {}) {
  auto c = std::make_shared<detail::ComponentOf<P>>(fn, std::move(props));
  c->key = std::move(key);
  detail::Node n;
  n.kind = Element::Kind::Component;
  n.key = c->key;
  n.component = std::move(c);
  return Element::make(std::move(n));
}
Element component(Element (*fn)(Scope&), std::string key = {});

// One re-rendered instance's markup, for the page to morph into its element.
// Children not rendered again are placeholders `<ui-c data-c="N" data-keep>` the page keeps as they are; raw
// markup is a `<ui-raw data-r="i">` placeholder for `raw[i]`, which the page sanitises before putting it in.
struct Patch {
  uint64_t instance;  // 0: the whole root
  std::string html;
  std::vector<std::string> raw;
};

// Where the root's output goes: the web view, or the headless test backend. Calls come on the UI thread.
class Backend {
 public:
  virtual ~Backend() = default;
  // Patches of one render pass, all of generation `generation`.
  virtual void apply(uint64_t generation, const std::vector<Patch>& patches) = 0;
  // Starts script `id`; its answer and values come back through Root::deliver.
  virtual void eval(uint64_t id, const std::string& js, const Json& args) = 0;
  // The program no longer listens to script `id`.
  virtual void close(uint64_t id) = 0;
};

// The mounted tree. Lives on the UI thread; renders on idle passes of `ex`, coalescing every cell write made
// since the last pass.
class Root {
 public:
  Root(rt::Executor& ex, Backend& backend);
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // Mounts `tree` (usually one component) and renders it at once.
  void mount(Element tree);
  template <class P>
  void mount(Element (*fn)(Scope&, const P&), P props) {
    mount(component(fn, std::move(props)));
  }
  void mount(Element (*fn)(Scope&)) { mount(component(fn)); }
  // Removes everything: tasks are dropped, effects cleaned up.
  void unmount();

  // Renders what is dirty now instead of on the next idle pass.
  void flush();
  // Renders every component again and sends the whole tree, as one patch of a new generation (the page was
  // reloaded).
  void resend();
  // Fails every evaluation and channel still waiting on the page with `why` (the page reloaded or crashed).
  void page_lost(const std::string& why);
  // What Scope::services() hands out; no_window_services() until set. The services outlive the root.
  void set_services(WindowServices* services);

  // A message from the page: an event {"t":"e","s":slot,"g":generation,"ty":type,...}, a script's answer
  // {"t":"r","id":n,"v":value} or {"t":"r","id":n,"err":text}, or a channel value {"t":"v","id":n,"v":value}.
  // Returns false when it was dropped (stale or unknown).
  bool deliver(const Json& message);

  uint64_t generation() const;
  Page page() const;
  rt::Executor& executor() const;

  // For walking the mounted tree (the headless backend).
  const detail::Instance* top() const;
  // The handler slot of event `event` on the element at `path` of `inst`, or 0.
  static uint64_t slot_for(const detail::Instance& inst, uint64_t path, std::string_view event);
  // Handlers dropped as stale since the start.
  size_t dropped() const;

 private:
  std::shared_ptr<detail::RootCore> core_;
};

namespace detail {
// Element paths: the hash of the parent's path with a child's key or position.
uint64_t child_path(uint64_t parent, const Element& child, size_t index);
constexpr uint64_t kRootPath = 1469598103934665603ull;
}  // namespace detail

}  // namespace platform::ui
