// Surface and curve kinds as the host names them, and the evaluators behind faces and edges.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include <BRepLProp_SLProps.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <Extrema_ExtPC.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"

namespace sim {

namespace {
// A point this close to a face's surface (cm) can be on it. Far below the 0.001 cm probes the add-in makes
// across an edge.
constexpr double kOnSurface = 1e-5;
// Parameter-space tolerance of the face classifier.
constexpr double kOnBoundary = 1e-7;

// A swept surface that is really a cylinder, cone, sphere or torus: STEP writers and modelling kernels sometimes
// give revolved or extruded forms. The host reports the analytic kind.
std::optional<host::SurfaceTypes> analyticSweep(const BRepAdaptor_Surface& s) {
  if (s.GetType() == GeomAbs_SurfaceOfExtrusion) {
    auto basis = s.BasisCurve();
    if (basis->GetType() == GeomAbs_Circle) return host::SurfaceTypes::CylinderSurfaceType;
    if (basis->GetType() == GeomAbs_Ellipse) return host::SurfaceTypes::EllipticalCylinderSurfaceType;
    if (basis->GetType() == GeomAbs_Line) return host::SurfaceTypes::PlaneSurfaceType;
  }
  return std::nullopt;
}
}  // namespace

host::SurfaceTypes surfaceTypeOf(const BRepAdaptor_Surface& s) {
  switch (s.GetType()) {
    case GeomAbs_Plane:
      return host::SurfaceTypes::PlaneSurfaceType;
    case GeomAbs_Cylinder:
      return host::SurfaceTypes::CylinderSurfaceType;
    case GeomAbs_Cone:
      return host::SurfaceTypes::ConeSurfaceType;
    case GeomAbs_Sphere:
      return host::SurfaceTypes::SphereSurfaceType;
    case GeomAbs_Torus:
      return host::SurfaceTypes::TorusSurfaceType;
    default:
      break;
  }
  if (auto t = analyticSweep(s)) return *t;
  return host::SurfaceTypes::NurbsSurfaceType;
}

host::Ptr<host::Surface> surfaceGeometry(const BRepAdaptor_Surface& s) {
  switch (s.GetType()) {
    case GeomAbs_Plane: {
      gp_Pln p = s.Plane();
      const gp_Ax3& a = p.Position();
      return std::make_shared<host::Plane>(toPoint(a.Location()), toVector(a.Direction()), toVector(a.XDirection()),
                                           toVector(a.YDirection()));
    }
    case GeomAbs_Cylinder: {
      gp_Cylinder c = s.Cylinder();
      return std::make_shared<host::Cylinder>(toPoint(c.Location()), toVector(c.Axis().Direction()), c.Radius());
    }
    case GeomAbs_Cone: {
      gp_Cone c = s.Cone();
      return std::make_shared<host::Cone>(toPoint(c.Location()), toVector(c.Axis().Direction()), c.RefRadius(),
                                          c.SemiAngle());
    }
    case GeomAbs_Sphere: {
      gp_Sphere c = s.Sphere();
      return std::make_shared<host::Sphere>(toPoint(c.Location()), c.Radius());
    }
    case GeomAbs_Torus: {
      gp_Torus t = s.Torus();
      return std::make_shared<host::Torus>(toPoint(t.Location()), toVector(t.Axis().Direction()), t.MajorRadius(),
                                           t.MinorRadius());
    }
    default:
      break;
  }
  if (s.GetType() == GeomAbs_SurfaceOfExtrusion) {
    auto basis = s.BasisCurve();
    gp_Dir axis = s.Direction();
    if (basis->GetType() == GeomAbs_Circle) {
      gp_Circ c = basis->Circle();
      return std::make_shared<host::Cylinder>(toPoint(c.Location()), toVector(axis), c.Radius());
    }
    if (basis->GetType() == GeomAbs_Ellipse) {
      gp_Elips e = basis->Ellipse();
      return std::make_shared<host::EllipticalCylinder>(
          toPoint(e.Location()), toVector(axis), toVector(e.XAxis().Direction()), e.MajorRadius(), e.MinorRadius());
    }
    if (basis->GetType() == GeomAbs_Line) {
      gp_Lin l = basis->Line();
      gp_Dir n = l.Direction().Crossed(axis);
      return std::make_shared<host::Plane>(toPoint(l.Location()), toVector(n), toVector(l.Direction()), toVector(axis));
    }
  }
  int du = 3, dv = 3;
  size_t nu = 0, nv = 0;
  bool rational = false;
  if (s.GetType() == GeomAbs_BSplineSurface) {
    auto b = s.BSpline();
    du = b->UDegree();
    dv = b->VDegree();
    nu = static_cast<size_t>(b->NbUPoles());
    nv = static_cast<size_t>(b->NbVPoles());
    rational = b->IsURational() || b->IsVRational();
  }
  return std::make_shared<host::NurbsSurface>(du, dv, nu, nv, rational);
}

host::Ptr<host::Curve3D> curveGeometry(const BRepAdaptor_Curve& c, bool closedEdge) {
  double f = c.FirstParameter(), l = c.LastParameter();
  switch (c.GetType()) {
    case GeomAbs_Line:
      return std::make_shared<host::Line3D>(toPoint(c.Value(f)), toPoint(c.Value(l)));
    case GeomAbs_Circle: {
      gp_Circ k = c.Circle();
      const gp_Ax2& a = k.Position();
      if (closedEdge)
        return std::make_shared<host::Circle3D>(toPoint(k.Location()), toVector(a.Direction()), k.Radius());
      return std::make_shared<host::Arc3D>(toPoint(k.Location()), toVector(a.Direction()), toVector(a.XDirection()),
                                           k.Radius(), f, l, toPoint(c.Value(f)), toPoint(c.Value(l)));
    }
    case GeomAbs_Ellipse: {
      gp_Elips e = c.Ellipse();
      const gp_Ax2& a = e.Position();
      if (closedEdge)
        return std::make_shared<host::Ellipse3D>(toPoint(e.Location()), toVector(a.Direction()),
                                                 toVector(a.XDirection()), e.MajorRadius(), e.MinorRadius());
      return std::make_shared<host::EllipticalArc3D>(toPoint(e.Location()), toVector(a.Direction()),
                                                     toVector(a.XDirection()), e.MajorRadius(), e.MinorRadius(), f, l);
    }
    default:
      break;
  }
  Handle(Geom_BSplineCurve) b;
  if (c.GetType() == GeomAbs_BSplineCurve) {
    b = c.BSpline();
  } else {
    TopLoc_Location loc;
    double f0, l0;
    Handle(Geom_Curve) g = BRep_Tool::Curve(c.Edge(), loc, f0, l0);
    if (!g.IsNull()) {
      g = Handle(Geom_Curve)::DownCast(g->Transformed(loc.Transformation()));
      b = GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(g, f0, l0));
    }
  }
  std::vector<host::Point3D> poles;
  std::vector<double> knots, weights;
  if (b.IsNull()) return std::make_shared<host::NurbsCurve3D>(1, poles, knots, weights, false);
  for (int i = 1; i <= b->NbPoles(); ++i) poles.push_back(toPoint(b->Pole(i)));
  for (int i = 1; i <= b->NbKnots(); ++i)
    for (int m = 0; m < b->Multiplicity(i); ++m) knots.push_back(b->Knot(i));
  if (b->IsRational())
    for (int i = 1; i <= b->NbPoles(); ++i) weights.push_back(b->Weight(i));
  return std::make_shared<host::NurbsCurve3D>(b->Degree(), std::move(poles), std::move(knots), std::move(weights),
                                              b->IsPeriodic());
}

namespace {
template <class T, class B>
host::Ptr<B> copyAs(const B& from, const std::shared_ptr<EntityArena>& arena) {
  return makeIn<T>(arena, static_cast<const T&>(from));
}
}  // namespace

CurveCopier copierOf(const host::Curve3D& c) {
  const std::type_info& t = typeid(c);
  if (t == typeid(host::Line3D)) return copyAs<host::Line3D, host::Curve3D>;
  if (t == typeid(host::Circle3D)) return copyAs<host::Circle3D, host::Curve3D>;
  if (t == typeid(host::Arc3D)) return copyAs<host::Arc3D, host::Curve3D>;
  if (t == typeid(host::Ellipse3D)) return copyAs<host::Ellipse3D, host::Curve3D>;
  if (t == typeid(host::EllipticalArc3D)) return copyAs<host::EllipticalArc3D, host::Curve3D>;
  if (t == typeid(host::NurbsCurve3D)) return copyAs<host::NurbsCurve3D, host::Curve3D>;
  return nullptr;
}

SurfaceCopier copierOf(const host::Surface& s) {
  const std::type_info& t = typeid(s);
  if (t == typeid(host::Plane)) return copyAs<host::Plane, host::Surface>;
  if (t == typeid(host::Cylinder)) return copyAs<host::Cylinder, host::Surface>;
  if (t == typeid(host::Cone)) return copyAs<host::Cone, host::Surface>;
  if (t == typeid(host::Sphere)) return copyAs<host::Sphere, host::Surface>;
  if (t == typeid(host::Torus)) return copyAs<host::Torus, host::Surface>;
  if (t == typeid(host::EllipticalCylinder)) return copyAs<host::EllipticalCylinder, host::Surface>;
  if (t == typeid(host::EllipticalCone)) return copyAs<host::EllipticalCone, host::Surface>;
  if (t == typeid(host::NurbsSurface)) return copyAs<host::NurbsSurface, host::Surface>;
  return nullptr;
}

// ---- Curve evaluator ---------------------------------------------------------------------------------------------

namespace {
template <class F>
bool tryOcct(F&& f) {
  try {
    return f();
  } catch (const Standard_Failure&) {
    return false;
  }
}
}  // namespace

bool SimCurveEvaluator::getParameterExtents(double& start, double& end) const {
  start = first_;
  end = last_;
  return true;
}

bool SimCurveEvaluator::getEndPoints(host::Point3D& start, host::Point3D& end) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    start = toPoint(curve_->Value(first_));
    end = toPoint(curve_->Value(last_));
    return true;
  });
}

bool SimCurveEvaluator::getPointAtParameter(double t, host::Point3D& point) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    point = toPoint(curve_->Value(t));
    return true;
  });
}

bool SimCurveEvaluator::getParameterAtPoint(const host::Point3D& point, double& parameter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    Extrema_ExtPC ext(toPnt(point), *curve_, first_, last_);
    if (!ext.IsDone() || ext.NbExt() == 0) {
      // The nearest point is an end of the curve.
      double d0 = toPnt(point).Distance(curve_->Value(first_)), d1 = toPnt(point).Distance(curve_->Value(last_));
      parameter = d0 <= d1 ? first_ : last_;
      return true;
    }
    int best = 1;
    for (int i = 2; i <= ext.NbExt(); ++i)
      if (ext.SquareDistance(i) < ext.SquareDistance(best)) best = i;
    parameter = ext.Point(best).Parameter();
    return true;
  });
}

bool SimCurveEvaluator::getFirstDerivative(double t, host::Vector3D& derivative) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    gp_Pnt p;
    gp_Vec d1;
    curve_->D1(t, p, d1);
    derivative = toVector(d1);
    return true;
  });
}

bool SimCurveEvaluator::getSecondDerivative(double t, host::Vector3D& derivative) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    gp_Pnt p;
    gp_Vec d1, d2;
    curve_->D2(t, p, d1, d2);
    derivative = toVector(d2);
    return true;
  });
}

bool SimCurveEvaluator::getTangent(double t, host::Vector3D& tangent) const {
  host::Vector3D d;
  if (!getFirstDerivative(t, d) || !d.normalize()) return false;
  tangent = d;
  return true;
}

bool SimCurveEvaluator::getLengthAtParameter(double from, double to, double& length) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    length = GCPnts_AbscissaPoint::Length(*curve_, std::min(from, to), std::max(from, to));
    return true;
  });
}

bool SimCurveEvaluator::getParameterAtLength(double from, double length, double& parameter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    GCPnts_AbscissaPoint ap(*curve_, length, from);
    if (!ap.IsDone()) return false;
    parameter = ap.Parameter();
    return true;
  });
}

bool SimCurveEvaluator::getStrokes(double from, double to, double tolerance, std::vector<host::Point3D>& points) const {
  if (!(tolerance > 0)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return tryOcct([&] {
    // Angular deflection small enough that arcs come out even; the chord tolerance decides on long curves.
    GCPnts_TangentialDeflection td(*curve_, std::min(from, to), std::max(from, to), 0.1, tolerance);
    std::vector<host::Point3D> out;
    for (int i = 1; i <= td.NbPoints(); ++i) out.push_back(toPoint(td.Value(i)));
    if (from > to) std::reverse(out.begin(), out.end());
    points = std::move(out);
    return !points.empty();
  });
}

// ---- Surface evaluator -------------------------------------------------------------------------------------------

SimSurfaceEvaluator::SimSurfaceEvaluator(const TopoDS_Face& face, bool keepCurves)
    : face_(face), keep_curves_(keepCurves) {}

void keepPlaneCurves(const TopoDS_Face& face) {
  if (!speed().shortcuts) return;
  storePlaneCurves(face, missingPlaneCurves(face));
}

void keepPlaneCurves(const TopoDS_Face& face, const SimBody& body) {
  if (!speed().shortcuts) return;
  const std::vector<PlaneCurve> missing = missingPlaneCurves(face);
  if (missing.empty()) return;
  body.requireWritable("a plane's edge curves");
  storePlaneCurves(face, missing);
}

std::vector<PlaneCurve> missingPlaneCurves(const TopoDS_Face& face) {
  std::vector<PlaneCurve> out;
  TopLoc_Location loc;
  if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, loc)).IsNull()) return out;
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    Handle(Geom2d_Curve) curve;
    bool missing = false;
    BRepLib::BuildPCurveForEdgeOnPlane(e, face, curve, missing);
    if (missing) out.push_back({e, curve});
  }
  return out;
}

void storePlaneCurves(const TopoDS_Face& face, const std::vector<PlaneCurve>& curves) {
  if (curves.empty()) return;
  TopLoc_Location faceLoc;
  const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, faceLoc);
  BRep_Builder builder;
  for (const auto& [e, curve] : curves) {
    // Stored when one of the edge's representations is on this surface, as the kernel looks a curve up.
    const TopLoc_Location loc = faceLoc.Predivided(e.Location());
    bool stored = false;
    const auto& edge = *static_cast<const BRep_TEdge*>(e.TShape().get());
    for (BRep_ListIteratorOfListOfCurveRepresentation it(edge.Curves()); it.More() && !stored; it.Next())
      stored = it.Value()->IsCurveOnSurface(surface, loc);
    // As the kernel's BuildPCurveForEdgeOnPlane stores it.
    if (!stored) builder.UpdateEdge(e, curve, face, BRep_Tool::Tolerance(e));
  }
}

void SimSurfaceEvaluator::prepare() const {
  if (!surface_.IsNull()) return;
  occtGuard("face evaluator", [&] {
    if (keep_curves_) {
      if (const auto body = body_.lock())
        keepPlaneCurves(face_, *body);
      else
        keepPlaneCurves(face_);
    }
    Handle(BRepAdaptor_Surface) s = new BRepAdaptor_Surface(face_, true);
    projector_ = new ShapeAnalysis_Surface(BRep_Tool::Surface(face_));
    if (speed().shortcuts) {
      // The restricted adaptor loads the face's parameter bounds as BRepTools::UVBounds gives them: asking again
      // would walk every edge of the face a second time.
      umin_ = s->FirstUParameter();
      umax_ = s->LastUParameter();
      vmin_ = s->FirstVParameter();
      vmax_ = s->LastVParameter();
    } else {
      BRepTools::UVBounds(face_, umin_, umax_, vmin_, vmax_);
    }
    surface_ = s;
  });
}

bool SimSurfaceEvaluator::project(const gp_Pnt& point, gp_Pnt2d& uv, double& gap) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return projectLocked(point, uv, gap);
}

bool SimSurfaceEvaluator::projectLocked(const gp_Pnt& point, gp_Pnt2d& uv, double& gap) const {
  prepare();
  return tryOcct([&] {
    uv = projector_->ValueOfUV(point, Precision::Confusion());
    gap = projector_->Gap();
    // A periodic surface answers in its own period; the face may sit in another.
    double u = uv.X(), v = uv.Y();
    if (surface_->IsUPeriodic()) {
      double T = surface_->UPeriod();
      while (u < umin_ - Precision::PConfusion()) u += T;
      while (u > umin_ + T + Precision::PConfusion()) u -= T;
    }
    if (surface_->IsVPeriodic()) {
      double T = surface_->VPeriod();
      while (v < vmin_ - Precision::PConfusion()) v += T;
      while (v > vmin_ + T + Precision::PConfusion()) v -= T;
    }
    uv.SetCoord(u, v);
    return true;
  });
}

namespace {
// Below this many loops one classifier over the whole face is as quick.
constexpr int kManyLoops = 8;
}  // namespace

bool SimSurfaceEvaluator::classifiedByLoops(const TopoDS_Face& face) {
  if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) return false;
  int wires = 0;
  for (TopoDS_Iterator it(face); it.More() && wires < kManyLoops; it.Next())
    wires += it.Value().ShapeType() == TopAbs_WIRE;
  return wires >= kManyLoops;
}

std::optional<LoopFaces> SimSurfaceEvaluator::loopFaces(const TopoDS_Face& face) {
  if (!classifiedByLoops(face)) return std::nullopt;
  TopoDS_Wire outer = BRepTools::OuterWire(face);
  if (outer.IsNull()) return std::nullopt;
  BRep_Builder builder;
  auto faceWith = [&](const std::vector<TopoDS_Wire>& ws) {
    TopoDS_Face f = TopoDS::Face(face.EmptyCopied());
    for (const auto& w : ws) builder.Add(f, w);
    return f;
  };
  LoopFaces out;
  out.outer = faceWith({outer});
  for (TopoDS_Iterator it(face); it.More(); it.Next()) {
    if (it.Value().ShapeType() != TopAbs_WIRE) continue;
    const TopoDS_Wire& w = TopoDS::Wire(it.Value());
    if (w.IsSame(outer)) continue;
    out.loops.emplace_back(w, faceWith({outer, w}));
  }
  return out;
}

double SimSurfaceEvaluator::classifierTolerance() { return kOnBoundary; }

SimSurfaceEvaluator::Classifiers& SimSurfaceEvaluator::classifiersAt(double tolerance) const {
  for (const auto& c : classifiers_)
    if (c->tolerance == tolerance) return *c;
  auto out = std::make_unique<Classifiers>();
  out->tolerance = tolerance;
  out->whole.face = face_;
  auto whole = [&]() -> Classifiers& {
    out->split = false;
    out->loops.clear();
    if (!speed().shortcuts) {  // built at once, as the plain computation does
      out->whole.kernel = std::make_unique<BRepTopAdaptor_FClass2d>(face_, tolerance);
      ++kernel_classifiers_;
    }
    classifiers_.push_back(std::move(out));
    return *classifiers_.back();
  };
  // A classifier (the kernel's or the shortcut) checks the face it walks on first use, a write that settle made
  // for every face of a settled body.
  const auto body = body_.lock();
  if (body && !face_.Checked()) body->requireWritable("a face's check");
  if (!speed().shortcuts) return whole();
  if (!shortcut_tried_) {
    shortcut_tried_ = true;
    shortcut_ = ClassifierShortcut::make(face_);
  }
  // The faces of the loops as the body settled them, else made here.
  std::optional<LoopFaces> faces;
  if (const LoopFaces* settled = body ? body->settledLoopFaces(static_cast<int>(index_) + 1) : nullptr)
    faces = *settled;
  else
    faces = loopFaces(face_);
  if (!faces) return whole();
  out->split = true;
  out->outer.face = faces->outer;
  for (size_t k = 0; k < faces->loops.size(); ++k) {
    const auto& [w, loopFace] = faces->loops[k];
    Bnd_Box2d box;
    BRepTools::AddUVBounds(face_, w, box);
    if (box.IsVoid()) return whole();  // a loop without a box: the whole face's classifier answers
    // The kernel counts a point as on an edge within the edge's tolerance: the box must hold all of that band.
    double band = tolerance;
    for (TopExp_Explorer ex(w, TopAbs_EDGE); ex.More(); ex.Next())
      band = std::max(band, BRep_Tool::Tolerance(TopoDS::Edge(ex.Current())));
    box.Enlarge(2 * band + tolerance);
    LoopClassifier lc;
    box.Get(lc.umin, lc.vmin, lc.umax, lc.vmax);
    lc.classifier.face = loopFace;
    out->widest = std::max(out->widest, lc.umax - lc.umin);
    out->loops.push_back(std::move(lc));
  }
  std::sort(out->loops.begin(), out->loops.end(), [](const auto& x, const auto& y) { return x.umin < y.umin; });
  classifiers_.push_back(std::move(out));
  return *classifiers_.back();
}

TopAbs_State SimSurfaceEvaluator::perform(LazyClassifier& c, const gp_Pnt2d& uv, double tolerance) const {
  if (shortcut_) {
    if (!c.wiresRead) {
      c.wires = shortcut_->wiresOf(c.face);
      c.wiresRead = true;
    }
    if (!c.wires.empty())
      if (auto s = ClassifierShortcut::state(c.wires, uv, tolerance)) return *s;
  }
  if (!c.kernel) {
    c.kernel = std::make_unique<BRepTopAdaptor_FClass2d>(c.face, tolerance);
    ++kernel_classifiers_;
  }
  return c.kernel->Perform(uv, false);
}

TopAbs_State SimSurfaceEvaluator::classify(const gp_Pnt2d& uv, double tolerance) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return classifyLocked(uv, tolerance);
}

TopAbs_State SimSurfaceEvaluator::classifyLocked(const gp_Pnt2d& uv, double tolerance) const {
  Classifiers& c = classifiersAt(tolerance);
  // The point is already in the face's period: shifting it again would change what is inside.
  if (!c.split) return perform(c.whole, uv, tolerance);
  // Inside the face is inside the outer loop and outside every hole; a point no hole's box holds is decided by
  // the outer loop alone.
  const double u = uv.X(), v = uv.Y();
  auto first = std::lower_bound(c.loops.begin(), c.loops.end(), u - c.widest,
                                [](const LoopClassifier& l, double x) { return l.umin < x; });
  bool met = false, on = false;
  for (auto it = first; it != c.loops.end() && it->umin <= u; ++it) {
    if (u > it->umax || v < it->vmin || v > it->vmax) continue;
    met = true;
    TopAbs_State s = perform(it->classifier, uv, tolerance);
    if (s == TopAbs_OUT) return TopAbs_OUT;
    on = on || s == TopAbs_ON;
  }
  if (!met) return perform(c.outer, uv, tolerance);
  return on ? TopAbs_ON : TopAbs_IN;
}

bool SimSurfaceEvaluator::classifyInside(const gp_Pnt2d& uv, bool boundaryCounts) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return classifyInsideLocked(uv, boundaryCounts);
}

bool SimSurfaceEvaluator::classifyInsideLocked(const gp_Pnt2d& uv, bool boundaryCounts) const {
  return tryOcct([&] {
    TopAbs_State s = classifyLocked(uv, kOnBoundary);
    return s == TopAbs_IN || (boundaryCounts && s == TopAbs_ON);
  });
}

bool SimSurfaceEvaluator::getNormalAtParameter(const host::Point2D& p, host::Vector3D& normal) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return normalAtParameterLocked(p, normal);
}

bool SimSurfaceEvaluator::normalAtParameterLocked(const host::Point2D& p, host::Vector3D& normal) const {
  prepare();
  return tryOcct([&] {
    BRepLProp_SLProps props(*surface_, p.x, p.y, 1, Precision::Confusion());
    if (!props.IsNormalDefined()) return false;
    gp_Dir n = props.Normal();
    if (face_.Orientation() == TopAbs_REVERSED) n.Reverse();
    normal = toVector(n);
    return true;
  });
}

bool SimSurfaceEvaluator::getNormalAtPoint(const host::Point3D& point, host::Vector3D& normal) const {
  const bool finite = std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
  const bool fast = speed().keeping && finite;
  std::lock_guard<std::mutex> lock(mutex_);
  if (fast && plane_normal_) {
    normal = *plane_normal_;
    return true;
  }
  const PointBits bits = bitsOf(point);
  if (fast) {
    if (auto it = normals_.find(bits); it != normals_.end()) {
      normal = it->second;
      return true;
    }
  }
  gp_Pnt2d uv;
  double gap;
  if (!projectLocked(toPnt(point), uv, gap)) return false;
  if (!normalAtParameterLocked({uv.X(), uv.Y()}, normal)) return false;
  if (fast) {
    if (!is_plane_) is_plane_ = surface_->GetType() == GeomAbs_Plane;
    if (*is_plane_) plane_normal_ = normal;
    normals_.emplace(bits, normal);
  }
  return true;
}

SimSurfaceEvaluator::PointBits SimSurfaceEvaluator::bitsOf(const host::Point3D& p) {
  PointBits bits;
  std::memcpy(&bits[0], &p.x, sizeof p.x);
  std::memcpy(&bits[1], &p.y, sizeof p.y);
  std::memcpy(&bits[2], &p.z, sizeof p.z);
  return bits;
}

bool SimSurfaceEvaluator::getParameterAtPoint(const host::Point3D& point, host::Point2D& parameter) const {
  gp_Pnt2d uv;
  double gap;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!projectLocked(toPnt(point), uv, gap)) return false;
  parameter = {uv.X(), uv.Y()};
  return true;
}

bool SimSurfaceEvaluator::getPointAtParameter(const host::Point2D& p, host::Point3D& point) const {
  std::lock_guard<std::mutex> lock(mutex_);
  prepare();
  return tryOcct([&] {
    point = toPoint(surface_->Value(p.x, p.y));
    return true;
  });
}

bool SimSurfaceEvaluator::getFirstDerivative(const host::Point2D& p, host::Vector3D& du, host::Vector3D& dv) const {
  std::lock_guard<std::mutex> lock(mutex_);
  prepare();
  return tryOcct([&] {
    gp_Pnt q;
    gp_Vec a, b;
    surface_->D1(p.x, p.y, q, a, b);
    du = toVector(a);
    dv = toVector(b);
    return true;
  });
}

bool SimSurfaceEvaluator::getSecondDerivative(const host::Point2D& p, host::Vector3D& duu, host::Vector3D& duv,
                                              host::Vector3D& dvv) const {
  std::lock_guard<std::mutex> lock(mutex_);
  prepare();
  return tryOcct([&] {
    gp_Pnt q;
    gp_Vec a, b, aa, bb, ab;
    surface_->D2(p.x, p.y, q, a, b, aa, bb, ab);
    duu = toVector(aa);
    duv = toVector(ab);
    dvv = toVector(bb);
    return true;
  });
}

host::BoundingBox2D SimSurfaceEvaluator::parametricRange() const {
  std::lock_guard<std::mutex> lock(mutex_);
  prepare();
  return {{umin_, vmin_}, {umax_, vmax_}};
}

bool SimSurfaceEvaluator::isParameterOnFace(const host::Point2D& p) const {
  return classifyInside(gp_Pnt2d(p.x, p.y), true);
}

bool SimSurfaceEvaluator::isPointOnFace(const host::Point3D& point) const {
  const bool fast = speed().keeping && std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
  const PointBits bits = bitsOf(point);
  std::lock_guard<std::mutex> lock(mutex_);
  if (fast) {
    if (auto it = on_face_.find(bits); it != on_face_.end()) return it->second;
  }
  gp_Pnt2d uv;
  double gap;
  const bool on = projectLocked(toPnt(point), uv, gap) && !(gap > kOnSurface) && classifyInsideLocked(uv, true);
  if (fast) on_face_.emplace(bits, on);
  return on;
}

}  // namespace sim
