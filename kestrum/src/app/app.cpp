#include "kestrum/app.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "kestrum/http.hpp"

namespace kestrum::app {

namespace {
// Filled once and never freed: readers on any thread may hold the pointer.
std::atomic<const App*> g_app{nullptr};

// Records a test put aside; kept (and reachable) for the same reason.
void keep(const App* app) {
  if (!app) return;
  static std::mutex mutex;
  static std::vector<std::unique_ptr<const App>> kept;
  std::lock_guard lock(mutex);
  kept.emplace_back(app);
}
}  // namespace

void init(App app) {
  auto* fresh = new App(std::move(app));
  const App* expected = nullptr;
  if (!g_app.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

const App* get() { return g_app.load(std::memory_order_acquire); }

ScopedRecord::ScopedRecord(std::optional<App> app)
    : previous_(g_app.exchange(app ? new App(std::move(*app)) : nullptr, std::memory_order_acq_rel)) {}

ScopedRecord::~ScopedRecord() { keep(g_app.exchange(previous_, std::memory_order_acq_rel)); }

}  // namespace kestrum::app
