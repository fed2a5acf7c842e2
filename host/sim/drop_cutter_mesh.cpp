// A setup's models as one mesh in setup coordinates: each body copied and the copy meshed (the kernel's mesher
// writes its triangles onto the shape it meshes, and the host's own shapes are read by threads meanwhile), kept
// for the next operation while the bodies live.
#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <optional>

#include "host/sim/brep_entities.h"
#include "host/sim/cam_product.h"
#include "host/sim/drop_cutter.h"
#include "host/sim/fast_paths.h"
#include "host/sim/kernel_extras.h"
#include "host/sim/toolpath_geometry.h"

namespace sim::cutter {

namespace {

// The mesher's angular deflection: curved faces are subdivided by the chordal one, far finer.
constexpr double kAngle = 0.5;

std::vector<host::Ptr<SimBody>> setupBodies(const SimSetup& setup) {
  std::vector<host::Ptr<SimBody>> bodies;
  auto addAll = [&](const std::vector<host::Ptr<host::BRepBody>>& list) {
    for (const auto& b : list)
      if (auto sb = std::dynamic_pointer_cast<SimBody>(b)) bodies.push_back(sb);
  };
  for (const auto& e : setup.setupModels()) {
    if (auto b = std::dynamic_pointer_cast<SimBody>(e)) bodies.push_back(b);
    else if (auto o = std::dynamic_pointer_cast<host::Occurrence>(e)) addAll(o->bRepBodies());
    else if (auto c = std::dynamic_pointer_cast<host::Component>(e)) addAll(c->bRepBodies());
  }
  return bodies;
}

using Frame = std::array<double, 16>;

Frame frameOf(const toolpath::SetupFrame& frame) {
  Frame cells{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cells[static_cast<size_t>(r * 4 + c)] = frame.toSetup.getCell(r, c);
  return cells;
}

}  // namespace

// The mesh of bodies seen from a frame: made by the first who asks, waited for by the others meanwhile.
class MeshBuilder {
 public:
  static std::shared_ptr<const PartMesh> build(const std::vector<host::Ptr<SimBody>>& bodies,
                                               const toolpath::SetupFrame& frame) {
    std::shared_ptr<PartMesh> m(new PartMesh());
    const Frame cells = frameOf(frame);
    const double det = cells[0] * (cells[5] * cells[10] - cells[6] * cells[9]) -
                       cells[1] * (cells[4] * cells[10] - cells[6] * cells[8]) +
                       cells[2] * (cells[4] * cells[9] - cells[5] * cells[8]);
    occtGuard("the models' mesh", [&] {
      for (const auto& body : bodies) {
        BRepBuilderAPI_Copy copier(body->occtShape(), true, false);
        const TopoDS_Shape copy = copier.Shape();
        meshShape(copy, PartMesh::kDeflectionMm / 10.0, kAngle, fastPaths());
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
          for (int t = 1; t <= tri->NbTriangles(); ++t) {
            int a, b, c;
            tri->Triangle(t).Get(a, b, c);
            if (flip) std::swap(b, c);
            Triangle out;
            out.p = {nodes[static_cast<size_t>(a - 1)], nodes[static_cast<size_t>(b - 1)],
                     nodes[static_cast<size_t>(c - 1)]};
            out.face = face;
            const Point &p0 = out.p[0], &p1 = out.p[1], &p2 = out.p[2];
            const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
            const double vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (!(n > 0)) continue;  // a sliver of no area holds nothing up
            out.normal = {nx / n, ny / n, nz / n};
            m->triangles_.push_back(out);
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
// same mesh. A mesh asked for while another thread makes it is waited for.
class KeptMeshes {
 public:
  std::shared_ptr<const PartMesh> of(const std::vector<host::Ptr<SimBody>>& bodies, const toolpath::SetupFrame& frame) {
    const Frame cells = frameOf(frame);
    std::promise<std::shared_ptr<const PartMesh>> promise;
    std::optional<std::shared_future<std::shared_ptr<const PartMesh>>> found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::erase_if(kept_, [](const Kept& k) { return expired(k); });
      auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return matches(k, bodies, cells); });
      if (it != kept_.end()) {
        found = it->mesh;
      } else {
        if (kept_.size() >= kKept) kept_.erase(kept_.begin());
        kept_.push_back({{bodies.begin(), bodies.end()}, cells, promise.get_future().share()});
      }
    }
    if (found) return found->get();
    try {
      auto mesh = MeshBuilder::build(bodies, frame);
      promise.set_value(mesh);
      return mesh;
    } catch (...) {
      promise.set_exception(std::current_exception());
      std::lock_guard<std::mutex> lock(mutex_);
      // A failed mesh is not kept: the next who asks meets the failure itself.
      auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return matches(k, bodies, cells); });
      if (it != kept_.end()) kept_.erase(it);
      throw;
    }
  }

 private:
  static constexpr size_t kKept = 4;
  struct Kept {
    std::vector<std::weak_ptr<SimBody>> bodies;
    Frame frame;
    std::shared_future<std::shared_ptr<const PartMesh>> mesh;
  };
  static bool expired(const Kept& k) {
    for (const auto& b : k.bodies)
      if (b.expired()) return true;
    return false;
  }
  static bool matches(const Kept& k, const std::vector<host::Ptr<SimBody>>& bodies, const Frame& frame) {
    if (k.bodies.size() != bodies.size() || k.frame != frame) return false;
    for (size_t i = 0; i < bodies.size(); ++i)
      if (k.bodies[i].lock() != bodies[i]) return false;
    return true;
  }
  std::mutex mutex_;
  std::vector<Kept> kept_;
};

}  // namespace

std::shared_ptr<const PartMesh> PartMesh::ofSetup(const SimSetup& setup) {
  const auto bodies = setupBodies(setup);
  if (bodies.empty()) return nullptr;
  const toolpath::SetupFrame frame(setup);
  // Kept with and without the host's fast paths: a mesh is made the same either way (only side by side or not),
  // and made again for each operation it would cost the reference host seconds per operation.
  static KeptMeshes kept;
  return kept.of(bodies, frame);
}

}  // namespace sim::cutter
