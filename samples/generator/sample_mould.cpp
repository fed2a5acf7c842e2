#include "samples/generator/sample_mould.h"

#include <cmath>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeWedge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>

#include "host/sim/brep/brep_document.h"
#include "tests/support/part_builder.h"

namespace samples {

namespace {
using support::edges::atHeight;
using support::edges::both;
using support::edges::circular;
using support::edges::within;

constexpr double kCm = 0.1;  // mm to the host's centimetres
constexpr double kTop = 40;  // the block's top, mm
constexpr double kSx = 240, kSy = 170;

gp_Pnt pt(double x, double y, double z) { return gp_Pnt(x * kCm, y * kCm, z * kCm); }

// A cavity with rounded vertical corners whose floor runs into its walls by `floorFillet`.
struct Cavity {
  double x, y, width, length, depth, cornerRadius, floorFillet;
};
constexpr Cavity kCavities[] = {
    {70, 110, 50, 40, 15, 10, 5.0},   // above the smallest blend radius
    {125, 110, 40, 36, 18, 10, 8.0},  // a large floor fillet
    {70, 45, 40, 30, 10, 6, 2.0},     // a small fillet 3D machining leaves alone
    {125, 45, 30, 26, 8, 5, 3.0},     // right at the limit
};

// The ramp: the block's top falls from 40 mm at x = 30 to 35 mm at the left side (about 9.5 degrees).
TopoDS_Shape rampCut() {
  BRepBuilderAPI_MakePolygon p(pt(-1, -1, 35 - 5.0 / 30), pt(30, -1, kTop), pt(30, -1, kTop + 5), pt(-1, -1, kTop + 5),
                               true);
  TopoDS_Face f = BRepBuilderAPI_MakeFace(p.Wire(), true).Face();
  return BRepPrimAPI_MakePrism(f, gp_Vec(0, (kSy + 2) * kCm, 0)).Shape();
}

// A spherical cap of radius 20 mm standing 12 mm above the top.
TopoDS_Shape dome() { return BRepPrimAPI_MakeSphere(pt(175, 110, kTop - 8), 20 * kCm).Shape(); }

// A smooth bump lofted through shrinking ellipses to a point: a freeform (B-spline) face.
TopoDS_Shape bump() {
  BRepOffsetAPI_ThruSections loft(true, false);
  struct Section {
    double z, a, b;
  };
  const Section sections[] = {{kTop - 1, 16, 12}, {kTop + 4, 12, 8.5}, {kTop + 8, 6, 4.5}};
  for (const auto& s : sections) {
    gp_Elips e(gp_Ax2(pt(175, 45, s.z), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)), s.a * kCm, s.b * kCm);
    loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(e).Edge()).Wire());
  }
  loft.AddVertex(BRepBuilderAPI_MakeVertex(pt(175, 45, kTop + 10)).Vertex());
  loft.Build();
  return loft.Shape();
}

// A square boss whose walls lean in by 5 degrees of draft: steep planar walls, a flat top. The wedge's own Y
// axis is the model's Z.
TopoDS_Shape draftBoss() {
  const double x = 220, y = 110, half = 15, z0 = kTop - 1, z1 = kTop + 18;
  const double inset = (z1 - z0) * std::tan(5.0 * M_PI / 180.0);
  gp_Ax2 frame(pt(x - half, y + half, z0), gp_Dir(0, -1, 0), gp_Dir(1, 0, 0));
  return BRepPrimAPI_MakeWedge(frame, 2 * half * kCm, (z1 - z0) * kCm, 2 * half * kCm, inset * kCm, inset * kCm,
                               (2 * half - inset) * kCm, (2 * half - inset) * kCm)
      .Shape();
}

// A dovetail slot run in from the front side: its walls lean outward below the top, faces a tool from above
// cannot reach.
TopoDS_Shape dovetailCut() {
  const double x = 220, top = 10, bottom = 18, floorZ = kTop - 8;
  BRepBuilderAPI_MakePolygon p;
  for (const gp_Pnt& q : {pt(x - bottom / 2, -1, floorZ), pt(x + bottom / 2, -1, floorZ), pt(x + top / 2, -1, kTop),
                          pt(x + top / 2, -1, kTop + 1), pt(x - top / 2, -1, kTop + 1), pt(x - top / 2, -1, kTop)})
    p.Add(q);
  p.Close();
  TopoDS_Face f = BRepBuilderAPI_MakeFace(p.Wire(), true).Face();
  return BRepPrimAPI_MakePrism(f, gp_Vec(0, 66 * kCm, 0)).Shape();
}

// A round-bottomed groove of radius 4 mm along X, with spherical ends.
TopoDS_Shape grooveCut() {
  const double y = 75, x0 = 50, x1 = 185, r = 4;
  TopoDS_Shape s = BRepPrimAPI_MakeCylinder(gp_Ax2(pt(x0, y, kTop), gp_Dir(1, 0, 0)), r * kCm, (x1 - x0) * kCm).Shape();
  s = BRepAlgoAPI_Fuse(s, BRepPrimAPI_MakeSphere(pt(x0, y, kTop), r * kCm).Shape()).Shape();
  return BRepAlgoAPI_Fuse(s, BRepPrimAPI_MakeSphere(pt(x1, y, kTop), r * kCm).Shape()).Shape();
}
}  // namespace

TopoDS_Shape sampleMould() {
  support::PartBuilder b;
  b.box(kSx, kSy, kTop);
  b.cut(rampCut());
  b.fuse(dome()).fuse(bump()).fuse(draftBoss());

  // Cavities whose floors run into their walls by fillets of several radii.
  for (const auto& c : kCavities) {
    b.pocket(
        {.x = c.x, .y = c.y, .width = c.width, .length = c.length, .depth = c.depth, .cornerRadius = c.cornerRadius});
    const double z = kTop - c.depth;
    b.fillet(c.floorFillet, both(atHeight(z), within({c.x - c.width / 2 - 1, c.y - c.length / 2 - 1, z},
                                                     {c.x + c.width / 2 + 1, c.y + c.length / 2 + 1, z})));
  }
  b.cut(grooveCut());
  b.cut(dovetailCut());

  // 2.5D: a flat pocket, through and blind holes, and a through hole whose mouth is rounded by a small torus.
  b.pocket({.x = 70, .y = 150, .width = 40, .length = 20, .depth = 6, .cornerRadius = 4});
  b.hole({.x = 115, .y = 150, .diameter = 6.6});
  b.hole({.x = 130, .y = 150, .diameter = 6.6});
  b.hole({.x = 145, .y = 150, .diameter = 8.0, .depth = 12, .pointAngle = 118});
  b.hole({.x = 165, .y = 150, .diameter = 5.0, .depth = 10, .pointAngle = 118});
  b.hole({.x = 190, .y = 150, .diameter = 10.0});
  b.fillet(1.5, both(circular(5.0), within({184, 144, kTop}, {196, 156, kTop})));
  return b.shape();
}

void writeSampleMould(const std::string& path) { sim::writeStep(sampleMould(), path, "Kelvane sample mould"); }

}  // namespace samples
