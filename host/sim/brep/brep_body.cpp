// Bodies: the topology tables behind every entity, built once per body, and the host's presentation of them
// (seam and pole edges hidden, stable indices behind tokens), ray casting with one intersector per body.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Surface.hxx>
#include <IntCurveSurface_HInter.hxx>
#include <IntCurveSurface_IntersectionPoint.hxx>
#include <Precision.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_ahead.h"

namespace sim {

host::Point3D toPoint(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }
host::Vector3D toVector(const gp_Vec& v) { return {v.X(), v.Y(), v.Z()}; }
host::Vector3D toVector(const gp_Dir& d) { return {d.X(), d.Y(), d.Z()}; }
gp_Pnt toPnt(const host::Point3D& p) { return gp_Pnt(p.x, p.y, p.z); }

host::Ptr<host::BoundingBox3D> tightBox(const TopoDS_Shape& s) {
  return occtGuard("boundingBox", [&]() -> host::Ptr<host::BoundingBox3D> {
    Bnd_Box box;
    // Optimal and without the shape's tolerance: the host's boxes hug the geometry.
    BRepBndLib::AddOptimal(s, box, false, false);
    if (box.IsVoid()) return nullptr;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return host::BoundingBox3D::create({x0, y0, z0}, {x1, y1, z1});
  });
}

namespace {
std::atomic<long> kernel_face_boxes{0};
}  // namespace

host::Ptr<host::BoundingBox3D> faceBox(const TopoDS_Face& face) {
  if (auto closed = occtGuard("boundingBox", [&] { return closedFormFaceBox(face); })) return *closed;
  countKernelFaceBox();
  return tightBox(face);
}

void countKernelFaceBox() { ++kernel_face_boxes; }
long kernelFaceBoxes() { return kernel_face_boxes.load(); }

namespace {
// The threads a body's faces are measured on, this one among them.
unsigned faceBoxThreads() {
  // The setup waits for the body's box and the searches it is made of are short: every thread of the pool takes
  // part (processor time stays that of the searches; only the wait shortens).
  const unsigned threads = speed().threads.faceBoxes;
  if (threads != SpeedSettings::kMachine) return std::max(1u, threads);
  return work::threads();
}

// Faces' boxes measured by helper tasks on the pool's urgent lane and the caller, in steps: a face's box hands out
// its searches as steps of their own, so one costly face spreads over every thread. Each thread takes the next
// step as it comes free (steps differ in cost by a hundredfold); steps may be added while they run, and urgent
// ones (those a face's box waits for last) go first. finish() lets the calling thread help and returns when
// every step is done.
class FaceBoxQueue {
 public:
  explicit FaceBoxQueue(size_t helpers) {
    for (size_t i = 0; i < helpers; ++i) helpers_.run(work::Lane::Urgent, [this] { work(); });
  }
  FaceBoxQueue(const FaceBoxQueue&) = delete;
  FaceBoxQueue& operator=(const FaceBoxQueue&) = delete;
  ~FaceBoxQueue() { finish(); }

  void add(std::function<void()> step, bool urgent = false) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (urgent)
        todo_.push_front(std::move(step));
      else
        todo_.push_back(std::move(step));
    }
    ready_.notify_one();
  }

  // The face's box in steps on this queue.
  void add(const SimFace* face) {
    add([this, face] {
      face->prepareBox([this](std::function<void()> step, bool urgent) { add(std::move(step), urgent); });
    });
  }

  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    work();
    helpers_.wait();  // a helper not begun by now finds the queue closed and empty
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A running step may still add steps: a thread leaves only when the queue is closed, empty and idle.
      ready_.wait(lock, [this] { return !todo_.empty() || (closed_ && running_ == 0); });
      if (todo_.empty()) {
        ready_.notify_all();
        return;
      }
      std::function<void()> step = std::move(todo_.front());
      todo_.pop_front();
      ++running_;
      lock.unlock();
      step();
      lock.lock();
      if (--running_ == 0 && todo_.empty()) ready_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> todo_;
  int running_ = 0;
  bool closed_ = false;
  work::Group helpers_;
};
}  // namespace

host::Ptr<SimBody> SimBody::make(const TopoDS_Shape& shape, std::string name, int id,
                                 std::weak_ptr<SimComponent> component, host::Ptr<SimBody> native,
                                 std::weak_ptr<SimOccurrence> occurrence) {
  host::Ptr<SimBody> b(new SimBody());
  b->shape_ = shape;
  b->name_ = std::move(name);
  b->id_ = id;
  static std::atomic<uint64_t> serials{0};
  b->serial_ = ++serials;
  b->component_ = std::move(component);
  b->native_ = std::move(native);
  b->occurrence_ = std::move(occurrence);
  if (speed().shortcuts) b->arena_ = std::make_shared<EntityArena>();
  b->token_ = "B" + std::to_string(id);
  if (auto occ = b->occurrence_.lock()) b->token_ = occ->entityToken() + "|" + b->token_;
  occtGuard("body", [&] { b->build(); });
  return b;
}

SimBody::~SimBody() {
  stopTasks();                // they read this body's faces
  forgetKeptOfBody(serial_);  // nothing ahead reads the body any more, so nothing keeps more of it
  for (auto& f : faces_) f->release();
  for (auto& e : edges_)
    if (e) e->release();
  for (auto& v : vertices_) v->release();
}

void SimBody::build() {
  TopExp::MapShapes(shape_, TopAbs_FACE, face_map_);
  std::weak_ptr<SimBody> self = weak_from_this();

  // One pass over the faces' edges gives the edge table, the faces on each edge and the seams: an edge closed on
  // a face (two parameter curves on it) is OpenCASCADE's way of bounding a periodic face, and the host has none.
  // Only closed surfaces can carry one.
  std::vector<bool> hidden;
  for (int i = 1; i <= face_map_.Extent(); ++i) {
    const TopoDS_Face& f = TopoDS::Face(face_map_(i));
    TopLoc_Location loc;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(f, loc);
    bool closedSurface = !surface.IsNull() && (surface->IsUClosed() || surface->IsVClosed());
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
      int e = edge_map_.Add(ex.Current());
      if (e > static_cast<int>(edge_faces_.size())) {
        edge_faces_.resize(e);
        hidden.resize(e, false);
      }
      auto& on = edge_faces_[e - 1];
      if (on.empty() || on.back() != i) on.push_back(i);
      if (closedSurface && !hidden[e - 1] && BRep_Tool::IsClosed(TopoDS::Edge(ex.Current()), f)) hidden[e - 1] = true;
    }
  }
  faces_.reserve(face_map_.Extent());
  for (int i = 1; i <= face_map_.Extent(); ++i) {
    faces_.push_back(makeIn<SimFace>(arena_, self, i, TopoDS::Face(face_map_(i))));
    face_list_.push_back(faces_.back());
  }
  // Poles (degenerate edges) are hidden too; the vertices are those of the edges the host shows.
  edges_.resize(edge_map_.Extent());
  for (int i = 1; i <= edge_map_.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edge_map_(i));
    if (hidden[i - 1] || BRep_Tool::Degenerated(e)) continue;
    edges_[i - 1] = makeIn<SimEdge>(arena_, self, i, TopoDS::Edge(e.Oriented(TopAbs_FORWARD)));
    edge_list_.push_back(edges_[i - 1]);
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(e, v1, v2);
    if (!v1.IsNull()) vertex_map_.Add(v1);
    if (!v2.IsNull()) vertex_map_.Add(v2);
  }
  vertices_.reserve(vertex_map_.Extent());
  for (int i = 1; i <= vertex_map_.Extent(); ++i) {
    vertices_.push_back(makeIn<SimVertex>(arena_, self, i, TopoDS::Vertex(vertex_map_(i))));
    vertex_list_.push_back(vertices_.back());
  }
}

const std::vector<int>& SimBody::edgesOfVertex(int vertexIndex) const {
  const auto& table = vertex_edges_.get([&] {
    std::vector<std::vector<int>> byVertex(vertex_map_.Extent());
    for (const auto& e : edge_list_) {
      const auto& se = static_cast<const SimEdge&>(*e);
      TopoDS_Vertex v1, v2;
      TopExp::Vertices(se.edge(), v1, v2);
      for (const auto& v : {v1, v2}) {
        if (v.IsNull()) continue;
        auto& list = byVertex[vertex_map_.FindIndex(v) - 1];
        if (list.empty() || list.back() != se.index()) list.push_back(se.index());
      }
    }
    return byVertex;
  });
  return table[vertexIndex - 1];
}

bool SimBody::isSolid() const { return shape_.ShapeType() == TopAbs_SOLID || shape_.ShapeType() == TopAbs_COMPSOLID; }

namespace {
// Margin, cm, by which a surface's hull must lie inside the other faces' box before the face is left out: far
// above what the kernel adds to a tight box (its confusion, 1e-7 cm) and the rounding of its evaluations.
constexpr double kHullMargin = 1e-4;

// A box around the whole surface the face lies on, whatever its trims, where that is cheap and certain: a sphere
// or a torus from its radii, a B-spline or Bezier surface from its poles (the surface lies in their hull). None
// for other surfaces, whose tight boxes are cheap (planes, cylinders, cones) or have no such bound at hand.
std::optional<Bnd_Box> surfaceHull(const TopoDS_Face& face) try {
  BRepAdaptor_Surface s(face, false);
  Bnd_Box hull;
  auto poles = [&](const TColgp_Array2OfPnt& p) {
    for (int i = p.LowerRow(); i <= p.UpperRow(); ++i)
      for (int j = p.LowerCol(); j <= p.UpperCol(); ++j) hull.Add(p(i, j));
  };
  auto around = [&](const gp_Pnt& centre, const double half[3]) {
    hull.Update(centre.X() - half[0], centre.Y() - half[1], centre.Z() - half[2], centre.X() + half[0],
                centre.Y() + half[1], centre.Z() + half[2]);
  };
  switch (s.GetType()) {
    case GeomAbs_Sphere: {
      const gp_Sphere sphere = s.Sphere();
      const double r = std::abs(sphere.Radius()), half[3] = {r, r, r};
      around(sphere.Location(), half);
      return hull;
    }
    case GeomAbs_Torus: {
      // Within the minor radius along the axis and the sum of the radii across it.
      const gp_Torus torus = s.Torus();
      const gp_Dir& axis = torus.Axis().Direction();
      const double minor = std::abs(torus.MinorRadius()), outer = std::abs(torus.MajorRadius()) + minor;
      double half[3];
      for (int k = 0; k < 3; ++k) {
        const double a = axis.Coord(k + 1);
        half[k] = minor * std::abs(a) + outer * std::sqrt(std::max(0.0, 1.0 - a * a));
      }
      around(torus.Location(), half);
      return hull;
    }
    case GeomAbs_BSplineSurface: {
      const Handle(Geom_BSplineSurface) surface = s.BSpline();  // the face's placed copy: it holds the poles
      poles(surface->Poles());
      return hull;
    }
    case GeomAbs_BezierSurface: {
      const Handle(Geom_BezierSurface) surface = s.Bezier();
      poles(surface->Poles());
      return hull;
    }
    default:
      return std::nullopt;
  }
} catch (const Standard_Failure&) {
  return std::nullopt;  // the face's own box decides
}

// Whether `inner`, widened by the margin, lies strictly inside `outer`.
bool wellInside(const Bnd_Box& inner, const host::BoundingBox3D& outer) {
  if (inner.IsVoid() || inner.IsOpen()) return false;
  double x0, y0, z0, x1, y1, z1;
  inner.Get(x0, y0, z0, x1, y1, z1);
  const host::Point3D lo = outer.minPoint(), hi = outer.maxPoint();
  return x0 - kHullMargin > lo.x && y0 - kHullMargin > lo.y && z0 - kHullMargin > lo.z && x1 + kHullMargin < hi.x &&
         y1 + kHullMargin < hi.y && z1 + kHullMargin < hi.z;
}
}  // namespace

namespace {
// Faces whose kernel box is the union of their edges' boxes: cheap, and their union bounds the body's box from
// inside before any costly face is measured.
bool boxFromEdges(const SimFace& f) {
  switch (f.surfaceType()) {
    case host::SurfaceTypes::PlaneSurfaceType:
    case host::SurfaceTypes::CylinderSurfaceType:
    case host::SurfaceTypes::ConeSurfaceType:
      return true;
    default:
      return false;
  }
}
}  // namespace

void prepareFaceBox(const SimFace& face) {
  const unsigned threads = faceBoxThreads();
  if (threads <= 1 || boxFromEdges(face)) return face.prepareBox();
  FaceBoxQueue queue(threads - 1);
  queue.add(&face);
  queue.finish();
}

void SimBody::prepareBoxes(const std::vector<host::Ptr<SimFace>>& others,
                           const std::vector<std::pair<host::Ptr<SimFace>, Bnd_Box>>& curved) const {
  const unsigned threads = faceBoxThreads();
  if (threads <= 1) return;  // each face computes its box when asked, as ever
  // Side by side is safe: the kernel's box of a face only reads the face's geometry and that of its edges (shared
  // with its neighbours), its handles count their references atomically, and every object it works with (adaptors,
  // classifiers, optimisers with their fixed seeds) is its own; nothing else runs on the body meanwhile.
  // The costly faces go to the helpers at once; this thread measures the cheap ones meanwhile. Which curved faces
  // the union will measure depends on the boxes before them; the box of the cheap faces alone lies inside each
  // of those, so a hull not well inside it picks every face the union can ask (and, rarely, a few it then finds
  // it does not need).
  std::vector<const SimFace*> cheap, costly;
  for (const auto& f : others) {
    if (boxFromEdges(*f))
      cheap.push_back(f.get());
    else if (!f->boxKept())
      costly.push_back(f.get());
  }
  // A costly face spreads its searches over every thread.
  FaceBoxQueue queue(costly.empty() && curved.empty() ? 0 : threads - 1);
  for (const SimFace* f : costly) queue.add(f);
  std::optional<host::BoundingBox3D> inner;
  for (const SimFace* f : cheap) {
    f->prepareBox();
    if (!f->boxKept()) continue;  // a void box or a failure: the faces' own calls decide, as before
    auto b = f->boundingBox();
    if (!inner)
      inner = *b;
    else
      inner->combine(*b);
  }
  for (const auto& [f, hull] : curved)
    if (!inner || !wellInside(hull, *inner)) queue.add(f.get());
  queue.finish();
}

void SimBody::prepareBoundingBox() const {
  if (box_faces_.find() || !speed().shortcuts || !isSolid() || faces_.empty()) return;
  // The box threads read the faces: a body made in code is settled here, before its first work ahead.
  if (!native_) settle({std::const_pointer_cast<SimBody>(shared_from_this())});
  auto faces = std::make_unique<BoxFaces>();
  for (const auto& f : faces_) {
    std::optional<Bnd_Box> hull = f->boxKept() ? std::nullopt : surfaceHull(f->face());
    if (hull)
      faces->curved.emplace_back(f, *hull);
    else
      faces->others.push_back(f);
  }
  prepareBoxes(faces->others, faces->curved);
  box_faces_.keep(std::move(faces));
}

const SimBody::BoxFaces& SimBody::boxFaces() const {
  prepareBoundingBox();
  return *box_faces_.find();
}

bool SimBody::preparePlaneCurves() const {
  if (plane_curves_) return *plane_curves_;
  plane_curves_ = false;
  const unsigned threads = faceBoxThreads();
  const size_t helpers = threads > 1 ? threads - 1 : 0;
  std::vector<std::vector<PlaneCurve>> curves(faces_.size());
  std::atomic<bool> failed{false};
  FaceBoxQueue making(helpers);
  for (size_t i = 0; i < faces_.size(); ++i)
    making.add([&, i] {
      try {
        curves[i] = missingPlaneCurves(faces_[i]->face());
      } catch (const Standard_Failure&) {
        failed = true;
      }
    });
  making.finish();
  if (failed) return false;
  try {
    for (size_t i = 0; i < faces_.size(); ++i) storePlaneCurves(faces_[i]->face(), curves[i]);
  } catch (const Standard_Failure&) {
    return false;
  }
  plane_curves_ = true;
  return true;
}

void SimBody::measureFacesAhead(const std::vector<std::shared_ptr<SimBody>>& bodies) {
  const unsigned threads = CostlyFacesAhead::threads();
  if (threads == 0) return;
  // What the boxes would write (the faces' checks, the planes' curves) settle wrote.
  for (const auto& b : bodies)
    if (b->shapeState() != ShapeState::Settled) return;
  // The sphere, torus and B-spline faces: the boxes the body's box left out, the mass properties of all.
  std::vector<std::vector<const SimFace*>> curved(bodies.size());
  std::vector<std::vector<bool>> leftOut(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    const SimBody& b = *bodies[i];
    const BoxFaces* boxFaces = b.box_faces_.find();
    if (b.faces_ahead_ || !b.readFromFile() || !boxFaces) continue;
    for (const auto& [f, hull] : boxFaces->curved) {
      curved[i].push_back(f.get());
      leftOut[i].push_back(!f->boxKept());
    }
  }
  for (size_t i = 0; i < bodies.size(); ++i)
    if (!curved[i].empty())
      bodies[i]->faces_ahead_ =
          std::make_unique<CostlyFacesAhead>(std::move(curved[i]), leftOut[i], threads, &bodies[i]->work_);
}

void SimBody::stopFacesAhead() const { faces_ahead_.reset(); }

void SimBody::settleFaceBox(const SimFace& face) const {
  if (faces_ahead_) faces_ahead_->settle(&face, CostlyFacesAhead::Job::Box);
}

void SimBody::settleFaceMass(const SimFace& face) const {
  if (faces_ahead_) faces_ahead_->settle(&face, CostlyFacesAhead::Job::MassProperties);
}

bool SimBody::faceBoxPending(const SimFace& face) const {
  return faces_ahead_ && faces_ahead_->pending(&face, CostlyFacesAhead::Job::Box);
}

void SimBody::preparePointsOnFaces(const std::function<void()>& beside) const {
  bool besideRan = false;
  auto runBeside = [&] {
    if (beside && !besideRan) {
      besideRan = true;
      beside();
    }
  };
  if (!speed().threads.ahead) return runBeside();
  searchPointsOnFaces(runBeside);
  runBeside();
}

void SimBody::searchPointsOnFaces(const std::function<void()>& beside) const {
  // A helper per few dozen faces: on a small part, waking threads costs more than the searches they would share.
  constexpr size_t kFacesPerHelper = 32;
  const unsigned threads = faceBoxThreads();
  const size_t helpers = std::min<size_t>(threads > 1 ? threads - 1 : 0, faces_.size() / kFacesPerHelper);
  // What a search would write onto edges its neighbours read (a plane's edge curves, the face's check that the
  // kernel's wire explorer makes on first use) settle wrote; a body it could not settle searches nothing ahead.
  // Each search touches only its own face's caches and evaluator (its classifiers, adaptors and projector are its
  // own; a plane split into its loops marks its own wires frozen, as they already are), reads the face's geometry
  // and that of its edges, and the handles count their references atomically; nothing else runs on the body
  // meanwhile, and the caller has every result once the queue is finished.
  if (!native_) settle({std::const_pointer_cast<SimBody>(shared_from_this())});
  if (shapeState() != ShapeState::Settled) return;
  // The faces with the most edges search longest: they start first.
  std::vector<std::pair<int, const SimFace*>> order;
  order.reserve(faces_.size());
  for (const auto& f : faces_) {
    int edges = 0;
    for (TopExp_Explorer ex(f->face(), TopAbs_EDGE); ex.More(); ex.Next()) ++edges;
    order.emplace_back(-edges, f.get());
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  FaceBoxQueue queue(helpers);
  for (const auto& [edges, f] : order) queue.add([face = f] { face->preparePointOnFace(); });
  // Beside the searches, e.g. the faces' boxes: a box reads the face, its wires and edges and writes only the
  // face's box, a search writes only the face's point and evaluator (a plane's box reads only its edges' curves,
  // never the wires a split plane's classifiers mark).
  beside();
  queue.finish();
}

host::Ptr<host::BoundingBox3D> SimBody::boundingBox() const {
  // A solid's box is the union of its faces' boxes (the kernel's box of a solid is that union of its own boxes
  // of the faces, and a torus face's box is the host's closed form): built from the faces' kept boxes, a curved
  // face's box (the costly part) is computed once for the body and the face alike. With the shortcuts, a face
  // whose whole surface lies well inside the other faces' box cannot widen the union (its box lies in that hull),
  // so its box is left until something asks for it: the union, made of exact minima and maxima, stays the same.
  const auto& kept = box_.get([&] {
    // Made apart and kept whole: a face that fails leaves no part of a union behind for the next call.
    host::Ptr<host::BoundingBox3D> box;
    if (isSolid() && !faces_.empty()) {
      auto add = [&](const host::Ptr<SimFace>& f) {
        auto b = f->boundingBox();
        if (!b) return;
        if (!box)
          box = b;
        else
          box->combine(*b);
      };
      if (speed().shortcuts) {
        const BoxFaces& faces = boxFaces();
        for (const auto& f : faces.others) add(f);
        for (const auto& [f, hull] : faces.curved)
          if (!box || !wellInside(hull, *box)) add(f);
      } else {
        for (const auto& f : faces_) add(f);
      }
    }
    return box ? box : tightBox(shape_);
  });
  return kept ? kept->copy() : nullptr;
}

double SimBody::area() const {
  return area_.get([&] {
    GProp_GProps props;
    occtGuard("area", [&] { BRepGProp::SurfaceProperties(shape_, props); });
    return props.Mass();
  });
}

double SimBody::volume() const {
  return volume_.get([&] {
    GProp_GProps props;
    occtGuard("volume", [&] { BRepGProp::VolumeProperties(shape_, props); });
    return std::abs(props.Mass());
  });
}

host::Ptr<host::Component> SimBody::parentComponent() const { return component_.lock(); }
host::Ptr<host::Occurrence> SimBody::assemblyContext() const { return occurrence_.lock(); }

const std::string& SimBody::faceName(int index) const {
  static const std::string none;
  if (native_) return native_->faceName(index);
  return index >= 1 && index <= static_cast<int>(face_names_.size()) ? face_names_[index - 1] : none;
}

// ---- Rays --------------------------------------------------------------------------------------------------------

namespace {
// The host's default proximity for edges and vertices near a hit, cm.
constexpr double kDefaultProximity = 0.01;

// True when the whole box lies behind the ray's origin: the half-line cannot meet it, whatever the line does.
bool behind(const Bnd_Box& box, const gp_Lin& line) {
  if (box.IsVoid()) return true;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const gp_Dir& d = line.Direction();
  const gp_Pnt& o = line.Location();
  // The corner furthest along the direction.
  const double far = (d.X() > 0 ? x1 : x0) * d.X() + (d.Y() > 0 ? y1 : y0) * d.Y() + (d.Z() > 0 ? z1 : z0) * d.Z();
  return far < o.XYZ().Dot(d.XYZ()) - Precision::Confusion();
}

double distanceTo(const TopoDS_Shape& s, const gp_Pnt& p) {
  BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(p).Vertex(), s);
  return d.IsDone() && d.NbSolution() > 0 ? d.Value() : Precision::Infinite();
}
}  // namespace

SimBody::RayTable SimBody::buildRayTable(bool keepCurves) const {
  RayTable table;
  table.faces.reserve(face_map_.Extent());
  for (int fi = 1; fi <= face_map_.Extent(); ++fi) {
    const TopoDS_Face& f = TopoDS::Face(face_map_(fi));
    if (keepCurves && readFromFile()) keepPlaneCurves(f, *this);
    Bnd_Box box;
    BRepBndLib::Add(f, box, false);
    box.Enlarge(Precision::Confusion());
    RayFace rf{fi, box, nullptr, nullptr, 0, 0};
    if (speed().shortcuts) {
      TopoDS_Face forward = f;
      forward.Orientation(TopAbs_FORWARD);
      // The parameter bounds (every edge walked) only for a plane: the type does not depend on them.
      if (BRepAdaptor_Surface(forward, false).GetType() == GeomAbs_Plane) {
        Handle(BRepAdaptor_Surface) s = new BRepAdaptor_Surface(forward, true);
        // As the intersector sets them: the face's and its edges' tolerances, in the plane's parameters
        // (a plane's parameters are lengths), never below the intersector's own tolerance.
        double lo = BRep_Tool::Tolerance(f), hi = lo;
        for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
          const double t = BRep_Tool::Tolerance(TopoDS::Edge(ex.Current()));
          lo = std::min(lo, t);
          hi = std::max(hi, t);
        }
        rf.plane = s;
        rf.tolMin = std::max(std::max(s->UResolution(lo), s->VResolution(lo)), Precision::Confusion());
        rf.tolMax = std::max(std::max(s->UResolution(hi), s->VResolution(hi)), Precision::Confusion());
      }
    }
    table.faces.push_back(std::move(rf));
  }
  if (speed().shortcuts) {
    std::vector<Bnd_Box> boxes;
    boxes.reserve(table.faces.size());
    for (const auto& rf : table.faces) boxes.push_back(rf.box);
    table.tree = std::make_unique<RayBoxTree>(boxes);
  }
  return table;
}

namespace {
std::function<void(const SimBody&)> write_hook;
}  // namespace

void SimBody::setWriteHook(std::function<void(const SimBody&)> hook) { write_hook = std::move(hook); }

SimBody::ShapeState SimBody::shapeState() const { return native_ ? native_->shapeState() : shape_state_.load(); }

std::vector<std::shared_ptr<const SimBody>> SimBody::sharingShapes() const {
  std::vector<std::shared_ptr<const SimBody>> out{shared_from_this()};
  if (auto component = component_.lock())
    for (const auto& other : component->bRepBodies())
      if (auto sb = std::dynamic_pointer_cast<const SimBody>(other))
        if (std::find(out.begin(), out.end(), sb) == out.end()) out.push_back(sb);
  return out;
}

bool SimBody::settle(const std::vector<std::shared_ptr<SimBody>>& bodies) {
  // The reference computation writes as it reads, on one thread.
  if (!speed().shortcuts && !speed().threads.ahead) return false;
  std::vector<std::shared_ptr<const SimBody>> all;
  for (const auto& b : bodies) {
    if (b->native_) return false;
    for (auto& sb : b->sharingShapes())
      if (std::find(all.begin(), all.end(), sb) == all.end()) all.push_back(std::move(sb));
  }
  std::vector<SimBody*> open;
  for (const auto& b : all) {
    if (b->native_) continue;  // a proxy in the component's list holds shapes of its native body, listed apart
    if (b->shape_state_ == ShapeState::Open) open.push_back(const_cast<SimBody*>(b.get()));
  }
  try {
    // The planes' curves first: made side by side, stored in face order as their first uses would store them.
    for (SimBody* b : open)
      if (b->readFromFile() && !b->preparePlaneCurves()) return false;
    // The kernel's wire explorer marks a face checked on first use and writes its edges' end points in the face's
    // parameters; two faces on one surface write the same points.
    for (SimBody* b : open)
      for (const auto& f : b->faces_) BRepTools::Update(f->face());
    std::vector<std::vector<std::optional<LoopFaces>>> loops(open.size());
    for (size_t i = 0; i < open.size(); ++i) {
      loops[i].resize(open[i]->faces_.size());
      for (size_t k = 0; k < open[i]->faces_.size(); ++k) {
        auto made = SimSurfaceEvaluator::loopFaces(open[i]->faces_[k]->face());
        if (!made) continue;
        BRepTools::Update(made->outer);
        for (const auto& loop : made->loops) BRepTools::Update(loop.second);
        loops[i][k] = std::move(made);
      }
    }
    for (size_t i = 0; i < open.size(); ++i) open[i]->loop_faces_ = std::move(loops[i]);
  } catch (const Standard_Failure&) {
    return false;  // a face the kernel cannot walk: the bodies stay open, and each read writes as it goes
  }
  for (SimBody* b : open) b->shape_state_ = ShapeState::Settled;
  for (const auto& b : all)
    if (b->shapeState() != ShapeState::Settled) return false;
  return true;
}

const LoopFaces* SimBody::settledLoopFaces(int index) const {
  // A proxy's faces make their own: its faces are placed apart from the native body's.
  if (native_) return nullptr;
  if (shape_state_ == ShapeState::Open || index < 1 || index > static_cast<int>(loop_faces_.size())) return nullptr;
  const auto& loops = loop_faces_[static_cast<size_t>(index - 1)];
  return loops ? &*loops : nullptr;
}

void SimBody::requireWritable(const char* what) const {
  if (shapeState() == ShapeState::Settled)
    throw std::logic_error(std::string(what) + ": a write on the shapes of settled body " + token_ +
                           " outside beginWrite");
}

void SimBody::stopTasks() const {
  faces_ahead_.reset();
  work_.stop();
  // Work ahead that reads this body with others (its ray table among it) holds its tokens: what has not begun is
  // dropped with them, what runs is waited for.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(readers_ahead_->mutex);
      if (readers_ahead_->count == 0) break;
    }
    stopWorkAhead();
  }
}

SimBody::Write SimBody::beginWrite() const {
  if (native_) return native_->beginWrite();
  auto bodies = sharingShapes();
  for (const auto& b : bodies) b->stopTasks();
  for (const auto& b : bodies) {
    ++b->writes_;
    ShapeState settled = ShapeState::Settled;
    b->shape_state_.compare_exchange_strong(settled, ShapeState::Writing);
  }
  if (write_hook) write_hook(*this);
  return Write(std::move(bodies));
}

SimBody::Write::~Write() {
  std::vector<TopoDS_Face> changed = std::move(faces_);
  if (changed.empty())
    for (const auto& b : bodies_)
      for (const auto& f : b->faces_) changed.push_back(f->face());
  bool checked = true;
  try {
    for (const auto& f : changed) BRepTools::Update(f);
  } catch (const Standard_Failure&) {
    checked = false;  // a face the kernel cannot walk now: the bodies are open again, each read writes as it goes
  }
  for (const auto& b : bodies_) {
    if (--b->writes_ > 0) continue;
    ShapeState writing = ShapeState::Writing;
    b->shape_state_.compare_exchange_strong(writing, checked ? ShapeState::Settled : ShapeState::Open);
  }
}

std::shared_ptr<const void> SimBody::readAhead() const {
  const std::shared_ptr<ReadersAhead> readers = readers_ahead_;
  {
    std::lock_guard<std::mutex> lock(readers->mutex);
    ++readers->count;
  }
  return std::shared_ptr<const void>(readers.get(), [readers](const void*) {
    std::lock_guard<std::mutex> lock(readers->mutex);
    --readers->count;
  });
}

void SimBody::prepareRaysAhead() const {
  if (!speed().threads.ahead || shapeState() != ShapeState::Settled) return;
  std::lock_guard<std::mutex> lock(rays_mutex_);
  if (ray_faces_ || rays_ahead_.valid()) return;
  // The body waits for its reading token to go before it goes, so the task may hold it by address.
  rays_ahead_ = work::Ahead<RayTable>(readsAhead(), [this, reading = readAhead()] { return buildRayTable(false); });
}

std::vector<SimBody::RayHit> SimBody::castRay(const host::Point3D& origin, const host::Vector3D& direction,
                                              host::BRepEntityTypes entityType, double proximityTolerance) const {
  if (direction.length() <= 0) throw host::HostError("findBRepUsingRay: the direction has no length");
  return occtGuard("findBRepUsingRay", [&] {
    std::unique_lock<std::mutex> lock(rays_mutex_);
    if (!ray_faces_) {
      // Not begun, or failed: built here (to fail as it would).
      std::optional<RayTable> ahead = rays_ahead_.take();
      RayTable table = ahead ? std::move(*ahead) : buildRayTable(true);
      ray_tree_ = std::move(table.tree);
      ray_faces_ = std::move(table.faces);
      ++intersector_builds_;
    }
    gp_Lin line(toPnt(origin), gp_Dir(direction.x, direction.y, direction.z));
    using Crossing = RayCrossing;
    std::vector<Crossing> crossings;
    // The tree leaves out only faces the box tests below would skip, and gives the rest in body order.
    std::vector<int> near;
    if (ray_tree_) {
      ray_tree_->candidates(line, near);
    } else {
      near.resize(ray_faces_->size());
      for (size_t i = 0; i < near.size(); ++i) near[i] = static_cast<int>(i);
    }
    for (int at : near) {
      auto& rf = (*ray_faces_)[at];
      if (rf.box.IsOut(line) || behind(rf.box, line)) continue;
      if (!rf.plane.IsNull() && crossPlane(rf, line, crossings)) continue;
      if (!rf.intersector) {
        const TopoDS_Face& f = TopoDS::Face(face_map_(rf.index));
        rf.intersector = std::make_unique<IntCurvesFace_Intersector>(f, Precision::Confusion());
      }
      rf.intersector->Perform(line, 0.0, Precision::Infinite());
      if (!rf.intersector->IsDone()) continue;
      for (int i = 1; i <= rf.intersector->NbPnt(); ++i)
        crossings.push_back({rf.intersector->WParameter(i), rf.index, rf.intersector->Pnt(i)});
    }
    // Faces are visited in body order, so equal distances keep that order.
    lock.unlock();
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Crossing& a, const Crossing& b) { return a.w < b.w; });
    std::vector<RayHit> hits;
    double proximity = proximityTolerance < 0 ? kDefaultProximity : proximityTolerance;
    for (const auto& c : crossings) {
      const auto& face = faces_[c.face - 1];
      double w = c.w;
      host::Point3D p = toPoint(c.point);
      switch (entityType) {
        case host::BRepEntityTypes::BRepFaceEntityType:
          hits.push_back({w, face, p});
          break;
        case host::BRepEntityTypes::BRepBodyEntityType:
          if (hits.empty()) hits.push_back({w, std::const_pointer_cast<SimBody>(shared_from_this()), p});
          break;
        case host::BRepEntityTypes::BRepEdgeEntityType:
          for (const auto& e : face->edges())
            if (distanceTo(std::static_pointer_cast<SimEdge>(e)->edge(), c.point) <= proximity)
              hits.push_back({w, e, p});
          break;
        case host::BRepEntityTypes::BRepVertexEntityType:
          for (const auto& v : face->vertices())
            if (v->geometry().distanceTo(p) <= proximity) hits.push_back({w, v, p});
          break;
      }
    }
    return hits;
  });
}

bool SimBody::crossPlane(const RayFace& rf, const gp_Lin& line, std::vector<RayCrossing>& out) const {
  IntCurveSurface_HInter hits;
  Handle(GeomAdaptor_Curve) curve = new GeomAdaptor_Curve(new Geom_Line(line));
  hits.Perform(curve, rf.plane);
  if (!hits.IsDone()) return true;
  const SimSurfaceEvaluator& ev = *faces_[rf.index - 1]->simEvaluator();
  std::vector<RayCrossing> found;
  for (int i = hits.NbPoints(); i >= 1; --i) {
    const IntCurveSurface_IntersectionPoint& p = hits.Point(i);
    const gp_Pnt2d uv(p.U(), p.V());
    TopAbs_State state = ev.classify(uv, rf.tolMin);
    if (state == TopAbs_OUT && rf.tolMax > rf.tolMin) {
      state = ev.classify(uv, rf.tolMax);
      // Within the widest edge tolerance the intersector measures the nearest edge: let it decide.
      if (state == TopAbs_ON) return false;
    }
    if ((state == TopAbs_IN || state == TopAbs_ON) && p.W() >= 0.0 && p.W() <= Precision::Infinite())
      found.push_back({p.W(), rf.index, p.Pnt()});
  }
  std::stable_sort(found.begin(), found.end(), [](const RayCrossing& a, const RayCrossing& b) { return a.w < b.w; });
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

host::Ptr<host::ObjectCollection> SimBody::findBRepUsingRay(const host::Point3D& origin,
                                                            const host::Vector3D& direction,
                                                            host::BRepEntityTypes entityType, double proximityTolerance,
                                                            bool, std::vector<host::Point3D>* hitPoints) const {
  auto hits = castRay(origin, direction, entityType, proximityTolerance);
  auto out = host::ObjectCollection::create();
  if (hitPoints) hitPoints->clear();
  for (auto& h : hits) {
    out->add(h.entity);
    if (hitPoints) hitPoints->push_back(h.point);
  }
  return out;
}

}  // namespace sim
