// The kernel's face classifiers of a body's faces, built ahead on a few threads of their own while the host goes
// on, and handed to the face that asks for one first.
//
// A read part has most of its faces asked whether a point lies on them; on a plane or a cylinder the classifier
// shortcut answers most points, but near an edge, and on every other surface, the kernel's classifier
// (BRepTopAdaptor_FClass2d) is built. Built here with the same face and tolerance, it is the same object the
// face would have built: its answers are the same.
//
// Building a classifier reads the face, its wires and edges and their geometry; the kernel's handles count their
// references atomically, and every adaptor it evaluates through is its own. It writes in two places, both made
// before any thread starts: the face's check (BRepTools::Update, which refreshes its edges' parameter end points
// once per face), made here for faces not checked yet, and, on a plane of a read body, the curves of its edges in
// the plane's parameters. A body's builds start only once it is settled (SimBody::settle made both, and the
// loop faces it hands here), and a later write (meshing) stops them first (SimBody::beginWrite).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <BRepTopAdaptor_FClass2d.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

namespace sim {

// The faces a plane with many loops is classified on, loop by loop: its outer wire alone, and with each other
// wire (in the face's order).
struct LoopFaces {
  TopoDS_Face outer;
  std::vector<std::pair<TopoDS_Wire, TopoDS_Face>> loops;
};

class ClassifiersAhead {
 public:
  // The classifiers of a body's `faces` (all of them: each is checked here; a read body's planes' curves must be
  // stored) with `tolerance`: the face's own, or those of its loops when `loopsOf` gives them. Slot i is face
  // i's own.
  ClassifiersAhead(std::vector<TopoDS_Face> faces, double tolerance,
                   const std::function<std::optional<LoopFaces>(const TopoDS_Face&)>& loopsOf);
  // Starts building them in their order on up to `threads` threads; false when none could be had (or a face could
  // not be walked): then none is built and each face builds its own.
  bool start(unsigned threads);

  // Stops the threads, waiting for the builds under way.
  ~ClassifiersAhead();
  // The same, before a write on the faces' shapes: what has not begun is left to the faces, and none starts after.
  void stop();
  ClassifiersAhead(const ClassifiersAhead&) = delete;
  ClassifiersAhead& operator=(const ClassifiersAhead&) = delete;

  // A face classified loop by loop: its loops' faces and the slots of their classifiers.
  struct Split {
    LoopFaces faces;
    size_t outer = 0;
    std::vector<size_t> loops;
  };
  // Null unless face `index` is classified loop by loop.
  const Split* split(size_t index) const;

  double tolerance() const { return tolerance_; }
  // How many classifiers are built ahead: one per slot but those of faces classified loop by loop.
  size_t size() const { return order_.size(); }
  // The classifier of slot `slot` when `face` is its face: waits for it when its build has begun; null when it
  // has not (no thread builds it after this call) or was taken before.
  std::unique_ptr<BRepTopAdaptor_FClass2d> take(size_t slot, const TopoDS_Face& face);
  // Waits until no build is under way and none is left to start (tests, benchmarks).
  void wait();
  // How many classifiers were built ahead, how many of them were taken, and the processor time of the threads
  // that built them (seconds, of those that have finished).
  size_t built() const;
  size_t taken() const;
  // How many were asked for before their build began (each face built its own).
  size_t leftToFaces() const;
  // How many are being built now.
  size_t building() const;
  double processorSeconds() const;

  // The threads a body's classifiers are built on: a few, fewer than the machine has; 0 builds none.
  static unsigned threads();
  // Tests: called on a build's thread as the build begins, with the flag stop() raises (null: none).
  static void setBuildHook(std::function<void(const std::atomic<bool>& stopping)> hook);

 private:
  enum class State { Pending, Building, Built, Taken };
  struct Slot {
    TopoDS_Face face;
    State state = State::Taken;  // a face left out is as one taken
    std::unique_ptr<BRepTopAdaptor_FClass2d> classifier;
  };
  void work();

  const double tolerance_;
  std::vector<Slot> slots_;
  std::vector<size_t> order_;                   // of the builds
  std::vector<std::unique_ptr<Split>> splits_;  // by face
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t building_ = 0, built_ = 0, taken_ = 0, left_ = 0;
  double processor_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace sim
