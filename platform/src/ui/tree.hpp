// Internals shared by the root and the headless backend.
#pragma once

#include <deque>
#include <string>

#include "platform/rt/signal.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/ui/component.hpp"

namespace platform::ui::detail {

// Field values from this many bytes on are not sent back to the page that sent them.
inline constexpr size_t kEchoAt = 256;

struct EvalState {
  uint64_t id = 0;
  bool channel = false;
  std::weak_ptr<RootCore> root;
  std::deque<Json> values;
  bool finished = false;
  std::optional<std::string> error;
  Json answer;
  rt::Signal waiter;
  void wake() { waiter.notify(); }
};

class RootCore : public std::enable_shared_from_this<RootCore> {
 public:
  RootCore(rt::Executor& ex, Backend& backend) : ex(ex), backend(backend) {}

  rt::Executor& ex;
  Backend& backend;
  std::shared_ptr<Instance> top;
  uint64_t next_id = 1;
  uint64_t next_slot = 1;
  uint64_t next_eval = 1;
  uint64_t gen = 0;
  uint64_t flush_no = 0;
  size_t dropped = 0;
  bool scheduled = false;
  bool flushing = false;

  struct Slot {
    Instance* inst;
    std::shared_ptr<const HandlerFn> fn;
    uint64_t born;
  };
  std::unordered_map<uint64_t, Slot> slots;
  // The last long value a field sent with an event on a slot, and the page's number for it. A render of the
  // same value names it instead of sending it back.
  struct Reported {
    uint64_t n;
    std::string value;
    size_t units = 0;  // the value's length as the page counts it, in UTF-16 code units
  };
  std::unordered_map<uint64_t, Reported> reported;
  // Slots whose edits no longer apply to the value held: the page was asked for the whole value again.
  std::unordered_set<uint64_t> resyncing;
  // Applies an edit the page sent for `slot` to the value held for it; false when it does not fit that value.
  bool apply_edit(uint64_t slot, uint64_t n, const Json& edit);
  bool echoes = false;  // some markup names a reported value: a page that starts again needs a fresh render
  void drop_slot(uint64_t slot) {
    slots.erase(slot);
    reported.erase(slot);
    resyncing.erase(slot);
  }
  std::unordered_set<Instance*> dirty;
  std::vector<std::weak_ptr<Effect>> pending_effects;
  std::unordered_map<uint64_t, std::weak_ptr<EvalState>> evals;
  WindowServices* services = nullptr;

  void schedule();
  void flush();
  // Renders `inst` again, reconciling its children. Returns its markup.
  void render(Instance& inst);
  void destroy(Instance& inst);
  // The instance's markup for a patch: children rendered in this pass (or all, when `all`) inline, the others
  // as placeholders; raw markup goes to `raw`.
  void expand(const Instance& inst, bool all, std::string& out, std::vector<std::string>& raw) const;
  void fail_evals(const std::string& why);
  bool deliver(const Json& msg);
  std::shared_ptr<EvalState> start_eval(const std::string& js, const Json& args, bool channel);
  void close_eval(uint64_t id);
};

// Walks the last rendered tree of an instance, children instances included.
struct Visitor {
  virtual ~Visitor() = default;
  // Return false to skip the element's children.
  virtual bool enter(const Node& el, const Instance& owner, uint64_t path) = 0;
  virtual void leave(const Node& el) { (void)el; }
  virtual void text(const std::string& escaped_or_raw, bool raw) = 0;
  virtual void enter_component(const Instance& child) { (void)child; }
  virtual void leave_component(const Instance& child) { (void)child; }
};
void walk(const Instance& inst, Visitor& v);

bool is_void_tag(std::string_view tag);

// Length of UTF-8 text in UTF-16 code units.
size_t utf16_units(std::string_view s);
// The byte `units` UTF-16 code units after (forward) or before the byte `from` of UTF-8 text; none past either
// end or between the two halves of a surrogate pair.
std::optional<size_t> advance_units(std::string_view s, size_t from, size_t units);
std::optional<size_t> retreat_units(std::string_view s, size_t from, size_t units);

}  // namespace platform::ui::detail
