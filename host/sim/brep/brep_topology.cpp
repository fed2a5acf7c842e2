// Faces, loops, co-edges, edges and vertices as the host presents them.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include <BRepClass3d_SolidExplorer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/kernel_extras.h"
#include "host/sim/speed_settings.h"

namespace sim {

namespace {
[[noreturn]] void ownerGone() { throw host::HostError("the entity's body no longer exists"); }

// Two faces meet tangentially when their normals at the middle of the shared edge are this close (radians).
constexpr double kTangentAngle = 1e-3;
}  // namespace

// ---- Vertex ----------------------------------------------------------------------------------------------------

std::shared_ptr<SimBody> SimVertex::owner() const {
  auto b = body_.lock();
  if (!b) ownerGone();
  return b;
}

host::Point3D SimVertex::geometry() const { return toPoint(BRep_Tool::Pnt(vertex_)); }

const std::vector<host::Ptr<host::BRepEdge>>& SimVertex::edges() const {
  return edges_.get([&] {
    auto b = owner();
    std::vector<host::Ptr<host::BRepEdge>> out;
    for (int e : b->edgesOfVertex(index_)) out.push_back(b->edgeAt(e));
    return out;
  });
}

const std::vector<host::Ptr<host::BRepFace>>& SimVertex::faces() const {
  return faces_.get([&] {
    std::vector<host::Ptr<host::BRepFace>> out;
    for (const auto& e : edges())
      for (const auto& f : e->faces())
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    return out;
  });
}

host::Ptr<host::BRepBody> SimVertex::body() const { return owner(); }
std::string SimVertex::entityToken() const { return owner()->tokenPrefix() + ".V" + std::to_string(index_); }
host::Ptr<host::BRepVertex> SimVertex::nativeObject() const {
  auto b = owner();
  return b->native() ? b->native()->vertexAt(index_) : nullptr;
}
host::Ptr<host::Occurrence> SimVertex::assemblyContext() const { return owner()->assemblyContext(); }

void SimVertex::release() {
  edges_.reset();
  faces_.reset();
}

// ---- Edge --------------------------------------------------------------------------------------------------------

std::shared_ptr<SimBody> SimEdge::owner() const {
  auto b = body_.lock();
  if (!b) ownerGone();
  return b;
}

bool SimEdge::isClosedCurve() const { return BRep_Tool::IsClosed(edge_); }

host::Ptr<host::Curve3D> SimEdge::geometry() const {
  if (speed().shortcuts)
    if (const KeptCurve* kept = geometry_.find()) return kept->copy(*kept->geometry, nullptr);
  return occtGuard("edge geometry", [&] {
    auto g = curveGeometry(BRepAdaptor_Curve(edge_), isClosedCurve());
    g->setEvaluator(evaluator());
    if (speed().shortcuts)
      if (CurveCopier copy = copierOf(*g)) geometry_.keep({copy(*g, owner()->arena()), copy});
    return g;
  });
}

host::Ptr<host::CurveEvaluator3D> SimEdge::evaluator() const {
  return evaluator_.get([&] {
    return occtGuard("edge evaluator", [&] {
      Handle(BRepAdaptor_Curve) c = new BRepAdaptor_Curve(edge_);
      return makeIn<SimCurveEvaluator>(owner()->arena(), c, c->FirstParameter(), c->LastParameter());
    });
  });
}

host::Ptr<host::BRepVertex> SimEdge::keptEndVertex(bool first, const Once<host::Ptr<host::BRepVertex>>& kept) const {
  auto find = [&] {
    TopoDS_Vertex v = first ? TopExp::FirstVertex(edge_) : TopExp::LastVertex(edge_);
    host::Ptr<host::BRepVertex> out;
    if (!v.IsNull()) {
      auto b = owner();
      out = b->vertexAt(b->vertexIndex(v));
    }
    return out;
  };
  return speed().keeping ? kept.get(find) : find();
}

host::Ptr<host::BRepVertex> SimEdge::startVertex() const { return keptEndVertex(true, start_); }

host::Ptr<host::BRepVertex> SimEdge::endVertex() const { return keptEndVertex(false, end_); }

const std::vector<host::Ptr<host::BRepFace>>& SimEdge::faces() const {
  return faces_.get([&] {
    auto b = owner();
    std::vector<host::Ptr<host::BRepFace>> out;
    for (int f : b->facesOfEdge(index_)) {
      const auto& face = b->faceAt(f);
      if (std::find(out.begin(), out.end(), face) == out.end()) out.push_back(face);
    }
    return out;
  });
}

const std::vector<host::Ptr<host::BRepCoEdge>>& SimEdge::coEdges() const {
  return coedges_.get([&] {
    std::vector<host::Ptr<host::BRepCoEdge>> out;
    for (const auto& f : faces()) {
      if (speed().shortcuts) {
        auto mine = static_cast<const SimFace&>(*f).coEdgesOn(index_);
        out.insert(out.end(), mine.begin(), mine.end());
        continue;
      }
      for (const auto& l : f->loops())
        for (const auto& c : l->coEdges())
          if (static_cast<const SimCoEdge&>(*c).simEdge().get() == this) out.push_back(c);
    }
    return out;
  });
}

double SimEdge::length() const {
  return length_.get(
      [&] { return occtGuard("edge length", [&] { return GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge_)); }); });
}

host::Point3D SimEdge::pointOnEdge() const {
  return occtGuard("pointOnEdge", [&] {
    BRepAdaptor_Curve c(edge_);
    return toPoint(c.Value(0.5 * (c.FirstParameter() + c.LastParameter())));
  });
}

host::Ptr<host::BoundingBox3D> SimEdge::boundingBox() const {
  if (!speed().keeping) return tightBox(edge_);
  const auto& box = box_.get([&] { return tightBox(edge_); });
  return box ? box->copy() : nullptr;
}
host::Ptr<host::BRepBody> SimEdge::body() const { return owner(); }
std::string SimEdge::entityToken() const { return owner()->tokenPrefix() + ".E" + std::to_string(index_); }
host::Ptr<host::BRepEdge> SimEdge::nativeObject() const {
  auto b = owner();
  return b->native() ? b->native()->edgeAt(index_) : nullptr;
}
host::Ptr<host::Occurrence> SimEdge::assemblyContext() const { return owner()->assemblyContext(); }

void SimEdge::release() {
  distances_.reset();
  distance_parts_.reset();
  faces_.reset();
  coedges_.reset();
  start_.reset();
  end_.reset();
}

// ---- Co-edge and loop ------------------------------------------------------------------------------------------

host::Ptr<host::BRepCoEdge> SimCoEdge::partner() const {
  for (const auto& c : edge_->coEdges())
    if (c.get() != this) return c;
  return nullptr;
}

host::Ptr<host::BRepLoop> SimCoEdge::loop() const {
  auto l = loop_.lock();
  if (!l) ownerGone();
  return l;
}

host::Ptr<host::BRepFace> SimCoEdge::face() const { return loop()->face(); }
host::Ptr<host::BRepBody> SimCoEdge::body() const { return edge_->body(); }

host::Ptr<host::BRepFace> SimLoop::face() const {
  auto f = face_.lock();
  if (!f) ownerGone();
  return f;
}

host::Ptr<host::BRepBody> SimLoop::body() const { return face()->body(); }

host::Ptr<host::BoundingBox3D> SimLoop::boundingBox() const {
  auto measure = [&] {
    host::Ptr<host::BoundingBox3D> box;
    for (const auto& e : edges_) {
      auto b = e->boundingBox();
      if (!b) continue;
      if (!box)
        box = b;
      else
        box->combine(*b);
    }
    return box;
  };
  if (!speed().keeping) return measure();
  // Kept: the island and floor-gap scans ask every loop of a floor for its box, again and again.
  const auto& box = box_.get(measure);
  return box ? box->copy() : nullptr;
}

// ---- Face ----------------------------------------------------------------------------------------------------------

std::shared_ptr<SimBody> SimFace::owner() const {
  auto b = body_.lock();
  if (!b) ownerGone();
  return b;
}

uint64_t SimFace::bodySerial() const {
  auto b = body_.lock();
  return b ? b->serial() : 0;
}

host::SurfaceTypes SimFace::surfaceType() const {
  return type_.get(
      [&] { return occtGuard("surface type", [&] { return surfaceTypeOf(BRepAdaptor_Surface(face_, false)); }); });
}

const host::Ptr<SimSurfaceEvaluator>& SimFace::simEvaluator() const {
  return evaluator_.get([&] {
    return occtGuard("face evaluator", [&] {
      auto b = owner();
      auto ev = makeIn<SimSurfaceEvaluator>(b->arena(), face_, b->readFromFile());
      ev->facesOf(b, static_cast<size_t>(index_ - 1));
      return ev;
    });
  });
}

host::Ptr<host::Surface> SimFace::geometry() const {
  if (speed().shortcuts)
    if (const KeptSurface* kept = geometry_.find()) return kept->copy(*kept->geometry, nullptr);
  return occtGuard("face geometry", [&] {
    auto g = surfaceGeometry(BRepAdaptor_Surface(face_, false));
    g->setEvaluator(simEvaluator());
    if (speed().shortcuts)
      if (SurfaceCopier copy = copierOf(*g)) geometry_.keep({copy(*g, owner()->arena()), copy});
    return g;
  });
}

host::Ptr<host::SurfaceEvaluator> SimFace::evaluator() const { return simEvaluator(); }
bool SimFace::isParamReversed() const { return face_.Orientation() == TopAbs_REVERSED; }

const SimFace::MassProperties& SimFace::massProperties() const {
  if (auto b = body_.lock()) b->settleFaceMass(*this);  // computed ahead: kept now, or left to this call
  return mass_.get([&] { return measureMassProperties(); });
}

SimFace::MassProperties SimFace::measureMassProperties() const {
  GProp_GProps props;
  occtGuard("face area", [&] { BRepGProp::SurfaceProperties(face_, props); });
  MassProperties m{props.Mass(), std::nullopt};
  if (props.Mass() > 0) m.centroid = props.CentreOfMass();
  return m;
}

void SimFace::keepMassProperties(const MassProperties& m) const { mass_.keep(m); }

double SimFace::area() const { return massProperties().area; }

host::Point3D SimFace::centroid() const {
  const MassProperties& m = massProperties();
  if (!m.centroid) throw host::HostError("centroid: the face has no area");
  return toPoint(*m.centroid);
}

host::Point3D SimFace::pointOnFace() const {
  // Searched once: every caller of a face that has no point would otherwise pay the whole search again.
  const std::optional<host::Point3D>& point = point_on_face_.get([&]() -> std::optional<host::Point3D> {
    if (const auto& onGrid = grid_point_.get([&] { return searchGrid(); })) return onGrid;
    // A face narrower than a grid cell (a ring a micron wide around a hole) slips between the grid points: the
    // kernel's own search starts from the face's edges instead.
    const auto found = kernelPointInFace();
    if (!found) return std::nullopt;
    host::Point3D p;
    simEvaluator()->getPointAtParameter({found->X(), found->Y()}, p);
    return p;
  });
  if (!point) throw host::HostError("pointOnFace: no point inside the face");
  return *point;
}

void SimFace::preparePointOnFace() const {
  if (point_on_face_.find() || grid_point_.find()) return;
  try {
    grid_point_.get([&] { return searchGrid(); });
  } catch (...) {
    // Asked again by pointOnFace, which fails as it would have.
    --point_searches_;
  }
}

std::optional<host::Point3D> SimFace::searchGrid() const {
  ++point_searches_;
  const auto& ev = simEvaluator();
  host::BoundingBox2D range = ev->parametricRange();
  double u0 = range.minPoint().x, v0 = range.minPoint().y;
  double du = range.maxPoint().x - u0, dv = range.maxPoint().y - v0;
  // A grid point's neighbours half a cell away are its neighbours' neighbours, and on the next finer grid they are
  // this grid's points (the fractions are exact in binary): each point is classified once.
  std::map<std::pair<double, double>, bool> seen;
  const bool keep = speed().shortcuts;
  auto inside = [&](double fu, double fv) {
    if (keep)
      if (auto it = seen.find({fu, fv}); it != seen.end()) return it->second;
    const bool in = ev->classifyInside(gp_Pnt2d(u0 + fu * du, v0 + fv * dv), false);
    if (keep) seen.emplace(std::make_pair(fu, fv), in);
    return in;
  };
  // The middle of the parameter box when it is inside; otherwise the first grid point, row by row on ever finer
  // grids, that lies inside with its neighbours half a cell away, so the point keeps clear of the boundary.
  std::optional<gp_Pnt2d> found;
  if (inside(0.5, 0.5)) found = gp_Pnt2d(u0 + 0.5 * du, v0 + 0.5 * dv);
  std::optional<gp_Pnt2d> anyInside;
  for (int n = 4; !found && n <= 128; n *= 2) {
    double h = 0.5 / n;
    for (int j = 0; j < n && !found; ++j)
      for (int i = 0; i < n && !found; ++i) {
        double fu = (i + 0.5) / n, fv = (j + 0.5) / n;
        if (!inside(fu, fv)) continue;
        if (!anyInside) anyInside = gp_Pnt2d(u0 + fu * du, v0 + fv * dv);
        if (inside(fu - h, fv) && inside(fu + h, fv) && inside(fu, fv - h) && inside(fu, fv + h))
          found = gp_Pnt2d(u0 + fu * du, v0 + fv * dv);
      }
  }
  if (!found) found = anyInside;
  if (!found) return std::nullopt;
  host::Point3D p;
  ev->getPointAtParameter({found->X(), found->Y()}, p);
  return p;
}

std::optional<gp_Pnt2d> SimFace::kernelPointInFace() const {
  const auto& ev = simEvaluator();
  auto accepted = [&](const gp_Pnt2d& uv) { return ev->classifyInside(uv, false); };
  try {
    gp_Pnt p;
    gp_Pnt2d uv;
    if (booleanToolsPointInFace(face_, p, uv) == 0 && accepted(uv)) return uv;
  } catch (const Standard_Failure&) {
  }
  try {
    gp_Pnt p;
    double u = 0, v = 0;
    if (BRepClass3d_SolidExplorer::FindAPointInTheFace(face_, p, u, v) && accepted(gp_Pnt2d(u, v)))
      return gp_Pnt2d(u, v);
  } catch (const Standard_Failure&) {
  }
  return std::nullopt;
}

bool SimFace::isPointOnFace(const host::Point3D& point) const { return simEvaluator()->isPointOnFace(point); }

host::Ptr<host::BoundingBox3D> SimFace::boundingBox() const {
  if (auto b = body_.lock()) b->settleFaceBox(*this);  // measured ahead: kept now, or left to this call
  const FaceBoxResult* kept = box_.find();
  if (!kept) {
    if (speed().shortcuts) prepareFaceBox(*this);
    kept = &box_.get([&] { return measureBox(); });
  }
  if (kept->failure) std::rethrow_exception(kept->failure);
  return kept->box ? kept->box->copy() : nullptr;
}

bool SimFace::boxKept() const {
  if (auto b = body_.lock(); b && b->faceBoxPending(*this)) return false;
  const FaceBoxResult* kept = box_.find();
  return kept && kept->box;
}

void SimFace::prepareBox() const {
  if (box_.find()) return;
  keepBox(measureBox());
}

FaceBoxResult SimFace::measureBox() const {
  FaceBoxResult r;
  try {
    r.box = faceBox(face_);
  } catch (...) {
    // Kept as the result, not dropped: whoever asks for the box rethrows the kernel's failure.
    r.failure = std::current_exception();
  }
  return r;
}

void SimFace::keepBox(FaceBoxResult r) const { box_.keep(std::move(r)); }

void SimFace::prepareBox(const BoxStepRunner& run) const {
  if (box_.find()) return;
  measureFaceBox(face_, run, [this](FaceBoxResult r) { keepBox(std::move(r)); });
}

namespace {
struct RawCoEdge {
  int edge;
  bool opposed;
  int start, end;  // vertex indices, 0 when the edge has none
};

bool isClosedRun(const std::vector<RawCoEdge>& run) { return run.front().start == run.back().end; }

// The co-edges of one wire in wire order, seams and poles left out, grouped into closed loops. A wire that ran
// through the seam comes apart into its pieces; pieces the seam cut out of one loop are joined again.
std::vector<std::vector<RawCoEdge>> splitWire(const SimBody& b, const TopoDS_Face& face, const TopoDS_Wire& w) {
  std::vector<TopoDS_Edge> ordered;
  int n = 0;
  for (TopoDS_Iterator it(w); it.More(); it.Next()) ++n;
  try {
    for (BRepTools_WireExplorer we(w, face); we.More(); we.Next()) ordered.push_back(we.Current());
  } catch (const Standard_Failure&) {
    ordered.clear();
  }
  if (static_cast<int>(ordered.size()) != n) {
    ordered.clear();
    for (TopoDS_Iterator it(w); it.More(); it.Next()) ordered.push_back(TopoDS::Edge(it.Value()));
  }
  std::vector<std::vector<RawCoEdge>> runs;
  for (const TopoDS_Edge& e : ordered) {
    int idx = b.edgeIndex(e);
    if (idx == 0 || !b.edgeAt(idx)) continue;
    TopoDS_Vertex vs = TopExp::FirstVertex(e, true), ve = TopExp::LastVertex(e, true);
    RawCoEdge c{idx, e.Orientation() == TopAbs_REVERSED, vs.IsNull() ? 0 : b.vertexIndex(vs),
                ve.IsNull() ? 0 : b.vertexIndex(ve)};
    if (runs.empty() || runs.back().back().end != c.start || isClosedRun(runs.back())) runs.emplace_back();
    runs.back().push_back(c);
  }
  std::vector<std::vector<RawCoEdge>> loops;
  std::vector<bool> used(runs.size(), false);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    std::vector<RawCoEdge> cur = runs[i];
    while (!isClosedRun(cur)) {
      size_t k = 0;
      while (k < runs.size() && (used[k] || runs[k].front().start != cur.back().end)) ++k;
      if (k == runs.size()) break;
      used[k] = true;
      cur.insert(cur.end(), runs[k].begin(), runs[k].end());
    }
    loops.push_back(std::move(cur));
  }
  return loops;
}
}  // namespace

const SimFace::Topology& SimFace::topology() const {
  return topology_.get([&] { return buildLoops(); });
}

SimFace::Topology SimFace::buildLoops() const {
  auto b = owner();
  std::vector<host::Ptr<host::BRepLoop>> loops;
  std::weak_ptr<SimFace> self = std::const_pointer_cast<SimFace>(shared_from_this());
  occtGuard("face loops", [&] {
    TopoDS_Wire outer = BRepTools::OuterWire(face_);
    for (TopoDS_Iterator it(face_); it.More(); it.Next()) {
      if (it.Value().ShapeType() != TopAbs_WIRE) continue;
      const TopoDS_Wire& w = TopoDS::Wire(it.Value());
      bool first = true;
      for (const auto& raw : splitWire(*b, face_, w)) {
        auto loop = makeIn<SimLoop>(b->arena(), self, first && w.IsSame(outer));
        first = false;
        for (const auto& c : raw) loop->add(makeIn<SimCoEdge>(b->arena(), b->edgeAt(c.edge), c.opposed, loop));
        loops.push_back(loop);
      }
    }
  });
  // The outer loop first, as the host lists it.
  std::stable_partition(loops.begin(), loops.end(), [](const auto& l) { return l->isOuter(); });
  // Sets of the face's own size: a table as large as the body, for every face, costs a plate's faces times its
  // edges.
  Topology out;
  std::unordered_set<int> edge_seen, vertex_seen;
  for (const auto& l : loops)
    for (const auto& e : l->edges()) {
      auto& se = static_cast<const SimEdge&>(*e);
      if (edge_seen.insert(se.index()).second) out.edges.push_back(e);
      for (const auto& v : {se.startVertex(), se.endVertex()}) {
        if (!v) continue;
        if (vertex_seen.insert(static_cast<const SimVertex&>(*v).index()).second) out.vertices.push_back(v);
      }
    }
  out.loops = std::move(loops);
  return out;
}

const std::vector<host::Ptr<host::BRepLoop>>& SimFace::loops() const { return topology().loops; }

const std::vector<host::Ptr<host::BRepEdge>>& SimFace::edges() const { return topology().edges; }

const std::vector<host::Ptr<host::BRepVertex>>& SimFace::vertices() const { return topology().vertices; }

std::vector<host::Ptr<host::BRepCoEdge>> SimFace::coEdgesOn(int edgeIndex) const {
  const auto& byEdge = coedges_by_edge_.get([&] {
    std::vector<std::pair<int, host::Ptr<host::BRepCoEdge>>> table;
    for (const auto& l : loops())
      for (const auto& c : l->coEdges()) table.emplace_back(static_cast<const SimCoEdge&>(*c).simEdge()->index(), c);
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return table;
  });
  std::vector<host::Ptr<host::BRepCoEdge>> out;
  auto it = std::lower_bound(byEdge.begin(), byEdge.end(), edgeIndex,
                             [](const auto& entry, int e) { return entry.first < e; });
  for (; it != byEdge.end() && it->first == edgeIndex; ++it) out.push_back(it->second);
  return out;
}

namespace {
bool meetTangentially(const host::BRepEdge& e, const SimFace& a, const SimFace& b) {
  host::Point3D p = e.pointOnEdge();
  host::Vector3D na, nb;
  if (!a.simEvaluator()->getNormalAtPoint(p, na) || !b.simEvaluator()->getNormalAtPoint(p, nb)) return false;
  return na.angleTo(nb) < kTangentAngle;
}
}  // namespace

std::vector<host::Ptr<host::BRepFace>> SimFace::tangentiallyConnectedFaces() const {
  std::vector<host::Ptr<host::BRepFace>> out;
  std::vector<const SimFace*> todo{this};
  std::vector<bool> seen(owner()->faceCount() + 1, false);
  seen[index_] = true;
  while (!todo.empty()) {
    const SimFace* f = todo.back();
    todo.pop_back();
    for (const auto& e : f->edges())
      for (const auto& g : e->faces()) {
        auto& sg = static_cast<const SimFace&>(*g);
        if (seen[sg.index()] || !meetTangentially(*e, *f, sg)) continue;
        seen[sg.index()] = true;
        out.push_back(g);
        todo.push_back(&sg);
      }
  }
  return out;
}

host::Ptr<host::BRepBody> SimFace::body() const { return owner(); }
std::string SimFace::entityToken() const { return owner()->tokenPrefix() + ".F" + std::to_string(index_); }
host::Ptr<host::BRepFace> SimFace::nativeObject() const {
  auto b = owner();
  return b->native() ? b->native()->faceAt(index_) : nullptr;
}
host::Ptr<host::Occurrence> SimFace::assemblyContext() const { return owner()->assemblyContext(); }

void SimFace::release() {
  if (const Topology* kept = topology_.find())
    for (const auto& l : kept->loops) static_cast<SimLoop&>(*l).release();
  topology_.reset();
  coedges_by_edge_.reset();
}

}  // namespace sim
