#include "tests/support/part_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

namespace support {

namespace {
constexpr double kCm = 0.1;     // mm to the host's centimetres
constexpr double kClear = 1.0;  // mm every cut runs clear above its start

gp_Pnt pt(double x, double y, double z) { return gp_Pnt(x * kCm, y * kCm, z * kCm); }

template <class F>
auto kernel(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Standard_Failure& e) {
    throw std::runtime_error(std::string("part builder: ") + what + ": " + e.GetMessageString());
  }
}

// A vertical prism over a rectangle (x0..x1, y0..y1) with rounded corners, from z0 up to z1 (mm).
TopoDS_Shape roundedPrism(double x0, double y0, double x1, double y1, double z0, double z1, double r) {
  if (x1 - x0 <= 0 || y1 - y0 <= 0 || z1 - z0 <= 0) throw std::runtime_error("part builder: empty prism");
  r = std::min(r, 0.5 * std::min(x1 - x0, y1 - y0));
  TopoDS_Shape base;
  if (r <= 0) {
    base = BRepPrimAPI_MakeBox(pt(x0, y0, z0), pt(x1, y1, z1)).Shape();
    return base;
  }
  BRepBuilderAPI_MakeWire w;
  auto line = [&](double ax, double ay, double bx, double by) {
    if (std::hypot(bx - ax, by - ay) > 1e-9) w.Add(BRepBuilderAPI_MakeEdge(pt(ax, ay, z0), pt(bx, by, z0)).Edge());
  };
  auto arc = [&](double cx, double cy, double ax, double ay, double mx, double my, double bx, double by) {
    (void)cx, (void)cy;
    w.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(pt(ax, ay, z0), pt(mx, my, z0), pt(bx, by, z0)).Value()).Edge());
  };
  double k = r * (1 - std::sqrt(0.5));
  line(x0 + r, y0, x1 - r, y0);
  arc(x1 - r, y0 + r, x1 - r, y0, x1 - k, y0 + k, x1, y0 + r);
  line(x1, y0 + r, x1, y1 - r);
  arc(x1 - r, y1 - r, x1, y1 - r, x1 - k, y1 - k, x1 - r, y1);
  line(x1 - r, y1, x0 + r, y1);
  arc(x0 + r, y1 - r, x0 + r, y1, x0 + k, y1 - k, x0, y1 - r);
  line(x0, y1 - r, x0, y0 + r);
  arc(x0 + r, y0 + r, x0, y0 + r, x0 + k, y0 + k, x0 + r, y0);
  TopoDS_Face f = BRepBuilderAPI_MakeFace(w.Wire(), true).Face();
  return BRepPrimAPI_MakePrism(f, gp_Vec(0, 0, (z1 - z0) * kCm)).Shape();
}

TopoDS_Shape upright(double x, double y, double z0, double d, double h) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(pt(x, y, z0), gp_Dir(0, 0, 1)), 0.5 * d * kCm, h * kCm).Shape();
}

// The same cylinder as two halves fused along the plane x = const: its wall stays two faces.
TopoDS_Shape uprightInHalves(double x, double y, double z0, double d, double h) {
  auto half = [&](double xdir) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(pt(x, y, z0), gp_Dir(0, 0, 1), gp_Dir(xdir, 0, 0)), 0.5 * d * kCm, h * kCm,
                                    M_PI)
        .Shape();
  };
  return BRepAlgoAPI_Fuse(half(1), half(-1)).Shape();
}

EdgeInfo infoOf(const TopoDS_Edge& e) {
  BRepAdaptor_Curve c(e);
  auto mm = [](const gp_Pnt& p) { return host::Point3D{p.X() / kCm, p.Y() / kCm, p.Z() / kCm}; };
  EdgeInfo i;
  i.start = mm(c.Value(c.FirstParameter()));
  i.end = mm(c.Value(c.LastParameter()));
  i.mid = mm(c.Value(0.5 * (c.FirstParameter() + c.LastParameter())));
  i.line = c.GetType() == GeomAbs_Line;
  i.circle = c.GetType() == GeomAbs_Circle;
  if (i.circle) i.radius = c.Circle().Radius() / kCm;
  return i;
}

template <class Maker>
TopoDS_Shape applyToEdges(const TopoDS_Shape& s, const EdgeFilter& which, const char* what,
                          const std::function<void(Maker&, const TopoDS_Edge&)>& add) {
  return kernel(what, [&] {
    Maker mk(s);
    TopTools_IndexedMapOfShape edgeMap;
    TopExp::MapShapes(s, TopAbs_EDGE, edgeMap);
    int n = 0;
    for (int i = 1; i <= edgeMap.Extent(); ++i) {
      const TopoDS_Edge& e = TopoDS::Edge(edgeMap(i));
      if (BRep_Tool::Degenerated(e) || !which(infoOf(e))) continue;
      add(mk, e);
      ++n;
    }
    if (n == 0) throw std::runtime_error(std::string("part builder: ") + what + ": no edge matches");
    mk.Build();
    if (!mk.IsDone()) throw std::runtime_error(std::string("part builder: ") + what + " failed");
    return mk.Shape();
  });
}

bool near(double a, double b) { return std::abs(a - b) < 1e-6; }
}  // namespace

namespace edges {
EdgeFilter all() {
  return [](const EdgeInfo&) { return true; };
}
EdgeFilter atHeight(double z) {
  return [z](const EdgeInfo& e) { return near(e.start.z, z) && near(e.mid.z, z) && near(e.end.z, z); };
}
EdgeFilter vertical() {
  return [](const EdgeInfo& e) { return e.line && near(e.start.x, e.end.x) && near(e.start.y, e.end.y); };
}
EdgeFilter circular(std::optional<double> radius) {
  return [radius](const EdgeInfo& e) { return e.circle && (!radius || near(e.radius, *radius)); };
}
EdgeFilter within(host::Point3D mn, host::Point3D mx) {
  auto in = [mn, mx](const host::Point3D& p) {
    return p.x >= mn.x - 1e-6 && p.x <= mx.x + 1e-6 && p.y >= mn.y - 1e-6 && p.y <= mx.y + 1e-6 && p.z >= mn.z - 1e-6 &&
           p.z <= mx.z + 1e-6;
  };
  return [in](const EdgeInfo& e) { return in(e.start) && in(e.mid) && in(e.end); };
}
EdgeFilter both(EdgeFilter a, EdgeFilter b) {
  return [a = std::move(a), b = std::move(b)](const EdgeInfo& e) { return a(e) && b(e); };
}
}  // namespace edges

void addFeatureGrid(PartBuilder& b) {
  for (int i = 0; i < 12; ++i) {
    const double x = 15 + 30 * (i % 4), y = 15 + 30 * (i / 4);
    switch (i % 6) {
      case 0:
        b.hole({.x = x, .y = y, .diameter = 6});
        break;
      case 1:
        b.hole({.x = x, .y = y, .diameter = 8.5, .depth = 12, .pointAngle = 118});
        break;
      case 2:
        b.counterbore({.x = x, .y = y, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4});
        break;
      case 3:
        b.pocket({.x = x, .y = y, .width = 16, .length = 12, .depth = 8, .cornerRadius = 3});
        break;
      case 4:
        b.pocket({.x = x, .y = y, .width = 20, .length = 20, .depth = 10, .cornerRadius = 4});
        b.block(x, y, 6, 6, 10, 17);
        break;
      case 5:
        b.hole({.x = x, .y = y, .diameter = 10, .splitWall = true});
        break;
    }
  }
}

// ---- base solids -------------------------------------------------------------------------------------------------

PartBuilder& PartBuilder::boxAt(double x0, double y0, double z0, double sx, double sy, double sz) {
  return fuse(
      kernel("box", [&] { return BRepPrimAPI_MakeBox(pt(x0, y0, z0), pt(x0 + sx, y0 + sy, z0 + sz)).Shape(); }));
}

PartBuilder& PartBuilder::box(double sx, double sy, double sz) {
  boxAt(0, 0, 0, sx, sy, sz);
  top_ = std::max(top_, sz);
  x1_ = std::max(x1_, sx);
  y1_ = std::max(y1_, sy);
  return *this;
}

PartBuilder& PartBuilder::roundedPlate(double sx, double sy, double sz, double r) {
  fuse(kernel("plate", [&] { return roundedPrism(0, 0, sx, sy, 0, sz, r); }));
  top_ = std::max(top_, sz);
  x1_ = std::max(x1_, sx);
  y1_ = std::max(y1_, sy);
  return *this;
}

PartBuilder& PartBuilder::block(double x, double y, double width, double length, double z0, double z1,
                                double cornerRadius) {
  return fuse(kernel("block", [&] {
    return roundedPrism(x - 0.5 * width, y - 0.5 * length, x + 0.5 * width, y + 0.5 * length, z0, z1, cornerRadius);
  }));
}

PartBuilder& PartBuilder::cylinder(double x, double y, double z0, double d, double h) {
  fuse(kernel("cylinder", [&] { return upright(x, y, z0, d, h); }));
  top_ = std::max(top_, z0 + h);
  return *this;
}

PartBuilder& PartBuilder::sphere(double x, double y, double z, double d) {
  fuse(kernel("sphere", [&] { return BRepPrimAPI_MakeSphere(pt(x, y, z), 0.5 * d * kCm).Shape(); }));
  top_ = std::max(top_, z + 0.5 * d);
  return *this;
}

PartBuilder& PartBuilder::splineDome(double x, double y, double z0, double height, double rx, double ry) {
  fuse(kernel("spline dome", [&] {
    BRepOffsetAPI_ThruSections loft(true, false);
    // Sunk a millimetre into what it stands on, so the two fuse into one solid.
    const double sections[][2] = {{-1.0, 1.0}, {0.5, 0.75}, {0.85, 0.4}};
    for (const auto& [at, scale] : sections) {
      const double z = at < 0 ? z0 + at : z0 + at * height;
      gp_Elips e(gp_Ax2(pt(x, y, z), gp_Dir(0, 0, 1), gp_Dir(rx >= ry ? 1 : 0, rx >= ry ? 0 : 1, 0)),
                 std::max(rx, ry) * scale * kCm, std::min(rx, ry) * scale * kCm);
      loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(e).Edge()).Wire());
    }
    loft.AddVertex(BRepBuilderAPI_MakeVertex(pt(x, y, z0 + height)).Vertex());
    loft.Build();
    return loft.Shape();
  }));
  top_ = std::max(top_, z0 + height);
  return *this;
}

// ---- features ----------------------------------------------------------------------------------------------------

PartBuilder& PartBuilder::pocket(const Pocket& p) {
  double from = p.from.value_or(top_);
  double bottom = p.through ? z0_ - kClear : from - p.depth;
  double x0 = p.x - 0.5 * p.width, x1 = p.x + 0.5 * p.width;
  double y0 = p.y - 0.5 * p.length, y1 = p.y + 0.5 * p.length;
  // Running out through a side: the pocket carries on past the box by a radius and a margin, so no corner
  // radius is left at the open side.
  double over = p.cornerRadius + kClear;
  switch (p.openSide) {
    case Side::XMin:
      x0 = x0_ - over;
      break;
    case Side::XMax:
      x1 = x1_ + over;
      break;
    case Side::YMin:
      y0 = y0_ - over;
      break;
    case Side::YMax:
      y1 = y1_ + over;
      break;
    case Side::None:
      break;
  }
  return cut(kernel("pocket", [&] { return roundedPrism(x0, y0, x1, y1, bottom, from + kClear, p.cornerRadius); }));
}

PartBuilder& PartBuilder::hole(const Hole& h) {
  double from = h.from.value_or(top_);
  const auto piece = h.splitWall ? uprightInHalves : upright;
  // Pieces fused without unifying keep a wall face each, meeting on the seam circle.
  auto wall = [&](double x, double y, double z0, double d, double height) {
    std::vector<double> cuts{z0};
    for (double at : h.splitAt)
      if (at > z0 && at < z0 + height) cuts.push_back(at);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(z0 + height);
    TopoDS_Shape whole = piece(x, y, cuts[0], d, cuts[1] - cuts[0]);
    for (size_t i = 1; i + 1 < cuts.size(); ++i)
      whole = BRepAlgoAPI_Fuse(whole, piece(x, y, cuts[i], d, cuts[i + 1] - cuts[i])).Shape();
    return whole;
  };
  TopoDS_Shape tool = kernel("hole", [&] {
    return h.depth <= 0 ? wall(h.x, h.y, z0_ - kClear, h.diameter, from - z0_ + 2 * kClear)
                        : wall(h.x, h.y, from - h.depth, h.diameter, h.depth + kClear);
  });
  if (h.depth > 0 && h.pointAngle > 0) {
    double r = 0.5 * h.diameter, tip = r / std::tan(0.5 * h.pointAngle * M_PI / 180.0);
    TopoDS_Shape cone = kernel("drill point", [&] {
      return BRepPrimAPI_MakeCone(gp_Ax2(pt(h.x, h.y, from - h.depth), gp_Dir(0, 0, -1)), r * kCm, 0, tip * kCm)
          .Shape();
    });
    tool = kernel("drill point", [&] { return BRepAlgoAPI_Fuse(tool, cone).Shape(); });
  }
  cut(tool);
  return h.mouthChamfer > 0 ? chamferMouth(h.x, h.y, from, 0.5 * h.diameter, h.mouthChamfer) : *this;
}

PartBuilder& PartBuilder::chamferMouth(double x, double y, double top, double radius, double size) {
  return cut(kernel("mouth chamfer", [&] {
    return BRepPrimAPI_MakeCone(gp_Ax2(pt(x, y, top - size), gp_Dir(0, 0, 1)), radius * kCm,
                                (radius + size + kClear) * kCm, (size + kClear) * kCm)
        .Shape();
  }));
}

PartBuilder& PartBuilder::counterbore(const Counterbore& c) {
  hole({.x = c.x, .y = c.y, .diameter = c.diameter, .depth = c.depth});
  return hole({.x = c.x, .y = c.y, .diameter = c.boreDiameter, .depth = c.boreDepth});
}

PartBuilder& PartBuilder::boss(const Boss& b) {
  return fuse(kernel("boss", [&] { return upright(b.x, b.y, top_ - 0.01, b.diameter, b.height + 0.01); }));
}

PartBuilder& PartBuilder::fillet(double radius, const EdgeFilter& which) {
  shape_ = applyToEdges<BRepFilletAPI_MakeFillet>(
      shape(), which, "fillet", [&](BRepFilletAPI_MakeFillet& mk, const TopoDS_Edge& e) { mk.Add(radius * kCm, e); });
  return *this;
}

PartBuilder& PartBuilder::chamfer(double distance, const EdgeFilter& which) {
  shape_ = applyToEdges<BRepFilletAPI_MakeChamfer>(
      shape(), which, "chamfer",
      [&](BRepFilletAPI_MakeChamfer& mk, const TopoDS_Edge& e) { mk.Add(distance * kCm, e); });
  return *this;
}

PartBuilder& PartBuilder::cut(const TopoDS_Shape& tool) {
  shape_ = kernel("cut", [&] {
    BRepAlgoAPI_Cut op(shape(), tool);
    if (!op.IsDone()) throw std::runtime_error("part builder: cut failed");
    return op.Shape();
  });
  return *this;
}

PartBuilder& PartBuilder::fuse(const TopoDS_Shape& tool) {
  if (shape_.IsNull()) {
    shape_ = tool;
    return *this;
  }
  shape_ = kernel("fuse", [&] {
    BRepAlgoAPI_Fuse op(shape_, tool);
    if (!op.IsDone()) throw std::runtime_error("part builder: fuse failed");
    op.SimplifyResult();
    return op.Shape();
  });
  return *this;
}

// ---- placement ---------------------------------------------------------------------------------------------------

PartBuilder& PartBuilder::rotate(char axis, double degrees) {
  gp_Dir d = axis == 'x' ? gp_Dir(1, 0, 0) : axis == 'y' ? gp_Dir(0, 1, 0) : gp_Dir(0, 0, 1);
  gp_Trsf t;
  t.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), d), degrees * M_PI / 180.0);
  shape_ = kernel("rotate", [&] { return BRepBuilderAPI_Transform(shape(), t, true).Shape(); });
  return *this;
}

PartBuilder& PartBuilder::translate(double dx, double dy, double dz) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(dx * kCm, dy * kCm, dz * kCm));
  shape_ = kernel("translate", [&] { return BRepBuilderAPI_Transform(shape(), t, true).Shape(); });
  return *this;
}

const TopoDS_Shape& PartBuilder::shape() const {
  if (shape_.IsNull()) throw std::runtime_error("part builder: no base solid (start with box)");
  return shape_;
}

Part PartBuilder::build(const std::string& name) const {
  Part p;
  p.design = sim::SimDesign::create(name);
  p.body = p.design->addBody(shape());
  p.document = sim::makeDocument(p.design, name);
  return p;
}

Placements place(const TopoDS_Shape& shape, const std::vector<gp_Trsf>& placements, const std::string& name) {
  Placements p;
  p.design = sim::SimDesign::create(name);
  auto component = p.design->addComponent(name);
  p.design->addBody(shape, name, component);
  for (const auto& placement : placements) p.occurrences.push_back(p.design->addOccurrence(component, placement));
  p.document = sim::makeDocument(p.design, name);
  return p;
}

// ---- Part --------------------------------------------------------------------------------------------------------

void Part::activate(sim::SimApplication& app) const { sim::activate(app, document); }

host::Ptr<host::Setup> Part::setup(const sim::SetupOptions& options) const {
  return sim::addSetup(document, host::Entities{body}, options);
}

std::vector<host::Ptr<host::BRepFace>> Part::facesOfType(host::SurfaceTypes type) const {
  std::vector<host::Ptr<host::BRepFace>> out;
  for (const auto& f : body->faces())
    if (f->geometry()->surfaceType() == type) out.push_back(f);
  return out;
}

host::Ptr<host::BRepFace> Part::faceAt(double x, double y, double z) const {
  host::Point3D p{x * kCm, y * kCm, z * kCm};
  for (const auto& f : body->faces())
    if (f->isPointOnFace(p)) return f;
  return nullptr;
}

Handle(Geom_BSplineCurve) clampedSpline(const std::vector<gp_Pnt>& points) {
  TColgp_Array1OfPnt poles(1, static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) poles(static_cast<int>(i) + 1) = points[i];
  const int degree = std::min(3, static_cast<int>(points.size()) - 1), inner = poles.Length() - degree - 1;
  TColStd_Array1OfReal knots(1, inner + 2);
  TColStd_Array1OfInteger mults(1, inner + 2);
  for (int i = 1; i <= inner + 2; ++i) {
    knots(i) = i - 1;
    mults(i) = i == 1 || i == inner + 2 ? degree + 1 : 1;
  }
  return new Geom_BSplineCurve(poles, knots, mults, degree);
}

}  // namespace support
