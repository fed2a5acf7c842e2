#include "host/sim/work_ahead.h"

namespace sim {

work::Group& readsAhead() {
  // Never destroyed: work may still be queued while the process exits (the pool drops it then).
  static work::Group* group = new work::Group;
  return *group;
}

work::Task runAhead(std::function<void()> work) { return readsAhead().run(work::Lane::Ahead, std::move(work)); }

void waitForWorkAhead() { readsAhead().wait(); }

void stopWorkAhead() { readsAhead().stop(); }

unsigned aheadThreads(unsigned set, unsigned unset) { return set != unset ? set : work::workers(); }

}  // namespace sim
