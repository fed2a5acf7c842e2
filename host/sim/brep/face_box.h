// A face's box measured in steps that may run on several threads, bit for bit the box faceBox(face) gives; and a
// torus face's box in closed form.
#pragma once

#include <exception>
#include <functional>
#include <optional>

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

// Measures the face's box as faceBox does: a torus face's in closed form at once, any other as the kernel does
// (tightBox), its independent searches handed to `run`; `done` is called once, with the box or the failure, by
// whichever thread completes the face. A face whose box the kernel takes from its edges, or that the replay does
// not cover, is measured at once by tightBox on the calling thread.
void measureFaceBox(const TopoDS_Face& face, const BoxStepRunner& run, std::function<void(FaceBoxResult)> done);

// The box of a face on a ring torus in closed form: its edges' boxes (the kernel's) and the points inside the face
// where a coordinate is extreme over the whole torus (four per coordinate, or a circle where the axis lies along
// it). Exact where the kernel's search approximates it: it may differ from tightBox by the kernel's search
// tolerance and margin (1e-7 cm), and it never leaves out a point of the face. Nothing where the rule does not
// apply (another surface, a spindle torus, a face without edges or pcurves, a circle of extremes that runs through
// the face): the caller asks the kernel. Kernel failures propagate as Standard_Failure.
std::optional<host::Ptr<host::BoundingBox3D>> torusFaceBox(const TopoDS_Face& face);

// The box of a face on a surface of revolution of a B-spline or Bezier profile that lies in a plane with the axis,
// where the face is the whole parameter rectangle: its edges' boxes and those of the meridians facing along and
// against each coordinate (where its derivative across the meridians vanishes), measured as the kernel measures an
// edge. Nothing for other faces (a trimmed one, a profile off the axis's plane).
std::optional<host::Ptr<host::BoundingBox3D>> revolutionFaceBox(const TopoDS_Face& face);
// The two above, whichever applies.
std::optional<host::Ptr<host::BoundingBox3D>> closedFormFaceBox(const TopoDS_Face& face);

}  // namespace sim
