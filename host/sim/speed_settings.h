// How the simulated host goes faster than the plain computation while giving the same answers: shortcuts that
// compute the plain bits another way, results kept for the next call that asks the same, and threads (work
// split over several, work begun ahead). The fast-path tests run parts both ways in one build and compare the
// results byte for byte, so every such path is behind these settings and nowhere else.
//
// The environment gives the settings once, at the first call: KELVANE_SIM_REFERENCE set to anything but "" or
// "0" runs the plain computation (SpeedSettings::reference()), otherwise everything is on. A test puts other
// settings in force with a SpeedScope; bodies made and libraries opened while they are in force follow them.
#pragma once

namespace sim {

struct SpeedSettings {
  // A thread count that leaves the number to the work's own rule (a share of the processors).
  static constexpr unsigned kMachine = ~0u;

  // Answers computed another way that gives the plain computation's bits: a classifier's shortcut, a face's box
  // in steps, a parse in one pass, geometry copied instead of made again, entities in a body's arena.
  bool shortcuts = true;
  // Results kept for the next call that asks the same: on entities (boxes, vertices, distances, points on a
  // face) and in the process-wide stores (kept_results.h).
  bool keeping = true;
  struct Threads {
    // Work begun on threads of its own for a later call to take over: outlines, meshes and tool libraries
    // ahead, pocket plans ahead, a read's teardown and boxes.
    bool ahead = true;
    // Work split over threads the caller waits for, the caller among them (1: the caller alone).
    unsigned beside = kMachine;
    // The threads a body's faces' boxes are measured on, the caller among them.
    unsigned faceBoxes = kMachine;
    // The threads a body's costly faces are computed ahead on (0: none).
    unsigned costlyFaces = kMachine;
    bool operator==(const Threads&) const = default;
  } threads;

  bool operator==(const SpeedSettings&) const = default;

  // Everything on, threads as the machine gives them.
  static SpeedSettings fast() { return {}; }
  // The plain computation: no shortcut, nothing kept, everything on the calling thread.
  static SpeedSettings reference();
};

// The settings in force.
SpeedSettings speed();

// Puts settings in force for its lifetime and those it found back at its end, whatever the test does meanwhile.
class SpeedScope {
 public:
  explicit SpeedScope(const SpeedSettings& settings);
  SpeedScope() : SpeedScope(speed()) {}
  ~SpeedScope();
  SpeedScope(const SpeedScope&) = delete;
  SpeedScope& operator=(const SpeedScope&) = delete;
  // Other settings in force until the next set or the scope's end.
  void set(const SpeedSettings& settings);

 private:
  SpeedSettings was_;
};

}  // namespace sim
