// Selections as 2D regions: faces, chains and silhouettes projected on the setup's XY plane, curves
// discretised to the chordal tolerance; holes as positions and heights along the setup's Z.
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <tuple>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "host/sim/work_ahead.h"

namespace sim::toolpath {

namespace {

using ClipperLib::IntPoint;

// The kernel's curves are in centimetres; the tolerance is given in millimetres.
constexpr double kChordCm = kChordMm / 10.0;
// Projections thinner than this (a vertical wall seen from above) enclose nothing.
constexpr double kNoAreaMm2 = 1e-4;
// Bodies with fewer faces are projected on this thread alone: threads would cost more than they save.
constexpr size_t kParallelFaces = 64;

IntPoint toUnits(const PathPoint& p) {
  return {static_cast<ClipperLib::cInt>(std::llround(p.x * kUnitsPerMm)),
          static_cast<ClipperLib::cInt>(std::llround(p.y * kUnitsPerMm))};
}

// An edge's points in the order the wire runs it, setup mm.
void appendEdge(const TopoDS_Edge& edge, const SetupFrame& frame, std::vector<PathPoint>& out) {
  if (BRep_Tool::Degenerated(edge)) return;
  BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter(), last = curve.LastParameter();
  std::vector<gp_Pnt> points;
  if (curve.GetType() == GeomAbs_Line) {
    points = {curve.Value(first), curve.Value(last)};
  } else {
    GCPnts_TangentialDeflection strokes(curve, first, last, 0.5, kChordCm, 2);
    for (int i = 1; i <= strokes.NbPoints(); ++i) points.push_back(strokes.Value(i));
  }
  if (edge.Orientation() == TopAbs_REVERSED) std::reverse(points.begin(), points.end());
  for (const auto& p : points) out.push_back(frame.map(p.X(), p.Y(), p.Z()));
}

// The points of the edges of some faces seen from a setup, each edge discretised once (neighbouring faces share
// their edges), on a few threads.
class EdgePoints {
 public:
  EdgePoints(const std::vector<host::Ptr<SimFace>>& faces, const SetupFrame& frame, size_t threads) : frame_(frame) {
    for (const auto& f : faces)
      for (TopExp_Explorer ex(f->face(), TopAbs_EDGE); ex.More(); ex.Next()) edges_.Add(ex.Current());
    forward_.resize(static_cast<size_t>(edges_.Extent()));
    read_.assign(forward_.size(), 0);
    onThreads(forward_.size(), threads, [&](size_t i) {
      // An edge the kernel cannot discretise fails again where a face asks for it, as it would without the table.
      try {
        appendEdge(TopoDS::Edge(edges_(static_cast<int>(i) + 1).Oriented(TopAbs_FORWARD)), frame_, forward_[i]);
        read_[i] = 1;
      } catch (...) {  // an edge the kernel cannot discretise: left unread, so the face that asks fails on it
        forward_[i].clear();
      }
    });
  }
  // As appendEdge gives them.
  void append(const TopoDS_Edge& edge, std::vector<PathPoint>& out) const {
    const int i = edges_.FindIndex(edge);
    if (i == 0 || !read_[static_cast<size_t>(i - 1)]) return appendEdge(edge, frame_, out);
    const auto& points = forward_[static_cast<size_t>(i - 1)];
    if (edge.Orientation() == TopAbs_REVERSED)
      out.insert(out.end(), points.rbegin(), points.rend());
    else
      out.insert(out.end(), points.begin(), points.end());
  }

 private:
  const SetupFrame& frame_;
  TopTools_IndexedMapOfShape edges_;
  std::vector<std::vector<PathPoint>> forward_;
  std::vector<char> read_;  // not vector<bool>: threads write neighbouring entries
};

std::vector<PathPoint> wirePoints(const TopoDS_Wire& wire, const TopoDS_Face& face, const SetupFrame& frame,
                                  const EdgePoints* known) {
  std::vector<PathPoint> points;
  for (BRepTools_WireExplorer ex(wire, face); ex.More(); ex.Next()) {
    if (known)
      known->append(ex.Current(), points);
    else
      appendEdge(ex.Current(), frame, points);
  }
  return points;
}

Path toPath(const std::vector<PathPoint>& points, ZRange& z) {
  Path path;
  for (const auto& p : points) {
    z.add(p.z);
    IntPoint q = toUnits(p);
    if (path.empty() || !(path.back() == q)) path.push_back(q);
  }
  if (path.size() > 1 && path.front() == path.back()) path.pop_back();
  return path;
}

// True when the faces beyond an inner loop of a floor go down from it: a hole, not an island. A tool may pass
// over a hole at the floor's height.
bool opensDownward(const SimFace& floor, const TopoDS_Wire& wire, double loopTop, const SetupFrame& frame) {
  auto body = std::dynamic_pointer_cast<SimBody>(floor.body());
  if (!body) return false;
  bool any = false;
  for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) {
    const int e = body->edgeIndex(ex.Current());
    if (e <= 0) continue;
    for (int f : body->facesOfEdge(e)) {
      if (f == floor.index()) continue;
      auto box = body->faceAt(f)->boundingBox();
      const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
      for (int i = 0; i < 8; ++i)
        if (frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z).z > loopTop + 2 * kChordMm)
          return false;
      any = true;
    }
  }
  return any;
}

// The region a face covers seen from above: its outer loop less its inner loops (less only its islands when
// `holesOpen`).
Paths faceArea(const SimFace& simFace, const SetupFrame& frame, ZRange& z, bool holesOpen = false,
               const EdgePoints* known = nullptr) {
  const TopoDS_Face& face = simFace.face();
  const TopoDS_Wire outer = BRepTools::OuterWire(face);
  Paths outers, inners;
  for (TopExp_Explorer ex(face, TopAbs_WIRE); ex.More(); ex.Next()) {
    const TopoDS_Wire wire = TopoDS::Wire(ex.Current());
    ZRange wz;
    Path path = toPath(wirePoints(wire, face, frame, known), wz);
    z.add(wz);
    if (path.size() < 3) continue;
    const bool isOuter = wire.IsSame(outer);
    if (!isOuter && holesOpen && opensDownward(simFace, wire, wz.max, frame)) continue;
    (isOuter ? outers : inners).push_back(std::move(path));
  }
  ClipperLib::Clipper c;
  c.AddPaths(outers, ClipperLib::ptSubject, true);
  c.AddPaths(inners, ClipperLib::ptClip, true);
  Paths out;
  c.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (areaMm2(out) < kNoAreaMm2) return {};
  return out;
}

// A setup's frame as a key: its matrix cell by cell.
using FrameCells = std::array<double, 16>;
FrameCells cellsOf(const SetupFrame& frame) {
  FrameCells cells{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cells[static_cast<size_t>(r * 4 + c)] = frame.toSetup.getCell(r, c);
  return cells;
}

size_t pointsOf(const Paths& area) {
  size_t n = 0;
  for (const auto& p : area) n += p.size();
  return n;
}

// Outlines of single faces seen from a setup, kept for the next operation that selects the face: a program
// roughs and finishes the same floors and walls, and a body's shape never changes. Bounded by faces and points:
// a plate with thousands of features must not keep every face it ever projected. By the body's serial and the
// face's index, whether holes stay open, and the frame.
struct KeptFaceArea {
  Paths area;
  ZRange z;
};
using FaceAreaKey = std::tuple<uint64_t, int, bool, FrameCells>;
KeptLru<FaceAreaKey, KeptFaceArea>& keptFaceAreas() {
  static KeptLru<FaceAreaKey, KeptFaceArea> kept(1024, size_t{1} << 20);
  return kept;
}

// A selected face's region, as faceArea gives it.
Paths selectedFaceArea(const host::Ptr<SimFace>& face, const SetupFrame& frame, ZRange& z, bool holesOpen) {
  const uint64_t body = speed().keeping ? face->bodySerial() : 0;
  const bool keep = body != 0;
  const FaceAreaKey key{body, face->index(), holesOpen, keep ? cellsOf(frame) : FrameCells{}};
  if (keep)
    if (auto kept = keptFaceAreas().find(key)) {
      z.add(kept->z);
      return std::move(kept->area);
    }
  ZRange own;
  Paths area = faceArea(*face, frame, own, holesOpen);
  z.add(own);
  if (keep) keptFaceAreas().keep(key, {area, own}, pointsOf(area), {body});
  return area;
}

std::vector<host::Ptr<SimBody>> bodiesIn(const host::Entities& entities) {
  std::vector<host::Ptr<SimBody>> bodies;
  auto addAll = [&](const std::vector<host::Ptr<host::BRepBody>>& list) {
    for (const auto& b : list)
      if (auto sb = std::dynamic_pointer_cast<SimBody>(b)) bodies.push_back(sb);
  };
  for (const auto& e : entities) {
    if (auto b = std::dynamic_pointer_cast<SimBody>(e))
      bodies.push_back(b);
    else if (auto o = std::dynamic_pointer_cast<host::Occurrence>(e))
      addAll(o->bRepBodies());
    else if (auto c = std::dynamic_pointer_cast<host::Component>(e))
      addAll(c->bRepBodies());
  }
  return bodies;
}

Paths innerLoopsAsAreas(const Paths& area) {
  Paths out;
  for (const auto& p : area)
    if (!ClipperLib::Orientation(p)) out.push_back(Path(p.rbegin(), p.rend()));
  return unite(out);
}

Paths loopsOfType(const Paths& area, host::LoopTypes type) {
  switch (type) {
    case host::LoopTypes::OnlyOutsideLoops:
      return outerLoops(area);
    case host::LoopTypes::OnlyInsideLoops:
      return innerLoopsAsAreas(area);
    case host::LoopTypes::AllLoops:
      break;
  }
  return area;
}

bool outsideSide(host::SideTypes side) {
  return side == host::SideTypes::AlwaysOutsideSideType || side == host::SideTypes::StartOutsideSideType;
}

// Pieces of curves chained end to end into closed loops, seen from above; open chains enclose nothing.
Paths closedLoops(const std::vector<std::vector<PathPoint>>& pieces) {
  const double tol = 2 * kChordMm;
  // Ends meet in space: a wall's top and bottom rims lie over each other and must not join.
  auto near = [&](const PathPoint& a, const PathPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= tol && std::abs(a.z - b.z) <= tol;
  };
  std::vector<bool> used(pieces.size(), false);
  Paths loops;
  for (size_t start = 0; start < pieces.size(); ++start) {
    if (used[start]) continue;
    used[start] = true;
    std::vector<PathPoint> loop = pieces[start];
    for (bool grew = true; grew && !near(loop.front(), loop.back());) {
      grew = false;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (used[i]) continue;
        const auto& p = pieces[i];
        if (near(p.front(), loop.back()))
          loop.insert(loop.end(), p.begin() + 1, p.end());
        else if (near(p.back(), loop.back()))
          loop.insert(loop.end(), p.rbegin() + 1, p.rend());
        else
          continue;
        used[i] = grew = true;
      }
    }
    if (!near(loop.front(), loop.back())) continue;
    ZRange ignored;
    Path path = toPath(loop, ignored);
    if (path.size() >= 3) loops.push_back(std::move(path));
  }
  return loops;
}

// An edge's points when its projection has a length (a vertical seam projects to a point).
std::vector<PathPoint> projectedEdge(const SimEdge& edge, const SetupFrame& frame, ZRange& z) {
  std::vector<PathPoint> pts;
  appendEdge(TopoDS::Edge(edge.edge().Oriented(TopAbs_FORWARD)), frame, pts);
  for (const auto& p : pts) z.add(p.z);
  if (pts.size() < 2) return {};
  double length = 0;
  for (size_t i = 1; i < pts.size(); ++i) length += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  if (length <= 2 * kChordMm) return {};
  return pts;
}

// Faces united; false when none of them is B-rep of a document. Walls seen from above enclose what their rims
// enclose (the outline of an island given by its walls).
bool facesArea(const host::Entities& entities, const SetupFrame& frame, SelectedArea& out, bool holesOpen = false) {
  Paths all;
  std::vector<std::vector<PathPoint>> rims;
  bool any = false;
  for (const auto& e : entities) {
    auto face = std::dynamic_pointer_cast<SimFace>(e);
    if (!face) continue;
    any = true;
    Paths a = selectedFaceArea(face, frame, out.z, holesOpen);
    if (a.empty()) {
      for (const auto& edge : face->edges())
        if (auto se = std::dynamic_pointer_cast<SimEdge>(edge)) {
          ZRange z;
          auto pts = projectedEdge(*se, frame, z);
          if (!pts.empty() && z.max - z.min <= 2 * kChordMm) rims.push_back(std::move(pts));
        }
    }
    all.insert(all.end(), a.begin(), a.end());
  }
  for (auto loop : closedLoops(rims)) {
    if (!ClipperLib::Orientation(loop)) std::reverse(loop.begin(), loop.end());
    all.push_back(std::move(loop));
  }
  out.area = unite(all);
  return any;
}

bool chainArea(const host::Entities& entities, const SetupFrame& frame, SelectedArea& out) {
  std::vector<std::vector<PathPoint>> pieces;
  for (const auto& e : entities) {
    auto edge = std::dynamic_pointer_cast<SimEdge>(e);
    if (!edge) continue;
    auto pts = projectedEdge(*edge, frame, out.z);
    if (!pts.empty()) pieces.push_back(std::move(pts));
  }
  if (pieces.empty()) return false;
  ClipperLib::Clipper c;
  c.AddPaths(closedLoops(pieces), ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, out.area, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  return true;
}

// A silhouette as it was computed: the bodies' outline and the heights of its faces' edges.
struct Silhouette {
  Paths area;
  ZRange z;
};

// Every face of the bodies projected apart (each edge once), then all united in the faces' order.
Silhouette computeSilhouette(const std::vector<const SimBody*>& bodies, const SetupFrame& frame) {
  std::vector<host::Ptr<SimFace>> faces;
  for (const SimBody* body : bodies)
    for (const auto& f : body->faces())
      if (auto face = std::dynamic_pointer_cast<SimFace>(f)) faces.push_back(face);
  const size_t threads = faces.size() >= kParallelFaces ? workThreads() : 1;
  std::optional<EdgePoints> edges;
  if (speed().shortcuts) edges.emplace(faces, frame, threads);
  std::vector<Paths> areas(faces.size());
  std::vector<ZRange> heights(faces.size());
  onThreads(faces.size(), threads,
            [&](size_t i) { areas[i] = faceArea(*faces[i], frame, heights[i], false, edges ? &*edges : nullptr); });
  Silhouette out;
  Paths all;
  for (size_t i = 0; i < faces.size(); ++i) {
    all.insert(all.end(), areas[i].begin(), areas[i].end());
    out.z.add(heights[i]);
  }
  out.area = unite(all);
  return out;
}

// Outlines of whole bodies seen from a setup, kept for the next operation that asks: a program profiles the
// part's outline more than once (roughing, finishing), and a body's shape never changes. A setup's outline may
// be begun ahead (prepareSetupAhead): the first operation that asks for it waits for it instead of computing it.
class KeptSilhouettes final : public KeptStore {
 public:
  bool find(const std::vector<host::Ptr<SimBody>>& bodies, const SetupFrame& frame, SelectedArea& out) {
    const Key key = keyOf(bodies, frame);
    if (auto k = kept_.find(key)) {
      out.area = std::move(k->area);
      out.z.add(k->z);
      return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.key == key; });
    if (it == pending_.end()) return false;
    Pending taken = std::move(*it);
    pending_.erase(it);
    lock.unlock();
    // One no worker has begun is computed here, as the caller would.
    taken.ahead.runOrWait();
    std::shared_ptr<const Silhouette> done;
    try {
      done = taken.result.get();
    } catch (...) {
      return false;  // computed again by the caller, to fail as it would
    }
    out.area = done->area;
    out.z.add(done->z);
    keep(bodies, frame, done->area, done->z);
    std::lock_guard<std::mutex> relock(mutex_);
    ++counts_.taken;
    return true;
  }
  void keep(const std::vector<host::Ptr<SimBody>>& bodies, const SetupFrame& frame, const Paths& area,
            const ZRange& z) {
    Key key = keyOf(bodies, frame);
    std::vector<uint64_t> serials = key.first;
    kept_.keep(key, {area, z}, pointsOf(area), std::move(serials));
  }
  // The outline of these bodies from this frame, computed on the pool's ahead lane until an operation asks.
  void ahead(const std::vector<host::Ptr<SimBody>>& bodies, const SetupFrame& frame) {
    // The bodies wait for the task before they go (its reading tokens): it reads them by address.
    std::vector<const SimBody*> read;
    std::vector<std::shared_ptr<const void>> readers;
    for (const auto& b : bodies) {
      read.push_back(b.get());
      readers.push_back(b->readAhead());
    }
    auto promise = std::make_shared<std::promise<std::shared_ptr<const Silhouette>>>();
    auto result = promise->get_future().share();
    work::Task task = runAhead([read, readers, frame, promise] {
      try {
        promise->set_value(std::make_shared<const Silhouette>(computeSilhouette(read, frame)));
      } catch (...) {  // not dropped: the silhouette's future holds the failure for whoever asks for it
        promise->set_exception(std::current_exception());
      }
    });
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.size() == kKept) pending_.erase(pending_.begin());
    pending_.push_back({keyOf(bodies, frame), std::move(result), std::move(task)});
    ++counts_.begun;
  }
  SilhouettesAhead counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }
  void forgetBody(uint64_t body) override {
    std::vector<Pending> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (std::find(it->key.first.begin(), it->key.first.end(), body) == it->key.first.end()) {
        ++it;
      } else {
        dropped.push_back(std::move(*it));
        it = pending_.erase(it);
      }
    }
  }
  void forgetAll() override {
    std::vector<Pending> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(pending_);
  }

 private:
  static constexpr size_t kKept = 4;
  // The bodies' serials, in order, and the frame.
  using Key = std::pair<std::vector<uint64_t>, FrameCells>;
  static Key keyOf(const std::vector<host::Ptr<SimBody>>& bodies, const SetupFrame& frame) {
    Key key{{}, cellsOf(frame)};
    for (const auto& b : bodies) key.first.push_back(b->serial());
    return key;
  }
  // An outline begun ahead: it reads the bodies, which wait for it before they go (SimBody::readAhead).
  struct Pending {
    Key key;
    std::shared_future<std::shared_ptr<const Silhouette>> result;
    work::Task ahead;
  };
  KeptLru<Key, Silhouette> kept_{kKept, std::numeric_limits<size_t>::max()};
  std::mutex mutex_;
  std::vector<Pending> pending_;
  SilhouettesAhead counts_;
};

KeptSilhouettes& keptSilhouettes() {
  static KeptSilhouettes kept;
  return kept;
}

bool silhouetteArea(const host::Entities& entities, const SetupFrame& frame, SelectedArea& out) {
  KeptSilhouettes& kept = keptSilhouettes();
  const auto bodies = bodiesIn(entities);
  out.silhouette = true;
  if (bodies.empty()) {
    out.area = {};
    return false;
  }
  if (speed().keeping && kept.find(bodies, frame, out)) return true;
  std::vector<const SimBody*> read;
  for (const auto& b : bodies) read.push_back(b.get());
  Silhouette s = computeSilhouette(read, frame);
  out.area = std::move(s.area);
  out.z.add(s.z);
  if (speed().keeping) kept.keep(bodies, frame, out.area, s.z);
  return true;
}

}  // namespace

void ZRange::add(double z) {
  if (!known) {
    min = max = z;
    known = true;
    return;
  }
  min = std::min(min, z);
  max = std::max(max, z);
}

void ZRange::add(const ZRange& o) {
  if (!o.known) return;
  add(o.min);
  add(o.max);
}

SetupFrame::SetupFrame(const SimSetup& setup) : toSetup(setup.workCoordinateSystem()) { toSetup.invert(); }

std::vector<std::shared_ptr<SimBody>> bodiesOf(const host::Entities& entities) { return bodiesIn(entities); }

bool facesSeenFromAbove(const host::Entities& faces, const SetupFrame& frame, SelectedArea& out) {
  return occtGuard("faces seen from above", [&] { return facesArea(faces, frame, out); });
}

bool bodiesSeenFromAbove(const host::Entities& models, const SetupFrame& frame, SelectedArea& out) {
  return occtGuard("bodies seen from above", [&] { return silhouetteArea(models, frame, out); });
}

PathPoint SetupFrame::map(double x, double y, double z) const {
  host::Point3D p = toSetup.apply(host::Point3D{x, y, z});
  return {p.x * 10.0, p.y * 10.0, p.z * 10.0};
}

}  // namespace sim::toolpath

namespace sim {

void prepareSetupAhead(const SimSetup& setup) {
  if (!speed().threads.ahead) return;
  try {
    const auto bodies = toolpath::bodiesOf(setup.setupModels());
    if (bodies.empty() || !SimBody::settle(bodies)) return;
    for (const auto& b : bodies) b->prepareRaysAhead();
    // The outline is handed over through the kept ones.
    if (speed().keeping) toolpath::keptSilhouettes().ahead(bodies, toolpath::SetupFrame(setup));
  } catch (...) {
    // Only a head start: each is computed when first asked, and fails there as it would.
  }
}

}  // namespace sim

namespace sim::toolpath {

SilhouettesAhead silhouettesAhead() { return keptSilhouettes().counts(); }

std::vector<SelectedArea> selectedAreas(const host::CurveSelections& selections, const SetupFrame& frame,
                                        const host::Entities& setupModels) {
  std::vector<SelectedArea> areas;
  return occtGuard("toolpath regions", [&] {
    for (size_t i = 0; i < selections.count(); ++i) {
      auto s = selections.item(i);
      SelectedArea a;
      bool readable = false;
      if (auto pocket = std::dynamic_pointer_cast<host::PocketSelection>(s)) {
        readable = facesArea(pocket->inputGeometry(), frame, a, true);
      } else if (auto contour = std::dynamic_pointer_cast<host::FaceContourSelection>(s)) {
        readable = facesArea(contour->inputGeometry(), frame, a);
        a.area = loopsOfType(a.area, contour->loopType());
        a.toolOutside = outsideSide(contour->sideType());
      } else if (auto chain = std::dynamic_pointer_cast<host::ChainSelection>(s)) {
        readable = chainArea(chain->inputGeometry(), frame, a);
      } else if (auto sil = std::dynamic_pointer_cast<host::SilhouetteSelection>(s)) {
        host::Entities bodies = sil->inputGeometry();
        if (sil->isSetupModelSelected()) bodies.insert(bodies.end(), setupModels.begin(), setupModels.end());
        readable = silhouetteArea(bodies, frame, a);
        a.area = loopsOfType(a.area, sil->loopType());
        a.toolOutside = outsideSide(sil->sideType());
      }
      if (readable) areas.push_back(std::move(a));
    }
    return areas;
  });
}

namespace {

// What one face tells of a hole seen from a setup: its axis's place, its heights and its diameter; nothing when it
// is no cylinder or cone along the setup's Z.
struct FaceHole {
  bool along = false;
  PathPoint at;
  ZRange z;
  double diameterMm = 0;
};

FaceHole faceHole(const SimFace& face, const SetupFrame& frame) {
  FaceHole h;
  BRepAdaptor_Surface surface(face.face());
  gp_Ax1 axis;
  if (surface.GetType() == GeomAbs_Cylinder) {
    axis = surface.Cylinder().Axis();
    h.diameterMm = 2 * surface.Cylinder().Radius() * 10.0;
  } else if (surface.GetType() == GeomAbs_Cone) {
    axis = surface.Cone().Axis();
  } else {
    return h;
  }
  const gp_Pnt o = axis.Location();
  const gp_Pnt tip = o.Translated(gp_Vec(axis.Direction()));
  const PathPoint a = frame.map(o.X(), o.Y(), o.Z()), b = frame.map(tip.X(), tip.Y(), tip.Z());
  if (std::abs(b.z - a.z) < 0.999 * 10.0) return h;  // not along the setup's Z
  h.along = true;
  h.at = a;
  for (TopExp_Explorer ex(face.face(), TopAbs_EDGE); ex.More(); ex.Next()) {
    std::vector<PathPoint> pts;
    appendEdge(TopoDS::Edge(ex.Current()), frame, pts);
    for (const auto& p : pts) h.z.add(p.z);
  }
  return h;
}

// What the faces of holes tell, kept for the next operation that selects them: a program centre-drills, drills
// and chamfers the same holes, and generates its hole operations twice. Bounded by faces; by the body's serial,
// the face's index and the frame.
using FaceHoleKey = std::tuple<uint64_t, int, FrameCells>;
FaceHole keptFaceHole(const host::Ptr<SimFace>& face, const SetupFrame& frame) {
  static KeptLru<FaceHoleKey, FaceHole> kept(size_t{1} << 16, size_t{1} << 16);
  const uint64_t body = speed().keeping ? face->bodySerial() : 0;
  if (body == 0) return faceHole(*face, frame);
  const FaceHoleKey key{body, face->index(), cellsOf(frame)};
  if (auto h = kept.find(key)) return *h;
  FaceHole h = faceHole(*face, frame);
  kept.keep(key, h, 1, {body});
  return h;
}

}  // namespace

std::vector<HoleSite> holeSites(const host::Entities& faces, const SetupFrame& frame) {
  return occtGuard("hole positions", [&] {
    std::vector<HoleSite> sites;
    for (const auto& e : faces) {
      auto face = std::dynamic_pointer_cast<SimFace>(e);
      if (!face) continue;
      const FaceHole h = keptFaceHole(face, frame);
      if (!h.along) continue;
      const PathPoint& a = h.at;
      const double diameter = h.diameterMm;
      const ZRange& z = h.z;
      auto same = std::find_if(sites.begin(), sites.end(),
                               [&](const HoleSite& s) { return std::hypot(s.x - a.x, s.y - a.y) <= 2 * kChordMm; });
      if (same == sites.end()) {
        sites.push_back({a.x, a.y, z, diameter});
      } else {
        same->z.add(z);
        same->diameterMm = std::max(same->diameterMm, diameter);
      }
    }
    return sites;
  });
}

std::vector<HoleSite> pointSites(const host::Entities& points, const SetupFrame& frame) {
  std::vector<HoleSite> sites;
  for (const auto& e : points) {
    host::Point3D p;
    if (auto sp = std::dynamic_pointer_cast<host::SketchPoint>(e))
      p = sp->worldGeometry();
    else if (auto v = std::dynamic_pointer_cast<SimVertex>(e))
      p = v->geometry();
    else
      continue;
    const PathPoint q = frame.map(p.x, p.y, p.z);
    HoleSite site{q.x, q.y, {}, 0};
    site.z.add(q.z);
    sites.push_back(site);
  }
  return sites;
}

// ---- polygon operations

Paths offset(const Paths& area, double deltaMm) {
  if (area.empty()) return {};
  ClipperLib::ClipperOffset co(2.0, kChordMm * kUnitsPerMm);
  co.AddPaths(area, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  Paths out;
  co.Execute(out, deltaMm * kUnitsPerMm);
  return out;
}

size_t workThreads() {
  const unsigned threads = speed().threads.beside;
  if (threads != SpeedSettings::kMachine) return std::max(1u, threads);
  return work::threads();
}

void onThreads(size_t n, size_t threads, const std::function<void(size_t)>& task) { work::onThreads(n, threads, task); }

size_t offsetThreads(const Paths& area) {
  // Below this many vertices an offset takes a fraction of a millisecond: a thread would cost more than it saves.
  constexpr size_t kParallelVertices = 200;
  size_t vertices = 0;
  for (const auto& p : area) vertices += p.size();
  return vertices < kParallelVertices ? 1 : workThreads();
}

namespace {
size_t pointsIn(const Paths& rings) {
  size_t n = 0;
  for (const auto& r : rings) n += r.size();
  return n;
}

// The first distance after ring k's past which the offsets of the region come out empty, plus one (that offset
// is still to be made, to end the rings): a region holding a disc of radius r has at least the area of the disc,
// and every point of an offset farther in by d than ring k's is the centre of such a disc of radius d within
// ring k. With a margin for the round joins' chords; `end` when the distances do not get that far. The distances
// grow with k (were they not, the horizon would merely be wrong).
int emptyBeyond(const Paths& ring, const std::function<double(int)>& deltaMm, int k, int end) {
  constexpr double kMarginMm = 4 * kChordMm;
  const double widest = std::sqrt(areaMm2(ring) / std::numbers::pi) + kMarginMm;
  const double from = deltaMm(k);
  int lo = k + 1, hi = end;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (std::abs(deltaMm(mid) - from) > widest)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo < end ? lo + 1 : end;
}
}  // namespace

std::vector<Paths> offsetsUntilEmpty(const Paths& area, const std::function<double(int)>& deltaMm, int first, int end,
                                     size_t threads, const std::function<void()>& beside, size_t maxPoints) {
  std::vector<Paths> out;
  size_t points = 0;
  auto count = [&](const Paths& ring) {
    points += pointsIn(ring);
    if (points > maxPoints) throw ToolpathTooLarge();
  };
  if (threads <= 1) {
    for (int k = first; k < end; ++k) {
      Paths ring = offset(area, deltaMm(k));
      if (ring.empty()) break;
      count(ring);
      out.push_back(std::move(ring));
    }
    if (beside) beside();
    return out;
  }
  // Each thread takes the next distance; the first empty offset (or error) ends the work of all, so no thread
  // waits for another between offsets. Near the end a done ring tells how far on the offsets come out empty, and
  // no thread starts one beyond that (they are the costliest, and all in vain): a horizon set too near only
  // makes the threads wait for the rings before it, never changes which rings there are.
  std::mutex mutex;
  std::condition_variable moved;
  std::map<int, Paths> done;
  std::map<int, std::exception_ptr> errors;
  int next = first, stop = end, horizon = end, running = 0;
  size_t computed = 0;  // vertices of the rings done, in any order
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      moved.wait(lock, [&] { return next >= stop || next < horizon || running == 0; });
      if (next >= stop) return;
      // Every ring before the horizon is done and none came out empty: on as without it.
      if (next >= horizon) horizon = end;
      const int k = next++;
      ++running;
      lock.unlock();
      Paths ring;
      std::exception_ptr error;
      int reach = end;
      try {
        ring = offset(area, deltaMm(k));
        if (!ring.empty()) reach = emptyBeyond(ring, deltaMm, k, end);
      } catch (...) {  // not dropped: kept by its ring and thrown to the caller in ring order
        error = std::current_exception();
      }
      lock.lock();
      --running;
      if (!error) {
        try {
          const bool empty = ring.empty();
          computed += pointsIn(ring);
          done.emplace(k, std::move(ring));
          if (empty) stop = std::min(stop, k);
          horizon = std::min(horizon, reach);
          // Past the budget no further offset starts; those taken finish, so the rings read below are those
          // the plain offsets make, and the budget is counted on them in their order.
          if (computed > maxPoints) stop = std::min(stop, next);
        } catch (...) {  // not dropped: kept by its ring and thrown to the caller in ring order
          error = std::current_exception();
        }
      }
      if (error) {
        errors.emplace(k, error);
        stop = std::min(stop, k);
      }
      moved.notify_all();
    }
  };
  work::Group others;
  for (size_t t = 1; t < threads; ++t) others.run(work::Lane::Urgent, work);
  std::exception_ptr besideError;
  if (beside) {
    try {
      beside();
    } catch (...) {  // not dropped: thrown to the caller once the rings' threads are done
      besideError = std::current_exception();
    }
  }
  work();
  others.wait();
  // Every distance below the final stop was taken by some thread: the rings are read in their order up to it.
  for (int k = first; k < end; ++k) {
    if (auto e = errors.find(k); e != errors.end()) std::rethrow_exception(e->second);
    auto d = done.find(k);
    if (d == done.end() || d->second.empty()) break;
    count(d->second);
    out.push_back(std::move(d->second));
  }
  if (besideError) std::rethrow_exception(besideError);
  return out;
}

Paths unite(const Paths& a) {
  Paths out;
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

namespace {
Paths boolean(ClipperLib::ClipType type, const Paths& a, const Paths& b) {
  Paths out;
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptClip, true);
  c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}
}  // namespace

Paths subtract(const Paths& a, const Paths& b) { return boolean(ClipperLib::ctDifference, a, b); }
Paths intersect(const Paths& a, const Paths& b) { return boolean(ClipperLib::ctIntersection, a, b); }

double areaMm2(const Paths& area) {
  double sum = 0;
  for (const auto& p : area) sum += ClipperLib::Area(p);
  return std::abs(sum) / (kUnitsPerMm * kUnitsPerMm);
}

double perimeterMm(const Paths& rings) {
  double sum = 0;
  for (const auto& p : rings)
    for (size_t i = 0; i < p.size(); ++i) {
      const IntPoint& a = p[i];
      const IntPoint& b = p[(i + 1) % p.size()];
      sum += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
    }
  return sum / kUnitsPerMm;
}

Paths outerLoops(const Paths& area) {
  Paths out;
  for (const auto& p : area)
    if (ClipperLib::Orientation(p)) out.push_back(p);
  return out;
}

Paths rectangle(double x0, double y0, double x1, double y1) {
  auto u = [](double v) { return static_cast<ClipperLib::cInt>(std::llround(v * kUnitsPerMm)); };
  return {Path{{u(x0), u(y0)}, {u(x1), u(y0)}, {u(x1), u(y1)}, {u(x0), u(y1)}}};
}

std::vector<PathPoint> ringPoints(const Path& ring, double z) {
  std::vector<PathPoint> out;
  out.reserve(ring.size() + 1);
  for (const auto& p : ring) out.push_back({p.X / kUnitsPerMm, p.Y / kUnitsPerMm, z});
  if (!ring.empty()) out.push_back(out.front());
  return out;
}

}  // namespace sim::toolpath
