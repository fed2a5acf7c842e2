#include "host/sim/brep/classifiers_ahead.h"

#include <algorithm>

#include <time.h>

#include <BRepTools.hxx>
#include <Standard_Failure.hxx>
#include "host/sim/speed_settings.h"
#include "host/sim/work_ahead.h"

namespace sim {

namespace {
std::function<void(const std::atomic<bool>&)> build_hook;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
}  // namespace

unsigned ClassifiersAhead::threads() { return aheadThreads(speed().threads.classifiers, SpeedSettings::kMachine); }

void ClassifiersAhead::setBuildHook(std::function<void(const std::atomic<bool>&)> hook) {
  build_hook = std::move(hook);
}

ClassifiersAhead::ClassifiersAhead(std::vector<TopoDS_Face> faces, double tolerance,
                                   const std::function<std::optional<LoopFaces>(const TopoDS_Face&)>& loopsOf)
    : tolerance_(tolerance), slots_(faces.size()), splits_(faces.size()) {
  // What a classifier would write is written here, before any build starts: the faces' checks, and those of the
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
  for (size_t i : order_) slots_[i].ahead = true;
}

bool ClassifiersAhead::start(unsigned threads, work::Group* group) {
  if (stop_) return false;
  if (threads == 0 || order_.empty()) {
    for (auto& s : slots_) s.ahead = false;  // none built: each face builds its own
    return false;
  }
  if (!group) {
    own_ = std::make_unique<work::Group>();
    group = own_.get();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i : order_) {
    Slot& slot = slots_[i];
    // One taken before the builds start is the face's own.
    if (!slot.taken && !slot.built.valid())
      slot.built = work::Ahead<Classifier>(*group, [this, &slot] { return build(slot); });
  }
  return true;
}

const ClassifiersAhead::Split* ClassifiersAhead::split(size_t index) const {
  return index < splits_.size() ? splits_[index].get() : nullptr;
}

ClassifiersAhead::~ClassifiersAhead() {
  stop_ = true;
  for (auto& s : slots_) s.built.take();
}

void ClassifiersAhead::stop() {
  stop_ = true;
  for (auto& s : slots_) s.built.stop();
}

ClassifiersAhead::Classifier ClassifiersAhead::build(Slot& slot) {
  slot.begun = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++building_;
  }
  if (build_hook) build_hook(stop_);
  const double start = threadSeconds();
  Classifier built;
  try {
    built = std::make_unique<BRepTopAdaptor_FClass2d>(slot.face, tolerance_);
  } catch (const Standard_Failure&) {
    // The face builds its own when asked, and fails there as it would have.
  } catch (const std::bad_alloc&) {
    // Likewise.
  }
  std::lock_guard<std::mutex> lock(mutex_);
  processor_ += threadSeconds() - start;
  --building_;
  if (built) ++built_;
  return built;
}

std::unique_ptr<BRepTopAdaptor_FClass2d> ClassifiersAhead::take(size_t slotIndex, const TopoDS_Face& face) {
  if (slotIndex >= slots_.size()) return nullptr;
  Slot& slot = slots_[slotIndex];
  if (!slot.face.IsEqual(face)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!slot.ahead || slot.taken) return nullptr;
    slot.taken = true;
  }
  std::optional<Classifier> got = slot.built.take();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!slot.begun) ++left_;
  if (!got || !*got) return nullptr;
  ++taken_;
  return std::move(*got);
}

void ClassifiersAhead::wait() {
  for (auto& s : slots_) s.built.finish();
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
