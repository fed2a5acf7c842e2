// The stock of a setup before each of its operations, from the toolpaths of the operations ahead of it.
#include "host/sim/cam/setup_stock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

#include "host/sim/cam/cam_tools.h"
#include "host/sim/kept_results.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "host/sim/toolpaths/toolpath_plan.h"

namespace sim::stock {

namespace {

constexpr double kPi = 3.14159265358979323846;

uint64_t mix(uint64_t h, uint64_t v) {
  // splitmix64 over the running hash: every input bit reaches every output bit.
  uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t mix(uint64_t h, double v) { return mix(h, std::bit_cast<uint64_t>(v)); }

uint64_t hashOf(const Grid& g) {
  uint64_t h = 0x6b656c76616e65ull;
  for (double v : {g.x0, g.y0, g.cellMm, g.topZ}) h = mix(h, v);
  return mix(mix(h, static_cast<uint64_t>(g.nx)), static_cast<uint64_t>(g.ny));
}

// What an operation's toolpath does to the stock, and the print it leaves in the key of every state after it.
uint64_t printOf(const ToolShape& tool, const std::vector<std::vector<PathPoint>>& cuts) {
  uint64_t h = 0x63757473ull;
  for (double v : {tool.radiusMm, tool.cornerMm, tool.tipHalfAngle, tool.tipRadiusMm}) h = mix(h, v);
  for (const auto& path : cuts) {
    h = mix(h, static_cast<uint64_t>(path.size()));
    for (const auto& p : path) h = mix(mix(mix(h, p.x), p.y), p.z);
  }
  return h;
}

// A toolpath, shared by whoever reads it; null for none.
using PathPtr = std::shared_ptr<const ToolpathResult>;

// A toolpath computed for the stock of its setup before its own generation asked for it.
struct KeptPath {
  std::weak_ptr<const SimOperation> op;
  unsigned revision = 0;
  uint64_t stockKey = 0;  // the stock it was planned on; 0 when it depends on none
  PathPtr path;
};

// The toolpaths computed for the stock ahead of their own generation, by operation, and the last stock states,
// the least recently used dropped first.
class Kept final : public KeptStore {
 public:
  static constexpr size_t kStates = 12;

  // The kept toolpath of the operation as it stands, planned on the stock of that key; `take` forgets it.
  std::optional<PathPtr> path(const SimOperation& op, uint64_t stockKey, bool take) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = paths_.find(&op);
    if (it == paths_.end()) return std::nullopt;
    if (it->second.op.lock().get() != &op || it->second.revision != op.revision() || it->second.stockKey != stockKey) {
      paths_.erase(it);
      return std::nullopt;
    }
    PathPtr out = it->second.path;
    if (take) paths_.erase(it);
    return out;
  }
  void keepPath(const SimOperation& op, uint64_t stockKey, const PathPtr& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = paths_.begin(); it != paths_.end();) it = it->second.op.expired() ? paths_.erase(it) : std::next(it);
    paths_[&op] = {op.weak_from_this(), op.revision(), stockKey, path};
  }
  std::shared_ptr<const ZMap> state(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = states_.begin(); it != states_.end(); ++it)
      if (it->first == key) {
        states_.splice(states_.begin(), states_, it);
        return it->second;
      }
    return nullptr;
  }
  void keepState(uint64_t key, std::shared_ptr<const ZMap> map) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = states_.begin(); it != states_.end(); ++it)
      if (it->first == key) {
        states_.erase(it);
        break;
      }
    states_.emplace_front(key, std::move(map));
    if (states_.size() > kStates) states_.pop_back();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.clear();
    states_.clear();
  }
  // Kept by operation and by the cuts that made a state, not by a body: none holds a body's memory.
  void forgetBody(uint64_t) override {}
  void forgetAll() override { clear(); }

 private:
  std::mutex mutex_;
  std::unordered_map<const SimOperation*, KeptPath> paths_;
  std::list<std::pair<uint64_t, std::shared_ptr<const ZMap>>> states_;  // most recently used first
};

Kept& kept() {
  static Kept k;
  return k;
}

double parameterNumber(const SimParameters& ps, const char* name) {
  auto p = ps.find(name);
  if (!p) return 0;
  try {
    Quantity q = p->evaluate();
    return q.known ? q.value : 0.0;
  } catch (const host::HostError&) {
    return 0;
  }
}

// How far the operation steps over, mm: the stock it reads needs cells of a fraction of it.
double stepoverOf(const SimOperation& op, const SimSetup& setup) {
  const toolpath::OpContext ctx(op, setup);
  for (const char* name : {"optimalLoad", "stepover", "maximumStepover"})
    if (ctx.has(name) && ctx.lengthMm(name) > 0) return ctx.lengthMm(name);
  return ctx.toolDiameterMm / 4;
}

// One operation ahead of the one asked for, as it cuts the stock.
struct Step {
  const SimOperation* op = nullptr;
  ToolShape tool;
  PathPtr path;
  uint64_t keyAfter = 0;  // the key of the stock it leaves
};

// The operations of a setup up to `upTo` (or all) and the stock they leave, computed as they are needed.
class Chain {
 public:
  Chain(const SimSetup& setup, const Grid& grid) : setup_(setup), grid_(grid), startKey_(hashOf(grid)) {}

  // Walks the operations ahead of `op`; false when `op` is not in the setup.
  bool walkTo(const SimOperation& op) {
    const auto ops = setup_.simOperations();
    auto at = std::find_if(ops.begin(), ops.end(), [&](const auto& o) { return o.get() == &op; });
    if (at == ops.end()) return false;
    for (auto it = ops.begin(); it != at; ++it) {
      Step s;
      s.op = it->get();
      s.tool = shapeOf((*it)->toolRef());
      s.path = pathOf(**it, key());
      s.keyAfter = cuts(s) ? mix(key(), printOf(s.tool, s.path->cuts)) : key();
      steps_.push_back(std::move(s));
    }
    return true;
  }
  uint64_t key() const { return steps_.empty() ? startKey_ : steps_.back().keyAfter; }
  // The stock after the first `n` steps.
  std::shared_ptr<const ZMap> stockAfter(size_t n) {
    const uint64_t want = n == 0 ? startKey_ : steps_[n - 1].keyAfter;
    if (auto s = kept().state(want)) return s;
    size_t from = n;
    std::shared_ptr<const ZMap> base;
    while (from > 0 && !(base = kept().state(steps_[from - 1].keyAfter))) --from;
    auto map = std::make_shared<ZMap>(base ? *base : ZMap(grid_));
    for (size_t k = from; k < n; ++k)
      if (cuts(steps_[k])) map->cut(steps_[k].path->cuts, steps_[k].tool, toolpath::workThreads());
    kept().keepState(want, map);
    return map;
  }
  size_t size() const { return steps_.size(); }
  // The toolpath of an operation as the stock before it asks for it.
  PathPtr pathOf(const SimOperation& op, uint64_t stockKey) {
    const bool rest = readsStock(op);
    // The operation's own, read where it stands (the operation outlives the walk).
    if (!rest && op.toolpathCurrent()) return op.toolpathResult() ? PathPtr(PathPtr(), &*op.toolpathResult()) : nullptr;
    const uint64_t keyFor = rest ? stockKey : 0;
    if (auto p = kept().path(op, keyFor, false)) return *p;
    PathPtr path;
    try {
      std::optional<ToolpathResult> computed;
      if (checkOperation(op).empty())
        computed = rest ? toolpath::planOnStock(toolpath::OpContext(op, setup_), *stockAfter(steps_.size()))
                        : computeToolpath(op);
      if (computed) path = std::make_shared<const ToolpathResult>(std::move(*computed));
    } catch (const std::exception&) {
      // Its own generation meets and reports the failure; ahead of it, it cuts nothing.
      return nullptr;
    }
    kept().keepPath(op, keyFor, path);
    return path;
  }
  static bool cuts(const Step& s) { return s.path && s.path->valid && !s.path->cuts.empty() && s.tool.radiusMm > 0; }

 private:
  const SimSetup& setup_;
  Grid grid_;
  uint64_t startKey_;
  std::vector<Step> steps_;
};

}  // namespace

ToolShape shapeOf(const host::Ptr<host::Tool>& tool) {
  ToolShape s;
  auto t = std::dynamic_pointer_cast<SimTool>(tool);
  if (!t) return s;
  const SimParameters& ps = t->currentParameters();
  s.radiusMm = parameterNumber(ps, "tool_diameter") * 5.0;
  const std::string type = t->type();
  if (type == "ball end mill") {
    s.cornerMm = s.radiusMm;
  } else if (type == "bull nose end mill" || type == "radius mill") {
    s.cornerMm = std::clamp(parameterNumber(ps, "tool_cornerRadius") * 10.0, 0.0, s.radiusMm);
  } else if (type == "drill" || type == "spot drill" || type == "center drill" || type == "counter sink") {
    const double included = parameterNumber(ps, "tool_tipAngle");
    if (included > 0 && included < kPi) s.tipHalfAngle = included / 2;
    s.tipRadiusMm = std::clamp(parameterNumber(ps, "tool_tipDiameter") * 5.0, 0.0, s.radiusMm);
  } else if (type == "chamfer mill") {
    const double taper = parameterNumber(ps, "tool_taperAngle");
    if (taper > 0 && taper < kPi / 2) s.tipHalfAngle = taper;
    s.tipRadiusMm = std::clamp(parameterNumber(ps, "tool_tipDiameter") * 5.0, 0.0, s.radiusMm);
  }
  return s;
}

bool readsStock(const SimOperation& op) {
  const auto& st = op.state();
  if (!st.params) return false;
  auto use = st.params->find("useRestMachining");
  auto source = st.params->find("restMaterialSource");
  if (!use || !source) return false;
  try {
    return parseBoolean(use->expression()) && parseQuoted(source->expression()) == "previousOperations";
  } catch (const host::HostError&) {
    return false;
  }
}

uint64_t aheadPrint(const SimOperation& op) {
  uint64_t h = 0x6168656164ull;
  auto setup = op.state().setup.lock();
  if (!setup) return h;
  for (const auto& o : setup->simOperations()) {
    if (o.get() == &op) break;
    for (char c : o->state().token) h = mix(h, static_cast<uint64_t>(static_cast<unsigned char>(c)));
    h = mix(h, static_cast<uint64_t>(o->revision()));
  }
  return h;
}

Grid gridFor(const SimSetup& setup, double stepoverMm) {
  const toolpath::SetupFrame frame(setup);
  auto box = setup.stockBox();
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  toolpath::ZRange xs, ys;
  for (int i = 0; i < 8; ++i) {
    const PathPoint p = frame.map(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    xs.add(p.x);
    ys.add(p.y);
  }
  const double w = xs.max - xs.min, d = ys.max - ys.min;
  double cell = std::max(kMinCellMm, stepoverMm > 0 ? stepoverMm / kCellsPerStepover : kMinCellMm);
  if (w * d / (cell * cell) > static_cast<double>(kMaxCells)) cell = std::sqrt(w * d / static_cast<double>(kMaxCells));
  Grid g;
  g.cellMm = cell;
  g.nx = std::max(1, static_cast<int>(std::ceil(w / cell - 1e-9)));
  g.ny = std::max(1, static_cast<int>(std::ceil(d / cell - 1e-9)));
  // Centred on the stock: the cells overhang its sides by under half a cell each.
  g.x0 = (xs.min + xs.max) / 2 - g.nx * cell / 2;
  g.y0 = (ys.min + ys.max) / 2 - g.ny * cell / 2;
  g.topZ = setup.stockTopZ() * 10.0;
  return g;
}

std::shared_ptr<const ZMap> stockBefore(const SimOperation& op, const Grid& grid) {
  auto setup = op.state().setup.lock();
  if (!setup) return nullptr;
  Chain chain(*setup, grid);
  if (!chain.walkTo(op)) return nullptr;
  return chain.stockAfter(chain.size());
}

std::shared_ptr<const ZMap> stockAfter(const SimOperation& op, const Grid& grid) {
  auto setup = op.state().setup.lock();
  if (!setup) return nullptr;
  Chain chain(*setup, grid);
  if (!chain.walkTo(op)) return nullptr;
  auto before = chain.stockAfter(chain.size());
  Step own;
  own.tool = shapeOf(op.toolRef());
  own.path = chain.pathOf(op, chain.key());
  if (!Chain::cuts(own)) return before;
  auto after = std::make_shared<ZMap>(*before);
  after->cut(own.path->cuts, own.tool, toolpath::workThreads());
  return after;
}

std::optional<std::optional<ToolpathResult>> keptOrOnStock(const SimOperation& op) {
  auto result = [](const PathPtr& p) { return p ? std::optional<ToolpathResult>(*p) : std::nullopt; };
  if (!readsStock(op)) {
    auto kept = ::sim::stock::kept().path(op, 0, true);
    if (!kept) return std::nullopt;
    return result(*kept);
  }
  auto setup = op.state().setup.lock();
  if (!setup) return std::nullopt;
  Chain chain(*setup, gridFor(*setup, stepoverOf(op, *setup)));
  if (!chain.walkTo(op)) return std::nullopt;
  return result(chain.pathOf(op, chain.key()));
}

void forgetKeptStock() { kept().clear(); }

}  // namespace sim::stock
