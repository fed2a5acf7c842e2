// The measure manager: the kernel's minimum distance between two B-rep entities.
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepExtrema_DistanceSS.hxx>
#include <BRepExtrema_SolutionElem.hxx>
#include <BRep_Tool.hxx>
#include <OSD_ThreadPool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"

namespace sim {

namespace {

// Whether the kernel would bound the edge by a mesh polygon instead of its curve: meshing a face (a picture of the
// part) gives its edges polygons, and a distance measured before then need not be the one measured after.
bool boundedByMesh(const TopoDS_Edge& e) {
  TopLoc_Location l;
  if (!BRep_Tool::Polygon3D(e, l).IsNull()) return true;
  Handle(Poly_PolygonOnTriangulation) polygon;
  Handle(Poly_Triangulation) mesh;
  BRep_Tool::PolygonOnTriangulation(e, polygon, mesh, l);
  return !polygon.IsNull();
}

SimEdge::KeptDistance fromKernel(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  SimEdge::KeptDistance d;
  try {
    BRepExtrema_DistShapeShape kernel(a, b);
    if (!kernel.IsDone() || kernel.NbSolution() == 0) {
      d.error = "measureMinimumDistance: no result";
    } else {
      d.value = kernel.Value();
      d.one = kernel.PointOnShape1(1);
      d.two = kernel.PointOnShape2(1);
    }
  } catch (const Standard_Failure& e) {
    d.error = std::string("measureMinimumDistance: ") + e.GetMessageString();
  }
  return d;
}

// BRepExtrema_DistShapeShape between two edges, step for step as OpenCASCADE 7.6 takes them (its Perform without a
// solid, its DistanceVertVert and DistanceMapMap without threads), on the edges' kept vertices and boxes: a fresh
// query works those out again on every call. Its own pools split the work in tasks by the default thread pool's
// size; with at most 9 vertices an edge's vertex and edge lists are one task each, and the candidate pairs are dealt
// out to the tasks in turn as the kernel deals them. Every distance is the kernel's (BRepExtrema_DistanceSS).
class EdgePairDistance {
 public:
  EdgePairDistance(const SimEdge::DistanceParts& a, const TopoDS_Shape& ea, const SimEdge::DistanceParts& b,
                   const TopoDS_Shape& eb)
      : a_(a), b_(b), ea_(ea), eb_(eb), threads_(OSD_ThreadPool::DefaultPool()->NbThreads()) {}

  static bool handles(const SimEdge::DistanceParts& p) { return p.vertices.Extent() >= 1 && p.vertices.Extent() < 10; }

  SimEdge::KeptDistance run() {
    ref_ = point(a_, 1).Distance(point(b_, 1));
    vertexToVertex();
    // Vertices of one against the edge of the other, then edge against edge (the kernel's order); the edges have
    // no faces, so the face steps find nothing.
    mapToMap(Side::kVertices, Side::kEdge);
    mapToMap(Side::kEdge, Side::kVertices);
    mapToMap(Side::kEdge, Side::kEdge);
    for (size_t i = 0; i < one_.size(); ++i)  // as the kernel drops them, skipping the one after each drop
      if (one_[i].Dist() > ref_ + kEps) {
        one_.erase(one_.begin() + static_cast<long>(i));
        two_.erase(two_.begin() + static_cast<long>(i));
      }
    SimEdge::KeptDistance d;
    if (one_.empty()) {
      d.error = "measureMinimumDistance: no result";
      return d;
    }
    d.value = ref_;
    d.one = one_.front().Point();
    d.two = two_.front().Point();
    return d;
  }

 private:
  static inline const double kEps = Precision::Confusion();
  enum class Side { kVertices, kEdge };
  using Solutions = std::vector<BRepExtrema_SolutionElem>;

  static gp_Pnt point(const SimEdge::DistanceParts& p, int i) { return BRep_Tool::Pnt(TopoDS::Vertex(p.vertices(i))); }
  static void append(Solutions& to, const BRepExtrema_SeqOfSolution& from) {
    for (const auto& s : from) to.push_back(s);
  }

  // One task's result merged into the query's, as the kernel merges its tasks.
  void merge(double dist, Solutions& one, Solutions& two, bool vertices) {
    if (dist < ref_ - kEps) {
      one_ = std::move(one);
      two_ = std::move(two);
      ref_ = dist;
    } else if (std::abs(dist - ref_) < kEps) {
      one_.insert(one_.end(), one.begin(), one.end());
      two_.insert(two_.end(), two.begin(), two.end());
      if (vertices || ref_ > dist) ref_ = dist;
    }
  }

  void vertexToVertex() {
    double dist = ref_;
    Solutions one, two;
    for (int i = 1; i <= a_.vertices.Extent(); ++i) {
      const TopoDS_Vertex& va = TopoDS::Vertex(a_.vertices(i));
      const gp_Pnt pa = BRep_Tool::Pnt(va);
      for (int j = 1; j <= b_.vertices.Extent(); ++j) {
        const TopoDS_Vertex& vb = TopoDS::Vertex(b_.vertices(j));
        const gp_Pnt pb = BRep_Tool::Pnt(vb);
        const double d = pa.Distance(pb);
        if (d < dist - kEps) {
          one.assign(1, BRepExtrema_SolutionElem(d, pa, BRepExtrema_IsVertex, va));
          two.assign(1, BRepExtrema_SolutionElem(d, pb, BRepExtrema_IsVertex, vb));
          dist = d;
        } else if (std::abs(d - dist) < kEps) {
          one.emplace_back(d, pa, BRepExtrema_IsVertex, va);
          two.emplace_back(d, pb, BRepExtrema_IsVertex, vb);
          if (dist > d) dist = d;
        }
      }
    }
    merge(dist, one, two, true);
  }

  struct Item {
    const TopoDS_Shape* shape;
    const Bnd_Box* box;
  };
  std::vector<Item> items(const SimEdge::DistanceParts& p, const TopoDS_Shape& edge, Side side) const {
    std::vector<Item> out;
    if (side == Side::kEdge) {
      out.push_back({&edge, &p.box});
    } else {
      for (int i = 1; i <= p.vertices.Extent(); ++i) out.push_back({&p.vertices(i), &p.vertexBoxes[i - 1]});
    }
    return out;
  }

  struct Pair {
    int one, two;
    double apart;
  };

  void mapToMap(Side sideA, Side sideB) {
    const auto list1 = items(a_, ea_, sideA), list2 = items(b_, eb_, sideB);
    std::vector<Pair> pairs;
    for (int i = 0; i < static_cast<int>(list1.size()); ++i)
      for (int j = 0; j < static_cast<int>(list2.size()); ++j) {
        const Bnd_Box &b1 = *list1[i].box, &b2 = *list2[j].box;
        if (b1.IsVoid() || b2.IsVoid()) continue;
        const double apart = b1.Distance(b2);
        if (apart - ref_ < kEps) pairs.push_back({i, j, apart});
      }
    if (pairs.empty()) return;
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.apart < y.apart; });
    const int size = static_cast<int>(pairs.size());
    const int tasks = std::min(size, threads_);
    const double start = ref_;
    std::vector<double> dist(tasks);
    std::vector<Solutions> one(tasks), two(tasks);
    for (int t = 0; t < tasks; ++t) {
      dist[t] = start;
      for (int k = t; k < size; k += tasks) {  // the kernel deals the sorted pairs to its tasks in turn
        const Pair& p = pairs[k];
        if (p.apart > dist[t] + kEps) break;
        BRepExtrema_DistanceSS tool(*list1[p.one].shape, *list2[p.two].shape, *list1[p.one].box, *list2[p.two].box,
                                    dist[t], kEps);
        const double d = tool.DistValue();
        if (!tool.IsDone()) continue;
        if (d < dist[t] - kEps) {
          one[t].clear();
          two[t].clear();
          append(one[t], tool.Seq1Value());
          append(two[t], tool.Seq2Value());
          dist[t] = d;
        } else if (std::abs(d - dist[t]) < kEps) {
          append(one[t], tool.Seq1Value());
          append(two[t], tool.Seq2Value());
          if (dist[t] > d) dist[t] = d;
        }
      }
    }
    for (int t = 0; t < tasks; ++t) merge(dist[t], one[t], two[t], false);
  }

  const SimEdge::DistanceParts &a_, &b_;
  const TopoDS_Shape &ea_, &eb_;
  const int threads_;
  double ref_ = 0;
  Solutions one_, two_;
};

SimEdge::KeptDistance betweenEdges(const SimEdge& a, const SimEdge& b) {
  const auto &pa = a.distanceParts(), &pb = b.distanceParts();
  const TopoDS_Shape sa = a.occtShape(), sb = b.occtShape();
  if (!EdgePairDistance::handles(pa) || !EdgePairDistance::handles(pb)) return fromKernel(sa, sb);
  try {
    return EdgePairDistance(pa, sa, pb, sb).run();
  } catch (const Standard_Failure& e) {
    SimEdge::KeptDistance d;
    d.error = std::string("measureMinimumDistance: ") + e.GetMessageString();
    return d;
  }
}

class SimMeasureManager : public host::MeasureManager {
 public:
  host::Ptr<host::MeasureResults> measureMinimumDistance(const host::Ptr<host::Base>& a,
                                                         const host::Ptr<host::Base>& b) const override {
    TopoDS_Shape sa = SimDesign::shapeOf(a), sb = SimDesign::shapeOf(b);
    if (sa.IsNull() || sb.IsNull()) throw host::HostError("measureMinimumDistance: not a B-rep entity");
    // The distance depends only on the two edges' curves, vertices and tolerances, which never change in a body,
    // and on their mesh polygons: with none, the first answer stands.
    SimEdge::KeptDistance d;
    auto ea = speed().keeping ? std::dynamic_pointer_cast<SimEdge>(a) : nullptr;
    auto eb = speed().keeping ? std::dynamic_pointer_cast<SimEdge>(b) : nullptr;
    if (ea && eb && ea->isValid() && eb->isValid() && ea->body() == eb->body() && !boundedByMesh(ea->edge()) &&
        !boundedByMesh(eb->edge())) {
      d = ea->keptDistance(eb->index(), [&] { return betweenEdges(*ea, *eb); });
    } else {
      d = fromKernel(sa, sb);
    }
    if (!d.error.empty()) throw host::HostError(d.error);
    return std::make_shared<host::MeasureResults>(d.value, toPoint(d.one), toPoint(d.two));
  }
};

}  // namespace

SimEdge::KeptDistance SimEdge::keptDistance(int other, const std::function<KeptDistance()>& measure) const {
  const Distances* table = distances_.find();
  if (!table) table = &distances_.keep(std::make_unique<Distances>());
  {
    std::lock_guard<std::mutex> lock(table->mutex);
    if (auto it = table->kept.find(other); it != table->kept.end()) return it->second;
  }
  // Measured without the lock (it may take threads of its own); the first one kept stands.
  KeptDistance d = measure();
  std::lock_guard<std::mutex> lock(table->mutex);
  return table->kept.emplace(other, std::move(d)).first->second;
}

const SimEdge::DistanceParts& SimEdge::distanceParts() const {
  if (const DistanceParts* kept = distance_parts_.find()) return *kept;
  auto p = std::make_unique<DistanceParts>();
  occtGuard("measureMinimumDistance", [&] {
    TopExp::MapShapes(edge_, TopAbs_VERTEX, p->vertices);
    for (int i = 1; i <= p->vertices.Extent(); ++i) {
      Bnd_Box box;
      BRepBndLib::Add(p->vertices(i), box);
      p->vertexBoxes.push_back(box);
    }
    BRepBndLib::Add(edge_, p->box);
  });
  return distance_parts_.keep(std::move(p));
}

void installSimMeasureManager() {
  static auto manager = std::make_shared<SimMeasureManager>();
  host::installMeasureManager(manager);
}

}  // namespace sim
