// 2.5D milling toolpaths: contour-parallel rings of pockets (2D pocket, 2D adaptive, pocket clearing) and
// offset contours, one pass per depth level, with the area a pocket's tool cannot reach.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/work_pool.h"

namespace sim::toolpath {

namespace {

// Slivers of the discretisation are not material left.
constexpr double kRestMinMm2 = 0.01;
// Rings of a pocket at most: a stepover of a micrometre must not hang the host.
constexpr int kMaxRings = 5000;

// The stock's outline seen from above, mm.
Paths stockOutline(const OpContext& ctx) {
  auto box = ctx.setup.stockBox();
  ZRange xs, ys;
  for (int i = 0; i < 8; ++i) {
    const host::Point3D& lo = box->minPoint();
    const host::Point3D& hi = box->maxPoint();
    const PathPoint p = ctx.frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    xs.add(p.x);
    ys.add(p.y);
  }
  return rectangle(xs.min, ys.min, xs.max, ys.max);
}

// The region the tool's centre may take, `delta` in from the area's contour. A tool exactly as wide as a slot
// fits it: within the tolerance the centre region is the slot's centre line.
Paths insetWithin(const Paths& area, double delta) {
  Paths in = offset(area, -delta);
  if (in.empty() && delta > kChordMm) in = offset(area, -(delta - kChordMm));
  return in;
}

size_t outerCount(const Paths& rings) { return outerLoops(rings).size(); }

// Rapid transfers between the starts of separate regions, at the retract height.
double transfers(const Paths& regions) {
  double sum = 0;
  const Path* last = nullptr;
  for (const auto& p : regions) {
    if (p.empty() || !ClipperLib::Orientation(p)) continue;
    if (last) sum += std::hypot(static_cast<double>(p[0].X - (*last)[0].X), static_cast<double>(p[0].Y - (*last)[0].Y));
    last = &p;
  }
  return sum / kUnitsPerMm;
}

struct Heights {
  double top, bottom, feed, retract, clearance;
};

// What the depth levels of every area of an operation share, read once: the heights depend on an area only
// through its contour's height, which the areas of a plate mostly share.
class LevelRule {
 public:
  // `openingMm`: the opening the tool runs in beside the part's walls; infinite where it meets none.
  LevelRule(const OpContext& ctx, bool multiple, double openingMm)
      : ctx_(ctx),
        multiple_(multiple),
        opening_(openingMm),
        axialStock_(ctx.axialStockMm()),
        maxStep_(ctx.lengthMm("maximumStepdown")),
        even_(ctx.flag("useEvenStepdowns")) {}

  const Heights& heightsFor(const SelectedArea& a) {
    HeightRefs refs;
    if (a.silhouette)
      refs.contour = ctx_.setup.modelBottomZ() * 10.0;
    else if (a.z.known)
      refs.contour = a.z.min;
    auto it = byContour_.find(refs.contour);
    if (it == byContour_.end())
      it = byContour_
               .emplace(refs.contour,
                        Heights{ctx_.height("top", refs), ctx_.height("bottom", refs), ctx_.height("feed", refs),
                                ctx_.height("retract", refs), ctx_.height("clearance", refs)})
               .first;
    return it->second;
  }
  double axialStock() const { return axialStock_; }
  std::vector<double> levels(double top, double bottom) const {
    return depthLevels(top, bottom, multiple_, maxStep_, even_);
  }
  bool reaches(double top, double bottom) const { return ctx_.toolReaches(top, bottom, opening_); }

 private:
  const OpContext& ctx_;
  bool multiple_;
  double opening_;
  double axialStock_, maxStep_;
  bool even_;
  std::map<std::optional<double>, Heights> byContour_;
};

bool invalid(ToolpathResult& r, const std::string& why) {
  r.valid = false;
  r.message = why;
  return false;
}

// One level's worth of cutting counted once per level: the rings' lengths, links of one stepover between
// rings, an entry per region.
struct LevelWork {
  double cutMm = 0;
  size_t regions = 0;
  double transferMm = 0;
  int sidePasses = 1;
  Paths drawn;
};

// Depth levels of one area, each with its entries; false (with the reason) when the heights cannot hold.
bool countLevels(LevelRule& rule, const SelectedArea& a, const LevelWork& work, ToolpathResult& r) {
  const bool first = r.stepdowns == 0;
  const Heights h = rule.heightsFor(a);
  const double bottom = h.bottom + rule.axialStock();
  if (h.top < h.bottom - 1e-6) return invalid(r, "Top height is below bottom height.");
  if (!rule.reaches(h.top, bottom)) return invalid(r, kToolTooShort);
  const auto levels = rule.levels(h.top, bottom);
  for (double z : levels) {
    r.cuttingMm += work.cutMm;
    r.rapidMm += work.transferMm;
    for (size_t i = 0; i < work.regions; ++i) countEntry(r, h.retract, h.feed, z);
  }
  r.passes += static_cast<int>(levels.size()) * work.sidePasses;
  r.stepdowns = std::max(r.stepdowns, static_cast<int>(levels.size()));
  for (const auto& ring : work.drawn) r.cuts.push_back(ringPoints(ring, bottom));
  // Down from the clearance height at the start, back up at the end.
  if (first) r.rapidMm += 2 * std::max(0.0, h.clearance - h.retract);
  return true;
}

// One area planned apart from the others: its level's work, the area its tool cannot reach, or why it has no
// toolpath.
struct PlannedArea {
  const char* invalid = nullptr;
  LevelWork work;
  double restMm2 = 0;
  std::exception_ptr error;
};
using AreaPlanner = std::function<PlannedArea(const SelectedArea&, bool ringsSideBySide)>;

// What a pocket's plan of one area is made of: the plan is a function of these alone.
struct PocketInputs {
  Paths area, outline;
  bool toolOutside = false, wallsArePart = false;
  std::array<double, 4> mm{};  // tool diameter, inset, step, radial stock

  size_t hash() const {
    size_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const Paths* ps : {&area, &outline})
      for (const auto& p : *ps) {
        for (const auto& q : p) {
          mix(static_cast<uint64_t>(q.X));
          mix(static_cast<uint64_t>(q.Y));
        }
        mix(p.size());
      }
    for (double v : mm) mix(std::bit_cast<uint64_t>(v));
    return h ^ (toolOutside ? 1u : 0u) ^ (wallsArePart ? 2u : 0u);
  }
  bool operator==(const PocketInputs& o) const {
    return toolOutside == o.toolOutside && wallsArePart == o.wallsArePart &&
           std::memcmp(mm.data(), o.mm.data(), sizeof mm) == 0 && area == o.area && outline == o.outline;
  }
};

// Plans of pocket areas kept for the next operation that plans the same area with the same tool and steps: a
// program roughs and finishes one pocket at other heights. Bounded by plans and points: the rings of a large
// pocket are many. A plan may be promised ahead (an operation just added) and computed on another thread: who
// asks for it meanwhile waits for it once that has begun, or takes the work over while it still waits its turn.
// A plan made ahead stays until it is asked for (or its operation is generated or gone), and no more are begun
// than half the store holds: made ahead of a long program, plans would otherwise push out the ones not yet
// used, and the other half stays for the plans generation keeps itself.
class KeptPocketPlans final : public KeptStore {
 public:
  static constexpr size_t kKeptPlans = 64, kKeptPoints = size_t{1} << 20;
  static constexpr size_t kAheadPlans = kKeptPlans / 2, kAheadPoints = kKeptPoints / 2;

  // True with the plan when it is kept (after waiting for it, when it is being computed).
  bool find(const PocketInputs& in, size_t hash, PlannedArea& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->hash == hash && it->inputs == in) {
          out = it->plan;
          if (it->ahead) {
            unpin(*it);
            ++counts_.used;
          }
          std::rotate(it, it + 1, kept_.end());  // the least recently used go first
          lock.unlock();
          roomMade();
          return true;
        }
      auto it = promisedAt(in, hash);
      if (it == promised_.end()) return false;
      if (!it->second.begun) {
        promised_.erase(it);
        return false;
      }
      // Its task ends once the plan is delivered; waiting for it raises it.
      work::Task planning = it->second.task;
      lock.unlock();
      planning.runOrWait();
      lock.lock();
    }
  }
  // Promises the plan unless it is kept or promised already; `owner` is the operation that will ask for it.
  bool promise(const PocketInputs& in, size_t hash, std::weak_ptr<const void> owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& k : kept_)
      if (k.hash == hash && k.inputs == in) return false;
    if (promisedAt(in, hash) != promised_.end()) return false;
    const void* at = owner.lock().get();
    promised_.emplace(hash, Promised{in, false, false, std::move(owner), at, work::Task(nullptr)});
    return true;
  }
  enum class Begin { Begun, Gone, NoRoom };
  // Begun (by the calling task, which whoever asks for the plan then waits for) when the plans made ahead and
  // not yet asked for leave room for one more and nobody took the promised plan over; NoRoom: to try again once
  // there is room (`onRoom`).
  Begin begin(const PocketInputs& in, size_t hash) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = promisedAt(in, hash);
    if (it == promised_.end()) return Begin::Gone;
    if (!roomAhead()) {
      // Plans of operations gone are never asked for: they no longer hold their place.
      for (auto& k : kept_)
        if (k.ahead && k.owner.expired()) unpin(k);
    }
    if (!roomAhead()) return Begin::NoRoom;
    it->second.begun = true;
    it->second.task = work::currentTask();
    ++begun_;
    return Begin::Begun;
  }
  // Called (outside the lock) whenever room ahead may have been made.
  void onRoom(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onRoom_ = std::move(hook);
  }
  // The promised plan computed (kept) or failed (none: the one who asks computes it and meets the failure).
  void deliver(const PocketInputs& in, size_t hash, const std::optional<PlannedArea>& plan) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = promisedAt(in, hash);
    const bool ahead = it != promised_.end() && !it->second.released;
    const std::weak_ptr<const void> owner = it != promised_.end() ? it->second.owner : std::weak_ptr<const void>{};
    lock.unlock();
    try {
      if (plan) keep(in, hash, *plan, ahead ? owner : std::optional<std::weak_ptr<const void>>{});
    } catch (...) {
      // Not kept (out of memory): who waits computes it; the promise must end all the same.
    }
    lock.lock();
    ++counts_.computed;
    if (it = promisedAt(in, hash); it != promised_.end()) promised_.erase(it);
    --begun_;
    lock.unlock();
    roomMade();
  }
  // The operation generated: what it did not ask for of its plans made ahead no longer holds a place, and what
  // of them still waits its turn is not computed.
  void release(const void* owner) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& k : kept_)
        if (k.ahead && k.ownerAt == owner) unpin(k);
      for (auto it = promised_.begin(); it != promised_.end();) {
        if (it->second.ownerAt != owner) {
          ++it;
        } else if (it->second.begun) {
          (it++)->second.released = true;
        } else {
          it = promised_.erase(it);
        }
      }
    }
    roomMade();
  }
  void clear() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.clear();
      points_ = aheadPlans_ = aheadPoints_ = 0;
    }
    roomMade();
  }
  // Plans are kept by the area's points and the steps, not by a body: none holds a body's memory.
  void forgetBody(uint64_t) override {}
  void forgetAll() override { clear(); }
  // Kept for the next who asks; made ahead for `owner` (when given), it stays until asked for.
  void keep(PocketInputs in, size_t hash, const PlannedArea& plan,
            std::optional<std::weak_ptr<const void>> owner = std::nullopt) {
    const size_t points = pointsOf(in.area) + pointsOf(plan.work.drawn);
    if (points > kKeptPoints) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto full = [&] { return kept_.size() >= kKeptPlans || points_ + points > kKeptPoints; };
    while (full()) {
      auto oldest = std::find_if(kept_.begin(), kept_.end(), [](const Kept& k) { return !k.ahead; });
      if (oldest == kept_.end()) break;
      points_ -= oldest->points;
      kept_.erase(oldest);
    }
    // Only plans made ahead are left, fewer than the store holds: one more made ahead takes its place all the
    // same (the plans begun ahead are bounded); one generation made itself is not kept.
    if (full() && !owner) return;
    const std::weak_ptr<const void> by = owner.value_or(std::weak_ptr<const void>{});
    kept_.push_back({std::move(in), hash, plan, points, owner.has_value(), by, by.lock().get()});
    points_ += points;
    if (owner) {
      ++aheadPlans_;
      aheadPoints_ += points;
    }
  }
  AheadCounts counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    AheadCounts c = counts_;
    c.waiting = aheadPlans_;
    return c;
  }

 private:
  struct Kept {
    PocketInputs inputs;
    size_t hash;
    PlannedArea plan;
    size_t points;
    bool ahead;  // made ahead, not asked for yet
    std::weak_ptr<const void> owner;
    const void* ownerAt;  // a later operation at the same address releases what nobody asks for any more
  };
  struct Promised {
    PocketInputs inputs;
    bool begun, released;
    std::weak_ptr<const void> owner;
    const void* ownerAt;
    work::Task task;  // the task computing it, once begun
  };
  static size_t pointsOf(const Paths& ps) {
    size_t n = 0;
    for (const auto& p : ps) n += p.size();
    return n;
  }
  bool roomAhead() const { return aheadPlans_ + begun_ < kAheadPlans && aheadPoints_ < kAheadPoints; }
  void unpin(Kept& k) {
    k.ahead = false;
    --aheadPlans_;
    aheadPoints_ -= k.points;
  }
  void roomMade() {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hook = onRoom_;
    }
    if (hook) hook();
  }
  // By the inputs' hash: every pocket of a long program is promised at once, and each promise, wait and
  // delivery looks its plan up.
  using PromisedMap = std::unordered_multimap<size_t, Promised>;
  PromisedMap::iterator promisedAt(const PocketInputs& in, size_t hash) {
    auto [it, end] = promised_.equal_range(hash);
    while (it != end && !(it->second.inputs == in)) ++it;
    return it == end ? promised_.end() : it;
  }
  std::mutex mutex_;
  std::function<void()> onRoom_;
  std::deque<Kept> kept_;  // least recently used first
  size_t points_ = 0, aheadPlans_ = 0, aheadPoints_ = 0, begun_ = 0;
  AheadCounts counts_;
  PromisedMap promised_;
};

KeptPocketPlans& keptPocketPlans() {
  static KeptPocketPlans kept;
  return kept;
}

// One area of a pocket planned: the region its tool clears, the rings, the area its tool cannot reach; rings of a
// large region on up to `threads` threads.
PlannedArea planArea(const PocketInputs& in, size_t threads) {
  PlannedArea p;
  try {
    const Paths& outline = in.outline;
    const auto [d, inset, step, stock] = in.mm;
    // Outside a part's outline the tool clears from beyond the stock in to the part.
    const Paths region = in.toolOutside ? subtract(offset(outline, d + 1.0), in.area) : in.area;
    const Paths centre = insetWithin(region, inset);
    if (centre.empty()) {
      p.invalid = kToolDoesNotFit;
      return p;
    }
    LevelWork& work = p.work;
    work.regions = outerCount(centre);
    work.transferMm = transfers(centre);
    // Every ring is offset from the region itself, so a few can be computed at once; the first empty one ends
    // the pocket. What the tool cannot reach does not depend on the rings: it is measured meanwhile.
    auto rest = [&] {
      if (!in.wallsArePart) return;
      const Paths target = intersect(offset(region, -stock), outline);
      const Paths reach = offset(centre, inset - stock);
      // Opened by the tolerance: slivers of the discretisation along the walls are no material left.
      p.restMm2 = areaMm2(offset(offset(subtract(target, reach), -kChordMm), kChordMm));
    };
    std::vector<Paths> level = offsetsUntilEmpty(
        region, [&](int k) { return -inset - k * step; }, 1, kMaxRings, offsetThreads(region) > 1 ? threads : 1, rest,
        toolpathPointBudget());
    level.insert(level.begin(), centre);
    size_t rings = 0;
    for (auto& ring : level) {
      work.cutMm += perimeterMm(ring);
      rings += outerCount(ring);
      work.drawn.insert(work.drawn.end(), std::make_move_iterator(ring.begin()), std::make_move_iterator(ring.end()));
    }
    work.cutMm += static_cast<double>(rings - std::min(rings, work.regions)) * step;
  } catch (...) {  // not dropped: the plan carries the failure to the toolpath that takes it
    p.error = std::current_exception();
  }
  return p;
}

// Plans promised ahead, computed on the pool's ahead lane while the caller goes on, never further ahead than the
// store keeps them: a plan without room waits aside until room is made. What has not begun when the host ends is
// computed by whoever asks for it.
class PlansAhead {
 public:
  PlansAhead() {
    keptPocketPlans().onRoom([this] { retry(); });  // made first, so it outlives this
  }
  ~PlansAhead() {
    keptPocketPlans().onRoom({});
    group_.stop();
  }
  void add(PocketInputs in, size_t hash) {
    auto job = std::make_shared<Job>(Job{std::move(in), hash});
    group_.run(work::Lane::Ahead, [this, job] { plan(*job); });
  }

 private:
  struct Job {
    PocketInputs in;
    size_t hash;
  };
  void plan(Job& job) {
    auto& kept = keptPocketPlans();
    switch (kept.begin(job.in, job.hash)) {
      case KeptPocketPlans::Begin::Gone:
        return;
      case KeptPocketPlans::Begin::NoRoom: {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::make_shared<Job>(std::move(job)));
        return;
      }
      case KeptPocketPlans::Begin::Begun:
        break;
    }
    // The rings of a large area on the threads the pool has.
    std::optional<PlannedArea> plan;
    try {
      PlannedArea p = planArea(job.in, workThreads());
      if (!p.error) plan = std::move(p);
    } catch (...) {
      // planArea keeps its own failures; anything else leaves the plan to whoever asks for it.
    }
    kept.deliver(job.in, job.hash, plan);
  }
  // Room was made: the plans waiting for it try again.
  void retry() {
    std::vector<std::shared_ptr<Job>> again;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      again.swap(waiting_);
    }
    for (auto& job : again) group_.run(work::Lane::Ahead, [this, job] { plan(*job); });
  }
  std::mutex mutex_;
  std::vector<std::shared_ptr<Job>> waiting_;
  work::Group group_;  // last: stopped first
};

// The areas counted into the result in their order, up to the first that has no toolpath; returns the sum of
// the areas their tools cannot reach. Many areas are planned side by side on a few threads first (each is
// independent of the others), few one at a time.
double countAreas(const std::vector<SelectedArea>& areas, LevelRule& rule, ToolpathResult& r, const AreaPlanner& plan) {
  // A plain pocket's area takes some tens of microseconds: fewer areas than this cost less than starting threads.
  constexpr size_t kParallelAreas = 32;
  const size_t threads = areas.size() >= kParallelAreas ? workThreads() : 1;
  std::vector<PlannedArea> planned;
  if (threads > 1) {
    planned.resize(areas.size());
    onThreads(areas.size(), threads, [&](size_t i) { planned[i] = plan(areas[i], false); });
  }
  double rest = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    PlannedArea p = threads > 1 ? std::move(planned[i]) : plan(areas[i], true);
    if (p.error) std::rethrow_exception(p.error);
    if (p.invalid) {
      invalid(r, p.invalid);
      break;
    }
    rest += p.restMm2;
    if (!countLevels(rule, areas[i], p.work, r)) break;
  }
  return rest;
}

std::string restWarning(double mm2) {
  char text[96];
  std::snprintf(text, sizeof text, "tool leaves %.2f mm\u00b2 in corners it cannot reach", mm2);
  return text;
}

}  // namespace

namespace {

// What a pocket operation plans its areas from, read from its parameters and selections.
struct PocketWork {
  bool clearing = false;
  Paths outline;
  std::vector<SelectedArea> areas;
  double d = 0, inset = 0, step = 0, stock = 0;
  bool wallsArePart = true;

  PocketInputs inputsOf(const SelectedArea& a) const {
    return {a.area, outline, a.toolOutside, wallsArePart, {d, inset, step, stock}};
  }
};

// Nullopt when the selection holds nothing the host can read.
std::optional<PocketWork> readPocket(const OpContext& ctx) {
  PocketWork w;
  const std::string& strategy = ctx.op.state().strategy.name;
  w.clearing = strategy == "pocket_clearing";
  const double d = ctx.toolDiameterMm, radius = d / 2, stock = ctx.radialStockMm();
  double step = strategy == "adaptive2d" ? ctx.lengthMm("optimalLoad") : ctx.lengthMm("maximumStepover");
  if (!(step > 0)) step = d / 2;
  // A step wider than the tool would leave ribs standing: the host steps over by the tool's width at most.
  step = std::min(step, d);
  if (!(step > 0)) step = 1.0;
  w.d = d;
  w.step = step;
  w.stock = stock;

  w.outline = stockOutline(ctx);
  // How far the tool's centre stays inside an area's contour, and whether its walls are the part.
  w.inset = radius + stock;
  if (w.clearing) {
    const std::string mode = ctx.choice("boundaryMode");
    if (mode == "selection") {
      const auto* sel = ctx.curves("machiningBoundarySel");
      if (!sel) return std::nullopt;
      w.areas = selectedAreas(*sel, ctx.frame, ctx.setup.setupModels());
      if (w.areas.empty()) return std::nullopt;
      const std::string containment = ctx.choice("boundaryContainment");
      w.inset = (containment == "inside"    ? radius + stock
                 : containment == "outside" ? -radius
                                            : 0.0) -
                ctx.lengthMm("boundaryOffset");
      w.wallsArePart = containment == "inside";
    } else {
      SelectedArea whole;
      whole.area = w.outline;
      whole.silhouette = true;
      w.areas.push_back(whole);
      w.inset = 0;
      w.wallsArePart = false;
    }
  } else {
    const auto* sel = ctx.curves("pockets");
    if (!sel) return std::nullopt;
    w.areas = selectedAreas(*sel, ctx.frame, ctx.setup.setupModels());
    if (w.areas.empty()) return std::nullopt;
  }
  return w;
}

bool isPocket(const std::string& strategy) {
  return strategy == "pocket2d" || strategy == "adaptive2d" || strategy == "pocket_clearing";
}

}  // namespace

void planAhead(const OpContext& ctx) {
  if (!speed().threads.ahead || !speed().keeping || !isPocket(ctx.op.state().strategy.name)) return;
  static PlansAhead ahead;
  const auto w = readPocket(ctx);
  if (!w) return;
  for (const auto& a : w->areas) {
    if (a.area.empty()) continue;
    PocketInputs in = w->inputsOf(a);
    const size_t hash = in.hash();
    if (keptPocketPlans().promise(in, hash, ctx.op.weak_from_this())) ahead.add(std::move(in), hash);
  }
}

std::optional<ToolpathResult> planPocket(const OpContext& ctx) {
  const auto read = readPocket(ctx);
  if (!read) return std::nullopt;
  const PocketWork& w = *read;
  const auto plan = [&](const SelectedArea& a, bool ringsSideBySide) {
    if (a.area.empty()) {
      PlannedArea p;
      p.invalid = "no closed contour in the selection";
      return p;
    }
    if (!speed().keeping) return planArea(w.inputsOf(a), ringsSideBySide ? workThreads() : 1);
    KeptPocketPlans& kept = keptPocketPlans();
    PocketInputs inputs = w.inputsOf(a);
    const size_t hash = inputs.hash();
    PlannedArea p;
    if (kept.find(inputs, hash, p)) return p;
    p = planArea(inputs, ringsSideBySide ? workThreads() : 1);
    if (!p.error) kept.keep(std::move(inputs), hash, p);
    return p;
  };
  // Whatever the outcome, what was made ahead for this operation and not asked for holds no place any more.
  struct Release {
    const SimOperation& op;
    ~Release() { releasePlansAhead(op); }
  } release{ctx.op};
  ToolpathResult r;
  // Beside the part's walls the shank runs as close to them as the tool's own cut.
  const double opening = w.wallsArePart ? cutOpeningMm(ctx.tool, w.stock) : std::numeric_limits<double>::infinity();
  LevelRule rule(ctx, w.clearing || ctx.flag("doMultipleDepths"), opening);
  const double rest = countAreas(w.areas, rule, r, plan);
  if (!r.valid) {
    r.cuts.clear();
    return r;
  }
  r.restAreaMm2 = rest >= kRestMinMm2 ? rest : 0.0;
  if (rest >= kRestMinMm2) r.warning = restWarning(rest);
  finishTiming(r, ctx.cuttingFeed(), ctx.plungeFeed());
  return r;
}

void forgetKeptPlans() { keptPocketPlans().clear(); }

AheadCounts aheadCounts() { return keptPocketPlans().counts(); }

void releasePlansAhead(const SimOperation& op) {
  if (speed().keeping) keptPocketPlans().release(&op);
}

std::optional<ToolpathResult> planContour(const OpContext& ctx) {
  const auto* sel = ctx.curves("contours");
  if (!sel) return std::nullopt;
  const auto areas = selectedAreas(*sel, ctx.frame, ctx.setup.setupModels());
  if (areas.empty()) return std::nullopt;
  const double radius = ctx.toolDiameterMm / 2, stock = ctx.radialStockMm();
  const int sidePasses =
      ctx.flag("doMultiplePasses") ? std::max(1, static_cast<int>(ctx.number("numberOfStepovers", 1))) : 1;
  const double spacing = ctx.lengthMm("stepover");

  const auto plan = [&](const SelectedArea& a, bool) {
    PlannedArea p;
    try {
      if (a.area.empty()) {
        p.invalid = "no closed contour in the selection";
        return p;
      }
      LevelWork& work = p.work;
      work.sidePasses = 0;
      for (int k = 0; k < sidePasses; ++k) {
        const double delta = radius + stock + k * spacing;
        Paths ring = a.toolOutside ? offset(a.area, delta) : insetWithin(a.area, delta);
        if (ring.empty()) break;
        if (k == 0) {
          work.regions = outerCount(ring);
          work.transferMm = transfers(ring);
        } else {
          work.cutMm += static_cast<double>(outerCount(ring)) * spacing;
        }
        work.cutMm += perimeterMm(ring);
        ++work.sidePasses;
        work.drawn.insert(work.drawn.end(), std::make_move_iterator(ring.begin()), std::make_move_iterator(ring.end()));
      }
      if (work.sidePasses == 0) p.invalid = kToolDoesNotFit;
    } catch (...) {  // not dropped: the plan carries the failure to the toolpath that takes it
      p.error = std::current_exception();
    }
    return p;
  };
  ToolpathResult r;
  LevelRule rule(ctx, ctx.flag("doMultipleDepths"), cutOpeningMm(ctx.tool, stock));
  countAreas(areas, rule, r, plan);
  if (!r.valid) {
    r.cuts.clear();
    return r;
  }
  finishTiming(r, ctx.cuttingFeed(), ctx.plungeFeed());
  return r;
}

}  // namespace sim::toolpath
