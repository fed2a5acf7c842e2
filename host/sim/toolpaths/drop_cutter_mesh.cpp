// A setup's models as one mesh in setup coordinates: each body copied and the copy meshed (the kernel's mesher
// writes its triangles onto the shape it meshes, and the host's own shapes are read by threads meanwhile), kept
// for the next operation while the bodies live.
#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/kernel_extras.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/drop_cutter.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "host/sim/work_ahead.h"

namespace sim::cutter {

namespace {

// The mesher's angular deflection: curved faces are subdivided by the chordal one, far finer.
constexpr double kAngle = 0.5;

std::vector<host::Ptr<SimBody>> setupBodies(const SimSetup& setup) { return toolpath::bodiesOf(setup.setupModels()); }

using Frame = std::array<double, 16>;

Frame frameOf(const toolpath::SetupFrame& frame) {
  Frame cells{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cells[static_cast<size_t>(r * 4 + c)] = frame.toSetup.getCell(r, c);
  return cells;
}

}  // namespace

// A face's surface as the mesh keeps it: the copy's geometry, placed where the body lies, and the frame to the
// setup.
struct PartMesh::FaceSurface {
  Handle(Geom_Surface) surface;
  bool reversed = false;
  toolpath::SetupFrame frame;
};

bool evaluateSurface(const PartMesh::FaceSurface& fs, double u, double v, Point& point, Point& normal);

PartMesh::SurfacePoint PartMesh::surfaceAt(uint32_t triangle, double u, double v) const {
  const Triangle& t = triangles_[triangle];
  const Point facet{t.p[0].x + u * (t.p[1].x - t.p[0].x) + v * (t.p[2].x - t.p[0].x),
                    t.p[0].y + u * (t.p[1].y - t.p[0].y) + v * (t.p[2].y - t.p[0].y),
                    t.p[0].z + u * (t.p[1].z - t.p[0].z) + v * (t.p[2].z - t.p[0].z)};
  const SurfacePoint onFacet{facet, t.normal};
  if (surfaces_.empty() || triangle >= uv_.size()) return onFacet;
  const auto& fs = surfaces_[static_cast<size_t>(t.face)];
  if (!fs) return onFacet;
  const auto& uv = uv_[triangle];
  const double pu = uv[0] + u * (uv[2] - uv[0]) + v * (uv[4] - uv[0]);
  const double pv = uv[1] + u * (uv[3] - uv[1]) + v * (uv[5] - uv[1]);
  try {
    SurfacePoint out;
    if (!evaluateSurface(*fs, pu, pv, out.p, out.normal)) return onFacet;
    // The triangle's side is the one the mesh was oriented by.
    if (out.normal.x * t.normal.x + out.normal.y * t.normal.y + out.normal.z * t.normal.z < 0)
      out.normal = {-out.normal.x, -out.normal.y, -out.normal.z};
    return out;
  } catch (const Standard_Failure&) {
    return onFacet;
  }
}

// A face's surface point and outward normal at parameters (u, v), in setup coordinates.
bool evaluateSurface(const PartMesh::FaceSurface& fs, double u, double v, Point& point, Point& normal) {
  gp_Pnt p;
  gp_Vec du, dv;
  fs.surface->D1(u, v, p, du, dv);
  gp_Vec n = du.Crossed(dv);
  if (n.Magnitude() < 1e-12) return false;
  n.Normalize();
  if (fs.reversed) n.Reverse();
  // Model centimetres to setup millimetres; the normal through a point a millimetre along it.
  const PathPoint q = fs.frame.map(p.X(), p.Y(), p.Z());
  const PathPoint r = fs.frame.map(p.X() + 0.1 * n.X(), p.Y() + 0.1 * n.Y(), p.Z() + 0.1 * n.Z());
  Point d{r.x - q.x, r.y - q.y, r.z - q.z};
  const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(l > 0)) return false;
  point = {q.x, q.y, q.z};
  normal = {d.x / l, d.y / l, d.z / l};
  return true;
}

namespace {

// The unit normal of three points in their order (right-handed); the area's double, 0 for a sliver.
double normalOf(const std::array<Point, 3>& p, Point& normal) {
  const double ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].z - p[0].z;
  const double vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].z - p[0].z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (n > 0) normal = {nx / n, ny / n, nz / n};
  return n;
}

// A concave face's triangles are chords over its hollow, standing in the air by up to the mesh's deflection: a
// cutter as round as the hollow would rest on them that much high, and far higher where the hollow rises steep
// (held by a near-vertical chord). Each node is moved into the material by the most its triangles stand off the
// surface (at their edges' middles and centres), so that the triangles lie on the surface or behind it by no more
// than the deflection; a convex face's chords lie behind it already.
void sinkChords(const PartMesh::FaceSurface& fs, const Poly_Triangulation& tri,
                const std::vector<std::array<int, 3>>& corners, double deflectionMm, std::vector<Point>& nodes) {
  std::vector<double> sink(nodes.size(), 0.0);
  std::vector<Point> facing(nodes.size(), Point{0, 0, 0});
  try {
    for (const auto& k : corners) {
      const std::array<Point, 3> p = {nodes[static_cast<size_t>(k[0])], nodes[static_cast<size_t>(k[1])],
                                      nodes[static_cast<size_t>(k[2])]};
      Point n;
      if (!(normalOf(p, n) > 0)) continue;
      gp_Pnt2d uv[3];
      for (int c = 0; c < 3; ++c) uv[c] = tri.UVNode(k[static_cast<size_t>(c)] + 1);
      double worst = 0;
      const double weights[4][3] = {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {1.0 / 3, 1.0 / 3, 1.0 / 3}};
      for (const auto& w : weights) {
        const double u = w[0] * uv[0].X() + w[1] * uv[1].X() + w[2] * uv[2].X();
        const double v = w[0] * uv[0].Y() + w[1] * uv[1].Y() + w[2] * uv[2].Y();
        Point on, normal;
        if (!evaluateSurface(fs, u, v, on, normal)) continue;
        const Point chord{w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x, w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y,
                          w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z};
        const Point d{on.x - chord.x, on.y - chord.y, on.z - chord.z};
        const double off = d.x * n.x + d.y * n.y + d.z * n.z;
        // Where the parameters stretch (at a pole, across a seam) their middle is not over the chord's: no measure.
        const double aside = d.x * d.x + d.y * d.y + d.z * d.z - off * off;
        if (aside > 16 * deflectionMm * deflectionMm) continue;
        worst = std::min(worst, off);
      }
      for (int c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(k[static_cast<size_t>(c)]);
        sink[i] = std::max(sink[i], -worst);
        facing[i] = n;
      }
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!(sink[i] > 0)) continue;
      Point on, normal;
      const gp_Pnt2d uv = tri.UVNode(static_cast<int>(i) + 1);
      if (!evaluateSurface(fs, uv.X(), uv.Y(), on, normal)) normal = facing[i];
      if (normal.x * facing[i].x + normal.y * facing[i].y + normal.z * facing[i].z < 0)
        normal = {-normal.x, -normal.y, -normal.z};
      nodes[i] = {nodes[i].x - sink[i] * normal.x, nodes[i].y - sink[i] * normal.y, nodes[i].z - sink[i] * normal.z};
    }
  } catch (const Standard_Failure&) {
    // A surface the kernel cannot evaluate keeps its chords as the mesher made them.
  }
}

}  // namespace

// The mesh of bodies seen from a frame at a chordal deflection: made by the first who asks, waited for by the
// others meanwhile.
class MeshBuilder {
 public:
  static std::shared_ptr<const PartMesh> build(const std::vector<const SimBody*>& bodies,
                                               const toolpath::SetupFrame& frame, double deflectionMm) {
    std::shared_ptr<PartMesh> m(new PartMesh());
    m->deflection_ = deflectionMm;
    const Frame cells = frameOf(frame);
    const double det = cells[0] * (cells[5] * cells[10] - cells[6] * cells[9]) -
                       cells[1] * (cells[4] * cells[10] - cells[6] * cells[8]) +
                       cells[2] * (cells[4] * cells[9] - cells[5] * cells[8]);
    occtGuard("the models' mesh", [&] {
      for (const SimBody* body : bodies) {
        BRepBuilderAPI_Copy copier(body->occtShape(), true, false);
        const TopoDS_Shape copy = copier.Shape();
        // Side by side with or without the host's fast paths: the mesher makes the same mesh either way (a test
        // compares them), and a large plate's mesh takes seconds on one thread.
        meshShape(copy, deflectionMm / 10.0, kAngle, true);
        TopTools_IndexedMapOfShape copied;
        TopExp::MapShapes(copy, TopAbs_FACE, copied);
        if (copied.Extent() != body->faceCount())
          throw host::HostError("the models' mesh: a body's copy has other faces");
        for (int i = 1; i <= body->faceCount(); ++i) {
          const int face = m->face_count_++;
          m->faces_.push_back(body->faceAt(i));
          m->face_keys_.emplace_back(body->faceAt(i).get(), face);
          const TopoDS_Face& f = TopoDS::Face(copied(i));
          TopLoc_Location location;
          Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(f, location);
          std::shared_ptr<PartMesh::FaceSurface> surface;
          {
            TopLoc_Location at;
            Handle(Geom_Surface) g = BRep_Tool::Surface(f, at);
            // A plane's triangles lie on it: nothing to evaluate.
            if (!g.IsNull() && !g->IsKind(STANDARD_TYPE(Geom_Plane)) && !tri.IsNull() && tri->HasUVNodes()) {
              if (!at.IsIdentity()) g = Handle(Geom_Surface)::DownCast(g->Transformed(at.Transformation()));
              surface = std::make_shared<PartMesh::FaceSurface>(
                  PartMesh::FaceSurface{g, f.Orientation() == TopAbs_REVERSED, frame});
            }
          }
          m->surfaces_.push_back(surface);
          if (tri.IsNull()) continue;
          const gp_Trsf trsf = location.Transformation();
          std::vector<Point> nodes;
          nodes.reserve(static_cast<size_t>(tri->NbNodes()));
          for (int n = 1; n <= tri->NbNodes(); ++n) {
            const gp_Pnt p = tri->Node(n).Transformed(trsf);
            const PathPoint q = frame.map(p.X(), p.Y(), p.Z());
            nodes.push_back({q.x, q.y, q.z});
          }
          // The triangles' order gives the outward normal of a forward face; a mirroring frame turns it.
          const bool flip = (f.Orientation() == TopAbs_REVERSED) != (det < 0);
          std::vector<std::array<int, 3>> corners;
          corners.reserve(static_cast<size_t>(tri->NbTriangles()));
          for (int t = 1; t <= tri->NbTriangles(); ++t) {
            int a, b, c;
            tri->Triangle(t).Get(a, b, c);
            if (flip) std::swap(b, c);
            corners.push_back({a - 1, b - 1, c - 1});
          }
          if (surface) sinkChords(*surface, *tri, corners, deflectionMm, nodes);
          for (const auto& k : corners) {
            Triangle out;
            out.p = {nodes[static_cast<size_t>(k[0])], nodes[static_cast<size_t>(k[1])],
                     nodes[static_cast<size_t>(k[2])]};
            out.face = face;
            if (!(normalOf(out.p, out.normal) > 0)) continue;  // a sliver of no area holds nothing up
            std::array<double, 6> uv{};
            if (surface)
              for (int c = 0; c < 3; ++c) {
                const gp_Pnt2d q = tri->UVNode(k[static_cast<size_t>(c)] + 1);
                uv[static_cast<size_t>(2 * c)] = q.X();
                uv[static_cast<size_t>(2 * c + 1)] = q.Y();
              }
            m->triangles_.push_back(out);
            m->uv_.push_back(uv);
          }
        }
      }
    });
    std::sort(m->face_keys_.begin(), m->face_keys_.end());
    m->index();
    return m;
  }
};

namespace {

// Meshes of setups' models, kept while their bodies live: every 3D operation of a setup drops its cutters on the
// same mesh at the same deflection. A mesh asked for while it is being made (by another caller, or ahead) is waited
// for. By the bodies' serials, the frame and the deflection; the least recently used goes first.
class KeptMeshes final : public KeptStore {
 public:
  using Future = std::shared_future<std::shared_ptr<const PartMesh>>;

  std::shared_ptr<const PartMesh> of(const std::vector<host::Ptr<SimBody>>& bodies, const toolpath::SetupFrame& frame,
                                     double deflection) {
    const Key key{frameOf(frame), deflection};
    for (;;) {
      std::promise<std::shared_ptr<const PartMesh>> promise;
      std::optional<Kept> found;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        found = lookUp(bodies, key);
        if (!found) add(bodies, key, promise.get_future().share(), std::nullopt);
      }
      if (found) {
        // One ahead that no worker has begun is made here; one dropped unmade is made again below.
        if (found->ahead) found->ahead->runOrWait();
        try {
          return found->mesh.get();
        } catch (const std::future_error&) {
          forget(bodies, key);
          continue;
        }
      }
      std::vector<const SimBody*> read;
      for (const auto& b : bodies) read.push_back(b.get());
      try {
        auto mesh = MeshBuilder::build(read, frame, deflection);
        promise.set_value(mesh);
        return mesh;
      } catch (...) {  // not dropped: whoever waits on the mesh gets the failure, and so does this caller
        promise.set_exception(std::current_exception());
        forget(bodies, key);
        throw;
      }
    }
  }
  bool ahead(const std::vector<host::Ptr<SimBody>>& bodies, const toolpath::SetupFrame& frame, double deflection) {
    const Key key{frameOf(frame), deflection};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lookUp(bodies, key)) return true;
    }
    if (!SimBody::settle(bodies)) return false;
    // The bodies wait for the task before they go (its reading tokens): it reads them by address.
    std::vector<const SimBody*> read;
    std::vector<std::shared_ptr<const void>> readers;
    for (const auto& b : bodies) {
      read.push_back(b.get());
      readers.push_back(b->readAhead());
    }
    auto promise = std::make_shared<std::promise<std::shared_ptr<const PartMesh>>>();
    Future mesh = promise->get_future().share();
    std::lock_guard<std::mutex> lock(mutex_);
    if (lookUp(bodies, key)) return true;
    work::Task task = runAhead([read, readers, frame, deflection, promise] {
      try {
        promise->set_value(MeshBuilder::build(read, frame, deflection));
      } catch (...) {  // not dropped: the mesh's future holds the failure for whoever asks for the mesh
        promise->set_exception(std::current_exception());
      }
    });
    add(bodies, key, std::move(mesh), std::move(task));
    return true;
  }
  void forgetBody(uint64_t body) override {
    std::vector<Kept> dropped;  // a mesh's end reaches no store, but is freed outside the lock all the same
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (std::find(it->bodies.begin(), it->bodies.end(), body) == it->bodies.end()) {
        ++it;
      } else {
        dropped.push_back(std::move(*it));
        it = kept_.erase(it);
      }
    }
  }
  void forgetAll() override {
    std::vector<Kept> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(kept_);
  }

 private:
  static constexpr size_t kKept = 4;
  struct Key {
    Frame frame;
    double deflection;  // mm
    bool operator==(const Key&) const = default;
  };
  struct Kept {
    std::vector<uint64_t> bodies;  // serials
    Key key;
    Future mesh;
    std::optional<work::Task> ahead;  // the pool's task making it ahead
  };
  // Under the lock.
  std::optional<Kept> lookUp(const std::vector<host::Ptr<SimBody>>& bodies, const Key& key) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      Kept& k = *it;
      if (!matches(k, bodies, key)) continue;
      // A mesh begun ahead that failed is made again by whoever asks, to fail there as it would.
      if (k.mesh.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        try {
          k.mesh.get();
        } catch (...) {  // a mesh begun ahead that failed: passed over, so that the asker makes it and fails there
          continue;
        }
      }
      std::rotate(it, it + 1, kept_.end());  // the most recently used last
      return kept_.back();
    }
    return std::nullopt;
  }
  void add(const std::vector<host::Ptr<SimBody>>& bodies, const Key& key, Future mesh,
           std::optional<work::Task> ahead) {
    std::erase_if(kept_, [&](const Kept& k) { return matches(k, bodies, key); });
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    std::vector<uint64_t> serials;
    for (const auto& b : bodies) serials.push_back(b->serial());
    kept_.push_back({std::move(serials), key, std::move(mesh), std::move(ahead)});
  }
  void forget(const std::vector<host::Ptr<SimBody>>& bodies, const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(kept_, [&](const Kept& k) { return matches(k, bodies, key); });
  }
  static bool matches(const Kept& k, const std::vector<host::Ptr<SimBody>>& bodies, const Key& key) {
    if (k.bodies.size() != bodies.size() || !(k.key == key)) return false;
    for (size_t i = 0; i < bodies.size(); ++i)
      if (k.bodies[i] != bodies[i]->serial()) return false;
    return true;
  }
  std::mutex mutex_;
  std::vector<Kept> kept_;
};

KeptMeshes& keptMeshes() {
  static KeptMeshes kept;
  return kept;
}

}  // namespace

std::shared_ptr<const PartMesh> PartMesh::ofSetup(const SimSetup& setup, double deflectionMm) {
  return ofBodies(setupBodies(setup), toolpath::SetupFrame(setup), deflectionMm);
}

std::shared_ptr<const PartMesh> PartMesh::ofBodies(const std::vector<std::shared_ptr<SimBody>>& bodies,
                                                   const toolpath::SetupFrame& frame, double deflectionMm) {
  if (bodies.empty()) return nullptr;
  // Kept with and without the host's fast paths: a mesh is made the same either way (only side by side or not),
  // and made again for each operation it would cost the reference host seconds per operation.
  return keptMeshes().of(bodies, frame, deflectionMm);
}

bool PartMesh::prepareAhead(const std::vector<std::shared_ptr<SimBody>>& bodies, const toolpath::SetupFrame& frame,
                            double deflectionMm) {
  if (!speed().threads.ahead || bodies.empty()) return false;
  try {
    return keptMeshes().ahead(bodies, frame, deflectionMm);
  } catch (...) {
    // Only a head start: the first who asks makes the mesh, and meets its failure there.
    return false;
  }
}

}  // namespace sim::cutter
