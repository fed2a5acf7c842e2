#include "host/sim/speed_settings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Each field on its own: threads the host began read them while a test's scope changes them.
struct Stored {
  std::atomic<bool> shortcuts, keeping, ahead;
  std::atomic<unsigned> beside, faceBoxes, costlyFaces;

  Stored() {
    const char* e = std::getenv("KELVANE_SIM_REFERENCE");
    store((e && *e && std::strcmp(e, "0") != 0) ? SpeedSettings::reference() : SpeedSettings::fast());
  }
  void store(const SpeedSettings& s) {
    shortcuts.store(s.shortcuts, std::memory_order_relaxed);
    keeping.store(s.keeping, std::memory_order_relaxed);
    ahead.store(s.threads.ahead, std::memory_order_relaxed);
    beside.store(s.threads.beside, std::memory_order_relaxed);
    faceBoxes.store(s.threads.faceBoxes, std::memory_order_relaxed);
    costlyFaces.store(s.threads.costlyFaces, std::memory_order_relaxed);
  }
  SpeedSettings load() const {
    SpeedSettings s;
    s.shortcuts = shortcuts.load(std::memory_order_relaxed);
    s.keeping = keeping.load(std::memory_order_relaxed);
    s.threads.ahead = ahead.load(std::memory_order_relaxed);
    s.threads.beside = beside.load(std::memory_order_relaxed);
    s.threads.faceBoxes = faceBoxes.load(std::memory_order_relaxed);
    s.threads.costlyFaces = costlyFaces.load(std::memory_order_relaxed);
    return s;
  }
};

Stored& stored() {
  static Stored s;
  return s;
}

}  // namespace

SpeedSettings SpeedSettings::reference() {
  SpeedSettings s;
  s.shortcuts = false;
  s.keeping = false;
  s.threads = {.ahead = false, .beside = 1, .faceBoxes = 1, .costlyFaces = 0};
  return s;
}

SpeedSettings speed() { return stored().load(); }

SpeedScope::SpeedScope(const SpeedSettings& settings) : was_(speed()) { stored().store(settings); }

SpeedScope::~SpeedScope() { stored().store(was_); }

void SpeedScope::set(const SpeedSettings& settings) { stored().store(settings); }

}  // namespace sim
