// Sets or removes one environment variable for the life of the holder, then
// puts back what was there before.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace test_support {

class ScopedEnv {
 public:
  // No value removes the variable.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // A null pointer removes the variable.
  ScopedEnv(std::string name, const char* value)
      : ScopedEnv(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// TZ set for the life of the holder; the C library's zone is reloaded after
// setting it and again after putting the old value back.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) : tz_("TZ", zone) { ::tzset(); }

 private:
  struct Reload {
    ~Reload() { ::tzset(); }
  };
  Reload reload_;  // destroyed after tz_
  ScopedEnv tz_;
};

}  // namespace test_support
