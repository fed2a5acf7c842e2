// What is costly about a read body's curved faces that its own box left out (a face whose surface lies well inside
// the other faces' box cannot widen the union) - their boxes, then their areas and centroids - computed on the
// pool's idle lane while the host goes on, and handed to the face that asks.
//
// A program asks most of those boxes sooner or later, one face at a time: asked alone, a face's few searches keep
// few threads busy, and the caller waits for every one of them; the areas of sphere, torus and B-spline faces cost
// milliseconds each. Computed ahead, each is the host's own call (faceBox, BRepGProp::SurfaceProperties) on
// one thread, the same bits as when asked. They run on otherwise idle processors only, and a face never waits for
// them: what they have not kept when it asks, it computes itself.
//
// Both read the face, its wires and edges and their geometry; the kernel's handles count their references
// atomically, and every adaptor, classifier, integrator and optimiser they work with is their own. What the box
// would write (the faces' checks, a read plane's edge curves) SimBody::settle wrote before these jobs start; a
// later write (a face's mesh) goes through SimBody::beginWrite, which stops them first.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/sim/work_pool.h"

namespace sim {

class SimFace;

class CostlyFacesAhead {
 public:
  enum class Job { Box, MassProperties };

  // Starts computing the boxes of the faces `measureBox` marks, then the mass properties of all, in the faces'
  // order, on the idle lane of `group` (one of its own when null); 0 `threads` computes nothing.
  CostlyFacesAhead(std::vector<const SimFace*> faces, const std::vector<bool>& measureBox, unsigned threads,
                   work::Group* group = nullptr);
  // Stops: what has not begun is left to be computed when asked; waits for what is under way, raising it to
  // normal priority first (a busy processor would starve it).
  ~CostlyFacesAhead();
  CostlyFacesAhead(const CostlyFacesAhead&) = delete;
  CostlyFacesAhead& operator=(const CostlyFacesAhead&) = delete;

  // Called by a face before it reads its box (its mass properties): one computed here is kept by now; one not
  // begun or under way is given up (its caller computes it, as it would without this; a result still under way
  // is dropped). Never waits for a job; afterwards no job here touches that part of the face.
  void settle(const SimFace* face, Job job);
  // Whether the face's job is still to be done here or under way.
  bool pending(const SimFace* face, Job job) const;
  // Waits until nothing is under way and nothing is left to begin, computing here what has not begun (tests,
  // benchmarks).
  void wait();
  // Jobs kept for their faces here, and jobs their callers gave up on (before or while they ran).
  size_t done(Job job) const;
  size_t taken(Job job) const;

  // Whether a body's costly faces are computed ahead: on the pool's workers, none on a single processor; 0
  // computes nothing.
  static unsigned threads();

 private:
  struct Slot;  // a face's jobs, each a result computed ahead (work::Ahead)
  static size_t at(Job job) { return job == Job::Box ? 0 : 1; }

  std::vector<std::unique_ptr<Slot>> slots_;
  std::unordered_map<const SimFace*, size_t> index_;  // written before the jobs start, only read after
  std::atomic<size_t> done_[2] = {0, 0}, taken_[2] = {0, 0};
  std::unique_ptr<work::Group> own_;
};

}  // namespace sim
