// Test parts in a few lines, in millimetres:
//
//   auto part = support::PartBuilder().box(100, 80, 30)
//                   .pocket({.x = 30, .y = 40, .width = 40, .length = 30, .depth = 10, .cornerRadius = 5})
//                   .hole({.x = 80, .y = 20, .diameter = 8.5})
//                   .build();
//
// The part's model space is the host's (centimetres); the builder converts. Features are cut down from the part's
// top face (or from `from` when given) and run 1 mm clear above it, so every cut opens cleanly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <Geom_BSplineCurve.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/application.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"

namespace support {

// A side of the box, for pockets that run out through it.
enum class Side { None, XMin, XMax, YMin, YMax };

struct Pocket {
  double x = 0, y = 0;             // centre in the top face
  double width = 10, length = 10;  // along X and along Y
  double depth = 5;                // ignored when through
  double cornerRadius = 0;         // vertical corners; 0 = sharp
  bool through = false;
  Side openSide = Side::None;                 // extends the pocket out through that side of the box
  std::optional<double> from = std::nullopt;  // height the pocket is cut down from; default the part's top
};

struct Hole {
  double x = 0, y = 0;
  double diameter = 5;
  double depth = 0;         // 0 = through
  double pointAngle = 0;    // drill point included angle in degrees; 0 = flat bottom
  double mouthChamfer = 0;  // 45 degree chamfer at the hole's mouth, mm (a cone cut, the wall stays whole)
  bool splitWall = false;   // the wall written as two half-cylinder faces, as many exporters write it
  // Heights (mm) at which the wall is written as faces stacked along its axis, meeting on a seam circle there,
  // as an exporter splitting a wall or a modelling history leaves it.
  std::vector<double> splitAt = {};
  std::optional<double> from = std::nullopt;
};

struct Counterbore {
  double x = 0, y = 0;
  double diameter = 6.6;     // the hole
  double boreDiameter = 11;  // the counterbore
  double boreDepth = 6.4;
  double depth = 0;  // the hole's depth from the top; 0 = through
};

struct Boss {
  double x = 0, y = 0;
  double diameter = 10;
  double height = 5;  // above the part's top
};

// An edge as a filter sees it, in millimetres.
struct EdgeInfo {
  host::Point3D start, mid, end;
  bool line = false, circle = false;  // circle: full circle or arc
  double radius = 0;
};
using EdgeFilter = std::function<bool(const EdgeInfo&)>;

namespace edges {
EdgeFilter all();
// Edges lying wholly at height z.
EdgeFilter atHeight(double z);
// Straight edges parallel to Z.
EdgeFilter vertical();
// Circles and arcs, optionally of one radius.
EdgeFilter circular(std::optional<double> radius = std::nullopt);
// Edges whose three sample points lie in the box.
EdgeFilter within(host::Point3D min, host::Point3D max);
EdgeFilter both(EdgeFilter a, EdgeFilter b);
}  // namespace edges

struct Part;
class PartBuilder;

// 4 x 3 features of every kind the host treats apart, 30 mm apart from (15, 15): through, blind and split-wall
// holes, counterbores, rounded pockets, a pocket with an island. On a base of at least 120 x 90 x 20 mm.
void addFeatureGrid(PartBuilder& b);

class PartBuilder {
 public:
  // ---- base solids (the first call sets the part; later ones are added to it)
  PartBuilder& box(double sx, double sy, double sz);  // (0,0,0) to (sx,sy,sz)
  PartBuilder& boxAt(double x0, double y0, double z0, double sx, double sy, double sz);
  PartBuilder& cylinder(double x, double y, double z0, double diameter, double height);
  PartBuilder& sphere(double x, double y, double z, double diameter);
  // A smooth mound over the ellipse of half-axes rx (along X) and ry centred on (x, y), rising from z0 to
  // z0 + height: one B-spline face lofted through shrinking ellipses to its peak, added to the part.
  PartBuilder& splineDome(double x, double y, double z0, double height, double rx, double ry);
  // A plate whose outline is a rectangle with rounded vertical corners.
  PartBuilder& roundedPlate(double sx, double sy, double sz, double cornerRadius);
  // A block centred on (x, y) from z0 up to z1 with rounded vertical corners, added to the part (an island
  // standing on a pocket floor, a rib).
  PartBuilder& block(double x, double y, double width, double length, double z0, double z1, double cornerRadius = 0);

  // ---- features
  PartBuilder& pocket(const Pocket& p);
  PartBuilder& hole(const Hole& h);
  PartBuilder& counterbore(const Counterbore& c);
  PartBuilder& boss(const Boss& b);
  // Rounds / bevels the edges the filter picks; throws when nothing is picked or the kernel refuses. The kernel
  // may split closed faces (a hole's wall) it passes over: cut holes after the fillets when that matters.
  PartBuilder& fillet(double radius, const EdgeFilter& which);
  PartBuilder& chamfer(double distance, const EdgeFilter& which);
  // Shapes in centimetres, for what the helpers above do not cover.
  PartBuilder& cut(const TopoDS_Shape& tool);
  PartBuilder& fuse(const TopoDS_Shape& tool);

  // ---- placement of the whole part
  PartBuilder& rotate(char axis, double degrees);   // about a model axis through the origin
  PartBuilder& flip() { return rotate('x', 180); }  // upside down: the top now faces -Z
  PartBuilder& translate(double dx, double dy, double dz);

  // ---- results
  // The part's top height in mm (the box top; bosses stand above it).
  double top() const { return top_; }
  // Centimetres.
  const TopoDS_Shape& shape() const;
  Part build(const std::string& name = "Part") const;

 private:
  PartBuilder& chamferMouth(double x, double y, double top, double radius, double size);
  TopoDS_Shape shape_;
  double top_ = 0;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, z0_ = 0;  // the base's extent, mm
};

// A built part: a document holding a design with the part as its one body.
struct Part {
  host::Ptr<sim::SimDocument> document;
  host::Ptr<sim::SimDesign> design;
  host::Ptr<host::BRepBody> body;

  // Makes the part the application's active document.
  void activate(sim::SimApplication& app) const;
  // A CAM setup on the body: by default Z up with its origin at the stock top; `flipped` machines from below,
  // `stockOffsetMm` grows the stock. Build the part rotated (PartBuilder::rotate) for a setup whose axes are not
  // the model's.
  host::Ptr<host::Setup> setup(const sim::SetupOptions& options = {}) const;
  // Faces of one surface kind, in host order.
  std::vector<host::Ptr<host::BRepFace>> facesOfType(host::SurfaceTypes type) const;
  // The face through a point given in millimetres; null when none.
  host::Ptr<host::BRepFace> faceAt(double x, double y, double z) const;
};

// One shape held at several placements, as a fixture layout holds one part: a component whose body is the
// shape (centimetres), placed once per transform. Each occurrence's body is a proxy in the root's coordinates.
struct Placements {
  host::Ptr<sim::SimDocument> document;
  host::Ptr<sim::SimDesign> design;
  host::Entities occurrences;  // in placement order: a setup over all of them machines every placed body
};
Placements place(const TopoDS_Shape& shape, const std::vector<gp_Trsf>& placements, const std::string& name = "Part");

// A cubic B-spline curve through its poles (fewer poles, a lower degree), clamped at both ends, knots evenly spaced.
Handle(Geom_BSplineCurve) clampedSpline(const std::vector<gp_Pnt>& poles);

}  // namespace support
