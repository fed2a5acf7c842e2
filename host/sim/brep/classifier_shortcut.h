// Point-in-face answers on planes and cylinders without building the kernel's face classifier, where the answer is
// certain.
//
// The kernel's classifier (BRepTopAdaptor_FClass2d) walks each wire with a wire explorer, samples every edge's
// curve in the face into one polygon per wire, orients each polygon by its area and answers from the polygons'
// crossing parities; within its own tolerance of a polygon (the tolerance asked, or the polygon's largest sag if
// that is more) it asks a full face classifier instead. Building it samples every edge in 2D and in 3D, which a
// face asked about once pays in full.
//
// On a plane whose edge curves in the face are lines and circle or ellipse arcs, or a cylinder whose edge curves
// in the face are lines, and whose edges are neither tiny nor joined across gaps where the kernel's sampling could
// drop points, the host knows what that polygon must be without sampling: each edge's samples lie in the box of
// its curve, consecutive edges meet in a box holding both ends, its sag is the arc's chord sag at the kernel's
// sampling step and its area is the end points' polygon plus each arc's inscribed segment. A point outside every
// such box (grown by the tolerance and the sag) then has the same parity in the kernel's polygon as in the
// polygon of the edges' end points, so the wire's verdict is known; a point nearer an edge, or a wire that does
// not meet these conditions, is left to the kernel's classifier.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <TopAbs_State.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt2d.hxx>

namespace sim {

class ClassifierShortcut {
 public:
  // Null unless `face` lies on a plane or a cylinder.
  static std::unique_ptr<ClassifierShortcut> make(const TopoDS_Face& face);

  struct Surface {
    double scale = 1;   // the face's placement scales the surface by this much in space
    double radius = 0;  // a cylinder's; 0 for a plane
  };

  struct Wire {
    struct Box {
      double umin, vmin, umax, vmax;
    };
    std::vector<Box> boxes;       // per edge: its curve's samples and the join from the previous edge's end
    std::vector<gp_Pnt2d> ends;   // the edges' start and end points, edge after edge
    double sag = 0;               // the most the kernel's polygon sags off a chord (its tolerance floor aside)
    double slack = 0;             // rounding of the kernel's samples
    bool materialInside = false;  // the kernel orients the polygon counter-clockwise
  };

  // The wires the kernel's classifier over `classifierFace` (this face's surface with some or all of its wires)
  // walks, in its order; empty when any of them cannot be predicted.
  std::vector<const Wire*> wiresOf(const TopoDS_Face& classifierFace);

  // The state that classifier, built with `tolerance`, gives `uv` (no periodic shift), when it is certain.
  static std::optional<TopAbs_State> state(const std::vector<const Wire*>& wires, const gp_Pnt2d& uv, double tolerance);

 private:
  explicit ClassifierShortcut(const Surface& surface) : surface_(surface) {}
  Surface surface_;
  // Predicted once per wire, by the wire's shape; null: cannot be predicted.
  std::unordered_multimap<const void*, std::pair<TopoDS_Wire, std::unique_ptr<Wire>>> wires_;
};

}  // namespace sim
