// What is costly about a read body's curved faces that its own box left out (a face whose surface lies well inside
// the other faces' box cannot widen the union) - their boxes, then their areas and centroids - computed on a few
// threads of their own while the host goes on, and handed to the face that asks.
//
// A program asks most of those boxes sooner or later, one face at a time: asked alone, a face's few searches keep
// few threads busy, and the caller waits for every one of them; the areas of sphere, torus and B-spline faces cost
// milliseconds each. Computed ahead, each is the kernel's own call (tightBox, BRepGProp::SurfaceProperties) on
// one thread, the same bits as when asked. The threads run on otherwise idle processors only, and a face never
// waits for them: what they have not kept when it asks, it computes itself.
//
// Both read the face, its wires and edges and their geometry; the kernel's handles count their references
// atomically, and every adaptor, classifier, integrator and optimiser they work with is their own. What the box
// would write (the faces' checks, a read plane's edge curves) SimBody::settle wrote before these threads start;
// a later write (a face's mesh) goes through SimBody::beginWrite, which stops them first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sim {

class SimFace;

class CostlyFacesAhead {
 public:
  enum class Job { Box, MassProperties };

  // Starts computing the boxes of the faces `measureBox` marks, then the mass properties of all, in the faces'
  // order, on up to `threads` threads.
  CostlyFacesAhead(std::vector<const SimFace*> faces, const std::vector<bool>& measureBox, unsigned threads);
  // Stops: what has not begun is left to be computed when asked; waits for what is under way.
  ~CostlyFacesAhead();
  CostlyFacesAhead(const CostlyFacesAhead&) = delete;
  CostlyFacesAhead& operator=(const CostlyFacesAhead&) = delete;

  // Called by a face before it reads its box (its mass properties): one computed here is kept by now; one not
  // begun or under way is given up (its caller computes it, as it would without this; a result still under way
  // is dropped). Never waits for a thread; afterwards no thread here touches that part of the face.
  void settle(const SimFace* face, Job job);
  // Whether the face's job is still to be done here or under way.
  bool pending(const SimFace* face, Job job) const;
  // Waits until nothing is under way and nothing is left to begin (tests, benchmarks).
  void wait();
  // Jobs kept for their faces here, and jobs their callers gave up on (before or while they ran).
  size_t done(Job job) const;
  size_t taken(Job job) const;

  // The threads a body's costly faces are computed on: a few, fewer than the machine has; 0 computes nothing.
  static unsigned threads();

 private:
  enum class State { None, Queued, Running, Done, Taken };  // None: nothing to do here
  struct Slot {
    const SimFace* face;
    State state[2] = {State::Queued, State::Queued};
  };
  struct Counts {
    size_t next = 0, done = 0, taken = 0;
  };
  static size_t at(Job job) { return job == Job::Box ? 0 : 1; }
  void work();

  std::vector<Slot> slots_;
  std::unordered_map<const SimFace*, size_t> index_;  // written before the threads start, only read after
  Counts counts_[2];
  size_t running_ = 0;
  bool stop_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace sim
