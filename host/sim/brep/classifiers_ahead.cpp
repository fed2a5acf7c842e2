/*
 * Builds face classifiers on worker threads and hands each out at most once, by slot. The
 * constructor lays out slots and build order on the calling thread; start() then launches workers
 * that walk that order. Each slot's state, guarded by one mutex, settles whether a worker builds
 * it or take() withdraws it first. A condition variable tells take() and wait() when states
 * change.
 */
#include "host/sim/brep/classifiers_ahead.h"

#include <algorithm>
#include <system_error>

#include <time.h>

#include <BRepTools.hxx>
#include <Standard_Failure.hxx>
#include "host/sim/speed_settings.h"
#include "host/sim/work_ahead.h"

namespace sim {

namespace {
// Workers read this without a lock, so it must be set while none is running.
std::function<void(const std::atomic<bool>&)> build_hook;

// Processor time of the calling thread alone: both readings of a difference must come from the
// same thread, and time spent blocked does not count.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
}  // namespace

unsigned ClassifiersAhead::threads() {
  // Few: the builds are short, and the box threads, the ring offsets and the plans ahead want the machine too.
  constexpr unsigned kMaxThreads = 3;
  return aheadThreads(speed().threads.classifiers, SpeedSettings::kMachine, kMaxThreads);
}

void ClassifiersAhead::setBuildHook(std::function<void(const std::atomic<bool>&)> hook) {
  build_hook = std::move(hook);
}

ClassifiersAhead::ClassifiersAhead(std::vector<TopoDS_Face> faces, double tolerance,
                                   const std::function<std::optional<LoopFaces>(const TopoDS_Face&)>& loopsOf)
    : tolerance_(tolerance), slots_(faces.size()), splits_(faces.size()) {
  // What a classifier would write is written here, before any thread starts: the faces' checks, and those of the
  // loops' faces made here.
  try {
    for (const auto& f : faces) BRepTools::Update(f);
    for (size_t i = 0; i < faces.size(); ++i) {
      slots_[i].face = faces[i];
      auto loops = loopsOf(faces[i]);
      if (!loops) {
        order_.push_back(i);
        continue;
      }
      auto split = std::make_unique<Split>();
      split->faces = std::move(*loops);
      auto add = [&](const TopoDS_Face& f) {
        BRepTools::Update(f);
        // Loop slots go after the faces' own. With three faces where face 1 splits into an outer
        // wire and two loops, they become slots 3, 4 and 5, and the order is 0, 3, 4, 5, 2. Slots
        // must not grow once workers run, as they hold references into the vector.
        slots_.emplace_back();
        slots_.back().face = f;
        order_.push_back(slots_.size() - 1);
        return slots_.size() - 1;
      };
      split->outer = add(split->faces.outer);
      for (const auto& loop : split->faces.loops) split->loops.push_back(add(loop.second));
      splits_[i] = std::move(split);
    }
  } catch (const Standard_Failure&) {
    // A face the kernel cannot walk: nothing is built ahead, each face builds its own as before.
    order_.clear();
    splits_.clear();
    splits_.resize(faces.size());
    return;
  }
  // A split face's own slot is not in the order, so it stays Taken and take() gives null for it.
  for (size_t i : order_) slots_[i].state = State::Pending;
}

bool ClassifiersAhead::start(unsigned threads) {
  if (!threads_.empty()) return true;
  if (stop_) return false;
  try {
    while (threads_.size() < std::min<size_t>(threads, order_.size())) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those running build them all.
  }
  if (!threads_.empty()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& s : slots_) s.state = State::Taken;  // none built: each face builds its own
  return false;
}

const ClassifiersAhead::Split* ClassifiersAhead::split(size_t index) const {
  return index < splits_.size() ? splits_[index].get() : nullptr;
}

ClassifiersAhead::~ClassifiersAhead() { stop(); }

void ClassifiersAhead::stop() {
  // Raised before the joins: workers test it between builds, so each join waits for at most the
  // build in hand. Classifiers already built can still be taken afterwards.
  stop_ = true;
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void ClassifiersAhead::work() {
  for (;;) {
    if (stop_) return;
    // The atomic increment gives each position to one worker, so no slot is built twice.
    const size_t k = next_++;
    if (k >= order_.size()) return;
    Slot& slot = slots_[order_[k]];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (slot.state != State::Pending) continue;  // taken before its turn
      slot.state = State::Building;
      ++building_;
    }
    if (build_hook) build_hook(stop_);
    const double start = threadSeconds();
    std::unique_ptr<BRepTopAdaptor_FClass2d> built;
    try {
      // Built without the mutex held, so other slots can be taken meanwhile.
      built = std::make_unique<BRepTopAdaptor_FClass2d>(slot.face, tolerance_);
    } catch (const Standard_Failure&) {
      // The face builds its own when asked, and fails there as it would have.
    } catch (const std::bad_alloc&) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.classifier = std::move(built);
      // Set even when the build failed, with a null classifier; otherwise a take() waiting on this
      // slot would never wake.
      slot.state = State::Built;
      processor_ += threadSeconds() - start;
      --building_;
      if (slot.classifier) ++built_;
    }
    changed_.notify_all();
  }
}

std::unique_ptr<BRepTopAdaptor_FClass2d> ClassifiersAhead::take(size_t slotIndex, const TopoDS_Face& face) {
  if (slotIndex >= slots_.size()) return nullptr;
  Slot& slot = slots_[slotIndex];
  std::unique_lock<std::mutex> lock(mutex_);
  // Checked before the state is touched, so a call with the wrong face leaves the classifier for
  // the right one.
  if (!slot.face.IsEqual(face)) return nullptr;
  changed_.wait(lock, [&] { return slot.state != State::Building; });
  const State was = slot.state;
  slot.state = State::Taken;
  if (was == State::Pending) {
    ++left_;
    lock.unlock();
    // Withdrawing the last pending slot may be what wait() is waiting for.
    changed_.notify_all();
    return nullptr;
  }
  if (was != State::Built || !slot.classifier) return nullptr;
  ++taken_;
  return std::move(slot.classifier);
}

void ClassifiersAhead::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without threads a pending slot would never change, and the wait would not end.
  if (threads_.empty()) return;
  changed_.wait(lock, [&] {
    return building_ == 0 &&
           std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == State::Pending; });
  });
}

size_t ClassifiersAhead::built() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return built_;
}

size_t ClassifiersAhead::building() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return building_;
}

size_t ClassifiersAhead::leftToFaces() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return left_;
}

double ClassifiersAhead::processorSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return processor_;
}

size_t ClassifiersAhead::taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

}  // namespace sim
