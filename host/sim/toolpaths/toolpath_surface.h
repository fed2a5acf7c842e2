// The 3D finishing toolpaths (parallel, contour, scallop, blend): what an operation asks for, read on the host's
// thread into a job that any thread may then plan, the patterns laid over the machined surfaces, and the checks of
// a path against the part. Internal to host/sim.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sim/toolpaths/drop_cutter.h"
#include "host/sim/toolpaths/tool_reach.h"
#include "host/sim/toolpaths/toolpath.h"
#include "host/sim/toolpaths/toolpath_geometry.h"

namespace sim {

class SimBody;

namespace toolpath {

class OpContext;

// Everything a 3D finishing toolpath is made from: the plan is a function of this alone.
struct SurfaceJob {
  std::string strategy;  // "parallel", "contour3d", "scallop", "blend"
  cutter::Cutter tool;
  ToolLengths lengths;    // how deep the tool may cut
  double stockTopMm = 0;  // setup Z
  double radialStockMm = 0, axialStockMm = 0;
  double toleranceMm = 0.01;
  double stepoverMm = 0;         // between passes (contour: the shallow passes')
  double stepdownMm = 0;         // contour: between levels
  double shallowStepdownMm = 0;  // contour: the least step between shallow passes
  bool machineShallow = false;
  bool slopeConfined = false;
  double slopeFromDeg = 0, slopeToDeg = 90;
  double passDirectionDeg = 0;
  bool bothWays = true;

  double top = 0, bottom = 0, feed = 0, retract = 0, clearance = 0;  // setup Z, mm
  double cuttingFeed = 0, plungeFeed = 0;                            // mm/min

  // What the cutter machines, leaves alone and is driven by; faces of the setup's models.
  std::vector<host::Ptr<host::BRepFace>> machined, avoided, drive;
  bool wholeModel = false;  // every face of the models is machined (but the avoided ones)
  Paths region;             // where the cutter's centre may go, setup XY
  Paths driveArea;          // blend: the drive surfaces seen from above

  // The models the cutter meets, and how the setup sees them.
  std::vector<std::shared_ptr<SimBody>> bodies;
  host::Matrix3D toSetup;

  bool operator==(const SurfaceJob& o) const;
};

// The job of a 3D finishing operation; nullopt for another strategy, or when what it machines holds nothing the
// host can read.
std::optional<SurfaceJob> readSurfaceJob(const OpContext& ctx);

// The toolpath of a job, on `threads` threads (this one among them): the same on any number. Nullopt when the
// machined faces are none of the setup's models.
std::optional<ToolpathResult> planSurface(const SurfaceJob& job, size_t threads = 1);

// The cutter's roles on the mesh of a job: each face of the mesh machined (0), met at no stock (1) or avoided (-1,
// left out), and the cutter of each role.
struct SurfaceRoles {
  std::shared_ptr<const cutter::PartMesh> mesh;
  std::vector<int8_t> roleOfFace;
  std::vector<cutter::Cutter> cutters;  // machined: the tool grown by the stock; met: the tool
  bool anyMachined = false;
};
SurfaceRoles surfaceRoles(const SurfaceJob& job);

inline constexpr const char* kCutsAvoidedFace = "tool cuts into an avoided face";
inline constexpr const char* kGougesPart = "tool cuts into the part below the stock to leave";

// Why the cutter along these points (a pass in order: the straight moves between them checked too) cuts into
// what the job must leave: an avoided face, or the part below the machined surfaces less their stock; empty when
// it cuts into neither, within the job's tolerance. `dropped`: the points and moves are the planner's own, each
// point the cutter dropped on every face but the avoided ones and each move split until its middle rests within
// the tolerance (what the planner makes sure of as it goes): only the avoided faces are checked.
std::string checkSurfacePath(const SurfaceJob& job, const SurfaceRoles& roles, const std::vector<PathPoint>& points,
                             bool dropped = false);

// 3D toolpaths planned ahead of their generation, on the host's threads: begun when generation of a list of
// operations starts, taken when each operation's turn comes.
void beginSurfacesAhead(const std::vector<std::shared_ptr<SimOperation>>& ops);
// The plan begun for this operation's job, waited for; nullopt when none was begun for an equal job.
std::optional<std::optional<ToolpathResult>> takeSurfaceAhead(const SimOperation& op, const SurfaceJob& job);

// ---- planning (toolpath_surface*.cpp)

struct XY {
  double x = 0, y = 0;
};
// A pass seen from above, before it follows the surface.
struct Line2 {
  std::vector<XY> points;
  bool closed = false;
  std::vector<size_t> edges;  // lines traced over a grid: the grid edge each point lies on
};

// Whether points lie in an area: its edges sorted into bands along Y, so that a test walks only the edges of its
// band.
class AreaTest {
 public:
  explicit AreaTest(const Paths& area);
  bool contains(double x, double y) const;
  bool empty() const { return bands_.empty(); }
  // The edges of the bands within `within` of y.
  template <class F>
  void edgesNear(double y, double within, const F& each) const {
    if (bands_.empty()) return;
    const auto lo = static_cast<size_t>(std::clamp((y - within - y0) / band_, 0.0, bands_.size() - 1.0));
    const auto hi = static_cast<size_t>(std::clamp((y + within - y0) / band_, 0.0, bands_.size() - 1.0));
    for (size_t b = lo; b <= hi; ++b)
      for (const auto& e : bands_[b]) each(e.xa, e.ya, e.xb, e.yb);
  }
  // The area's box, mm.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

 private:
  struct Edge {
    double xa, ya, xb, yb;
  };
  double band_ = 1;
  std::vector<std::vector<Edge>> bands_;
};

// Where the job's cutter rests over the models, and whether it machines there.
class SurfaceModel {
 public:
  SurfaceModel(const SurfaceJob& job, const SurfaceRoles& roles);
  struct Rest {
    double z;
    bool machining;  // a machined face holds the cutter, within the heights
    int triangle;    // the triangle that holds it; -1 over nothing
  };
  Rest rest(double x, double y) const;
  bool inRegion(double x, double y) const { return region_.contains(x, y); }
  // The slope of the surface under a resting cutter, degrees from the horizontal.
  double slopeDeg(const Rest& r) const;

  const SurfaceJob& job;
  const SurfaceRoles& roles;
  double pathTol;   // what a straight move between two points may leave or cut off
  double sampleMm;  // the longest move along a pass before its middle is checked
  double gridMm;    // the spacing of the sampled surface the patterns are laid out on
  const AreaTest& region() const { return region_; }

 private:
  AreaTest region_;
};

// Heights of the resting cutter sampled on a grid over an area: each node in the area dropped.
struct SurfaceGrid {
  double x0 = 0, y0 = 0, g = 1;
  int nx = 0, ny = 0;
  std::vector<double> z;           // NaN outside the area
  std::vector<uint8_t> machining;  // 1 where a machined face holds the cutter
  std::vector<uint8_t> inside;     // 1 in the area (the nodes just beyond it are dropped on too)
  std::vector<int> triangle;
  size_t at(int i, int j) const { return static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i); }
  XY point(int i, int j) const { return {x0 + i * g, y0 + j * g}; }
};
SurfaceGrid sampleSurface(const SurfaceModel& s, const AreaTest& area, size_t threads);

// The lines where a field sampled on the grid crosses `level` (NaN nodes are outside it), in a fixed order; where
// they cross a grid edge is `cross(a, b, t)`: the nodes at the edge's ends and the fraction of the way.
std::vector<Line2> isoLines(const SurfaceGrid& grid, const std::vector<double>& field, double level,
                            const std::function<XY(size_t a, size_t b, double t)>& cross);

// Distances over the sampled surface from a set of points (the edge of an area, a rail), each given at the node it
// starts from: every machining node takes the nearest of the points its neighbours took, and its straight 3D
// distance from it (exact across the plane, the chord over a curved surface); +inf where none reaches.
struct SourcePoint {
  size_t node;
  cutter::Point at;
};
std::vector<double> surfaceDistances(const SurfaceGrid& grid, const std::vector<SourcePoint>& from);
// Where an area's edge passes nearest a point, mm; the point itself when the area has no edge near.
XY nearestOnEdge(const AreaTest& area, double x, double y, double within);

// The patterns, their lines in cutting order.
std::vector<Line2> parallelLines(const SurfaceModel& s);
std::vector<Line2> scallopLines(const SurfaceModel& s, const SurfaceGrid& grid);
std::vector<Line2> blendLines(const SurfaceModel& s, const SurfaceGrid& grid);
// Contour passes already at their levels, in cutting order, and how many levels they take.
struct ContourPasses {
  std::vector<std::vector<PathPoint>> passes;
  int levels = 0;
};
ContourPasses contourPasses(const SurfaceModel& s, const SurfaceGrid& grid, size_t threads);

}  // namespace toolpath
}  // namespace sim
