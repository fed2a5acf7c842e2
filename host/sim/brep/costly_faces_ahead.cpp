#include "host/sim/brep/costly_faces_ahead.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_ahead.h"

namespace sim {

namespace {

// Work ahead takes processors nobody else wants: on a busy machine it must not slow the run it works for.
void onIdleProcessorsOnly() {
  sched_param none{};
  none.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);  // refused: it runs at the usual priority
}
}  // namespace

unsigned CostlyFacesAhead::threads() {
  // Few: each job is one thread's work, and the run's own threads (plans, offsets) come first.
  constexpr unsigned kMaxThreads = 4;
  return aheadThreads(speed().threads.costlyFaces, SpeedSettings::kMachine, kMaxThreads);
}

CostlyFacesAhead::CostlyFacesAhead(std::vector<const SimFace*> faces, const std::vector<bool>& measureBox,
                                   unsigned threads) {
  slots_.reserve(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const SimFace* f = faces[i];
    if (!f || index_.count(f)) continue;
    index_.emplace(f, slots_.size());
    slots_.push_back({f});
    if (i >= measureBox.size() || !measureBox[i]) slots_.back().state[0] = State::None;
  }
  if (!slots_.empty() && threads > 0) {
    try {
      while (threads_.size() < std::min<size_t>(threads, slots_.size())) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those running do it all.
    }
  }
  if (threads_.empty()) {
    for (auto& s : slots_) s.state[0] = s.state[1] = State::None;  // nothing here: each face computes its own
  }
}

CostlyFacesAhead::~CostlyFacesAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  for (auto& t : threads_) t.join();
}

void CostlyFacesAhead::work() {
  onIdleProcessorsOnly();
  for (;;) {
    const SimFace* face = nullptr;
    size_t job = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Every box first: a program asks them earlier, and waits longer for each.
      for (job = 0; job < 2; ++job) {
        Counts& c = counts_[job];
        while (c.next < slots_.size() && slots_[c.next].state[job] != State::Queued) ++c.next;  // taken, or none
        if (c.next < slots_.size()) break;
      }
      if (stop_ || job == 2) {
        changed_.notify_all();
        return;
      }
      Slot& slot = slots_[counts_[job].next++];
      slot.state[job] = State::Running;
      face = slot.face;
      ++running_;
    }
    // Computed on this thread without touching the face, then kept for it under the lock unless its caller gave
    // up on this thread meanwhile (the caller then computes its own: the same call, the same bits).
    FaceBoxResult box;
    std::optional<SimFace::MassProperties> mass;
    if (job == 0) {
      box = face->measureBox();
    } else {
      try {
        mass = face->measureMassProperties();
      } catch (...) {
        // Nothing kept: the face's own call computes it again and fails there as it would.
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      State& state = slots_[index_.at(face)].state[job];
      if (state == State::Running) {
        if (job == 0)
          face->keepBox(std::move(box));
        else if (mass)
          face->keepMassProperties(*mass);
        state = State::Done;
        ++counts_[job].done;
      }
      --running_;
    }
    changed_.notify_all();
  }
}

void CostlyFacesAhead::settle(const SimFace* face, Job job) {
  const auto it = index_.find(face);
  if (it == index_.end()) return;
  const size_t j = at(job);
  std::lock_guard<std::mutex> lock(mutex_);
  // A job kept before is seen here: it was kept under this mutex. One not begun, or under way, is given up: the
  // caller never waits for a thread that may run only on idle processors.
  State& state = slots_[it->second].state[j];
  if (state == State::Queued || state == State::Running) {
    state = State::Taken;
    ++counts_[j].taken;
  }
}

bool CostlyFacesAhead::pending(const SimFace* face, Job job) const {
  const auto it = index_.find(face);
  if (it == index_.end()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const State s = slots_[it->second].state[at(job)];
  return s == State::Queued || s == State::Running;
}

void CostlyFacesAhead::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    if (running_ > 0) return false;
    if (stop_ || threads_.empty()) return true;
    return std::none_of(slots_.begin(), slots_.end(),
                        [](const Slot& s) { return s.state[0] == State::Queued || s.state[1] == State::Queued; });
  });
}

size_t CostlyFacesAhead::done(Job job) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[at(job)].done;
}

size_t CostlyFacesAhead::taken(Job job) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[at(job)].taken;
}

}  // namespace sim
