// The simulated host's B-rep entities over OpenCASCADE. Internal to host/sim: the public sim-side calls are in
// brep_document.h.
//
// Ownership: a body owns its faces, edges and vertices; a face owns its loops, a loop its co-edges. Every way
// back (to the body, the loop, the face) is weak, and a body empties its entities' caches when it goes, so a
// handle kept past its document throws HostError instead of keeping the whole topology alive.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Lin.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/classifier_shortcut.h"
#include "host/sim/brep/costly_faces_ahead.h"
#include "host/sim/brep/entity_arena.h"
#include "host/sim/brep/face_box.h"
#include "host/sim/brep/once.h"
#include "host/sim/brep/ray_box_tree.h"
#include "host/sim/work_pool.h"

namespace sim {

class SimBody;
class SimFace;
class SimEdge;
class SimVertex;
class SimLoop;
class SimComponent;
class SimOccurrence;
class SimDesign;

// What the host side needs of any entity: its OpenCASCADE shape (measures, tests, the CAM product).
class ShapeHolder {
 public:
  virtual ~ShapeHolder() = default;
  virtual TopoDS_Shape occtShape() const = 0;
};

// Runs an OpenCASCADE call and turns its failures into host errors.
template <class F>
auto occtGuard(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Standard_Failure& e) {
    throw host::HostError(std::string(what) + ": " + e.GetMessageString());
  }
}

host::Point3D toPoint(const gp_Pnt& p);
host::Vector3D toVector(const gp_Vec& v);
host::Vector3D toVector(const gp_Dir& d);
gp_Pnt toPnt(const host::Point3D& p);
host::Ptr<host::BoundingBox3D> tightBox(const TopoDS_Shape& s);
// The host's box of a face: a torus face's in closed form (torusFaceBox), any other the kernel's tight box.
host::Ptr<host::BoundingBox3D> faceBox(const TopoDS_Face& face);
// How many face boxes the kernel has measured in this process, all threads (tests and benchmarks).
long kernelFaceBoxes();
void countKernelFaceBox();
// Prepares the box of a face asked alone: a costly one in steps on those threads (the caller waits, so nothing
// of the host it serves writes to the face's edges meanwhile), a cheap one with the kernel's call on this thread.
void prepareFaceBox(const SimFace& face);
// STEP planes carry no curves of their edges in the plane's parameters, so the kernel projects every edge again
// on each use (bounds, classifiers, intersectors): a plane's curves are stored on its edges once, on first use.
// Only for bodies read from a file: it changes the shape, and a shape written out again would carry them.
void keepPlaneCurves(const TopoDS_Face& face);
// The same on a face of `body`: settle stored them, so one still missing on a settled body is a programming error
// (SimBody::requireWritable).
void keepPlaneCurves(const TopoDS_Face& face, const SimBody& body);
// keepPlaneCurves in its two parts: the curves of the plane's edges that none is stored for yet (made as the
// kernel makes them on use; this only reads, so planes may make theirs side by side), then storing them, on one
// thread with nothing else reading the edges, skipping those stored since (an edge met twice, or met before in a
// face on the same plane). Stored in face order, they leave the edges as keepPlaneCurves face by face would.
struct PlaneCurve {
  TopoDS_Edge edge;
  Handle(Geom2d_Curve) curve;
};
std::vector<PlaneCurve> missingPlaneCurves(const TopoDS_Face& face);
void storePlaneCurves(const TopoDS_Face& face, const std::vector<PlaneCurve>& curves);

// ---- Evaluators ---------------------------------------------------------------------------------------------

class SimCurveEvaluator : public host::CurveEvaluator3D {
 public:
  SimCurveEvaluator(Handle(Adaptor3d_Curve) curve, double first, double last)
      : curve_(std::move(curve)), first_(first), last_(last) {}
  bool getParameterExtents(double& start, double& end) const override;
  bool getEndPoints(host::Point3D& start, host::Point3D& end) const override;
  bool getPointAtParameter(double parameter, host::Point3D& point) const override;
  bool getParameterAtPoint(const host::Point3D& point, double& parameter) const override;
  bool getFirstDerivative(double parameter, host::Vector3D& derivative) const override;
  bool getSecondDerivative(double parameter, host::Vector3D& derivative) const override;
  bool getTangent(double parameter, host::Vector3D& tangent) const override;
  bool getLengthAtParameter(double fromParameter, double toParameter, double& length) const override;
  bool getParameterAtLength(double fromParameter, double length, double& parameter) const override;
  bool getStrokes(double fromParameter, double toParameter, double tolerance,
                  std::vector<host::Point3D>& points) const override;
  using host::CurveEvaluator3D::getStrokes;

 private:
  // The kernel's curve keeps what it last evaluated (a B-spline's span): one evaluation at a time.
  mutable std::mutex mutex_;
  Handle(Adaptor3d_Curve) curve_;
  double first_, last_;
};

// The faces a plane with many loops is classified on, loop by loop: its outer wire alone, and with each other
// wire (in the face's order).
struct LoopFaces {
  TopoDS_Face outer;
  std::vector<std::pair<TopoDS_Wire, TopoDS_Face>> loops;
};

class SimSurfaceEvaluator : public host::SurfaceEvaluator {
 public:
  // `face` oriented as in its body: its orientation decides the outward normal.
  // `keepCurves`: store the curves of a plane's edges on first use (keepPlaneCurves).
  explicit SimSurfaceEvaluator(const TopoDS_Face& face, bool keepCurves = false);
  bool getNormalAtPoint(const host::Point3D& point, host::Vector3D& normal) const override;
  bool getNormalAtParameter(const host::Point2D& parameter, host::Vector3D& normal) const override;
  bool getParameterAtPoint(const host::Point3D& point, host::Point2D& parameter) const override;
  bool getPointAtParameter(const host::Point2D& parameter, host::Point3D& point) const override;
  bool getFirstDerivative(const host::Point2D& parameter, host::Vector3D& partialU,
                          host::Vector3D& partialV) const override;
  bool getSecondDerivative(const host::Point2D& parameter, host::Vector3D& partialUU, host::Vector3D& partialUV,
                           host::Vector3D& partialVV) const override;
  host::BoundingBox2D parametricRange() const override;
  bool isParameterOnFace(const host::Point2D& parameter) const override;
  bool isPointOnFace(const host::Point3D& point) const override;

  // The face parameter of `point` and its distance from the surface.
  bool project(const gp_Pnt& point, gp_Pnt2d& uv, double& gap) const;
  bool classifyInside(const gp_Pnt2d& uv, bool boundaryCounts) const;
  // The face is face `index` (from 0) of `body`: the body settled its loop faces and its planes' curves.
  void facesOf(std::weak_ptr<const SimBody> body, size_t index) {
    body_ = std::move(body);
    index_ = index;
  }
  // Whether the face's points are classified loop by loop (a plane with many loops), and the faces they are
  // classified on then: the face's outer wire alone and with each other wire, in the face's order.
  static bool classifiedByLoops(const TopoDS_Face& face);
  static std::optional<LoopFaces> loopFaces(const TopoDS_Face& face);
  // The tolerance the host classifies points on a face with.
  static double classifierTolerance();

 private:
  // The face's parameter bounds walk every edge of it: a face with thousands of holes pays that only when asked.
  // Everything below `mutex_` is used under it (the callers of these hold it).
  void prepare() const;
  bool projectLocked(const gp_Pnt& point, gp_Pnt2d& uv, double& gap) const;
  bool normalAtParameterLocked(const host::Point2D& parameter, host::Vector3D& normal) const;
  bool classifyInsideLocked(const gp_Pnt2d& uv, bool boundaryCounts) const;
  TopAbs_State classifyLocked(const gp_Pnt2d& uv, double tolerance) const;
  TopoDS_Face face_;
  bool keep_curves_;
  // Any thread, one at a time: the kernel's adaptor and projector keep what they last evaluated (a B-spline's
  // span, the last projection's gap), the caches and classifiers below are filled as points are asked. Held
  // only around the kernel's calls on this face, never while asking another entity.
  mutable std::mutex mutex_;
  mutable Handle(BRepAdaptor_Surface) surface_;
  mutable Handle(ShapeAnalysis_Surface) projector_;
  mutable double umin_ = 0, umax_ = 0, vmin_ = 0, vmax_ = 0;
  // A plane's normal is the same at every parameter (its derivatives are its axes): the first one found.
  mutable std::optional<host::Vector3D> plane_normal_;
  mutable std::optional<bool> is_plane_;
  // Normals and whether a point is on the face, by the point's bits: the scans ask each face about the same few
  // points (its own pointOnFace, its edges' points) again and again. The same point (bit for bit) gets the same
  // answer.
  using PointBits = std::array<std::uint64_t, 3>;
  static PointBits bitsOf(const host::Point3D& p);
  mutable std::map<PointBits, host::Vector3D> normals_;
  mutable std::map<PointBits, bool> on_face_;
  // Built once per face and tolerance: a fresh classifier walks every edge, which a face with thousands of loops
  // pays per point. A plane with many loops gets one classifier per inner loop (the loop with the outer one)
  // behind the loop's parameter box: near an edge the kernel's classifier falls back to a search over every edge
  // of the face it holds, so a query must meet only the loops whose box holds the point. With the fast paths a
  // classifier is built only for the first point the shortcut (planes, cylinders) cannot answer: most faces are
  // asked once, well inside.
  struct LazyClassifier {
    TopoDS_Face face;  // what the kernel's classifier is built on
    std::unique_ptr<BRepTopAdaptor_FClass2d> kernel;
    std::vector<const ClassifierShortcut::Wire*> wires;  // empty: the shortcut cannot answer
    bool wiresRead = false;
  };
  struct LoopClassifier {
    double umin, vmin, umax, vmax;
    LazyClassifier classifier;
  };
  struct Classifiers {
    double tolerance = 0;
    bool split = false;
    LazyClassifier whole;  // when the face is not split into its loops
    LazyClassifier outer;
    std::vector<LoopClassifier> loops;  // by umin
    double widest = 0;                  // the widest box along u
  };
  Classifiers& classifiersAt(double tolerance) const;
  TopAbs_State perform(LazyClassifier& c, const gp_Pnt2d& uv, double tolerance) const;
  mutable std::unique_ptr<ClassifierShortcut> shortcut_;
  mutable bool shortcut_tried_ = false;
  mutable std::vector<std::unique_ptr<Classifiers>> classifiers_;
  mutable std::atomic<int> kernel_classifiers_{0};  // any thread
  std::weak_ptr<const SimBody> body_;
  size_t index_ = 0;

 public:
  // The kernel's state of a point of the face's parameters (in the face's period), classified with `tolerance`.
  TopAbs_State classify(const gp_Pnt2d& uv, double tolerance) const;
  // How many of the kernel's classifiers this face has built.
  int kernelClassifiers() const { return kernel_classifiers_.load(); }
};

// ---- Geometry conversion --------------------------------------------------------------------------------------

host::Ptr<host::Curve3D> curveGeometry(const BRepAdaptor_Curve& c, bool closedEdge);
host::Ptr<host::Surface> surfaceGeometry(const BRepAdaptor_Surface& s);
// The copier of a geometry's own kind: a fresh object with the same values (its evaluator too), so a kept geometry
// goes out as the copy every caller owns. Null for a kind the host does not make. The copy is made in `arena` when
// one is given (only for the copy an entity keeps: a caller's copies would never be given back).
using CurveCopier = host::Ptr<host::Curve3D> (*)(const host::Curve3D&, const std::shared_ptr<EntityArena>& arena);
using SurfaceCopier = host::Ptr<host::Surface> (*)(const host::Surface&, const std::shared_ptr<EntityArena>& arena);
CurveCopier copierOf(const host::Curve3D& c);
SurfaceCopier copierOf(const host::Surface& s);
host::SurfaceTypes surfaceTypeOf(const BRepAdaptor_Surface& s);

// ---- Topology ---------------------------------------------------------------------------------------------------

// What an entity keeps of its shape is of one of two kinds, and any thread may read any entity of a settled body:
// - settled: written before the body is handed to more than one thread (its tables when it is made, what settle
//   and a read's work ahead write), and after that only inside beginWrite; read-only otherwise.
// - any thread: filled on first ask by whichever thread asks (Once: computed without a lock, the first value
//   published), or under a lock of its own held only around the kernel's calls that fill it.

class SimVertex : public host::BRepVertex, public ShapeHolder, public std::enable_shared_from_this<SimVertex> {
 public:
  SimVertex(std::weak_ptr<SimBody> body, int index, const TopoDS_Vertex& v)
      : body_(std::move(body)), index_(index), vertex_(v) {}
  host::Point3D geometry() const override;
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override;
  const std::vector<host::Ptr<host::BRepFace>>& faces() const override;
  host::Ptr<host::BRepBody> body() const override;
  std::string entityToken() const override;
  host::Ptr<host::BRepVertex> nativeObject() const override;
  host::Ptr<host::Occurrence> assemblyContext() const override;
  TopoDS_Shape occtShape() const override { return vertex_; }
  bool isValid() const override { return !body_.expired(); }

  int index() const { return index_; }
  void release();

 private:
  std::shared_ptr<SimBody> owner() const;
  std::weak_ptr<SimBody> body_;
  int index_;
  TopoDS_Vertex vertex_;
  // Any thread:
  Once<std::vector<host::Ptr<host::BRepEdge>>> edges_;
  Once<std::vector<host::Ptr<host::BRepFace>>> faces_;
};

class SimEdge : public host::BRepEdge, public ShapeHolder, public std::enable_shared_from_this<SimEdge> {
 public:
  // `edge` in its own (forward) sense.
  SimEdge(std::weak_ptr<SimBody> body, int index, const TopoDS_Edge& e)
      : body_(std::move(body)), index_(index), edge_(e) {}
  host::Ptr<host::Curve3D> geometry() const override;
  host::Ptr<host::CurveEvaluator3D> evaluator() const override;
  host::Ptr<host::BRepVertex> startVertex() const override;
  host::Ptr<host::BRepVertex> endVertex() const override;
  const std::vector<host::Ptr<host::BRepFace>>& faces() const override;
  const std::vector<host::Ptr<host::BRepCoEdge>>& coEdges() const override;
  double length() const override;
  host::Point3D pointOnEdge() const override;
  bool isDegenerate() const override { return false; }
  host::Ptr<host::BoundingBox3D> boundingBox() const override;
  host::Ptr<host::BRepBody> body() const override;
  std::string entityToken() const override;
  host::Ptr<host::BRepEdge> nativeObject() const override;
  host::Ptr<host::Occurrence> assemblyContext() const override;
  TopoDS_Shape occtShape() const override { return edge_; }
  bool isValid() const override { return !body_.expired(); }

  int index() const { return index_; }
  const TopoDS_Edge& edge() const { return edge_; }
  bool isClosedCurve() const;
  // The kernel's minimum distance from this edge to another edge of its body, as first measured: the island and
  // floor scans measure the same pairs again and again.
  struct KeptDistance {
    double value = 0;
    gp_Pnt one, two;
    std::string error;  // the kernel's failure, when it gave no distance
  };
  // The distance to the edge of body index `other` as first measured (by `measure`, from this edge to that one).
  KeptDistance keptDistance(int other, const std::function<KeptDistance()>& measure) const;
  // What the kernel's distance query works out of this edge alone, every time it is asked: the edge's vertices (as
  // TopExp::MapShapes lists them) and the kernel's boxes of each and of the edge.
  struct DistanceParts {
    TopTools_IndexedMapOfShape vertices;
    std::vector<Bnd_Box> vertexBoxes;  // by vertex, from 0
    Bnd_Box box;
  };
  const DistanceParts& distanceParts() const;
  void release();

 private:
  std::shared_ptr<SimBody> owner() const;
  // The first or last vertex of the edge, kept in `kept` once found.
  host::Ptr<host::BRepVertex> keptEndVertex(bool first, const Once<host::Ptr<host::BRepVertex>>& kept) const;
  std::weak_ptr<SimBody> body_;
  int index_;
  TopoDS_Edge edge_;
  // Any thread, all of them:
  Once<host::Ptr<SimCurveEvaluator>> evaluator_;
  // The curve as first read, for a kind the host copies: every scan asks each edge for its curve, and reading it
  // walks the kernel's edge.
  struct KeptCurve {
    host::Ptr<host::Curve3D> geometry;
    CurveCopier copy;
  };
  Once<KeptCurve> geometry_;
  // The end vertices, found once: the walls' and floors' scans ask every edge for them.
  Once<host::Ptr<host::BRepVertex>> start_, end_;
  Once<std::vector<host::Ptr<host::BRepFace>>> faces_;
  Once<std::vector<host::Ptr<host::BRepCoEdge>>> coedges_;
  Once<double> length_;
  Once<host::Ptr<host::BoundingBox3D>> box_;
  // Made on the first distance asked (few edges are): every distance is kept under its lock.
  struct Distances {
    mutable std::mutex mutex;
    mutable std::map<int, KeptDistance> kept;  // under the lock
  };
  Once<Distances> distances_;
  Once<DistanceParts> distance_parts_;
};

class SimCoEdge : public host::BRepCoEdge {
 public:
  SimCoEdge(host::Ptr<SimEdge> edge, bool opposed, std::weak_ptr<SimLoop> loop)
      : edge_(std::move(edge)), opposed_(opposed), loop_(std::move(loop)) {}
  host::Ptr<host::BRepEdge> edge() const override { return edge_; }
  bool isOpposedToEdge() const override { return opposed_; }
  host::Ptr<host::BRepCoEdge> partner() const override;
  host::Ptr<host::BRepLoop> loop() const override;
  host::Ptr<host::BRepFace> face() const override;
  host::Ptr<host::BRepBody> body() const override;
  bool isValid() const override { return !loop_.expired(); }

  const host::Ptr<SimEdge>& simEdge() const { return edge_; }

 private:
  host::Ptr<SimEdge> edge_;
  bool opposed_;
  std::weak_ptr<SimLoop> loop_;
};

class SimLoop : public host::BRepLoop {
 public:
  SimLoop(std::weak_ptr<SimFace> face, bool outer) : face_(std::move(face)), outer_(outer) {}
  bool isOuter() const override { return outer_; }
  const std::vector<host::Ptr<host::BRepCoEdge>>& coEdges() const override { return coedges_; }
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override { return edges_; }
  host::Ptr<host::BRepFace> face() const override;
  host::Ptr<host::BRepBody> body() const override;
  host::Ptr<host::BoundingBox3D> boundingBox() const override;
  bool isValid() const override { return !face_.expired(); }

  void add(host::Ptr<SimCoEdge> c) {
    edges_.push_back(c->simEdge());
    coedges_.push_back(std::move(c));
  }
  void release() {
    coedges_.clear();
    edges_.clear();
  }

 private:
  std::weak_ptr<SimFace> face_;
  bool outer_;
  std::vector<host::Ptr<host::BRepCoEdge>> coedges_;
  std::vector<host::Ptr<host::BRepEdge>> edges_;
  Once<host::Ptr<host::BoundingBox3D>> box_;  // any thread
};

class SimFace : public host::BRepFace, public ShapeHolder, public std::enable_shared_from_this<SimFace> {
 public:
  // `face` oriented as in its body.
  SimFace(std::weak_ptr<SimBody> body, int index, const TopoDS_Face& f)
      : body_(std::move(body)), index_(index), face_(f) {}
  host::Ptr<host::Surface> geometry() const override;
  host::Ptr<host::SurfaceEvaluator> evaluator() const override;
  bool isParamReversed() const override;
  double area() const override;
  host::Point3D centroid() const override;
  host::Point3D pointOnFace() const override;
  bool isPointOnFace(const host::Point3D& point) const override;
  host::Ptr<host::BoundingBox3D> boundingBox() const override;
  const std::vector<host::Ptr<host::BRepLoop>>& loops() const override;
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override;
  const std::vector<host::Ptr<host::BRepVertex>>& vertices() const override;
  std::vector<host::Ptr<host::BRepFace>> tangentiallyConnectedFaces() const override;
  host::Ptr<host::BRepBody> body() const override;
  std::string entityToken() const override;
  int tempId() const override { return index_; }
  host::Ptr<host::BRepFace> nativeObject() const override;
  host::Ptr<host::Occurrence> assemblyContext() const override;
  TopoDS_Shape occtShape() const override { return face_; }
  bool isValid() const override { return !body_.expired(); }

  int index() const { return index_; }
  // The serial of the body the face belongs to (SimBody::serial); 0 once the body is gone.
  uint64_t bodySerial() const;
  const TopoDS_Face& face() const { return face_; }
  host::SurfaceTypes surfaceType() const;
  const host::Ptr<SimSurfaceEvaluator>& simEvaluator() const;
  // The face's co-edges on the edge of body index `edgeIndex`, in loop order.
  std::vector<host::Ptr<host::BRepCoEdge>> coEdgesOn(int edgeIndex) const;
  // How many times pointOnFace searched this face (once, whether it found a point or not).
  int pointSearches() const { return point_searches_.load(); }
  // The search pointOnFace would make over the face's parameter grid, its point kept for it; a face the grid
  // misses keeps that too, and its pointOnFace goes on with the kernel's own searches. Touches nothing but this
  // face's own caches and evaluator (it reads the edges, shared with its neighbours): distinct faces may search at
  // once on different threads once their planes' edge curves are stored. A failure is left to pointOnFace.
  void preparePointOnFace() const;
  // Whether the face's box has been computed (a body's box leaves out faces that cannot widen it; those of a read
  // body are measured ahead, and count once measured).
  bool boxKept() const;
  // Computes the box boundingBox() would and keeps it, or keeps its failure for the next boundingBox() to throw.
  // Touches nothing but this face's own box: distinct faces may prepare at once on different threads.
  void prepareBox() const;
  // The same, its costly searches handed to `run` as steps; the box is kept once the last step is done.
  void prepareBox(const BoxStepRunner& run) const;
  // The box prepareBox() keeps, measured without keeping it, and keeping one (unless the face has one already).
  // Measuring touches nothing of the face's own: any thread may measure while the face goes on.
  FaceBoxResult measureBox() const;
  void keepBox(FaceBoxResult r) const;
  // The area and centroid area() and centroid() give (none where the area is not positive), computed without
  // keeping them (a failure is thrown), and keeping them (unless kept already); as measureBox and keepBox.
  struct MassProperties {
    double area;
    std::optional<gp_Pnt> centroid;
  };
  MassProperties measureMassProperties() const;
  void keepMassProperties(const MassProperties& m) const;
  void release();

 private:
  std::shared_ptr<SimBody> owner() const;
  // The loops with the face's edges and vertices in loop order.
  struct Topology {
    std::vector<host::Ptr<host::BRepLoop>> loops;
    std::vector<host::Ptr<host::BRepEdge>> edges;
    std::vector<host::Ptr<host::BRepVertex>> vertices;
  };
  const Topology& topology() const;
  Topology buildLoops() const;
  const MassProperties& massProperties() const;
  std::optional<gp_Pnt2d> kernelPointInFace() const;
  // The grid search of pointOnFace; counts the search and gives the point it finds.
  std::optional<host::Point3D> searchGrid() const;
  std::weak_ptr<SimBody> body_;
  int index_;
  TopoDS_Face face_;
  // Any thread, all of them (the mass properties and the box computed ahead are kept by the worker that computed
  // them, unless the face kept its own first):
  Once<Topology> topology_;
  // Every co-edge of the face by its edge's index (stable: loop order within one edge). An edge asks each of its
  // faces for its co-edges: walking every loop would cost a face with thousands of holes that much per edge.
  Once<std::vector<std::pair<int, host::Ptr<host::BRepCoEdge>>>> coedges_by_edge_;
  struct KeptSurface {  // as the edge's curve
    host::Ptr<host::Surface> geometry;
    SurfaceCopier copy;
  };
  Once<KeptSurface> geometry_;
  Once<host::SurfaceTypes> type_;
  Once<MassProperties> mass_;
  Once<host::Ptr<SimSurfaceEvaluator>> evaluator_;
  // The grid's point (none: the grid missed the face), then the face's point (none: the face has none).
  Once<std::optional<host::Point3D>> grid_point_, point_on_face_;
  mutable std::atomic<int> point_searches_{0};
  // The box, or the kernel's failure, which every boundingBox() throws again.
  Once<FaceBoxResult> box_;
};

// A solid (or shell) of a component, or its proxy in an occurrence.
class SimBody : public host::BRepBody, public ShapeHolder, public std::enable_shared_from_this<SimBody> {
 public:
  // Builds the body's topology tables. `native` is the component's body when this is an occurrence's proxy.
  static host::Ptr<SimBody> make(const TopoDS_Shape& shape, std::string name, int id,
                                 std::weak_ptr<SimComponent> component, host::Ptr<SimBody> native = nullptr,
                                 std::weak_ptr<SimOccurrence> occurrence = {});
  ~SimBody() override;

  std::string name() const override { return name_; }
  bool isSolid() const override;
  const std::vector<host::Ptr<host::BRepFace>>& faces() const override { return face_list_; }
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override { return edge_list_; }
  const std::vector<host::Ptr<host::BRepVertex>>& vertices() const override { return vertex_list_; }
  host::Ptr<host::BoundingBox3D> boundingBox() const override;

  // ---- Settled shapes
  // Reading a kernel shape writes to it on first use: a face's check (BRepTools::Update, which refreshes its
  // edges' end points in its parameters), a read plane's edge curves (keepPlaneCurves), the checks of the faces a
  // plane with many loops is classified on. settle() makes all of them once, for every face of the bodies and of
  // the other bodies of their components (bodies of one file may share their faces' shapes); from then on the
  // bodies are Settled: reads write nothing, so threads may read them, and every work ahead starts only on a
  // settled body. A later write (meshing) goes through beginWrite.
  enum class ShapeState { Open, Settled, Writing };
  // A proxy's is its native body's: it holds the same shapes.
  ShapeState shapeState() const;
  // True when the bodies are settled after it (at once when they were). False with the reference host, for a
  // proxy, or when the kernel cannot make a write (then the bodies stay open and nothing is worked ahead). Nothing
  // else may use the bodies during this call. After a read (readStepDesign), and for a body made in code before
  // its first work ahead.
  static bool settle(const std::vector<std::shared_ptr<SimBody>>& bodies);
  // A write on the body's shapes after settle: while it lasts the body (with the bodies sharing its shapes) is
  // Writing; when it ends they are Settled again, the checks the write undid made again (the kernel's builder
  // marks a face it changes unchecked, and its next reader would check it).
  class [[nodiscard]] Write {
   public:
    Write(Write&& other) noexcept : bodies_(std::move(other.bodies_)), faces_(std::move(other.faces_)) {
      other.bodies_.clear();
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    Write& operator=(Write&&) = delete;
    ~Write();
    // The faces the write changes: only theirs are checked again (none named: every face of the bodies).
    void changes(const TopoDS_Face& face) { faces_.push_back(face); }

   private:
    friend class SimBody;
    explicit Write(std::vector<std::shared_ptr<const SimBody>> bodies) : bodies_(std::move(bodies)) {}
    std::vector<std::shared_ptr<const SimBody>> bodies_;  // those it made Writing
    std::vector<TopoDS_Face> faces_;
  };
  // Stops and waits for every task that reads the shapes of this body and of the bodies sharing them (costly
  // faces and ray tables ahead, the readers ahead); what they had not computed is computed when
  // asked. Whatever the state: an open body may have work ahead of another body sharing its shapes.
  Write beginWrite() const;
  // Called before a write on the body's shapes: a settled body outside beginWrite is a programming error
  // (std::logic_error naming `what`), which the tests catch.
  void requireWritable(const char* what) const;
  // The faces a plane with many loops is classified on (SimSurfaceEvaluator::loopFaces), made and checked by
  // settle; null for other faces and on a body not settled. `index` from 1.
  const LoopFaces* settledLoopFaces(int index) const;
  // Tests: called on the writing thread once beginWrite has stopped the body's tasks (null: none).
  static void setWriteHook(std::function<void(const SimBody&)> hook);

  // Measures ahead the faces boundingBox() will ask (on the box threads), keeping each face's box or failure for
  // it; nothing else may use the body meanwhile. Once; nothing without the host's fast paths.
  void prepareBoundingBox() const;
  // Searches ahead, on the box threads, every face's point on face (the parameter grid; a face the grid misses
  // is left to its own call) after storing the planes' edge curves the searches read and marking the faces
  // checked; `beside` (the body's box, say) runs on this thread meanwhile, and runs even when nothing is
  // searched. Nothing else may use the body meanwhile.
  // Nothing searched without the host's fast paths.
  void preparePointsOnFaces(const std::function<void()>& beside = {}) const;
  // Starts computing, on threads of their own (CostlyFacesAhead), the boxes the bodies' boxes left out and the
  // mass properties of their sphere, torus and B-spline faces, after writing for every face of these bodies what
  // that work would write; nothing else may use the bodies during this call. Read bodies with the host's fast
  // paths only; once per body.
  static void measureFacesAhead(const std::vector<std::shared_ptr<SimBody>>& bodies);
  // Stops the costly faces' work ahead: what is under way is waited for, the rest is computed when asked.
  void stopFacesAhead() const;
  // Null when nothing is computed ahead.
  CostlyFacesAhead* facesAhead() const { return faces_ahead_.get(); }
  // A face's side of it: see CostlyFacesAhead::settle and pending.
  void settleFaceBox(const SimFace& face) const;
  void settleFaceMass(const SimFace& face) const;
  bool faceBoxPending(const SimFace& face) const;
  double area() const override;
  double volume() const override;
  std::string entityToken() const override { return token_; }
  host::Ptr<host::Component> parentComponent() const override;
  host::Ptr<host::BRepBody> nativeObject() const override { return native_; }
  host::Ptr<host::Occurrence> assemblyContext() const override;
  host::Ptr<host::ObjectCollection> findBRepUsingRay(const host::Point3D& origin, const host::Vector3D& direction,
                                                     host::BRepEntityTypes entityType, double proximityTolerance = -1.0,
                                                     bool visibleEntitiesOnly = true,
                                                     std::vector<host::Point3D>* hitPoints = nullptr) const override;
  TopoDS_Shape occtShape() const override { return shape_; }

  // ---- host side
  struct RayHit {
    double distance;
    host::Ptr<host::Base> entity;
    host::Point3D point;
  };
  std::vector<RayHit> castRay(const host::Point3D& origin, const host::Vector3D& direction,
                              host::BRepEntityTypes entityType, double proximityTolerance) const;
  // How many times the ray intersector was built (it is built once per body).
  int intersectorBuilds() const { return intersector_builds_.load(); }

  int id() const { return id_; }
  // "B3" for a component's body, "O2|B3" for its proxy in occurrence O2.
  const std::string& tokenPrefix() const { return token_; }
  const host::Ptr<SimBody>& native() const { return native_; }

  const host::Ptr<SimFace>& faceAt(int index) const { return faces_[index - 1]; }
  // Null for a seam or pole edge (hidden).
  const host::Ptr<SimEdge>& edgeAt(int index) const { return edges_[index - 1]; }
  const host::Ptr<SimVertex>& vertexAt(int index) const { return vertices_[index - 1]; }
  int faceIndex(const TopoDS_Shape& f) const { return face_map_.FindIndex(f); }
  int edgeIndex(const TopoDS_Shape& e) const { return edge_map_.FindIndex(e); }
  int vertexIndex(const TopoDS_Shape& v) const { return vertex_map_.FindIndex(v); }
  int faceCount() const { return face_map_.Extent(); }
  int edgeCount() const { return edge_map_.Extent(); }
  int vertexCount() const { return vertex_map_.Extent(); }
  // Indices of the faces on an edge, and of the (visible) edges at a vertex.
  const std::vector<int>& facesOfEdge(int edgeIndex) const { return edge_faces_[edgeIndex - 1]; }
  const std::vector<int>& edgesOfVertex(int vertexIndex) const;

  // Never the same for two bodies of the process: what is kept of a body's shape is kept by it (kept_results.h).
  uint64_t serial() const { return serial_; }
  // Where the body's entities and their evaluators are made; null: on the heap one by one.
  const std::shared_ptr<EntityArena>& arena() const { return arena_; }

  // The body was read from a file: settle stores its planes' edge curves (keepPlaneCurves), or, on a body not
  // settled, their first use does. Before the body is settled.
  void setReadFromFile() { read_from_file_ = true; }
  bool readFromFile() const { return read_from_file_ || (native_ && native_->readFromFile()); }
  // Builds the ray table on the pool's ahead lane when the body is settled; the first ray takes it over.
  void prepareRaysAhead() const;
  // The body's tasks on the pool (its classifiers and costly faces worked ahead): stopped as a whole before the
  // body goes.
  work::Group& workAhead() const { return work_; }
  // A token held by work ahead that reads this body's shape with others' (work_ahead.h): the body waits for every
  // token to go before it goes (stopping that work), so the work may hold the body by address.
  std::shared_ptr<const void> readAhead() const;

  // STEP names of faces, by face index (empty when the file gives none).
  void setFaceNames(std::vector<std::string> names) { face_names_ = std::move(names); }
  const std::string& faceName(int index) const;

 private:
  SimBody() = default;
  void build();
  // preparePointsOnFaces' work, `beside` run while the searches are under way (or not, when none starts).
  void searchPointsOnFaces(const std::function<void()>& beside) const;
  // Stores the planes' edge curves (keepPlaneCurves) of a read body, made side by side on the box threads, once;
  // false when one cannot be made (then nothing is stored). Part of settle.
  bool preparePlaneCurves() const;
  // The body and the other bodies of its component: those that may hold the same shapes.
  std::vector<std::shared_ptr<const SimBody>> sharingShapes() const;
  // Stops and waits for every task that reads the body's shapes (beginWrite).
  void stopTasks() const;
  // Computes ahead, on a few threads, the boxes of the faces the body's box will ask: `others` all, `curved`
  // (with their surfaces' hulls) those that may widen the union.
  void prepareBoxes(const std::vector<host::Ptr<SimFace>>& others,
                    const std::vector<std::pair<host::Ptr<SimFace>, Bnd_Box>>& curved) const;
  // The faces the body's box is made of, as prepareBoundingBox sorted them.
  struct BoxFaces {
    std::vector<host::Ptr<SimFace>> others;
    std::vector<std::pair<host::Ptr<SimFace>, Bnd_Box>> curved;
  };
  // The body's box faces as prepareBoundingBox sorted them.
  const BoxFaces& boxFaces() const;
  // Any thread:
  Once<BoxFaces> box_faces_;
  // Settled: made by measureFacesAhead as a read ends, dropped when a write begins or the body goes.
  mutable std::unique_ptr<CostlyFacesAhead> faces_ahead_;
  TopoDS_Shape shape_;
  std::string name_;
  int id_ = 0;
  uint64_t serial_ = 0;
  std::string token_;
  std::weak_ptr<SimComponent> component_;
  host::Ptr<SimBody> native_;
  std::weak_ptr<SimOccurrence> occurrence_;

  TopTools_IndexedMapOfShape face_map_, edge_map_, vertex_map_;
  std::vector<std::vector<int>> edge_faces_;
  Once<std::vector<std::vector<int>>> vertex_edges_;  // any thread
  std::vector<host::Ptr<SimFace>> faces_;
  std::vector<host::Ptr<SimEdge>> edges_;
  std::vector<host::Ptr<SimVertex>> vertices_;
  std::vector<host::Ptr<host::BRepFace>> face_list_;
  std::vector<host::Ptr<host::BRepEdge>> edge_list_;
  std::vector<host::Ptr<host::BRepVertex>> vertex_list_;
  std::vector<std::string> face_names_;
  bool read_from_file_ = false;
  std::shared_ptr<EntityArena> arena_;

  // Per face: a ray tests only the faces whose box its line crosses, so one big face with thousands of loops
  // costs nothing to rays that miss it. Built once per body, on the first ray.
  // A plane is crossed as the kernel's intersector crosses it, but the hit is classified with the face's kept
  // classifiers (at the intersector's tolerances) instead of the intersector's own one over the whole face.
  struct RayFace {
    int index;
    Bnd_Box box;
    std::unique_ptr<IntCurvesFace_Intersector> intersector;  // built on the first ray that needs it
    Handle(BRepAdaptor_Surface) plane;                       // null: the intersector answers
    double tolMin = 0, tolMax = 0;                           // the intersector's classifier tolerances
  };
  struct RayCrossing {
    double w;
    int face;
    gp_Pnt point;
  };
  // False when only the intersector can tell (a hit just outside the face, within its edges' tolerance).
  bool crossPlane(const RayFace& rf, const gp_Lin& line, std::vector<RayCrossing>& out) const;
  struct RayTable {
    std::vector<RayFace> faces;
    std::unique_ptr<RayBoxTree> tree;
  };
  // `keepCurves`: store the planes' edge curves first (a body readableAhead has them all stored already).
  RayTable buildRayTable(bool keepCurves) const;
  // Any thread, one ray at a time: the table is made on the first ray, each face's intersector on the first ray
  // that needs it, and an intersector keeps what it last met.
  mutable std::mutex rays_mutex_;
  mutable std::optional<std::vector<RayFace>> ray_faces_;
  mutable std::unique_ptr<RayBoxTree> ray_tree_;  // over ray_faces_' boxes; null: every face is tested
  mutable work::Ahead<RayTable> rays_ahead_;      // the table being built by prepareRaysAhead
  // The tokens of readAhead.
  struct ReadersAhead {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
  };
  std::shared_ptr<ReadersAhead> readers_ahead_ = std::make_shared<ReadersAhead>();
  mutable std::atomic<int> intersector_builds_{0};
  // Any thread:
  Once<host::Ptr<host::BoundingBox3D>> box_;
  Once<double> area_, volume_;
  mutable std::atomic<ShapeState> shape_state_{ShapeState::Open};
  // Settled: written by settle, and by beginWrite and its end, on the writing thread.
  mutable std::optional<bool> plane_curves_;  // whether preparePlaneCurves stored them
  mutable int writes_ = 0;                    // Write scopes open on the body
  // By face (from 0): made by settle before the body is Settled, only read after.
  std::vector<std::optional<LoopFaces>> loop_faces_;
  // Last: stopped first when the body goes, before anything its tasks read.
  mutable work::Group work_;
};

}  // namespace sim
