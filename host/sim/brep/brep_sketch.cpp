/*
 * Builds sketches on planes or planar faces and fills them with points, lines, arcs and circles.
 * SimSketches::add fixes the sketch-to-model matrix, and each later add call uses it to make a
 * pair of geometries, one in sketch and one in model coordinates. Both are computed at that moment
 * and stored. Children refer back to their sketch weakly, so adding to one that is gone throws a
 * HostError.
 */
#include "host/sim/brep/brep_sketch.h"

#include <cmath>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <gp_Ax2.hxx>

#include "host/sim/brep/brep_document.h"

namespace sim {

namespace {

// gp_Dir scales the vector to unit length and throws on a zero vector, so callers must rule that
// out first.
gp_Dir toDir(const host::Vector3D& v) { return gp_Dir(v.x, v.y, v.z); }

// A sketch curve: its geometry in sketch coordinates carries an evaluator; world geometry is the same curve
// in model coordinates.
template <class Base>
class SimSketchCurve : public Base {
 public:
  // The length is handed in rather than measured, and one value serves both the local and the
  // world curve.
  SimSketchCurve(std::weak_ptr<SimSketch> sketch, host::Ptr<host::Curve3D> local, host::Ptr<host::Curve3D> world,
                 double length)
      : sketch_(std::move(sketch)), local_(std::move(local)), world_(std::move(world)), length_(length) {}
  host::Ptr<host::Curve3D> geometry() const override { return local_; }
  host::Ptr<host::Curve3D> worldGeometry() const override { return world_; }
  double length() const override { return length_; }
  host::Ptr<host::Sketch> parentSketch() const override { return sketch_.lock(); }

 private:
  std::weak_ptr<SimSketch> sketch_;
  host::Ptr<host::Curve3D> local_, world_;
  double length_;
};

host::Ptr<host::CurveEvaluator3D> evaluatorOf(const Handle(Geom_Curve) & c, double f, double l) {
  return std::make_shared<SimCurveEvaluator>(new GeomAdaptor_Curve(c, f, l), f, l);
}

host::Ptr<host::Curve3D> lineCurve(const host::Point3D& a, const host::Point3D& b) {
  double len = a.distanceTo(b);
  // Checked before toDir below, which cannot make a direction from two coinciding points.
  if (len <= 0) throw host::HostError("addLine: the line has no length");
  auto g = std::make_shared<host::Line3D>(a, b);
  // The direction has unit length, so the parameter is the distance from a: for (0, 0, 0) to (3,
  // 4, 0) the range is 0 to 5, and 5 lands on b.
  g->setEvaluator(evaluatorOf(new Geom_Line(toPnt(a), toDir(a.vectorTo(b))), 0, len));
  return g;
}

// A circle about +Z of its frame `z` through `start`, swept by `sweep` (a full circle when sweep is 2 pi).
host::Ptr<host::Curve3D> circleCurve(const host::Point3D& center, const host::Vector3D& z, const host::Point3D& start,
                                     double radius, double sweep, bool full) {
  // Written as a negation so that a NaN radius is refused too.
  if (!(radius > 0)) throw host::HostError("sketch curve: the radius must be positive");
  host::Vector3D x = center.vectorTo(start);
  // Without a usable direction to the start, any axis not parallel to z will do: z = (0, 0, 1)
  // takes X, while z = (1, 0, 0) takes Y, since X would leave the frame undefined.
  if (!x.normalize()) x = std::abs(z.x) < 0.9 ? host::Vector3D{1, 0, 0} : host::Vector3D{0, 1, 0};
  // With the frame's X axis pointing at the start, parameter 0 is the start point and the angle
  // grows counter-clockwise about z.
  Handle(Geom_Circle) c = new Geom_Circle(gp_Ax2(toPnt(center), toDir(z), toDir(x)), radius);
  host::Ptr<host::Curve3D> g;
  if (full) {
    g = std::make_shared<host::Circle3D>(center, z, radius);
  } else {
    g = std::make_shared<host::Arc3D>(center, z, x, radius, 0.0, sweep, toPoint(c->Value(0)), toPoint(c->Value(sweep)));
  }
  g->setEvaluator(evaluatorOf(c, 0, full ? 2 * M_PI : sweep));
  return g;
}

}  // namespace

host::Ptr<host::Sketch> SimSketchPoint::parentSketch() const { return sketch_.lock(); }
// Each call makes a new vertex, so two results for the same point are equal in place but are not
// the same shape.
TopoDS_Shape SimSketchPoint::occtShape() const { return BRepBuilderAPI_MakeVertex(toPnt(world_)).Vertex(); }

host::Ptr<host::SketchPoint> SimSketchPoints::add(const host::Point3D& point) {
  auto s = sketch_.lock();
  if (!s) throw host::HostError("sketchPoints.add: the sketch no longer exists");
  auto p = std::make_shared<SimSketchPoint>(sketch_, point, s->transform().apply(point));
  points_.push_back(p);
  return p;
}

host::Ptr<host::SketchLine> SimSketchCurves::addLine(const host::Point3D& start, const host::Point3D& end) {
  auto s = sketch_.lock();
  if (!s) throw host::HostError("sketchCurves.addLine: the sketch no longer exists");
  auto m = s->transform();
  // The world line is built from the transformed end points. If either line is refused, the throw
  // comes before the push, and the collection is unchanged.
  auto c = std::make_shared<SimSketchCurve<host::SketchLine>>(
      sketch_, lineCurve(start, end), lineCurve(m.apply(start), m.apply(end)), start.distanceTo(end));
  curves_.push_back(c);
  return c;
}

host::Ptr<host::SketchArc> SimSketchCurves::addArc(const host::Point3D& center, const host::Point3D& start,
                                                   double sweep) {
  auto s = sketch_.lock();
  if (!s) throw host::HostError("sketchCurves.addArc: the sketch no longer exists");
  // A NaN sweep fails the first test. A full turn is refused here because addCircle makes closed
  // curves.
  if (!(sweep > 0) || sweep >= 2 * M_PI) throw host::HostError("sketchCurves.addArc: the sweep must be in (0, 2 pi)");
  auto m = s->transform();
  // Arcs turn about the sketch's own normal; wz is that normal in model space, so the world arc
  // turns the same way.
  host::Vector3D z{0, 0, 1}, wz = z;
  wz.transformBy(m);
  double r = center.distanceTo(start);
  // Coinciding center and start give r = 0, which circleCurve refuses. The length is radius times
  // angle: 2 cm over pi / 2 is about 3.14 cm.
  auto c = std::make_shared<SimSketchCurve<host::SketchArc>>(
      sketch_, circleCurve(center, z, start, r, sweep, false),
      circleCurve(m.apply(center), wz, m.apply(start), r, sweep, false), r * sweep);
  curves_.push_back(c);
  return c;
}

host::Ptr<host::SketchCircle> SimSketchCurves::addCircle(const host::Point3D& center, double radius) {
  auto s = sketch_.lock();
  if (!s) throw host::HostError("sketchCurves.addCircle: the sketch no longer exists");
  auto m = s->transform();
  host::Vector3D z{0, 0, 1}, wz = z;
  wz.transformBy(m);
  // Parameter 0 lies on the sketch's +X side of the center.
  host::Point3D start{center.x + radius, center.y, center.z};
  auto c = std::make_shared<SimSketchCurve<host::SketchCircle>>(
      sketch_, circleCurve(center, z, start, radius, 2 * M_PI, true),
      circleCurve(m.apply(center), wz, m.apply(start), radius, 2 * M_PI, true), 2 * M_PI * radius);
  curves_.push_back(c);
  return c;
}

host::Ptr<host::SketchPoints> SimSketch::sketchPoints() {
  // Made on first request because weak_from_this needs a shared_ptr to own the sketch already,
  // which is not yet so in the constructor.
  if (!points_) points_ = std::make_shared<SimSketchPoints>(weak_from_this());
  return points_;
}

host::Ptr<host::SketchCurves> SimSketch::sketchCurves() {
  if (!curves_) curves_ = std::make_shared<SimSketchCurves>(weak_from_this());
  return curves_;
}

host::Ptr<host::Sketch> SimSketches::add(const host::Ptr<host::Base>& planarEntity) {
  auto comp = component_.lock();
  if (!comp) throw host::HostError("sketches.add: the component no longer exists");
  host::Ptr<host::Plane> plane;
  if (auto cp = std::dynamic_pointer_cast<host::ConstructionPlane>(planarEntity)) {
    plane = cp->geometry();
  } else if (auto face = std::dynamic_pointer_cast<host::BRepFace>(planarEntity)) {
    auto p = std::dynamic_pointer_cast<host::Plane>(face->geometry());
    if (!p) throw host::HostError("sketches.add: the face is not planar");
    host::Vector3D n;
    // The normal is asked of the face at one of its own points, not taken from the underlying
    // plane.
    face->evaluator()->getNormalAtPoint(face->pointOnFace(), n);
    host::Vector3D u = p->uDirection();
    // V is derived from n and u to keep the frame right-handed: u = (1, 0, 0) gives v = (0, 1, 0)
    // for n = (0, 0, 1), and (0, -1, 0) for n = (0, 0, -1).
    plane = std::make_shared<host::Plane>(p->origin(), n, u, n.crossProduct(u));
  } else {
    throw host::HostError("sketches.add: not a construction plane or a planar face");
  }
  host::Matrix3D m;
  m.setWithCoordinateSystem(plane->origin(), plane->uDirection(), plane->vDirection(), plane->normal());
  // Numbered by how many sketches exist, so the third is "Sketch3"; the name is not checked
  // against renamed ones.
  auto s = std::make_shared<SimSketch>(comp, "Sketch" + std::to_string(sketches_.size() + 1), m);
  sketches_.push_back(s);
  return s;
}

host::Ptr<host::Sketch> SimSketches::itemByName(const std::string& name) const {
  // Names need not be unique after setName; the earliest sketch added wins.
  for (const auto& s : sketches_)
    if (s->name() == name) return s;
  return nullptr;
}

}  // namespace sim
