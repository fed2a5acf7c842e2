// The boxes of a read body's curved faces that the body's own box left out (a face whose surface lies well inside
// the other faces' box cannot widen the union), measured on a few threads of their own while the host goes on,
// and handed to the face that asks.
//
// A program asks most of those boxes sooner or later, one face at a time: asked alone, a face's few searches keep
// few threads busy, and the caller waits for every one of them. Measured ahead, each face is the kernel's own box
// (tightBox) on one thread, the same bits as when asked.
//
// Measuring a face reads the face, its wires and edges and their geometry; the kernel's handles count their
// references atomically, and every adaptor, classifier and optimiser it works with is its own. It writes in two
// places, both written for the whole body before any thread starts (SimBody::measureBoxesAhead): the faces'
// check (BRepTools::Update, which refreshes the parameter end points of their edges) and, on a read body's
// planes, the curves of their edges in the plane's parameters (keepPlaneCurves); every later call finds them and
// writes nothing. The host changes a read body's shape nowhere else but in a face's mesh, which waits for these
// threads first (stop()).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sim {

class SimFace;

class FaceBoxesAhead {
 public:
  // Starts measuring the faces' boxes, in their order, on up to `threads` threads.
  FaceBoxesAhead(std::vector<const SimFace*> faces, unsigned threads);
  // Stops: faces not begun are left to be measured when asked; waits for those under way.
  ~FaceBoxesAhead();
  FaceBoxesAhead(const FaceBoxesAhead&) = delete;
  FaceBoxesAhead& operator=(const FaceBoxesAhead&) = delete;

  // Called by a face before it reads its box: a face not begun is taken back (its caller measures it, as it would
  // without this), one under way is waited for. Afterwards no thread here touches the face's box.
  void settle(const SimFace* face);
  // Whether the face is still to be measured here or being measured.
  bool pending(const SimFace* face) const;
  // Waits until no face is being measured and none is left to begin (tests, benchmarks).
  void wait();
  // Faces measured here, and faces taken back by their callers before their turn.
  size_t measured() const;
  size_t taken() const;

  // The threads a body's left-out faces are measured on: a few, fewer than the machine has; 0 measures none.
  static unsigned threads();
  // Tests set 0 (none), 1 and more; kDefault restores the machine's choice.
  static void setThreads(unsigned threads);
  static constexpr unsigned kDefault = ~0u;

 private:
  enum class State { Queued, Measuring, Done, Taken };
  struct Slot {
    const SimFace* face;
    State state = State::Queued;
  };
  void work();

  std::vector<Slot> slots_;
  std::unordered_map<const SimFace*, size_t> index_;  // written before the threads start, only read after
  size_t next_ = 0, running_ = 0, measured_ = 0, taken_ = 0;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace sim
