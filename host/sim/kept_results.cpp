#include "host/sim/kept_results.h"

#include <mutex>
#include <vector>

namespace sim {

namespace {

struct Stores {
  // Recursive: an entry dropped may end the last owner of a body, whose end asks every store again.
  std::recursive_mutex mutex;
  std::vector<KeptStore*> all;
};

// Never destroyed: a body may end after the stores (and their list) of a process that is ending.
Stores& stores() {
  static Stores* s = new Stores;
  return *s;
}

}  // namespace

KeptStore::KeptStore() {
  Stores& s = stores();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.all.push_back(this);
}

KeptStore::~KeptStore() {
  Stores& s = stores();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::erase(s.all, this);
}

void forgetKeptOfBody(uint64_t body) {
  Stores& s = stores();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (KeptStore* k : s.all) k->forgetBody(body);
}

void forgetKeptResults() {
  Stores& s = stores();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (KeptStore* k : s.all) k->forgetAll();
}

}  // namespace sim
