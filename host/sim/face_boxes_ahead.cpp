#include "host/sim/face_boxes_ahead.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "host/sim/brep_entities.h"

namespace sim {

namespace {
std::atomic<unsigned> ahead_threads{FaceBoxesAhead::kDefault};
}  // namespace

unsigned FaceBoxesAhead::threads() {
  // Few: each face is one thread's work, and the run's own threads (plans, offsets, classifiers) want the
  // machine too. On a read part with dozens of such faces four measure them before the program asks most.
  constexpr unsigned kMaxThreads = 4;
  const unsigned set = ahead_threads;
  if (set != kDefault) return set;
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 1 ? std::min(machine - 1, kMaxThreads) : 0;
}

void FaceBoxesAhead::setThreads(unsigned threads) { ahead_threads = threads; }

FaceBoxesAhead::FaceBoxesAhead(std::vector<const SimFace*> faces, unsigned threads) {
  slots_.reserve(faces.size());
  for (const SimFace* f : faces) {
    if (!f || index_.count(f)) continue;
    index_.emplace(f, slots_.size());
    slots_.push_back({f});
  }
  if (slots_.empty() || threads == 0) {
    for (auto& s : slots_) s.state = State::Taken;  // none measured here: each face measures its own
    return;
  }
  try {
    while (threads_.size() < std::min<size_t>(threads, slots_.size())) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those running measure them all.
  }
  if (threads_.empty()) {
    for (auto& s : slots_) s.state = State::Taken;
  }
}

FaceBoxesAhead::~FaceBoxesAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  for (auto& t : threads_) t.join();
}

void FaceBoxesAhead::work() {
  for (;;) {
    const SimFace* face = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (next_ < slots_.size() && slots_[next_].state != State::Queued) ++next_;  // taken back before its turn
      if (stop_ || next_ >= slots_.size()) {
        changed_.notify_all();
        return;
      }
      slots_[next_].state = State::Measuring;
      face = slots_[next_++].face;
      ++running_;
    }
    // The box or its failure, kept for the face's next boundingBox() exactly as when asked alone.
    face->prepareBox();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[index_.at(face)].state = State::Done;
      --running_;
      ++measured_;
    }
    changed_.notify_all();
  }
}

void FaceBoxesAhead::settle(const SimFace* face) {
  const auto it = index_.find(face);
  if (it == index_.end()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& slot = slots_[it->second];
  if (slot.state == State::Queued) {
    slot.state = State::Taken;
    ++taken_;
    return;
  }
  // Its measure's writes are seen here: they were made before its state became Done, under this mutex.
  changed_.wait(lock, [&] { return slot.state != State::Measuring; });
}

bool FaceBoxesAhead::pending(const SimFace* face) const {
  const auto it = index_.find(face);
  if (it == index_.end()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const State s = slots_[it->second].state;
  return s == State::Queued || s == State::Measuring;
}

void FaceBoxesAhead::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    if (running_ > 0) return false;
    if (stop_ || threads_.empty()) return true;
    return std::none_of(slots_.begin() + static_cast<std::ptrdiff_t>(next_), slots_.end(),
                        [](const Slot& s) { return s.state == State::Queued; });
  });
}

size_t FaceBoxesAhead::measured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return measured_;
}

size_t FaceBoxesAhead::taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

}  // namespace sim
