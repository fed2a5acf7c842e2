#include "host/sim/work_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace sim {

namespace {

struct Running {
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
};

// Never destroyed: a thread may still end while the process exits.
Running& running() {
  static Running* r = new Running;
  return *r;
}

void finished() {
  Running& r = running();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    --r.count;
  }
  r.idle.notify_all();
}

}  // namespace

bool runAhead(std::function<void()> work) {
  // Whatever the process destroys at its end was made before this: it waits for the work first.
  static const bool waitsAtExit = std::atexit([] { waitForWorkAhead(); }) == 0;
  (void)waitsAtExit;
  Running& r = running();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.count;
  }
  try {
    std::thread([work = std::move(work)]() mutable {
      {
        auto own = std::move(work);  // ends, with what it holds, before the work counts as done
        own();
      }
      finished();
    }).detach();
  } catch (const std::system_error&) {
    finished();
    return false;
  }
  return true;
}

void waitForWorkAhead() {
  Running& r = running();
  std::unique_lock<std::mutex> lock(r.mutex);
  r.idle.wait(lock, [&] { return r.count == 0; });
}

unsigned aheadThreads(unsigned set, unsigned unset, unsigned most) {
  if (set != unset) return set;
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 1 ? std::min(machine - 1, most) : 0;
}

}  // namespace sim
