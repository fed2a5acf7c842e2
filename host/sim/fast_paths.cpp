#include "host/sim/fast_paths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {
// -1 until first asked: then the environment decides.
std::atomic<int> g_fast{-1};
}  // namespace

bool fastPaths() {
  int v = g_fast.load(std::memory_order_relaxed);
  if (v < 0) {
    const char* e = std::getenv("KELVANE_SIM_REFERENCE");
    v = (e && *e && std::strcmp(e, "0") != 0) ? 0 : 1;
    g_fast.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

void setFastPaths(bool on) { g_fast.store(on ? 1 : 0, std::memory_order_relaxed); }

}  // namespace sim
