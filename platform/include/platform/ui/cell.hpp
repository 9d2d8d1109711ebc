// State cells: small shared handles to a value. Reading one while a component renders (or an effect runs)
// subscribes that reader; setting it marks the readers dirty, and they render again on the next idle pass.
// Only the UI thread touches cells.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {

namespace detail {

class CellBase;

// Something that reads cells and must hear when one changes: a mounted component or an effect.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer();
  virtual void invalidate() = 0;
  void track(const std::shared_ptr<CellBase>& cell);
  void untrack_all();

 private:
  std::vector<std::shared_ptr<CellBase>> sources_;
};

class CellBase : public std::enable_shared_from_this<CellBase> {
 public:
  virtual ~CellBase() = default;
  void add_reader(Observer* o) { readers_.push_back(o); }
  void remove_reader(Observer* o);
  void notify();
  // The reader recording right now on this thread, or null.
  static Observer*& current();

 protected:
  void track() {
    if (Observer* o = current()) o->track(shared_from_this());
  }

 private:
  std::vector<Observer*> readers_;
};

// Asserts (in debug builds) that the caller is on the UI thread, once one has been named.
void check_ui_thread();

// Makes `o` the recording reader for the holder's lifetime.
class Recording {
 public:
  explicit Recording(Observer* o) : prev_(CellBase::current()) { CellBase::current() = o; }
  ~Recording() { CellBase::current() = prev_; }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  Observer* prev_;
};

}  // namespace detail

template <class T>
class Cell {
 public:
  using value_type = T;

  explicit Cell(T initial = T()) : s_(std::make_shared<State>(std::move(initial))) {}

  // The value; subscribes the component or effect that is rendering.
  const T& get() const {
    s_->track_now();
    return s_->value;
  }
  // The value, without subscribing.
  const T& peek() const { return s_->value; }

  // Replaces the value and marks the readers dirty. An equal value changes nothing.
  void set(T v) const {
    detail::check_ui_thread();
    if constexpr (std::equality_comparable<T>) {
      if (v == s_->value) return;
    }
    s_->value = std::move(v);
    ++s_->version;
    s_->notify();
  }
  // Changes the value in place, then marks the readers dirty.
  template <class F>
  void update(F&& f) const {
    detail::check_ui_thread();
    std::forward<F>(f)(s_->value);
    ++s_->version;
    s_->notify();
  }
  // Counts the changes: the same number means the same value, without comparing it. Does not subscribe.
  std::uint64_t version() const { return s_->version; }

  // Cells compare by identity: two handles are equal when they name the same cell.
  bool operator==(const Cell& other) const { return s_ == other.s_; }

 private:
  struct State : detail::CellBase {
    explicit State(T v) : value(std::move(v)) {}
    void track_now() { track(); }
    T value;
    std::uint64_t version = 0;
  };
  std::shared_ptr<State> s_;
};

// A callback property, compared by identity (unlike std::function). Calling an empty one does nothing.
template <class... A>
class Callback {
 public:
  Callback() = default;
  template <class F>
  requires(std::is_invocable_v<F&, A...> && !std::is_same_v<std::decay_t<F>, Callback>)
      Callback(F f)  // NOLINT(implicit): a lambda is a callback
      : f_(std::make_shared<std::function<void(A...)>>(std::move(f))) {}

  void operator()(A... args) const {
    if (f_ && *f_) (*f_)(std::forward<A>(args)...);
  }
  explicit operator bool() const { return f_ && *f_; }
  bool operator==(const Callback& o) const { return f_ == o.f_; }

  // For Scope::callback: keeps the identity, swaps the function.
  void replace(std::function<void(A...)> f) const {
    if (f_) *f_ = std::move(f);
  }

 private:
  std::shared_ptr<std::function<void(A...)>> f_;
};

}  // namespace platform::ui
