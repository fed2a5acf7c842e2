// A face's tight box measured in steps that may run on several threads, bit for bit the box tightBox(face) gives.
#pragma once

#include <exception>
#include <functional>

#include <TopoDS_Face.hxx>

#include "host/api/brep.h"

namespace sim {

// What a face's box came to: the box (none where the kernel's is void) or the failure boundingBox() throws.
struct FaceBoxResult {
  host::Ptr<host::BoundingBox3D> box;
  std::exception_ptr failure;
};

// Runs a step on some thread, or at once; `urgent` steps are the few that the rest of a face's box waits for.
// A step may hand out further steps.
using BoxStepRunner = std::function<void(std::function<void()> step, bool urgent)>;

// Measures the face's box as the kernel does (tightBox), its independent searches handed to `run`; `done` is
// called once, with the box or the failure, by whichever thread completes the face. A face whose box the kernel
// takes from its edges, or that the replay does not cover, is measured at once by tightBox on the calling thread.
void measureFaceBox(const TopoDS_Face& face, const BoxStepRunner& run, std::function<void(FaceBoxResult)> done);

}  // namespace sim
