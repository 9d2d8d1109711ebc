// A private session bus whose Secret Service never answers: its name is owned by a
// connection that swallows every call sent to it. DBUS_SESSION_BUS_ADDRESS points at the
// bus while the object lives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace test_support {

class SilentKeyring {
 public:
  SilentKeyring();
  ~SilentKeyring();
  SilentKeyring(const SilentKeyring&) = delete;
  SilentKeyring& operator=(const SilentKeyring&) = delete;

  // Whether the service's name is held, so calls reach the silent owner.
  bool owned() const { return owned_; }
  // Calls that reached the silent service so far.
  int calls() const { return calls_.load(); }

 private:
  pid_t daemon_ = -1;
  std::optional<std::string> previous_;
  GDBusConnection* owner_ = nullptr;
  std::atomic<int> calls_{0};
  bool owned_ = false;
};

}  // namespace test_support
