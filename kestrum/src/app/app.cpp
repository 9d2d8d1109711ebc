#include "kestrum/app.hpp"

#include <atomic>

#include "kestrum/http.hpp"

namespace kestrum::app {

namespace {
// Filled once and never freed: readers on any thread may hold the pointer.
std::atomic<const App*> g_app{nullptr};
}  // namespace

void init(App app) {
  auto* fresh = new App(std::move(app));
  const App* expected = nullptr;
  if (!g_app.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

const App* get() { return g_app.load(std::memory_order_acquire); }

}  // namespace kestrum::app
