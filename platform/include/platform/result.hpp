// Errors as values: a message with the chain of causes beneath it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // A new error whose message is `outer` and whose causes are this error's chain.
  Error context(std::string outer) const& {
    Error e(std::move(outer));
    e.chain_.insert(e.chain_.end(), chain_.begin(), chain_.end());
    return e;
  }
  Error context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  // The outermost message alone.
  const std::string& message() const { return chain_.front(); }
  // Outermost first, then each cause.
  const std::vector<std::string>& chain() const { return chain_; }
  // The message and all its causes on one line, joined by ": ".
  std::string full() const {
    std::string out;
    for (const auto& part : chain_) {
      if (!out.empty()) out += ": ";
      out += part;
    }
    return out;
  }

  bool operator==(const Error&) const = default;

 private:
  std::vector<std::string> chain_;
};

inline Error fail(std::string message) { return Error(std::move(message)); }

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}      // NOLINT(implicit)
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(implicit)
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Error> &&
           !std::is_same_v<std::decay_t<U>, Result>) Result(U&& value)
      : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT(implicit)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

  // Wraps a failure in an outer message; a success passes through.
  Result context(std::string outer) && {
    if (ok()) return std::move(*this);
    return std::move(std::get<1>(v_)).context(std::move(outer));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT(implicit)

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& {
    assert(!ok());
    return *error_;
  }
  Error&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

  Result context(std::string outer) && {
    if (ok()) return {};
    return std::move(*error_).context(std::move(outer));
  }

 private:
  std::optional<Error> error_;
};

// What an action that yields no value comes to: done, or the error that stopped it.
using Done = Result<void>;

}  // namespace platform
