// A face's tight box in steps for several threads: OpenCASCADE 7.6's BRepBndLib::AddOptimal for one face (no
// triangulation, no tolerance) replayed call for call, every number computed by the same kernel calls in the same
// order, so the box is the kernel's bit for bit.
//
// Its costly part is the box of a general surface (BndLib_AddSurface::AddGenSurf, used for tori, surfaces of
// revolution of curves, B-splines and the like): a grid of surface points, then for each coordinate an optimiser
// search (math_PSO, then math_Powell) around every grid point near the coordinate's minimum or maximum so far:
// a hundred or more searches of a quarter millisecond each, each depending on those before it only through the
// extreme found so far, which sets the search's tolerance and which grid points are searched. The searches are run
// ahead, side by side, for the extremes known so far, then taken in the kernel's order: a result counts only when
// it was searched with the very extreme the kernel would have passed; where one moves the extreme, the rest of
// that coordinate is searched again from there. Where the face's edges lie inside the surface's box, the kernel
// trims the box with six plane-to-surface extrema, each side's depending only on the sides before it across the
// other axes: they run as three rounds of two.
//
// Each step evaluates the surface through an adaptor of its own: an adaptor keeps the polynomial span it evaluated
// last, and a span's value does not depend on which spans were evaluated before, so a fresh adaptor gives the
// kernel's numbers. The replay depends on 7.6's internals (BRepBndLib.cxx, BndLib_AddSurface.cxx): a kernel upgrade
// must re-run the face box test, which compares it with the kernel's own call on built and real parts.
#include "host/sim/brep/face_box.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <BndLib_AddSurface.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_Box2d.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Extrema_ExtSS.hxx>
#include <Extrema_POnSurf.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>
#include <gp_Vec2d.hxx>
#include <math_Matrix.hxx>
#include <math_MultipleVarFunction.hxx>
#include <math_PSO.hxx>
#include <math_Powell.hxx>

#include "host/sim/brep/brep_entities.h"

namespace sim {

namespace {

// The host's boxes leave out the shapes' tolerances.
constexpr double kTol = 0.;
// How far, cm, a revolved profile's poles may lie off the plane through the axis: the meridian the rule measures
// is then off the surface's extreme by far less (second order) than the kernel's own tolerance.
constexpr double kPlanarProfile = 1e-9;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs a kernel step, keeping its failure as tightBox would report it.
template <class F>
std::exception_ptr guarded(F&& f) {
  try {
    occtGuard("boundingBox", f);
  } catch (...) {
    // Handed back, not dropped: the caller rethrows the kernel's failure where the box is asked for.
    return std::current_exception();
  }
  return nullptr;
}

// ---- BRepBndLib.cxx, for one face ----

// Whether the kernel bounds the face by its edges' boxes alone.
bool canUseEdges(const Adaptor3d_Surface& s) {
  switch (s.GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_SurfaceOfExtrusion:
      return true;
    case GeomAbs_SurfaceOfRevolution:
      return s.BasisCurve()->GetType() == GeomAbs_Line;
    case GeomAbs_OffsetSurface:
      return canUseEdges(*s.BasisSurface());
    case GeomAbs_BSplineSurface: {
      const Handle(Geom_BSplineSurface) b = s.BSpline();
      return (b->UDegree() == 1 && b->NbUKnots() == 2) || (b->VDegree() == 1 && b->NbVKnots() == 2);
    }
    case GeomAbs_BezierSurface: {
      const Handle(Geom_BezierSurface) b = s.Bezier();
      return b->UDegree() == 1 || b->VDegree() == 1;
    }
    default:
      return false;
  }
}

struct UVBounds {
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  bool natural = false;
};

// FindExactUVBounds. False where the face's curves give no parameter box at all (kernel versions differ there).
bool exactUVBounds(const TopoDS_Face& face, UVBounds& b) {
  TopoDS_Face f = face;
  f.Orientation(TopAbs_FORWARD);
  TopExp_Explorer ex(f, TopAbs_EDGE);
  b.natural = BRep_Tool::NaturalRestriction(f);
  BRepAdaptor_Surface s(f, Standard_False);
  if (!b.natural) {
    // Natural all the same when four edges run along the four sides of the surface's parameter range.
    b.umin = s.FirstUParameter();
    b.umax = s.LastUParameter();
    b.vmin = s.FirstVParameter();
    b.vmax = s.LastVParameter();
    const bool uPeriodic = s.IsUPeriodic(), vPeriodic = s.IsVPeriodic();
    double t1, t2;
    const double tolU = Max(s.UResolution(kTol), Precision::PConfusion());
    const double tolV = Max(s.VResolution(kTol), Precision::PConfusion());
    int nu = 0, nv = 0, edges = 0;
    const gp_Vec2d du(1, 0), dv(0, 1);
    gp_Pnt2d p;
    gp_Vec2d d1;
    for (; ex.More(); ex.Next()) {
      if (++edges > 4) break;
      const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), f, t1, t2);
      if (c.IsNull()) break;
      c->D1((t1 + t2) / 2., p, d1);
      const double magnitude = d1.SquareMagnitude();
      if (magnitude < gp::Resolution()) break;
      d1 /= Sqrt(magnitude);
      double u = p.X(), v = p.Y();
      if (uPeriodic) ElCLib::InPeriod(u, b.umin, b.umax);
      if (vPeriodic) ElCLib::InPeriod(v, b.vmin, b.vmax);
      if (Abs(u - b.umin) <= tolU || Abs(u - b.umax) <= tolU) {
        if (!(1. - Abs(dv * d1) <= Precision::PConfusion())) break;
        if (++nu > 2) break;
      } else if (Abs(v - b.vmin) <= tolV || Abs(v - b.vmax) <= tolV) {
        if (!(1. - Abs(du * d1) <= Precision::PConfusion())) break;
        if (++nv > 2) break;
      } else {
        break;
      }
    }
    if (nu == 2 && nv == 2) b.natural = true;
  }
  if (b.natural) {
    b.umin = s.FirstUParameter();
    b.umax = s.LastUParameter();
    b.vmin = s.FirstVParameter();
    b.vmax = s.LastVParameter();
    return true;
  }
  // The box of the face's curves in the parameter plane, held to the surface's range.
  double t1, t2;
  const double tolU = Max(s.UResolution(kTol), Precision::PConfusion());
  const double tolV = Max(s.VResolution(kTol), Precision::PConfusion());
  const double tolUV = Max(tolU, tolV);
  Bnd_Box2d box;
  for (ex.Init(f, TopAbs_EDGE); ex.More(); ex.Next()) {
    const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), f, t1, t2);
    if (c.IsNull()) continue;
    BndLib_Add2dCurve::AddOptimal(c, t1, t2, tolUV, box);
  }
  if (box.IsVoid()) return false;
  box.Get(b.umin, b.vmin, b.umax, b.vmax);
  TopLoc_Location location;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
  double u0, u1, v0, v1;
  surface->Bounds(u0, u1, v0, v1);
  // Along each parameter: within the surface's own range, or no wider than its period.
  auto fit = [](double& lo, double& hi, double first, double last, bool periodic, auto period) {
    if (!periodic) {
      lo = Max(first, lo);
      hi = Min(last, hi);
    } else if (hi - lo > period()) {
      const double delta = hi - lo - period();
      lo += delta / 2.;
      hi -= delta / 2;
    }
  };
  fit(b.umin, b.umax, u0, u1, surface->IsUPeriodic(), [&] { return surface->UPeriod(); });
  fit(b.vmin, b.vmax, v0, v1, surface->IsVPeriodic(), [&] { return surface->VPeriod(); });
  return true;
}

// IsModifySize: whether the surface point nearest the plane, seen from within the plane's rectangle up to `corner`,
// lies outside the face (or there is none), so that the face's box may shrink to its edges' on that side.
bool edgesBoundTheSide(const BRepAdaptor_Surface& s, const gp_Pln& plane, const gp_Pnt& corner, const UVBounds& uv,
                       const BRepTopAdaptor_FClass2d& classifier, double tolU, double tolV) {
  double pu1 = 0, pu2, pv1 = 0, pv2;
  ElSLib::PlaneParameters(plane.Position(), corner, pu2, pv2);
  if (pu1 > pu2) std::swap(pu1, pu2);
  if (pv1 > pv2) std::swap(pv1, pv2);
  const Handle(Geom_Plane) geometry = new Geom_Plane(plane);
  const GeomAdaptor_Surface planeAdaptor(geometry, pu1, pu2, pv1, pv2);
  Extrema_ExtSS extrema(planeAdaptor, s, pu1, pu2, pv1, pv2, uv.umin, uv.umax, uv.vmin, uv.vmax, tolU, tolV);
  if (!extrema.IsDone()) return false;
  if (extrema.NbExt() == 0) return true;  // no extremum within the face's parameter range
  int nearest = 0;
  double least = RealLast();
  for (int i = 1; i <= extrema.NbExt(); ++i) {
    const double d = extrema.SquareDistance(i);
    if (d < least) {
      nearest = i;
      least = d;
    }
  }
  if (nearest == 0) return false;
  Extrema_POnSurf onPlane, onSurface;
  extrema.Points(nearest, onPlane, onSurface);
  double u = 0., v = 0.;
  onSurface.Parameter(u, v);
  return classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN;
}

// ---- BndLib_AddSurface.cxx: the general surface's box ----

// NbUSamples / NbVSamples.
int sampleCount(const Adaptor3d_Surface& s, bool alongU, double first, double last) {
  int n;
  switch (s.GetType()) {
    case GeomAbs_BezierSurface: {
      n = 2 * (alongU ? s.NbUPoles() : s.NbVPoles());
      const double part = last - first;  // of a Bezier surface's [0, 1]
      if (part < .9) n = Max(RealToInt(part * n) + 1, 5);
      break;
    }
    case GeomAbs_BSplineSurface: {
      const Handle(Geom_BSplineSurface)& b = s.BSpline();
      n = alongU ? 2 * (b->UDegree() + 1) * (b->NbUKnots() - 1) : 2 * (b->VDegree() + 1) * (b->NbVKnots() - 1);
      double u0, u1, v0, v1;
      b->Bounds(u0, u1, v0, v1);
      const double part = alongU ? (last - first) / (u1 - u0) : (last - first) / (v1 - v0);
      if (part < .9) n = Max(RealToInt(part * n) + 1, 5);
      break;
    }
    default:
      n = 33;
  }
  return Min(50, n);
}

// SurfMaxMinCoord: one coordinate of the surface, signed, with a penalty outside the parameter rectangle.
class SignedCoordinate : public math_MultipleVarFunction {
 public:
  SignedCoordinate(const Adaptor3d_Surface& s, double u0, double u1, double v0, double v1, int coord, double sign)
      : s_(s), u0_(u0), u1_(u1), v0_(v0), v1_(v1), coord_(coord), sign_(sign) {
    math_Vector x(1, 2);
    x(1) = u0;
    x(2) = (v0 + v1) / 2.;
    double f1, f2;
    Value(x, f1);
    x(1) = u1;
    Value(x, f2);
    const double du = Abs((f2 - f1) / (u1 - u0));
    x(1) = (u0 + u1) / 2.;
    x(2) = v0;
    Value(x, f1);
    x(2) = v1;
    Value(x, f2);
    const double dv = Abs((f2 - f1) / (v1 - v0));
    penalty_ = 10. * Max(du, dv);
    penalty_ = Max(penalty_, 1.);
  }

  Standard_Boolean Value(const math_Vector& x, Standard_Real& f) override {
    if (!(x(1) < u0_ || x(1) > u1_ || x(2) < v0_ || x(2) > v1_)) {
      f = sign_ * s_.Value(x(1), x(2)).Coord(coord_);
      return Standard_True;
    }
    double uPenalty = 0., vPenalty = 0.;
    const double u = clamped(x(1), u0_, u1_, uPenalty), v = clamped(x(2), v0_, v1_, vPenalty);
    f = sign_ * s_.Value(u, v).Coord(coord_) + uPenalty + vPenalty;
    return Standard_True;
  }

  Standard_Integer NbVariables() const override { return 2; }

 private:
  // A parameter brought back into [lo, hi], with the penalty for how far it was outside (0 inside).
  double clamped(double t, double lo, double hi, double& penalty) const {
    if (t < lo) {
      penalty = penalty_ * (lo - t);
      return lo;
    }
    if (t > hi) {
      penalty = penalty_ * (t - hi);
      return hi;
    }
    return t;
  }

  const Adaptor3d_Surface& s_;
  double u0_, u1_, v0_, v1_;
  int coord_;
  double sign_;
  double penalty_ = 1.;
};

// AdjustExtr: the coordinate's extreme over the parameter rectangle, searched from the extreme known so far.
double searchExtreme(const Adaptor3d_Surface& s, double u0, double u1, double v0, double v1, double known, int coord,
                     double tol, bool isMin) {
  const double sign = isMin ? 1. : -1.;
  double extreme = sign * known;
  double relTol = 2. * tol;
  if (Abs(extreme) > tol) relTol /= Abs(extreme);
  const double du = s.LastUParameter() - s.FirstUParameter();
  const double dv = s.LastVParameter() - s.FirstVParameter();
  math_Vector at(1, 2), low(1, 2), high(1, 2), steps(1, 2);
  low(1) = u0;
  high(1) = u1;
  low(2) = v0;
  high(2) = v1;
  const int nu = Max(8, RealToInt(32 * (u1 - u0) / du));
  const int nv = Max(8, RealToInt(32 * (v1 - v0) / dv));
  steps(1) = Min(0.1 * du, (u1 - u0) / (nu + 1));
  steps(2) = Min(0.1 * dv, (v1 - v0) / (nv + 1));
  SignedCoordinate f(s, u0, u1, v0, v1, coord, sign);
  math_PSO swarm(&f, low, high, steps, nu * nv);
  swarm.Perform(steps, extreme, at);
  math_Matrix directions(1, 2, 1, 2, 0.0);
  directions(1, 1) = 1.;
  directions(2, 1) = 0.;
  directions(1, 2) = 0.;
  directions(2, 2) = 1.;
  math_Powell powell(f, relTol, 200, tol);
  powell.Perform(f, at, directions);
  if (powell.IsDone()) {
    powell.Location(at);
    extreme = powell.Minimum();
  }
  return sign * extreme;
}

// ---- the face's box, step by step ----

class FaceBoxJob : public std::enable_shared_from_this<FaceBoxJob> {
 public:
  FaceBoxJob(const TopoDS_Face& face, BoxStepRunner run, std::function<void(FaceBoxResult)> done)
      : face_(face), run_(std::move(run)), done_(std::move(done)) {}

  void start() {
    {
      std::optional<host::Ptr<host::BoundingBox3D>> closed;
      if (auto failure = guarded([&] { closed = closedFormFaceBox(face_); })) return fail(failure);
      if (closed) return report(FaceBoxResult{*closed, nullptr});
    }
    countKernelFaceBox();
    bool replayed = false;
    if (auto failure = guarded([&] { replayed = begin(); })) return fail(failure);
    if (!replayed) kernel();
  }

 private:
  // One search of a coordinate's extreme around a grid point, with the extreme it was searched from.
  struct Search {
    bool asked = false;
    bool isMin = false;
    double known = 0;
    double value = 0;
    std::exception_ptr failure;
  };
  // One coordinate's walk over the grid, as the kernel takes it.
  struct Walk {
    int coord = 0;  // 1..3
    double lo = 0, hi = 0, deflection = 0;
    int next = 0;  // the grid point (i - 1) * nv + (j - 1) the walk has come to
    std::vector<Search> searches;
    std::atomic<int> pending{0};
    std::exception_ptr failure;
  };

  // The kernel's steps before the searches. False when the face's box is not one this replay covers.
  bool begin() {
    TopLoc_Location location;
    if (BRep_Tool::Surface(face_, location).IsNull()) return false;
    surface_.Initialize(face_, Standard_False);
    if (canUseEdges(surface_)) return false;
    for (TopExp_Explorer ex(face_, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      if (!BRep_Tool::Degenerated(e) && !BRep_Tool::IsGeometric(e)) return false;  // kernel versions differ
    }
    if (!exactUVBounds(face_, uv_)) return false;
    // The kernel bounds the elementary surfaces in closed form, and an unbounded range as the whole space.
    const GeomAbs_SurfaceType type = surface_.GetType();
    if (type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_Cone || type == GeomAbs_Sphere ||
        Precision::IsInfinite(uv_.vmin) || Precision::IsInfinite(uv_.vmax) || Precision::IsInfinite(uv_.umin) ||
        Precision::IsInfinite(uv_.umax)) {
      BndLib_AddSurface::AddOptimal(surface_, uv_.umin, uv_.umax, uv_.vmin, uv_.vmax, kTol, box_);
      afterSurface();
      return true;
    }
    sample();
    // A coordinate whose midpoints keep to the chords is taken from the grid as it is.
    auto walked = [&](const Walk& w) { return !(w.deflection <= eps_); };
    const int walks = static_cast<int>(std::count_if(walks_.begin(), walks_.end(), walked));
    walksLeft_ = walks;
    if (walks == 0) {
      surfaceBox();
      return true;
    }
    for (auto& w : walks_)
      if (walked(w)) walk(w);
    return true;
  }

  // AddGenSurf's grid: the surface points, each coordinate's range over them and the cell midpoints, and how far
  // a midpoint strays from the chord.
  void sample() {
    nu_ = sampleCount(surface_, true, uv_.umin, uv_.umax);
    nv_ = sampleCount(surface_, false, uv_.vmin, uv_.vmax);
    double lo[3] = {RealLast(), RealLast(), RealLast()};
    double hi[3] = {-RealLast(), -RealLast(), -RealLast()};
    double deflection[3] = {-RealLast(), -RealLast(), -RealLast()};
    du_ = (uv_.umax - uv_.umin) / (nu_ - 1);
    dv_ = (uv_.vmax - uv_.vmin) / (nv_ - 1);
    const double du2 = du_ / 2., dv2 = dv_ / 2.;
    points_.assign(static_cast<size_t>(nu_ * nv_), gp_XYZ());
    auto at = [&](int i, int j) -> gp_XYZ& { return points_[static_cast<size_t>((i - 1) * nv_ + (j - 1))]; };
    auto extend = [&](const gp_Pnt& p) {
      for (int k = 0; k < 3; ++k) {
        if (lo[k] > p.Coord(k + 1)) lo[k] = p.Coord(k + 1);
        if (hi[k] < p.Coord(k + 1)) hi[k] = p.Coord(k + 1);
      }
    };
    auto stray = [&](const gp_XYZ& d) {
      for (int k = 0; k < 3; ++k) {
        const double a = Abs(d.Coord(k + 1));
        if (deflection[k] < a) deflection[k] = a;
      }
    };
    gp_Pnt p;
    double u, v;
    int i, j;
    for (i = 1, u = uv_.umin; i <= nu_; i++, u += du_) {
      for (j = 1, v = uv_.vmin; j <= nv_; j++, v += dv_) {
        surface_.D0(u, v, p);
        at(i, j) = p.XYZ();
        extend(p);
        if (i > 1) {
          const gp_XYZ middle = 0.5 * (at(i - 1, j) + at(i, j));
          surface_.D0(u - du2, v, p);
          extend(p);
          stray(p.XYZ() - middle);
        }
        if (j > 1) {
          const gp_XYZ middle = 0.5 * (at(i, j - 1) + at(i, j));
          surface_.D0(u, v - dv2, p);
          extend(p);
          stray(p.XYZ() - middle);
        }
      }
    }
    eps_ = Max(kTol, Precision::Confusion());
    for (int k = 0; k < 3; ++k) {
      Walk& w = walks_[k];
      w.coord = k + 1;
      w.lo = lo[k];
      w.hi = hi[k];
      w.deflection = deflection[k];
      w.searches.resize(static_cast<size_t>(nu_ * nv_));
    }
  }

  // Which search the kernel makes at a grid point with the walk's extremes as they stand: 1 the minimum's,
  // 2 the maximum's, 0 none.
  int asks(const Walk& w, int n) const {
    const double c = points_[static_cast<size_t>(n)].Coord(w.coord);
    if (c - w.lo < w.deflection) return 1;
    if (w.hi - c < w.deflection) return 2;
    return 0;
  }

  // Takes the walk's searches in the kernel's order while they were searched from the extremes the kernel has;
  // at the first that was not, searches the rest ahead from there and returns (the last of them goes on).
  void walk(Walk& w) {
    const int points = nu_ * nv_;
    for (; w.next < points; ++w.next) {
      const int kind = asks(w, w.next);
      if (kind == 0) continue;
      const bool isMin = kind == 1;
      const Search& s = w.searches[static_cast<size_t>(w.next)];
      if (!s.asked || s.isMin != isMin || !sameBits(s.known, isMin ? w.lo : w.hi)) return searchAhead(w);
      if (s.failure) {
        w.failure = s.failure;
        break;
      }
      if (isMin ? s.value < w.lo : s.value > w.hi) (isMin ? w.lo : w.hi) = s.value;
    }
    if (walksLeft_.fetch_sub(1) == 1) surfaceBox();
  }

  void searchAhead(Walk& w) {
    std::vector<int> ahead;
    for (int n = w.next; n < nu_ * nv_; ++n) {
      const int kind = asks(w, n);
      if (kind == 0) continue;
      Search& s = w.searches[static_cast<size_t>(n)];
      s = Search{};
      s.asked = true;
      s.isMin = kind == 1;
      s.known = s.isMin ? w.lo : w.hi;
      ahead.push_back(n);
    }
    w.pending = static_cast<int>(ahead.size());
    auto self = shared_from_this();
    for (int n : ahead)
      run_(
          [self, &w, n] {
            self->search(w, n);
            if (w.pending.fetch_sub(1) == 1) self->walk(w);
          },
          false);
  }

  void search(Walk& w, int n) {
    Search& s = w.searches[static_cast<size_t>(n)];
    const int i = n / nv_ + 1, j = n % nv_ + 1;
    const double u0 = uv_.umin + Max(0, i - 2) * du_, u1 = uv_.umin + Min(nu_ - 1, i) * du_;
    const double v0 = uv_.vmin + Max(0, j - 2) * dv_, v1 = uv_.vmin + Min(nv_ - 1, j) * dv_;
    s.failure = guarded([&] {
      const BRepAdaptor_Surface own(face_, Standard_False);
      s.value = searchExtreme(own, u0, u1, v0, v1, s.known, w.coord, eps_, s.isMin);
    });
  }

  // Every walk done: the general surface's box, or the first failure in the kernel's order.
  void surfaceBox() {
    for (const auto& w : walks_)
      if (w.failure) return fail(w.failure);
    if (auto failure = guarded([&] {
          box_.Add(gp_Pnt(walks_[0].lo, walks_[1].lo, walks_[2].lo));
          box_.Add(gp_Pnt(walks_[0].hi, walks_[1].hi, walks_[2].hi));
          box_.Enlarge(eps_);
          afterSurface();
        }))
      fail(failure);
  }

  // After the surface's box: unless the face is the whole surface, its edges' box, then AdjustFaceBox.
  void afterSurface() {
    if (uv_.natural) return finish();
    Bnd_Box edges;
    BRepAdaptor_Curve curve;
    for (TopExp_Explorer ex(face_, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      if (BRep_Tool::Degenerated(e)) continue;
      Bnd_Box one;
      curve.Initialize(e);
      BndLib_Add3dCurve::AddOptimal(curve, kTol, one);
      edges.Add(one);
    }
    if (edges.IsVoid() || box_.IsVoid()) return kernel();  // kernel versions differ
    box_.Get(f_[0], f_[1], f_[2], f_[3], f_[4], f_[5]);
    edges.Get(e_[0], e_[1], e_[2], e_[3], e_[4], e_[5]);
    tolU_ = Max(surface_.UResolution(kTol), Precision::PConfusion());
    tolV_ = Max(surface_.VResolution(kTol), Precision::PConfusion());
    classifier_ = std::make_unique<BRepTopAdaptor_FClass2d>(surface_.Face(), Max(tolU_, tolV_));
    trim(0);
  }

  // AdjustFaceBox's two sides across one axis (0 x, 1 y, 2 z), each taken in from the surface's box to the
  // edges' where the surface reaches further only outside the face. The planes and corners are those the kernel
  // builds from the box as the earlier axes left it.
  void trim(int axis) {
    if (axis == 3) {
      if (trimmed_) {
        box_.SetVoid();
        box_.Update(f_[0], f_[1], f_[2], f_[3], f_[4], f_[5]);
      }
      return finish();
    }
    const gp_Dir normal = axis == 0 ? gp::DX() : axis == 1 ? gp::DY() : gp::DZ();
    const double *lo = f_.data(), *hi = f_.data() + 3;
    // The kernel's corner opposite each side's plane origin, as it writes them.
    const std::array<gp_Pnt, 3> minCorner = {gp_Pnt(lo[0], hi[1], hi[2]), gp_Pnt(hi[0], lo[1], hi[2]),
                                             gp_Pnt(hi[0], hi[1], lo[2])};
    const std::array<gp_Pnt, 3> maxCorner = {gp_Pnt(hi[0], lo[1], lo[2]), gp_Pnt(lo[0], hi[1], lo[2]),
                                             gp_Pnt(lo[0], lo[1], hi[2])};
    sides_[0] = Side{};
    sides_[1] = Side{};
    sides_[0].asked = e_[axis] > f_[axis];
    sides_[1].asked = e_[axis + 3] < f_[axis + 3];
    sides_[0].plane = gp_Pln(gp_Ax3(gp_Pnt(lo[0], lo[1], lo[2]), normal));
    sides_[0].corner = minCorner[axis];
    sides_[1].plane = gp_Pln(gp_Ax3(gp_Pnt(hi[0], hi[1], hi[2]), normal));
    sides_[1].corner = maxCorner[axis];
    std::vector<int> asked;
    for (int k = 0; k < 2; ++k)
      if (sides_[k].asked) asked.push_back(k);
    if (asked.empty()) return trim(axis + 1);
    sidesLeft_ = static_cast<int>(asked.size());
    auto self = shared_from_this();
    for (int k : asked)
      run_(
          [self, k, axis] {
            self->measureSide(self->sides_[k]);
            if (self->sidesLeft_.fetch_sub(1) == 1) self->trimmedAxis(axis);
          },
          true);
  }

  struct Side {
    bool asked = false;
    gp_Pln plane;
    gp_Pnt corner;
    bool edgesBound = false;
    std::exception_ptr failure;
  };

  void measureSide(Side& side) {
    side.failure = guarded([&] {
      const BRepAdaptor_Surface own(face_, Standard_False);
      side.edgesBound = edgesBoundTheSide(own, side.plane, side.corner, uv_, *classifier_, tolU_, tolV_);
    });
  }

  void trimmedAxis(int axis) {
    for (const auto& side : sides_)
      if (side.asked && side.failure) return fail(side.failure);
    for (int k = 0; k < 2; ++k)
      if (sides_[k].asked && sides_[k].edgesBound) {
        f_[axis + 3 * k] = e_[axis + 3 * k];
        trimmed_ = true;
      }
    trim(axis + 1);
  }

  // The face's box as tightBox hands it on.
  void finish() {
    if (box_.IsVoid()) return kernel();  // kernel versions differ on a face with no box
    FaceBoxResult r;
    r.failure = guarded([&] {
      double x0, y0, z0, x1, y1, z1;
      box_.Get(x0, y0, z0, x1, y1, z1);
      Bnd_Box box;
      box.Update(x0, y0, z0, x1, y1, z1);
      box.Get(x0, y0, z0, x1, y1, z1);
      r.box = host::BoundingBox3D::create({x0, y0, z0}, {x1, y1, z1});
    });
    report(std::move(r));
  }

  void fail(std::exception_ptr failure) {
    FaceBoxResult r;
    r.failure = std::move(failure);
    report(std::move(r));
  }

  void report(FaceBoxResult r) {
    if (!reported_.exchange(true)) done_(std::move(r));
  }

  // The kernel's own call, for what the replay does not cover.
  void kernel() {
    FaceBoxResult r;
    try {
      r.box = tightBox(face_);
    } catch (...) {
      // Reported with the result, not dropped: whoever asks for the box rethrows the kernel's failure.
      r.failure = std::current_exception();
    }
    report(std::move(r));
  }

  const TopoDS_Face face_;
  const BoxStepRunner run_;
  const std::function<void(FaceBoxResult)> done_;
  BRepAdaptor_Surface surface_;  // the kernel's adaptor: used by one step at a time
  UVBounds uv_;
  Bnd_Box box_;
  int nu_ = 0, nv_ = 0;
  double du_ = 0, dv_ = 0, eps_ = 0;
  std::vector<gp_XYZ> points_;  // the grid, row by row along u
  std::array<Walk, 3> walks_;
  std::atomic<int> walksLeft_{0};
  std::array<double, 6> f_{}, e_{};  // the face's and the edges' boxes: x, y, z min then max
  double tolU_ = 0, tolV_ = 0;
  std::unique_ptr<BRepTopAdaptor_FClass2d> classifier_;
  std::array<Side, 2> sides_;
  std::atomic<int> sidesLeft_{0};
  bool trimmed_ = false;
  std::atomic<bool> reported_{false};
};

}  // namespace

void measureFaceBox(const TopoDS_Face& face, const BoxStepRunner& run, std::function<void(FaceBoxResult)> done) {
  std::make_shared<FaceBoxJob>(face, run, std::move(done))->start();
}

std::optional<host::Ptr<host::BoundingBox3D>> torusFaceBox(const TopoDS_Face& face) {
  TopLoc_Location location;
  if (BRep_Tool::Surface(face, location).IsNull()) return std::nullopt;
  TopoDS_Face forward = face;
  forward.Orientation(TopAbs_FORWARD);
  const BRepAdaptor_Surface surface(forward, Standard_False);
  if (surface.GetType() != GeomAbs_Torus) return std::nullopt;
  const gp_Torus torus = surface.Torus();
  const double major = torus.MajorRadius(), minor = torus.MinorRadius();
  if (!(minor > 0 && major > 0)) return std::nullopt;
  // The edges' boxes, as the kernel measures them for a trimmed face: the face's extremes along its boundary.
  Bnd_Box box;
  BRepAdaptor_Curve curve;
  for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    if (BRep_Tool::Degenerated(e)) continue;
    double t1, t2;
    if (!BRep_Tool::IsGeometric(e) || BRep_Tool::CurveOnSurface(e, forward, t1, t2).IsNull()) return std::nullopt;
    Bnd_Box one;
    curve.Initialize(e);
    BndLib_Add3dCurve::AddOptimal(curve, kTol, one);
    box.Add(one);
  }
  if (box.IsVoid()) return std::nullopt;  // a whole torus: no boundary to bound it
  // The face's parameter box as the kernel finds it (exact up to its tolerance): the window the points below are
  // looked for in, and a circle of extremes that keeps to its border meets the face only on its boundary.
  UVBounds uv;
  if (!exactUVBounds(forward, uv)) return std::nullopt;
  const double umin = uv.umin, umax = uv.umax, vmin = uv.vmin, vmax = uv.vmax;
  const double tolUV = Max(Max(surface.UResolution(BRep_Tool::Tolerance(forward)), Precision::PConfusion()),
                           surface.VResolution(BRep_Tool::Tolerance(forward)));
  // Every parameter a whole number of turns from `t` within [lo, hi], the face's window widened by the tolerance.
  auto turns = [&](double t, double lo, double hi) {
    std::vector<double> out;
    const double period = 2 * M_PI;
    for (double n = std::ceil((lo - tolUV - t) / period); t + n * period <= hi + tolUV; n += 1)
      out.push_back(t + n * period);
    return out;
  };
  std::unique_ptr<BRepTopAdaptor_FClass2d> classifier;
  auto addIfOnFace = [&](double u0, double v0) {
    for (double u : turns(u0, umin, umax))
      for (double v : turns(v0, vmin, vmax)) {
        if (!classifier) classifier = std::make_unique<BRepTopAdaptor_FClass2d>(forward, tolUV);
        // A point the classifier finds on the boundary is the face's too.
        if (classifier->Perform(gp_Pnt2d(u, v)) != TopAbs_OUT) box.Add(surface.Value(u, v));
      }
  };
  // Where the tube of a horn or spindle torus meets the axis (R + r cos v = 0) the surface has no tangent plane:
  // the one or two points there count wherever their parameter line crosses the face's parameter box.
  if (major <= minor) {
    const double axial = std::acos(-major / minor);
    for (double v0 : {axial, -axial})
      for (double v : turns(v0, vmin, vmax)) box.Add(surface.Value((umin + umax) / 2, v));
  }
  // Inside the face, a coordinate is extreme only where both its derivatives vanish. The torus is
  // c + (R + r cos v)(cos u x + sin u y) + r sin v z; along coordinate k, with a = hypot(x_k, y_k) and
  // x_k cos u + y_k sin u = a cos(u - phi), the derivative in u vanishes at u = phi and phi + pi, and then the one
  // in v at v = atan2(z_k, a) and atan2(-z_k, a) (the torus's maximum and minimum), each with v + pi (saddles of
  // a ring torus, kept for the inner part of a spindle torus).
  const gp_Ax3& frame = torus.Position();
  for (int k = 1; k <= 3; ++k) {
    const double xk = frame.XDirection().Coord(k), yk = frame.YDirection().Coord(k), zk = frame.Direction().Coord(k);
    const double a = std::hypot(xk, yk);
    if (a == 0) {
      // Along the axis the coordinate is extreme on the tube's top and bottom circles: only on the face's boundary
      // (or off it) do its edges bound it.
      for (double v0 : {M_PI / 2, -M_PI / 2})
        for (double v : turns(v0, vmin, vmax))
          if (v > vmin + tolUV && v < vmax - tolUV) return std::nullopt;
      continue;
    }
    const double phi = std::atan2(yk, xk);
    for (const auto& [u, v] : {std::pair{phi, std::atan2(zk, a)}, std::pair{phi + M_PI, std::atan2(-zk, a)}}) {
      addIfOnFace(u, v);
      addIfOnFace(u, v + M_PI);
    }
  }
  // Held to the whole torus's box, c_k -+ (R a + r) along each coordinate: an edge's curve may stray from the
  // surface by its tolerance, the face never does.
  double lo[3], hi[3];
  box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  for (int k = 1; k <= 3; ++k) {
    const double half = major * std::hypot(frame.XDirection().Coord(k), frame.YDirection().Coord(k)) + minor;
    const double c = torus.Location().Coord(k);
    lo[k - 1] = Max(lo[k - 1], c - half);
    hi[k - 1] = Min(hi[k - 1], c + half);
  }
  return host::BoundingBox3D::create({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

namespace {
// The poles of a B-spline or Bezier curve, under any trims: the curve lies in their hull. Empty for other curves.
std::vector<gp_Pnt> curvePoles(Handle(Geom_Curve) c) {
  while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c)) c = trimmed->BasisCurve();
  std::vector<gp_Pnt> out;
  if (auto b = Handle(Geom_BSplineCurve)::DownCast(c))
    for (int i = 1; i <= b->NbPoles(); ++i) out.push_back(b->Pole(i));
  else if (auto z = Handle(Geom_BezierCurve)::DownCast(c))
    for (int i = 1; i <= z->NbPoles(); ++i) out.push_back(z->Pole(i));
  return out;
}

// Whether a face's curve in its parameters keeps to one side of the parameter box `uv`: a line along u or v, or a
// B-spline or Bezier curve whose poles (whose hull holds it) all share their u or their v.
bool isoLineOnBorder(const Geom2dAdaptor_Curve& c, const UVBounds& uv, double tol) {
  auto onBorder = [&](double t, double lo, double hi) { return Abs(t - lo) <= tol || Abs(t - hi) <= tol; };
  auto poles = [&](const TColgp_Array1OfPnt2d& p) {
    bool sameU = true, sameV = true;
    for (int i = p.Lower(); i <= p.Upper(); ++i) {
      sameU = sameU && Abs(p(i).X() - p(p.Lower()).X()) <= tol;
      sameV = sameV && Abs(p(i).Y() - p(p.Lower()).Y()) <= tol;
    }
    return (sameU && onBorder(p(p.Lower()).X(), uv.umin, uv.umax)) ||
           (sameV && onBorder(p(p.Lower()).Y(), uv.vmin, uv.vmax));
  };
  switch (c.GetType()) {
    case GeomAbs_Line: {
      const gp_Pnt2d at = c.Line().Location();
      const gp_Dir2d d = c.Line().Direction();
      return (Abs(d.X()) <= Precision::PConfusion() && onBorder(at.X(), uv.umin, uv.umax)) ||
             (Abs(d.Y()) <= Precision::PConfusion() && onBorder(at.Y(), uv.vmin, uv.vmax));
    }
    case GeomAbs_BSplineCurve:
      return poles(c.BSpline()->Poles());
    case GeomAbs_BezierCurve:
      return poles(c.Bezier()->Poles());
    default:
      return false;
  }
}
}  // namespace

std::optional<host::Ptr<host::BoundingBox3D>> revolutionFaceBox(const TopoDS_Face& face) {
  TopoDS_Face forward = face;
  forward.Orientation(TopAbs_FORWARD);
  Handle(Geom_Surface) geometry = BRep_Tool::Surface(forward);  // placed where the face is
  if (geometry.IsNull()) return std::nullopt;
  while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(geometry)) geometry = trimmed->BasisSurface();
  const auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(geometry);
  if (revolution.IsNull()) return std::nullopt;
  // The profile in one plane with the axis: every point of the surface at angle u is the profile turned by u, so
  // along each coordinate the derivative in u vanishes only on the two meridians facing along and against it
  // (and on the axis, which every meridian holds).
  const gp_Ax1 axis = revolution->Axis();
  const gp_XYZ origin = axis.Location().XYZ(), z = axis.Direction().XYZ();
  const std::vector<gp_Pnt> poles = curvePoles(revolution->BasisCurve());
  if (poles.empty()) return std::nullopt;
  gp_XYZ radial(0, 0, 0);
  double reach = 0;
  for (const gp_Pnt& p : poles) {
    gp_XYZ q = p.XYZ() - origin;
    q -= (q * z) * z;
    if (q.Modulus() > reach) {
      reach = q.Modulus();
      radial = q / reach;
    }
  }
  if (!(reach > 0)) return std::nullopt;
  const gp_XYZ normal = z ^ radial;
  for (const gp_Pnt& p : poles)
    if (std::abs((p.XYZ() - origin) * normal) > kPlanarProfile) return std::nullopt;
  // The face must be the whole parameter rectangle: every edge an iso-line on its border, in one wire.
  UVBounds uv;
  if (!exactUVBounds(forward, uv)) return std::nullopt;
  const BRepAdaptor_Surface surface(forward, Standard_False);
  const double tolUV = Max(Max(surface.UResolution(BRep_Tool::Tolerance(forward)), Precision::PConfusion()),
                           surface.VResolution(BRep_Tool::Tolerance(forward)));
  int wires = 0;
  for (TopExp_Explorer ex(forward, TopAbs_WIRE); ex.More(); ex.Next()) ++wires;
  if (wires != 1) return std::nullopt;
  Bnd_Box box;
  BRepAdaptor_Curve curve;
  for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    double t1, t2;
    const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, forward, t1, t2);
    if (c.IsNull() || (!BRep_Tool::IsGeometric(e) && !BRep_Tool::Degenerated(e))) return std::nullopt;
    if (!isoLineOnBorder(Geom2dAdaptor_Curve(c, t1, t2), uv, tolUV)) return std::nullopt;
    if (BRep_Tool::Degenerated(e)) continue;
    Bnd_Box one;
    curve.Initialize(e);
    BndLib_Add3dCurve::AddOptimal(curve, kTol, one);
    box.Add(one);
  }
  if (box.IsVoid()) return std::nullopt;
  // The meridians facing along and against each coordinate within the face's turn, measured as the kernel
  // measures an edge.
  const gp_XYZ across = z ^ radial;  // the profile turned a quarter
  for (int k = 1; k <= 3; ++k) {
    const double a = std::hypot(radial.Coord(k), across.Coord(k));
    if (a == 0) continue;  // along the axis: the same on every meridian, the face's side edges among them
    const double phi = std::atan2(across.Coord(k), radial.Coord(k));
    for (double u0 : {phi, phi + M_PI})
      for (double n = std::ceil((uv.umin - tolUV - u0) / (2 * M_PI)); u0 + n * 2 * M_PI <= uv.umax + tolUV; n += 1) {
        const double u = Min(Max(u0 + n * 2 * M_PI, uv.umin), uv.umax);
        Bnd_Box one;
        BndLib_Add3dCurve::AddOptimal(GeomAdaptor_Curve(geometry->UIso(u), uv.vmin, uv.vmax), kTol, one);
        box.Add(one);
      }
  }
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  return host::BoundingBox3D::create({x0, y0, z0}, {x1, y1, z1});
}

std::optional<host::Ptr<host::BoundingBox3D>> closedFormFaceBox(const TopoDS_Face& face) {
  if (auto box = torusFaceBox(face)) return box;
  return revolutionFaceBox(face);
}

}  // namespace sim
