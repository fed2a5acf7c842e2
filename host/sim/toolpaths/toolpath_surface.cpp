// The 3D finishing toolpaths: a pattern's lines follow the surface under the cutter (each move split until its
// middle rests within the tolerance of the straight line, and where the cutter leaves the machined faces), the
// pieces are linked (at the feed along the surface when the next starts near, else over the retract height),
// checked against the part, and what of the machined faces the cutter cannot reach is measured.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "host/sim/cam/cam_product.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_surface.h"

namespace sim::toolpath {

namespace {

using cutter::PartMesh;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Moves are not split below this length: a step of the surface (a wall) is found to within it.
constexpr double kShortestMoveMm = 0.01;
// Where the cutter leaves the machined faces is found to within this along a pass.
constexpr double kEdgeMoveMm = 0.05;
constexpr int kDeepestSplit = 24;
// Slivers of the sampling are not material left.
constexpr double kUnreachedMinMm2 = 0.01;

double distance3(const PathPoint& a, const PathPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
double distance2(const PathPoint& a, const PathPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double lengthOf(const std::vector<PathPoint>& points) {
  double sum = 0;
  for (size_t i = 1; i < points.size(); ++i) sum += distance3(points[i - 1], points[i]);
  return sum;
}

struct Sample {
  PathPoint p;
  bool machining;
};

Sample sampleAt(const SurfaceModel& s, double x, double y) {
  const SurfaceModel::Rest r = s.rest(x, y);
  return {{x, y, r.z}, r.machining};
}

// The samples strictly between a and b that the move from a to b needs to follow the surface.
void splitMove(const SurfaceModel& s, const Sample& a, const Sample& b, int depth, std::vector<Sample>& out) {
  const double length = distance2(a.p, b.p);
  if (depth >= kDeepestSplit || length <= kShortestMoveMm) {
    // A step of the surface (the cutter passing a wall's top): straight up where it is low, then across, or
    // across and then down; a slanted move would cut into the step's edge.
    if (std::abs(b.p.z - a.p.z) > s.pathTol) {
      const Sample& low = a.p.z < b.p.z ? a : b;
      out.push_back({{low.p.x, low.p.y, std::max(a.p.z, b.p.z)}, a.machining && b.machining});
    }
    return;
  }
  const Sample m = sampleAt(s, 0.5 * (a.p.x + b.p.x), 0.5 * (a.p.y + b.p.y));
  const bool off = std::abs(m.p.z - 0.5 * (a.p.z + b.p.z)) > s.pathTol;
  const bool edge = (m.machining != a.machining || m.machining != b.machining) && length > kEdgeMoveMm;
  if (!off && !edge) return;
  splitMove(s, a, m, depth + 1, out);
  out.push_back(m);
  splitMove(s, m, b, depth + 1, out);
}

// A line followed over the surface: sampled at most the model's sample length apart, each move split as it needs.
std::vector<Sample> follow(const SurfaceModel& s, const Line2& line) {
  std::vector<Sample> out;
  const size_t n = line.points.size();
  if (n == 0) return out;
  const size_t moves = line.closed ? n : n - 1;
  out.push_back(sampleAt(s, line.points[0].x, line.points[0].y));
  for (size_t i = 0; i < moves; ++i) {
    const XY& a = line.points[i];
    const XY& b = line.points[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / s.sampleMm)));
    for (int k = 1; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      const Sample next = sampleAt(s, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
      splitMove(s, out.back(), next, 0, out);
      out.push_back(next);
    }
  }
  return out;
}

// The runs of machining samples, each a piece of the pass; a closed line's runs across its start are one.
std::vector<std::vector<PathPoint>> machiningPieces(const std::vector<Sample>& samples, bool closed) {
  std::vector<std::vector<PathPoint>> pieces;
  std::vector<PathPoint> run;
  for (const auto& smp : samples) {
    if (smp.machining) {
      run.push_back(smp.p);
    } else {
      if (run.size() > 1) pieces.push_back(std::move(run));
      run.clear();
    }
  }
  if (run.size() > 1) {
    if (closed && !pieces.empty() && samples.front().machining && pieces.front().front().x == samples.front().p.x &&
        pieces.front().front().y == samples.front().p.y) {
      run.insert(run.end(), pieces.front().begin() + 1, pieces.front().end());
      pieces.front() = std::move(run);
    } else {
      pieces.push_back(std::move(run));
    }
  }
  return pieces;
}

// How far a point lies from a cutter whose lowest point is at `tip` with its axis at (ax, ay): 0 inside it.
double gapTo(const cutter::Cutter& c, double ax, double ay, double tip, const cutter::Point& p) {
  const double rho = std::hypot(p.x - ax, p.y - ay), zeta = p.z - tip;
  const double flat = c.radius - c.cornerRadius, r = c.cornerRadius;
  const double disc = std::hypot(std::max(0.0, rho - flat), std::max(0.0, -zeta));
  const double tube = std::max(0.0, std::hypot(rho - flat, zeta - r) - r);
  const double side = std::hypot(std::max(0.0, rho - c.radius), std::max(0.0, r - zeta));
  return std::min({disc, tube, side});
}

// Whether the cutter grown by its stock comes within the tolerance of a point of a measured face (its outward
// normal n) from a place its centre may take within the heights. First where it would stand a tenth of the
// tolerance off the point along n (never touching it: a cutter touching a wall from the side rests where its drop
// changes from the floor's height to the wall top's); held higher there, the places around it from which it could
// still come that near. A face turned downward is out of reach.
bool reaches(const SurfaceModel& s, const AreaTest& centres, const cutter::Point& p, const cutter::Point& n) {
  if (n.z < -1e-9) return false;
  const cutter::Cutter& c = s.roles.cutters[0];
  const double tol = s.job.toleranceMm, off = c.cornerRadius + 0.1 * tol;
  const double flat = c.radius - c.cornerRadius, h = std::hypot(n.x, n.y);
  double ax = p.x + off * n.x, ay = p.y + off * n.y;
  if (h > 1e-9) ax += flat * n.x / h, ay += flat * n.y / h;
  // Heights of the cutter's own lowest point, the lift (the axial stock beyond the radial) aside.
  const double tip = p.z + off * n.z - c.cornerRadius;
  auto allowed = [&](double x, double y, double at) {
    return at + c.lift >= s.job.bottom - tol && at + c.lift <= s.job.top + tol && centres.contains(x, y);
  };
  int holder = -1;  // the triangle that holds the cutter at the ideal place
  auto gapFrom = [&](double x, double y, double wanted) {
    const cutter::Contact c0 = s.roles.mesh->dropBy(s.roles.roleOfFace, s.roles.cutters, x, y);
    if (holder < 0) holder = c0.triangle;
    const double at = std::max(c0.z - c.lift, wanted);
    return allowed(x, y, at) ? gapTo(c, x, y, at, p) : std::numeric_limits<double>::infinity();
  };
  if (gapFrom(ax, ay, tip) <= tol) return true;
  // Held higher: the places a little away from what holds it, from which it may still come that near. Farther
  // than `reach` from the ideal place it leaves more than the tolerance however it stands there.
  const double reach = 1.1 * std::sqrt(2 * std::max(c.cornerRadius, 0.5 * c.radius) * tol + tol * tol);
  double dx = n.x, dy = n.y;
  if (holder >= 0) {
    const auto& t = s.roles.mesh->triangles()[static_cast<size_t>(holder)];
    dx = ax - (t.p[0].x + t.p[1].x + t.p[2].x) / 3;
    dy = ay - (t.p[0].y + t.p[1].y + t.p[2].y) / 3;
  }
  const double away = std::atan2(dy, dx);
  for (int k = 1; k <= 4; ++k)
    for (double turn : {0.0}) {
      const double t = reach * k / 4, angle = away + turn;
      const double x = ax + t * std::cos(angle), y = ay + t * std::sin(angle);
      const double rho = std::hypot(p.x - x, p.y - y);
      // The height at which the cutter there would touch the point, were nothing else in its way.
      const double touching = rho <= c.radius ? p.z - c.heightAt(rho) : p.z - c.cornerRadius;
      if (gapFrom(x, y, touching) <= tol) return true;
    }
  return false;
}

// The area of a triangle out of reach: points in rows across its longest edge, at most `spacing` apart, each
// standing for its share of the area, on the face's own surface.
double unreachedIn(const SurfaceModel& s, const AreaTest& centres, uint32_t triangle, double spacing) {
  const cutter::PartMesh& mesh = *s.roles.mesh;
  const cutter::Triangle& t = mesh.triangles()[triangle];
  auto dist = [](const cutter::Point& a, const cutter::Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  };
  const double e[3] = {dist(t.p[0], t.p[1]), dist(t.p[1], t.p[2]), dist(t.p[2], t.p[0])};
  const int k = static_cast<int>(std::max_element(e, e + 3) - e);
  const double ux = t.p[1].x - t.p[0].x, uy = t.p[1].y - t.p[0].y, uz = t.p[1].z - t.p[0].z;
  const double vx = t.p[2].x - t.p[0].x, vy = t.p[2].y - t.p[0].y, vz = t.p[2].z - t.p[0].z;
  const double area =
      0.5 * std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) + std::pow(ux * vy - uy * vx, 2));
  if (!(area > 0) || !(e[k] > 0)) return 0;
  const double height = 2 * area / e[k];
  const int rows = std::clamp(static_cast<int>(std::ceil(height / spacing)), 1, 1000);
  double left = 0;
  for (int i = 0; i < rows; ++i) {
    // Row i a fraction v of the way from the longest edge to the corner across: (1 - v) of the edge long.
    const double v = (i + 0.5) / rows;
    const int cols = std::clamp(static_cast<int>(std::ceil((1 - v) * e[k] / spacing)), 1, 1000);
    int out = 0;
    for (int j = 0; j < cols; ++j) {
      const double u = (j + 0.5) / cols;
      double w[3];
      w[k] = (1 - u) * (1 - v);
      w[(k + 1) % 3] = u * (1 - v);
      w[(k + 2) % 3] = v;
      const cutter::PartMesh::SurfacePoint sp = mesh.surfaceAt(triangle, w[1], w[2]);
      if (!reaches(s, centres, sp.p, sp.normal)) ++out;
    }
    left += area / rows * 2 * (1 - v) * out / cols;
  }
  return left;
}

// The area of the measured faces that the cutter, anywhere its centre may go within the heights, leaves more than
// its stock and the tolerance above.
double unreachedArea(const SurfaceModel& s, const std::vector<int>& faces, size_t threads) {
  const SurfaceRoles& roles = s.roles;
  const double r = s.job.tool.radius;
  const double spacing = std::clamp(0.25 * r, 0.25, 1.0);
  // A point on the region's edge is in it.
  const AreaTest centres(offset(s.job.region, s.job.toleranceMm));
  // Large triangles sampled in rows; small ones (a curved face's) in runs of about a sample's share of area along
  // their face, each run counted by its last triangle's centre. The runs are laid out first, then measured on the
  // threads, and added up in their order: the same sum on any number of threads.
  struct Item {
    uint32_t triangle;
    double runArea;  // 0: a large triangle, sampled in rows
  };
  std::vector<Item> items;
  auto areaOf = [](const cutter::Triangle& t) {
    const double ux = t.p[1].x - t.p[0].x, uy = t.p[1].y - t.p[0].y, uz = t.p[1].z - t.p[0].z;
    const double vx = t.p[2].x - t.p[0].x, vy = t.p[2].y - t.p[0].y, vz = t.p[2].z - t.p[0].z;
    return 0.5 *
           std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) + std::pow(ux * vy - uy * vx, 2));
  };
  auto d2 = [](const cutter::Point& a, const cutter::Point& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
  };
  for (const int face : faces) {
    const auto triangles = roles.mesh->trianglesOf(face);
    double run = 0;
    for (size_t k = 0; k < triangles.size(); ++k) {
      const cutter::Triangle& t = roles.mesh->triangles()[triangles[k]];
      const double longest2 = std::max({d2(t.p[0], t.p[1]), d2(t.p[1], t.p[2]), d2(t.p[2], t.p[0])});
      if (longest2 > spacing * spacing) {
        items.push_back({triangles[k], 0.0});
        continue;
      }
      run += areaOf(t);
      if (run < spacing * spacing && k + 1 < triangles.size()) continue;
      items.push_back({triangles[k], run});
      run = 0;
    }
  }
  std::vector<double> left(items.size(), 0.0);
  constexpr size_t kChunk = 64;
  onThreads((items.size() + kChunk - 1) / kChunk, threads, [&](size_t c) {
    for (size_t i = c * kChunk; i < std::min(items.size(), (c + 1) * kChunk); ++i) {
      const Item& item = items[i];
      if (item.runArea == 0) {
        left[i] = unreachedIn(s, centres, item.triangle, spacing);
      } else {
        const cutter::PartMesh::SurfacePoint sp = roles.mesh->surfaceAt(item.triangle, 1.0 / 3, 1.0 / 3);
        if (!reaches(s, centres, sp.p, sp.normal)) left[i] = item.runArea;
      }
    }
  });
  double total = 0;
  for (double v : left) total += v;
  return total;
}

// Whether the tool is long enough for its passes: its length below the holder for the lowest point under the stock
// top.
bool longEnough(const SurfaceJob& job, const std::vector<std::vector<PathPoint>>& passes) {
  double lowest = kInf;
  for (const auto& pass : passes)
    for (const auto& p : pass) lowest = std::min(lowest, p.z);
  if (!std::isfinite(lowest)) return true;
  DepthDemand demand;
  demand.belowStockTopMm = std::max(0.0, job.stockTopMm - lowest);
  return toolReaches(job.lengths, demand);
}

std::string unreachedWarning(double mm2) {
  char text[96];
  std::snprintf(text, sizeof text, "tool leaves %.2f mm\u00b2 of the surfaces it cannot reach", mm2);
  return text;
}

// The passes counted into the result in their order: each entered from the retract height, or from the end of
// the one before at the feed along the surface when it starts near it.
void countPasses(const SurfaceModel& s, const std::vector<std::vector<PathPoint>>& passes, ToolpathResult& r,
                 std::vector<std::vector<PathPoint>>& links) {
  const SurfaceJob& job = s.job;
  const double stayDown = 2 * 2 * job.tool.radius;
  const PathPoint* last = nullptr;
  for (const auto& pass : passes) {
    const PathPoint& start = pass.front();
    bool linked = false;
    if (last && distance2(*last, start) <= stayDown) {
      Line2 between;
      between.points = {{last->x, last->y}, {start.x, start.y}};
      std::vector<PathPoint> link{*last};
      for (const auto& smp : follow(s, between)) link.push_back(smp.p);
      link.push_back(start);
      r.cuttingMm += lengthOf(link);
      links.push_back(std::move(link));
      linked = true;
    } else if (last) {
      r.rapidMm += std::max(0.0, job.retract - last->z) + distance2(*last, start);
    }
    if (!linked) {
      const double above = std::max(job.feed, start.z);
      r.rapidMm += std::max(0.0, job.retract - above);
      r.plungeMm += above - start.z;
    }
    r.cuttingMm += lengthOf(pass);
    last = &pass.back();
  }
  if (last) {
    r.rapidMm += std::max(0.0, job.retract - last->z);
    // Down from the clearance height at the start, back up at the end.
    r.rapidMm += 2 * std::max(0.0, job.clearance - job.retract);
  }
  r.passes = static_cast<int>(passes.size());
}

}  // namespace

// ---- AreaTest

AreaTest::AreaTest(const Paths& area) {
  std::vector<Edge> edges;
  bool first = true;
  for (const auto& path : area)
    for (size_t i = 0; i < path.size(); ++i) {
      const auto& p = path[i];
      const auto& q = path[(i + 1) % path.size()];
      Edge e{p.X / kUnitsPerMm, p.Y / kUnitsPerMm, q.X / kUnitsPerMm, q.Y / kUnitsPerMm};
      if (first) x0 = x1 = e.xa, y0 = y1 = e.ya, first = false;
      x0 = std::min({x0, e.xa, e.xb}), x1 = std::max({x1, e.xa, e.xb});
      y0 = std::min({y0, e.ya, e.yb}), y1 = std::max({y1, e.ya, e.yb});
      edges.push_back(e);
    }
  if (edges.empty()) return;
  const size_t bands =
      std::clamp<size_t>(static_cast<size_t>(std::sqrt(static_cast<double>(edges.size()))) * 2, 1, 4096);
  band_ = std::max((y1 - y0) / static_cast<double>(bands), 1e-9);
  bands_.resize(bands);
  for (const auto& e : edges) {
    const auto lo = static_cast<size_t>(std::clamp((std::min(e.ya, e.yb) - y0) / band_, 0.0, bands - 1.0));
    const auto hi = static_cast<size_t>(std::clamp((std::max(e.ya, e.yb) - y0) / band_, 0.0, bands - 1.0));
    for (size_t b = lo; b <= hi; ++b) bands_[b].push_back(e);
  }
}

bool AreaTest::contains(double x, double y) const {
  if (bands_.empty() || x < x0 || x > x1 || y < y0 || y > y1) return false;
  const auto b = static_cast<size_t>(std::clamp((y - y0) / band_, 0.0, bands_.size() - 1.0));
  // Crossings of the ray toward +X: the areas are normalised (holes run the other way), so odd means inside.
  bool inside = false;
  for (const auto& e : bands_[b]) {
    if ((e.ya > y) == (e.yb > y)) continue;  // level edges too: they cross nothing
    const double xc = e.xa + (y - e.ya) * (e.xb - e.xa) / (e.yb - e.ya);
    if (xc > x) inside = !inside;
  }
  return inside;
}

XY nearestOnEdge(const AreaTest& area, double x, double y, double within) {
  XY best{x, y};
  double d2 = within * within;
  area.edgesNear(y, within, [&](double xa, double ya, double xb, double yb) {
    const double dx = xb - xa, dy = yb - ya, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((x - xa) * dx + (y - ya) * dy) / l2, 0.0, 1.0) : 0.0;
    const double px = xa + t * dx, py = ya + t * dy;
    const double e = (px - x) * (px - x) + (py - y) * (py - y);
    if (e < d2) d2 = e, best = {px, py};
  });
  return best;
}

// ---- SurfaceModel

SurfaceModel::SurfaceModel(const SurfaceJob& j, const SurfaceRoles& r)
    : job(j),
      roles(r),
      pathTol(0.5 * j.toleranceMm),
      sampleMm(std::clamp(j.tool.radius / 3, 0.1, 1.0)),
      gridMm(std::clamp(j.tool.radius / 4, 0.25, 1.0)),
      region_(j.region) {}

SurfaceModel::Rest SurfaceModel::rest(double x, double y) const {
  const cutter::Contact c = roles.mesh->dropBy(roles.roleOfFace, roles.cutters, x, y, pathTol);
  // The cutter comes no lower than the bottom height; over nothing it stays there.
  const double z = std::max(c.z, job.bottom);
  const bool machining = c.touches() && c.role == 0 && c.z >= job.bottom - kShortestMoveMm && c.z <= job.top + pathTol;
  return {z, machining, c.triangle};
}

double SurfaceModel::slopeDeg(const Rest& r) const {
  if (r.triangle < 0) return 0;
  const double nz = roles.mesh->triangles()[static_cast<size_t>(r.triangle)].normal.z;
  return std::acos(std::clamp(nz, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// ---- the plan

std::optional<ToolpathResult> planSurface(const SurfaceJob& job, size_t threads) {
  const SurfaceRoles roles = surfaceRoles(job);
  if (!roles.mesh || !roles.anyMachined) return std::nullopt;
  const SurfaceModel s(job, roles);
  ToolpathResult r;
  std::vector<std::vector<PathPoint>> passes;
  if (job.strategy == "contour3d") {
    const AreaTest& area = s.region();
    ContourPasses contour = contourPasses(s, sampleSurface(s, area, threads), threads);
    passes = std::move(contour.passes);
    r.stepdowns = contour.levels;
  } else {
    std::vector<Line2> lines;
    if (job.strategy == "parallel") {
      lines = parallelLines(s);
    } else {
      const AreaTest drive(job.driveArea);
      const SurfaceGrid grid = sampleSurface(s, job.strategy == "blend" ? drive : s.region(), threads);
      lines = job.strategy == "blend" ? blendLines(s, grid) : scallopLines(s, grid);
    }
    std::vector<std::vector<std::vector<PathPoint>>> pieces(lines.size());
    onThreads(lines.size(), threads,
              [&](size_t i) { pieces[i] = machiningPieces(follow(s, lines[i]), lines[i].closed); });
    for (auto& p : pieces)
      for (auto& piece : p) passes.push_back(std::move(piece));
    r.stepdowns = passes.empty() ? 0 : 1;
  }

  std::vector<std::vector<PathPoint>> links;
  countPasses(s, passes, r, links);
  if (!longEnough(job, passes)) {
    r.valid = false;
    r.message = kToolTooShort;
    return r;
  }
  for (const auto* moves : {&passes, &links})
    for (const auto& pass : *moves)
      if (std::string why = checkSurfacePath(job, roles, pass, true); !why.empty()) {
        r.valid = false;
        r.message = why;
        return r;
      }
  // What the operation finishes: a blend its drive surfaces, the others their machined faces.
  std::vector<int> measured;
  if (job.strategy == "blend") {
    for (const auto& f : job.drive)
      if (int i = roles.mesh->faceIndex(f); i >= 0 && roles.roleOfFace[static_cast<size_t>(i)] == 0)
        measured.push_back(i);
  } else {
    for (int f = 0; f < roles.mesh->faceCount(); ++f)
      if (roles.roleOfFace[static_cast<size_t>(f)] == 0) measured.push_back(f);
  }
  std::sort(measured.begin(), measured.end());
  measured.erase(std::unique(measured.begin(), measured.end()), measured.end());
  const double left = unreachedArea(s, measured, threads);
  r.restAreaMm2 = left >= kUnreachedMinMm2 ? left : 0.0;
  if (left >= kUnreachedMinMm2) r.warning = unreachedWarning(left);
  // The links run at the feed along the surface too: they cut what they pass over.
  r.cuts = std::move(passes);
  for (auto& l : links) r.cuts.push_back(std::move(l));
  finishTiming(r, job.cuttingFeed, job.plungeFeed);
  return r;
}

}  // namespace sim::toolpath
