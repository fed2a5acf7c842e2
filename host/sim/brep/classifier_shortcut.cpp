#include "host/sim/brep/classifier_shortcut.h"

#include <algorithm>
#include <cmath>

#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2dInt_Geom2dCurveTool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <NCollection_DataMap.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Elips2d.hxx>

namespace sim {

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kEps = 2.3e-16;  // a little over the unit roundoff
// The kernel drops a sample closer than this to the previous one in space, and treats an edge whose points a
// tenth of its range apart lie within the square root of it as degenerate (no points dropped on it, and the next
// edges compared with an older point).
const double kDropDistance = Precision::Confusion();
const double kDegenerateDistance = std::sqrt(Precision::Confusion());

struct Edge {
  gp_Pnt2d start, end;                // in the wire's direction
  gp_Pnt2d second;                    // the sample after the start
  gp_Pnt2d middle;                    // a sample half way (the end when there are only two)
  bool degenerate = false;            // sampled without dropping points and not compared with (a seam)
  ClassifierShortcut::Wire::Box box;  // the curve over its range
  double length = 0;                  // of the curve (arc length)
  double step = 0;                    // between two consecutive samples
  double sag = 0;                     // of the middle one of three consecutive samples off their chord
  double segment = 0;  // signed area between the samples' polyline and the chord, traversed in the wire's way
  int samples = 0;
  double radius = 0;
  double drift = 0;  // how far rounding of the kernel's accumulated sample parameter can move a sample
};

// How far apart in space two points of the surface lie whose parameters differ by (du, dv): a plane maps its
// parameters to space isometrically (times its placement's scale), a cylinder by the chord across its axis.
double spaceDistance(const ClassifierShortcut::Surface& s, double du, double dv) {
  if (s.radius == 0) return s.scale * std::hypot(du, dv);
  return s.scale * std::hypot(2 * s.radius * std::sin(0.5 * du), dv);
}

// The most a parameter error of `error` can change that distance.
double spaceError(const ClassifierShortcut::Surface& s, double error) {
  return s.scale * std::max(1.0, s.radius) * error * 2;
}

void grow(ClassifierShortcut::Wire::Box& b, const gp_Pnt2d& p) {
  b.umin = std::min(b.umin, p.X());
  b.vmin = std::min(b.vmin, p.Y());
  b.umax = std::max(b.umax, p.X());
  b.vmax = std::max(b.vmax, p.Y());
}

// Whether angle `a` lies on the arc [f, l] (l > f), counting a hair beyond its ends.
bool onArc(double a, double f, double l) {
  double t = std::fmod(a - f, kTwoPi);
  if (t < 0) t += kTwoPi;
  return t <= (l - f) + 1e-9 || t >= kTwoPi - 1e-9;
}

// The edge as the kernel's classifier samples it, or nothing when its sampling cannot be predicted.
std::optional<Edge> edgeOf(const TopoDS_Edge& edge, const TopoDS_Face& face,
                           const ClassifierShortcut::Surface& surface) {
  const TopAbs_Orientation o = edge.Orientation();
  if (o != TopAbs_FORWARD && o != TopAbs_REVERSED) return std::nullopt;
  if (BRep_Tool::Degenerated(edge)) return std::nullopt;
  TopoDS_Vertex va, vb;
  TopExp::Vertices(edge, va, vb);
  if (va.IsNull() || vb.IsNull()) return std::nullopt;
  double f = 0, l = 0;
  Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(edge, face, f, l);
  if (pc.IsNull() || !(l - f > 2e-9)) return std::nullopt;
  Geom2dAdaptor_Curve c(pc, f, l);
  int nbs = Geom2dInt_Geom2dCurveTool::NbSamples(c);
  if (nbs > 2) nbs *= 4;
  if (nbs < 2) return std::nullopt;
  Edge e;
  e.samples = nbs;
  const gp_Pnt2d pf = c.Value(f), pl = c.Value(l);
  const bool forward = o == TopAbs_FORWARD;
  e.start = forward ? pf : pl;
  e.end = forward ? pl : pf;
  e.box = {std::min(pf.X(), pl.X()), std::min(pf.Y(), pl.Y()), std::max(pf.X(), pl.X()), std::max(pf.Y(), pl.Y())};
  const double range = l - f;
  const double delta = range / (nbs - 1);
  e.second = c.Value(forward ? f + delta : l - delta);
  e.middle = nbs > 2 ? c.Value(f + ((nbs - 1) / 2) * delta) : e.end;
  // The kernel samples a seam without dropping points; any other edge must pass its degenerate-edge test (two
  // points a tenth and a fifth into the range apart in space) clearly, else it may be sampled either way.
  e.degenerate = BRep_Tool::IsClosed(edge, face);
  if (!e.degenerate) {
    const gp_Vec2d apart(c.Value(f + 0.1 * range), c.Value(f + 0.2 * range));
    if (!(spaceDistance(surface, apart.X(), apart.Y()) > kDegenerateDistance * 1.01)) return std::nullopt;
  }
  // STEP files often write a straight curve in the face as a B-spline of degree 1 with two poles: a line segment
  // at even speed, sampled as a line is.
  GeomAbs_CurveType type = c.GetType();
  if (type == GeomAbs_BSplineCurve && c.Degree() == 1 && c.NbPoles() == 2 && !c.IsRational()) type = GeomAbs_Line;
  if (surface.radius != 0 && type != GeomAbs_Line) return std::nullopt;
  switch (type) {
    case GeomAbs_Line:
      // Its samples are evenly spaced and in line.
      e.length = pf.Distance(pl);
      e.step = spaceDistance(surface, (pl.X() - pf.X()) / (nbs - 1), (pl.Y() - pf.Y()) / (nbs - 1));
      e.drift = 2 * nbs * kEps * (std::abs(f) + std::abs(l)) * (1 + e.length / range);
      break;
    case GeomAbs_Circle:
    case GeomAbs_Ellipse: {
      // A circle, or an ellipse as the image of one: p(u) = o + a cos u x + b sin u y.
      gp_Pnt2d o2;
      gp_Dir2d x, y;
      double a, b;
      if (type == GeomAbs_Circle) {
        const gp_Circ2d k = c.Circle();
        o2 = k.Location(), x = k.XAxis().Direction(), y = k.YAxis().Direction(), a = b = k.Radius();
      } else {
        const gp_Elips2d k = c.Ellipse();
        o2 = k.Location(), x = k.XAxis().Direction(), y = k.YAxis().Direction();
        a = k.MajorRadius(), b = k.MinorRadius();
      }
      if (!(b > 0) || !(a >= b)) return std::nullopt;
      const double reachU = std::hypot(a * x.X(), b * y.X()), reachV = std::hypot(a * x.Y(), b * y.Y());
      if (range >= kTwoPi - 1e-9) {
        e.box = {o2.X() - reachU, o2.Y() - reachV, o2.X() + reachU, o2.Y() + reachV};
      } else {
        const double au = std::atan2(b * y.X(), a * x.X()), av = std::atan2(b * y.Y(), a * x.Y());
        if (onArc(au, f, l)) e.box.umax = std::max(e.box.umax, o2.X() + reachU);
        if (onArc(au + M_PI, f, l)) e.box.umin = std::min(e.box.umin, o2.X() - reachU);
        if (onArc(av, f, l)) e.box.vmax = std::max(e.box.vmax, o2.Y() + reachV);
        if (onArc(av + M_PI, f, l)) e.box.vmin = std::min(e.box.vmin, o2.Y() - reachV);
      }
      const double half = std::sin(delta / 2);
      e.radius = a;
      e.length = a * range;
      e.step = surface.scale * 2 * b * std::abs(half);
      e.sag = 2 * a * half * half;
      const double turn = (x.Crossed(y) > 0 ? 1.0 : -1.0) * (forward ? 1.0 : -1.0);
      e.segment = turn * 0.5 * a * b * ((nbs - 1) * std::sin(delta) - std::sin(range));
      e.drift = 2 * nbs * kEps * (std::abs(f) + std::abs(l)) * a;
      break;
    }
    default:
      return std::nullopt;
  }
  return e;
}

// The wire's edges in the order the kernel's wire explorer walks them, from wherever it starts, when that order
// is forced: every vertex starts exactly one edge and ends exactly one, no edge but a lone one is closed, and
// following them goes round every edge once. Empty otherwise (the explorer is asked).
std::vector<TopoDS_Edge> simpleCycle(const TopoDS_Wire& wire) {
  std::vector<TopoDS_Edge> edges;
  std::vector<TopoDS_Vertex> firsts, lasts;
  for (TopoDS_Iterator it(wire); it.More(); it.Next()) {
    if (it.Value().ShapeType() != TopAbs_EDGE) return {};
    const TopoDS_Edge& e = TopoDS::Edge(it.Value());
    if (e.Orientation() != TopAbs_FORWARD && e.Orientation() != TopAbs_REVERSED) return {};
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(e, v1, v2, Standard_True);
    if (v1.IsNull() || v2.IsNull()) return {};
    edges.push_back(e);
    firsts.push_back(v1);
    lasts.push_back(v2);
  }
  const size_t n = edges.size();
  if (n == 1) return edges;
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> starting;
  for (size_t i = 0; i < n; ++i) {
    if (firsts[i].IsSame(lasts[i])) return {};
    if (!starting.Bind(firsts[i], static_cast<int>(i))) return {};  // two edges start there
  }
  std::vector<TopoDS_Edge> out;
  std::vector<bool> used(n, false);
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    if (used[at]) return {};
    used[at] = true;
    out.push_back(edges[at]);
    const int* next = starting.Seek(lasts[at]);
    if (!next) return {};
    at = static_cast<size_t>(*next);
  }
  if (at != 0) return {};
  return out;
}

std::unique_ptr<ClassifierShortcut::Wire> predict(const TopoDS_Face& face, const TopoDS_Wire& wire,
                                                  const ClassifierShortcut::Surface& surface) {
  int count = 0;
  for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) ++count;
  std::vector<TopoDS_Edge> order = simpleCycle(wire);
  if (order.empty()) {
    for (BRepTools_WireExplorer we(wire, face); we.More(); we.Next()) order.push_back(we.Current());
  } else {
    BRepTools::Update(face);  // as the explorer does on the face it walks
  }
  // A wire the explorer does not walk whole is one the kernel classifies with its full face classifier.
  if (order.empty() || static_cast<int>(order.size()) != count) return nullptr;
  std::vector<Edge> edges;
  for (const auto& oe : order) {
    auto e = edgeOf(oe, face, surface);
    if (!e) return nullptr;
    edges.push_back(*e);
  }
  const size_t n = edges.size();
  int points = 1;
  double big = 1, drift = 0;
  for (const auto& e : edges) {
    points += e.samples - 1;
    for (double v : {e.box.umin, e.box.vmin, e.box.umax, e.box.vmax}) big = std::max(big, std::abs(v));
    drift = std::max(drift, e.drift);
  }
  if (points <= 3) return nullptr;  // the kernel's polygon needs more than three points
  // The kernel's samples stand off the exact curve by the rounding of its accumulated parameter and of each
  // evaluation: the slack is far more than that, and far below any tolerance a caller asks.
  const double slack = 1e-12 * big + 10 * drift;
  auto w = std::make_unique<ClassifierShortcut::Wire>();
  w->slack = slack;
  // No sample dropped: the kernel drops one that lies within its drop distance in space of the last point it
  // kept off a non-seam edge (from the wire's third point on), and keeps every seam point without comparing.
  // Checked for every edge against the last non-seam edge before it round the wire, wherever the walk starts.
  {
    const double within = kDropDistance * 1.01 + spaceError(surface, 2 * slack);
    for (size_t i = 0; i < n; ++i) {
      const Edge& e = edges[i];
      if (e.degenerate) continue;
      if (e.samples > 2 && !(e.step > within)) return nullptr;
      for (size_t k = 1; k < n; ++k) {
        const Edge& before = edges[(i + n - k) % n];
        if (before.degenerate) continue;
        if (!(spaceDistance(surface, e.second.X() - before.end.X(), e.second.Y() - before.end.Y()) > within))
          return nullptr;
        break;
      }
    }
  }
  double area = 0, perimeter = 0, error = 0, sag = 0;
  double umin = 0, umax = 0, vmin = 0, vmax = 0;  // the kernel's box of all samples starts at the origin
  for (size_t i = 0; i < n; ++i) {
    const Edge& e = edges[i];
    const Edge& prev = edges[(i + n - 1) % n];
    const double gap = prev.end.Distance(e.start);
    ClassifierShortcut::Wire::Box b = e.box;
    grow(b, prev.end);
    b.umin -= slack, b.vmin -= slack, b.umax += slack, b.vmax += slack;
    w->boxes.push_back(b);
    w->ends.push_back(e.start);
    w->ends.push_back(e.end);
    area += e.segment;
    perimeter += e.length + gap;
    sag = std::max(sag, e.sag);
    error += 1e-15 * (e.radius * e.radius + big * e.length) * e.samples;
    for (const gp_Pnt2d& p : {e.end, e.middle}) {
      umin = std::min(umin, p.X()), umax = std::max(umax, p.X());
      vmin = std::min(vmin, p.Y()), vmax = std::max(vmax, p.Y());
    }
  }
  // The kernel's polygon leaves out each edge's first point after the first edge, and its area leaves out the
  // wire's last point: triangles no larger than the gap times the size of the boxes on either side.
  auto diag = [](const ClassifierShortcut::Wire::Box& b) { return std::hypot(b.umax - b.umin, b.vmax - b.vmin); };
  for (size_t i = 0; i < n; ++i) {
    const double gap = edges[(i + n - 1) % n].end.Distance(edges[i].start);
    error += 0.5 * gap * (diag(w->boxes[i]) + diag(w->boxes[(i + n - 1) % n]) + 4 * slack);
  }
  // The kernel takes no polygon test for a wire whose samples do not span both directions.
  if (!(umax - umin > 4 * slack) || !(vmax - vmin > 4 * slack)) return nullptr;
  const size_t m = w->ends.size();
  for (size_t k = 0; k < m; ++k) {
    const gp_Pnt2d& a = w->ends[k];
    const gp_Pnt2d& b = w->ends[(k + 1) % m];
    area += 0.5 * (a.X() * b.Y() - b.X() * a.Y());
  }
  error += 2 * slack * perimeter + 4 * (points + 10) * kEps * perimeter * big;
  // The orientation the kernel gives is the sign of its polygon's area: it must be clear of the error.
  if (!(std::abs(area) > error + 1e-10)) return nullptr;
  // A polygon that sags more than its thickness (area over half the perimeter) is sampled again more finely.
  const double thinnest = 2 * (std::abs(area) - error) / (perimeter * (1 + 1e-9) + slack * points);
  w->sag = sag * (1 + 1e-9) + 1e-12 * big;
  if (w->sag > 1e-7 && !(w->sag <= thinnest)) return nullptr;
  w->materialInside = area > 0;
  return w;
}

}  // namespace

std::unique_ptr<ClassifierShortcut> ClassifierShortcut::make(const TopoDS_Face& face) {
  try {
    TopLoc_Location loc;
    const Handle(Geom_Surface) s = BRep_Tool::Surface(face, loc);
    Surface surface;
    surface.scale = std::abs(loc.Transformation().ScaleFactor());
    if (!(surface.scale > 0)) return nullptr;
    if (auto cyl = Handle(Geom_CylindricalSurface)::DownCast(s); !cyl.IsNull()) {
      surface.radius = cyl->Radius();
      if (!(surface.radius > 0)) return nullptr;
    } else if (Handle(Geom_Plane)::DownCast(s).IsNull()) {
      return nullptr;
    }
    return std::unique_ptr<ClassifierShortcut>(new ClassifierShortcut(surface));
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

std::vector<const ClassifierShortcut::Wire*> ClassifierShortcut::wiresOf(const TopoDS_Face& classifierFace) {
  std::vector<const Wire*> out;
  try {
    TopoDS_Face face = classifierFace;
    face.Orientation(TopAbs_FORWARD);
    for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next()) {
      const TopoDS_Wire& w = TopoDS::Wire(ex.Current());
      // A plane with many loops asks for its outer wire with every loop: found by the wire's own shape.
      const Wire* found = nullptr;
      bool known = false;
      for (auto [it, end] = wires_.equal_range(w.TShape().get()); it != end; ++it)
        if (it->second.first.IsEqual(w)) {
          found = it->second.second.get();
          known = true;
          break;
        }
      if (!known) {
        auto predicted = predict(face, w, surface_);
        found = predicted.get();
        wires_.emplace(w.TShape().get(), std::make_pair(w, std::move(predicted)));
      }
      if (!found) return {};
      out.push_back(found);
    }
  } catch (const Standard_Failure&) {
    return {};
  }
  return out;
}

std::optional<TopAbs_State> ClassifierShortcut::state(const std::vector<const Wire*>& wires, const gp_Pnt2d& uv,
                                                      double tolerance) {
  if (wires.empty() || !std::isfinite(uv.X()) || !std::isfinite(uv.Y()) || !(tolerance >= 0)) return std::nullopt;
  const double x = uv.X(), y = uv.Y();
  for (const Wire* w : wires) {
    const double margin = std::max(tolerance, w->sag) * (1 + 1e-9) + 2 * w->slack;
    for (const auto& b : w->boxes)
      if (x >= b.umin - margin && x <= b.umax + margin && y >= b.vmin - margin && y <= b.vmax + margin)
        return std::nullopt;
    bool inside = false;
    const size_t m = w->ends.size();
    for (size_t k = 0; k < m; ++k) {
      const gp_Pnt2d& a = w->ends[k];
      const gp_Pnt2d& b = w->ends[(k + 1) % m];
      if ((a.Y() > y) != (b.Y() > y) && a.X() + (y - a.Y()) * (b.X() - a.X()) / (b.Y() - a.Y()) > x) inside = !inside;
    }
    // The kernel stops at the first wire that puts the point outside.
    if (inside != w->materialInside) return TopAbs_OUT;
  }
  return TopAbs_IN;
}

}  // namespace sim
