// A 3D finishing operation read into its job on the host's thread (parameters, heights, groups, the boundary seen
// from above), the cutter's roles on the models' mesh, the check of a path against the part, and the plans begun
// ahead of generation.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_surfaces.h"
#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_surface.h"
#include "host/sim/work_pool.h"

namespace sim::toolpath {

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

std::vector<host::Ptr<host::BRepFace>> facesOf(const host::Entities& entities) {
  std::vector<host::Ptr<host::BRepFace>> faces;
  for (const auto& e : entities)
    if (auto f = host::cast<host::BRepFace>(e)) faces.push_back(f);
  return faces;
}

// The stock's top in setup Z, mm.
double stockTop(const OpContext& ctx) {
  auto box = ctx.setup.stockBox();
  ZRange zs;
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  for (int i = 0; i < 8; ++i) zs.add(ctx.frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z).z);
  return zs.max;
}

// The stock's outline seen from above, mm.
Paths stockOutline(const OpContext& ctx) {
  auto box = ctx.setup.stockBox();
  ZRange xs, ys;
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  for (int i = 0; i < 8; ++i) {
    const PathPoint p = ctx.frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    xs.add(p.x);
    ys.add(p.y);
  }
  return rectangle(xs.min, ys.min, xs.max, ys.max);
}

// Where the cutter's centre may go: the boundary the operation names, with the tool kept inside it, on it or
// outside it, and the additional offset. Nullopt when its selection holds nothing the host can read.
std::optional<Paths> boundaryRegion(const OpContext& ctx, double toolRadius) {
  const std::string mode = ctx.choice("boundaryMode");
  SelectedArea area;
  if (mode == "selection") {
    const auto all = boundarySelectionAreas(ctx);
    if (!all || all->empty()) return std::nullopt;
    area.area = unite(*all);
  } else if (mode == "silhouette") {
    if (!bodiesSeenFromAbove(ctx.setup.setupModels(), ctx.frame, area)) return std::nullopt;
  } else if (mode == "bounding box") {
    ZRange xs, ys;
    for (const auto& body : bodiesOf(ctx.setup.setupModels())) {
      auto box = body->boundingBox();
      if (!box) continue;
      const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
      for (int i = 0; i < 8; ++i) {
        const PathPoint p = ctx.frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        xs.add(p.x);
        ys.add(p.y);
      }
    }
    if (!xs.known) return std::nullopt;
    area.area = rectangle(xs.min, ys.min, xs.max, ys.max);
  } else {
    // No boundary: anywhere over the stock.
    return stockOutline(ctx);
  }
  const std::string containment = ctx.choice("boundaryContainment");
  double delta = containment == "inside" ? -toolRadius : containment == "outside" ? toolRadius : 0.0;
  delta += ctx.lengthMm("boundaryOffset");
  return delta == 0 ? area.area : offset(area.area, delta);
}

bool sameMatrix(const host::Matrix3D& a, const host::Matrix3D& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.getCell(r, c) != b.getCell(r, c)) return false;
  return true;
}

}  // namespace

bool SurfaceJob::operator==(const SurfaceJob& o) const {
  auto sameCutter = [](const cutter::Cutter& a, const cutter::Cutter& b) {
    return a.radius == b.radius && a.cornerRadius == b.cornerRadius && a.lift == b.lift;
  };
  auto sameLengths = [](const ToolLengths& a, const ToolLengths& b) {
    return a.diameterMm == b.diameterMm && a.fluteMm == b.fluteMm && a.belowHolderMm == b.belowHolderMm &&
           a.shankMm == b.shankMm;
  };
  return strategy == o.strategy && sameCutter(tool, o.tool) && sameLengths(lengths, o.lengths) &&
         stockTopMm == o.stockTopMm && radialStockMm == o.radialStockMm && axialStockMm == o.axialStockMm &&
         toleranceMm == o.toleranceMm && stepoverMm == o.stepoverMm && stepdownMm == o.stepdownMm &&
         shallowStepdownMm == o.shallowStepdownMm && machineShallow == o.machineShallow &&
         slopeConfined == o.slopeConfined && slopeFromDeg == o.slopeFromDeg && slopeToDeg == o.slopeToDeg &&
         passDirectionDeg == o.passDirectionDeg && bothWays == o.bothWays && top == o.top && bottom == o.bottom &&
         feed == o.feed && retract == o.retract && clearance == o.clearance && cuttingFeed == o.cuttingFeed &&
         plungeFeed == o.plungeFeed && machined == o.machined && avoided == o.avoided && drive == o.drive &&
         wholeModel == o.wholeModel && region == o.region && driveArea == o.driveArea && bodies == o.bodies &&
         sameMatrix(toSetup, o.toSetup);
}

std::optional<SurfaceJob> readSurfaceJob(const OpContext& ctx) {
  const std::string& strategy = ctx.op.state().strategy.name;
  if (strategy != "parallel" && strategy != "contour3d" && strategy != "scallop" && strategy != "blend")
    return std::nullopt;
  return occtGuard("3D toolpath", [&]() -> std::optional<SurfaceJob> {
    SurfaceJob j;
    j.strategy = strategy;
    const auto tool = cutter::Cutter::ofTool(ctx.op.toolRef());
    if (!tool) return std::nullopt;
    j.tool = *tool;
    j.lengths = toolLengths(ctx.op.toolRef());
    j.stockTopMm = stockTop(ctx);
    const double d = 2 * tool->radius;
    j.radialStockMm = ctx.radialStockMm();
    j.axialStockMm = ctx.axialStockMm();
    j.toleranceMm = ctx.lengthMm("tolerance", 0.01);
    if (!(j.toleranceMm > 0)) j.toleranceMm = 0.01;
    if (strategy == "contour3d") {
      j.stepdownMm = ctx.lengthMm("maximumStepdown", 0.1 * d);
      j.stepoverMm = ctx.lengthMm("shallowStepover", 0.1 * d);
      j.shallowStepdownMm = ctx.lengthMm("shallowMinimumStepdown", 0.05 * d);
      j.machineShallow = ctx.flag("machineShallowAreas");
      j.slopeConfined = ctx.flag("slopeConfinement");
      j.slopeFromDeg = ctx.number("slopeAngleFrom", 0) * kDegPerRad;
      j.slopeToDeg = ctx.number("slopeAngleTo", std::numbers::pi / 2) * kDegPerRad;
    } else {
      j.stepoverMm = ctx.lengthMm("stepover", 0.1 * d);
    }
    j.passDirectionDeg = ctx.number("passDirection", 0) * kDegPerRad;
    j.bothWays = ctx.choice("direction") == "both ways";

    const HeightRefs refs;
    j.top = ctx.height("top", refs);
    j.bottom = ctx.height("bottom", refs);
    j.feed = ctx.height("feed", refs);
    j.retract = ctx.height("retract", refs);
    j.clearance = ctx.height("clearance", refs);
    j.cuttingFeed = ctx.cuttingFeed();
    j.plungeFeed = ctx.plungeFeed();

    const MachinedSurfaces m = machinedSurfaces(ctx.params);
    j.machined = facesOf(m.faces);
    j.avoided = facesOf(m.avoided);
    if (strategy == "blend") j.drive = facesOf(m.drive);
    j.wholeModel = m.wholeModel;
    if (j.machined.empty() && !j.wholeModel) return std::nullopt;
    const auto region = boundaryRegion(ctx, tool->radius);
    if (!region) return std::nullopt;
    j.region = *region;
    if (strategy == "blend") {
      SelectedArea drive;
      if (!facesSeenFromAbove(m.drive, ctx.frame, drive) || drive.area.empty()) return std::nullopt;
      j.driveArea = drive.area;
    }
    for (const auto& b : bodiesOf(ctx.setup.setupModels())) j.bodies.push_back(b);
    if (j.bodies.empty()) return std::nullopt;
    j.toSetup = ctx.frame.toSetup;
    return j;
  });
}

SurfaceRoles surfaceRoles(const SurfaceJob& job) {
  SurfaceRoles r;
  r.mesh =
      cutter::PartMesh::ofBodies(job.bodies, SetupFrame(job.toSetup), cutter::PartMesh::deflectionFor(job.toleranceMm));
  if (!r.mesh) return r;
  r.roleOfFace.assign(static_cast<size_t>(r.mesh->faceCount()), static_cast<int8_t>(job.wholeModel ? 0 : 1));
  for (const auto& f : job.machined)
    if (int i = r.mesh->faceIndex(f); i >= 0) r.roleOfFace[static_cast<size_t>(i)] = 0;
  for (const auto& f : job.avoided)
    if (int i = r.mesh->faceIndex(f); i >= 0) r.roleOfFace[static_cast<size_t>(i)] = -1;
  r.anyMachined = std::find(r.roleOfFace.begin(), r.roleOfFace.end(), 0) != r.roleOfFace.end();
  r.cutters = {job.tool.withStock(job.radialStockMm, job.axialStockMm), job.tool};
  return r;
}

std::string checkSurfacePath(const SurfaceJob& job, const SurfaceRoles& roles, const std::vector<PathPoint>& points,
                             bool dropped) {
  if (!roles.mesh || points.empty()) return {};
  const bool anyAvoided = std::find(roles.roleOfFace.begin(), roles.roleOfFace.end(), -1) != roles.roleOfFace.end();
  if (dropped && !anyAvoided) return {};
  // The machined faces with their stock, the other faces and the avoided ones as they are; each may be touched,
  // none cut into by more than the tolerance. Of points the cutter was dropped to, only the avoided faces.
  std::vector<int8_t> all(roles.roleOfFace.size()), avoided(roles.roleOfFace.size(), -1);
  for (size_t f = 0; f < all.size(); ++f) {
    all[f] = roles.roleOfFace[f] < 0 ? 2 : roles.roleOfFace[f];
    if (roles.roleOfFace[f] < 0) avoided[f] = 2;
  }
  const std::vector<cutter::Cutter> cutters = {roles.cutters[0], roles.cutters[1], job.tool};
  auto check = [&](const std::vector<int8_t>& faces, double x, double y, double z) -> std::string {
    const cutter::Contact c = roles.mesh->dropBy(faces, cutters, x, y);
    if (!c.touches() || c.z <= z + job.toleranceMm) return {};
    return c.role == 2 ? kCutsAvoidedFace : kGougesPart;
  };
  const auto& onPoints = dropped ? avoided : all;
  for (size_t i = 0; i < points.size(); ++i) {
    const PathPoint& p = points[i];
    if (auto why = check(onPoints, p.x, p.y, p.z); !why.empty()) return why;
    if (i + 1 == points.size()) break;
    const PathPoint& q = points[i + 1];
    // A move rises or falls evenly between its ends: its middle is where it cuts deepest off the surface.
    if (auto why = check(onPoints, 0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z)); !why.empty()) return why;
  }
  return {};
}

// ---- plans ahead

namespace {

// Jobs of operations about to be generated, planned on the pool's ahead lane in the order generation will ask for
// them; a job asked for before its turn is taken back and planned by the one who asks. Kept until taken, or until
// their operation is gone.
class SurfacesAhead {
 public:
  void add(const std::shared_ptr<SimOperation>& op, SurfaceJob job) {
    auto e = std::make_shared<Entry>();
    e->op = op;
    e->at = op.get();
    e->job = std::move(job);
    // The task holds its entry (and the job it plans) until it has ended or was dropped.
    e->plan = work::Ahead<std::optional<ToolpathResult>>(group_, [e] { return planSurface(e->job, 1); });
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& x) {
      if (!x->op.expired()) return false;
      x->plan.giveUp();  // nobody asks for it any more
      return true;
    });
    entries_.push_back(std::move(e));
  }
  std::optional<std::optional<ToolpathResult>> take(const SimOperation& op, const SurfaceJob& job) {
    std::shared_ptr<Entry> found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
        return e->at == &op && e->op.lock().get() == &op;
      });
      if (it == entries_.end()) return std::nullopt;
      found = *it;
      entries_.erase(it);
    }
    // Still waiting its turn: whoever asks plans it, and no worker takes it now. A plan that failed is planned
    // again by the caller, to fail as it would.
    auto result = found->plan.take();
    if (!result || !(found->job == job)) return std::nullopt;  // asked for something else since
    return result;
  }

 private:
  struct Entry {
    std::weak_ptr<SimOperation> op;
    const SimOperation* at = nullptr;
    SurfaceJob job;
    work::Ahead<std::optional<ToolpathResult>> plan;
  };
  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  work::Group group_;  // last: stopped first
};

SurfacesAhead& surfacesAhead() {
  static SurfacesAhead ahead;
  return ahead;
}

}  // namespace

void beginSurfacesAhead(const std::vector<std::shared_ptr<SimOperation>>& ops) {
  if (!speed().threads.ahead) return;
  for (const auto& op : ops) {
    try {
      auto setup = op->state().setup.lock();
      if (!setup || !checkOperation(*op).empty()) continue;
      const OpContext ctx(*op, *setup);
      auto job = readSurfaceJob(ctx);
      // Planned ahead only when its mesh is kept or begun where no thread waits on the bodies' shapes.
      if (!job || !cutter::PartMesh::prepareAhead(job->bodies, SetupFrame(job->toSetup),
                                                  cutter::PartMesh::deflectionFor(job->toleranceMm)))
        continue;
      surfacesAhead().add(op, std::move(*job));
    } catch (...) {
      // Only a head start: the operation's generation meets the same failure itself.
    }
  }
}

std::optional<std::optional<ToolpathResult>> takeSurfaceAhead(const SimOperation& op, const SurfaceJob& job) {
  if (!speed().threads.ahead) return std::nullopt;
  return surfacesAhead().take(op, job);
}

}  // namespace sim::toolpath
