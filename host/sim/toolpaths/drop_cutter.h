// Cutter location by drop-cutter: the setup's models as triangles in setup coordinates (millimetres, Z the
// setup's), indexed by a grid over XY, and the height at which a vertical ball, flat or bull-nose cutter coming
// down at (x, y) first touches them, exact against facets, edges and vertices. Internal to host/sim; what the 3D
// toolpaths and the stock model stand on.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/api/cam.h"

namespace sim {

class SimBody;
class SimFace;
class SimSetup;

namespace toolpath {
struct SetupFrame;
}

namespace cutter {

class MeshBuilder;

// ---- the cutter

// A vertical cutter as its lower surface: a flat disc of radius radius - cornerRadius, rounded off to the side by a
// torus of tube radius cornerRadius, with a cylinder of `radius` above it. Millimetres.
struct Cutter {
  double radius = 0;        // half the tool's DC
  double cornerRadius = 0;  // RE: 0 a flat end mill, radius a ball
  double lift = 0;          // added to every resting height: the axial stock beyond the radial (withStock)

  static Cutter flat(double diameterMm) { return {diameterMm / 2, 0, 0}; }
  static Cutter ball(double diameterMm) { return {diameterMm / 2, diameterMm / 2, 0}; }
  static Cutter bullNose(double diameterMm, double cornerRadiusMm);
  // A host tool's cutter from its type, DC and RE: ball and bull-nose end mills as such, every other milling tool
  // as a flat end mill of its diameter with its corner radius. Nothing when the tool gives no diameter above 0.
  static std::optional<Cutter> ofTool(const host::Ptr<host::Tool>& tool);

  bool isBall() const { return cornerRadius >= radius; }
  // The envelope of this cutter that stays `radialMm` off walls and `axialMm` above floors: the radius and the
  // corner grown by the radial stock, the resting height lifted by the axial. A negative stock shrinks it (the
  // corner never below 0).
  Cutter withStock(double radialMm, double axialMm) const;
  // The lower surface's height above the tip at a distance from the axis; +inf beyond the radius.
  double heightAt(double distanceMm) const;
};

// ---- the mesh

struct Point {
  double x = 0, y = 0, z = 0;
};

struct Triangle {
  std::array<Point, 3> p;
  int face = 0;  // index of its face in the mesh's face list
  Point normal;  // unit, pointing out of the material (the face's orientation applied)
};

// Where a dropped cutter rests.
struct Contact {
  double z = -std::numeric_limits<double>::infinity();  // the tip's height, mm, `lift` included
  int face = -1;      // the face that holds the cutter there; -1 when nothing is under it
  int role = -1;      // the role of that face (dropBy); 0 for drop
  int triangle = -1;  // the triangle of that face that holds it
  bool touches() const { return face >= 0; }
};

// Boxes in setup coordinates, mm.
struct Box {
  Point min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Point max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity()};
  bool empty() const { return !(min.x <= max.x); }
  void add(const Point& p);
};

// What a drop needs of a triangle, worked out once: its box, its plane facing up, and which of its edges and
// corners it tests (each edge and corner of a face once), with the first grid cell its box meets.
struct PreparedTriangle {
  double x0, x1, y0, y1, z1;
  double nx, ny, nz, offset;  // n · p = offset on the plane, nz ≥ 0
  bool facet;                 // not vertical: the cutter can rest on its plane
  uint8_t edges = 7, corners = 7;
  int cx0 = 0, cy0 = 0;
};

// The triangles of some faces seen from a setup, with a grid over XY that hands each drop only the triangles its
// cutter can reach. Immutable once made: any number of threads may drop on it at once.
class PartMesh {
 public:
  // The faces of the setup's models (their bodies' faces, in the bodies' order), meshed with a chordal deflection
  // of `deflectionMm` (deflectionFor an operation's tolerance), every triangle on its face's surface or behind it
  // (a concave face's chords sunk into the material). Kept for the next caller while the bodies live, one mesh per
  // deflection (a caller meanwhile waits for the one making it); null when the setup has no body of this host.
  // Throws HostError when the kernel cannot mesh them.
  static std::shared_ptr<const PartMesh> ofSetup(const SimSetup& setup, double deflectionMm = kDeflectionMm);
  // The same for bodies seen from a frame (model cm to setup coordinates).
  static std::shared_ptr<const PartMesh> ofBodies(const std::vector<std::shared_ptr<SimBody>>& bodies,
                                                  const toolpath::SetupFrame& frame,
                                                  double deflectionMm = kDeflectionMm);
  // Begins the mesh of the bodies on a thread of its own (the first caller of ofBodies then waits for it) when
  // they may be read meanwhile. True when it is kept or begun; false when the host's fast paths are off or the
  // bodies cannot be read ahead (then ofBodies makes it on the caller's thread).
  static bool prepareAhead(const std::vector<std::shared_ptr<SimBody>>& bodies, const toolpath::SetupFrame& frame,
                           double deflectionMm = kDeflectionMm);
  // Triangles given as they are (fixtures, benchmarks): the faces are 0 … faceCount - 1.
  static std::shared_ptr<const PartMesh> ofTriangles(std::vector<Triangle> triangles, int faceCount);
  // The finest chordal deflection setup meshes are made with, mm: the host's default machining tolerance. Every
  // triangle lies on its face's surface or within its mesh's deflection behind it, so a cutter resting on the mesh
  // leaves nothing a cutter on the exact surface would not, and cuts into it by that deflection at most.
  static constexpr double kDeflectionMm = 0.01;
  // The deflection of the mesh an operation machining to `toleranceMm` drops on: half the tolerance, the path
  // taking the other half, but never finer than kDeflectionMm (a curved face's triangles grow as the inverse of the
  // deflection): an operation below twice that drops on the finest mesh, its path taking what is left.
  static double deflectionFor(double toleranceMm) { return std::max(kDeflectionMm, 0.5 * toleranceMm); }
  // The chordal deflection this mesh was made with; 0 for given triangles.
  double deflectionMm() const { return deflection_; }

  // ---- faces
  int faceCount() const { return face_count_; }
  // The mesh's index of a face of the setup's models; -1 for any other face.
  int faceIndex(const host::Ptr<host::BRepFace>& face) const;
  // The faces' own objects (empty for a mesh of given triangles).
  const std::vector<std::weak_ptr<SimFace>>& faces() const { return faces_; }

  // ---- geometry
  const std::vector<Triangle>& triangles() const { return triangles_; }
  // Every triangle's box (all of them, empty ones aside).
  const Box& bounds() const { return bounds_; }
  // Triangles of one face, in mesh order.
  std::span<const uint32_t> trianglesOf(int face) const;
  // The point of a triangle at barycentric weights (u, v) of its second and third corners, and the outward normal
  // there: on the face's own surface where the mesh was made from one (a curved face's triangles are chords of
  // it, their normals off by up to half their angle), else on the triangle.
  struct SurfacePoint {
    Point p, normal;
  };
  SurfacePoint surfaceAt(uint32_t triangle, double u, double v) const;

  // ---- drops
  // Where the cutter coming down at (x, y) first touches the mesh.
  Contact drop(const Cutter& c, double x, double y) const;
  // The same with a cutter per role: face f takes part with cutters[roleOfFace[f]] (a role below 0 leaves it
  // out). The contact's role is that of the face holding the cutter; a face of role 0 that holds it within
  // `favour` of the highest contact is the one reported (the height stays the highest).
  Contact dropBy(std::span<const int8_t> roleOfFace, std::span<const Cutter> cutters, double x, double y,
                 double favour = 0) const;

  // Threads may drop at once: this counts how many triangles the drops tested (the benchmarks' measure of the
  // index), when counting is on.
  static void countTests(bool on);
  static uint64_t testsCounted();

 private:
  friend class MeshBuilder;

 public:
  // A face's surface as the mesh keeps it (made with it; internal to the mesh's making and its surface points).
  struct FaceSurface;

 private:
  PartMesh() = default;
  void index();
  template <class CutterOf>
  Contact dropWith(double x, double y, std::span<const Cutter> bound, double favour, const CutterOf& cutterOf) const;

  std::vector<Triangle> triangles_;
  std::vector<PreparedTriangle> prepared_;
  std::vector<uint32_t> by_face_;     // triangle indices grouped by face
  std::vector<uint32_t> face_start_;  // face f's triangles are by_face_[face_start_[f] … face_start_[f + 1])
  int face_count_ = 0;
  double deflection_ = 0;
  std::vector<std::weak_ptr<SimFace>> faces_;
  // The faces' surfaces (a copy of the kernel's), empty for given triangles, and each triangle's corners in its
  // surface's parameters.
  std::vector<std::shared_ptr<const FaceSurface>> surfaces_;
  std::vector<std::array<double, 6>> uv_;
  std::vector<std::pair<const void*, int>> face_keys_;  // (face address, mesh index), sorted
  Box bounds_;
  // The grid: cells of `cell_` mm from (x0_, y0_), nx_ by ny_, each listing the triangles whose box meets it.
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int nx_ = 0, ny_ = 0;
  // What a drop reads of a triangle in a cell before it looks at the triangle itself.
  struct CellItem {
    double top;
    float x0, x1, y0, y1;  // the triangle's box, rounded outward
    uint32_t triangle;
    int32_t face;
    int16_t cx0, cy0, cx1, cy1;  // its cells
  };
  std::vector<uint32_t> cell_start_;
  std::vector<CellItem> cell_items_;
};

// The lowest tip height of the cutter at (x, y) that stays clear of one triangle: -inf when the cutter's footprint
// misses it. Exact; what the mesh's drops are made of (tests compare against it).
double dropOnTriangle(const Cutter& c, double x, double y, const Triangle& t);

}  // namespace cutter
}  // namespace sim
