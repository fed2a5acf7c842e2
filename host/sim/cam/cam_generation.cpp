// Toolpath generation: futures that advance one operation per processed event, and the host-side checks that
// decide whether an operation's toolpath is valid.
#include <algorithm>
#include <cmath>

#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_surfaces.h"
#include "host/sim/toolpaths/toolpath_surface.h"

namespace sim {

namespace {

// Gives an empty string when the parameter is absent, is not a choice, or holds text that is not a
// quoted value, so callers can compare the result with a mode name directly.
std::string choiceOf(const SimParameters& ps, const std::string& name) {
  auto p = ps.find(name);
  if (!p || p->def().kind != ParamKind::Choice) return {};
  try {
    return parseQuoted(p->expression());
  } catch (const host::HostError&) {
    return {};
  }
}

// A height as the host can place it: an offset from a known setup Z ("" base), or from a reference that only
// geometry decides (contour, hole, surface, selection), which compares only with heights of the same base.
struct Height {
  // Empty when offset is an absolute setup Z in cm. Otherwise it holds the mode text itself, and
  // offset counts from that unplaced reference.
  std::string base;
  double offset = 0;
  bool present = false;
};

// Follows a height's mode to a fixed plane or another height, adding offsets on the way. With the
// stock top at 2 cm, a top 1 mm "from stock top" gives 2.1, and a retract 5 mm "from top height"
// gives 2.6. Two heights that refer to each other stop at depth 5 with an absent height.
Height heightOf(const SimParameters& ps, const SimSetup& setup, const std::string& which, int depth = 0) {
  Height h;
  auto mode = ps.find(which + "Height_mode");
  auto off = ps.find(which + "Height_offset");
  if (!mode || depth > 4) return h;
  std::string m = choiceOf(ps, which + "Height_mode");
  double offset = 0;
  if (off) {
    Quantity q = off->evaluate();
    offset = q.known ? q.value : 0.0;
  }
  // Keeps the base of the height it refers to, so heights that hang on the same unplaced reference
  // remain comparable.
  auto relative = [&](const std::string& other) {
    Height r = heightOf(ps, setup, other, depth + 1);
    if (r.present) r.offset += offset;
    return r;
  };
  if (m == "from retract height") return relative("retract");
  if (m == "from top height") return relative("top");
  if (m == "from feed height") return relative("feed");
  if (m == "from clearance height") return relative("clearance");
  h.present = true;
  h.offset = offset;
  // A surface whose Z cannot be found ends in the last branch, where the mode text becomes the
  // base.
  if (m == "from stock top")
    h.offset += setup.stockTopZ();
  else if (m == "from stock bottom")
    h.offset += setup.stockBottomZ();
  else if (m == "from model top")
    h.offset += setup.modelTopZ();
  else if (m == "from model bottom")
    h.offset += setup.modelBottomZ();
  else if (m == "from origin") {
  } else if (auto z = m.rfind("from surface ", 0) == 0 ? surfaceZ(ps, setup, m == "from surface top") : std::nullopt)
    h.offset += *z;
  else
    h.base = m;
  return h;
}

// True only when both heights are present, share a base and are in the wrong order. Heights within
// 1e-9 cm of each other count as level.
bool below(const Height& upper, const Height& lower) {
  if (!upper.present || !lower.present || upper.base != lower.base) return false;
  return upper.offset < lower.offset - 1e-9;
}

bool selectionEmpty(const SimParameter& p) {
  switch (p.def().kind) {
    case ParamKind::Curves:
      return !p.curves || !p.curves->selectsSomething();
    case ParamKind::Entities:
      return p.entities.empty();
    default:
      return false;
  }
}

bool selectionGone(const SimParameter& p) {
  for (const auto& e : p.entities)
    if (!e || !e->isValid()) return true;
  return false;
}

const char* const kTappingCycles[] = {"tapping", "left-tapping", "right-tapping", "tapping-with-chip-breaking"};

}  // namespace

// Returns the first reason the operation cannot be generated, or an empty string. A missing tool
// has to be reported before the type is judged, because checkToolFor() accepts null.
std::string checkOperation(const SimOperation& op) {
  const ItemState& st = op.state();
  const SimParameters& ps = *st.params;
  auto setup = st.setup.lock();
  if (!setup) return "The setup no longer exists.";
  host::Ptr<host::Tool> tool = op.toolRef();
  if (st.strategy.takesTool() && !tool) return "No tool selected.";
  try {
    checkToolFor(st.strategy, tool);
  } catch (const host::HostError& e) {
    return std::string("Wrong tool: ") + e.what() + ".";
  }

  for (const auto& req : st.strategy.requirements) {
    if (!req.whenParameter.empty() && choiceOf(ps, req.whenParameter) != req.whenValue) continue;
    auto p = ps.find(req.parameter);
    if (p && selectionEmpty(*p)) return "No geometry selected (" + p->def().title + ").";
  }
  for (const auto& p : ps.all())
    if (selectionGone(*p)) return "Selected geometry no longer exists (" + p->def().title + ").";
  if (std::string why = checkSurfaces(ps, st.strategy); !why.empty()) return why;

  // Every number must still hold now that the tool is known.
  for (const auto& p : ps.all()) {
    const ParamDef& s = p->def();
    if (s.kind != ParamKind::Number && s.kind != ParamKind::Integer) continue;
    try {
      Quantity q = p->evaluate();
      if (!q.known) continue;
      // Repeated here because SimParameter::check() skips the range rules while a value is
      // unknown. A positive parameter set to "tool_diameter - 10 mm" is accepted without a tool,
      // but a 6 mm tool makes it -0.4 cm.
      if ((s.positive && !(q.value > 0)) || (s.nonNegative && q.value < 0)) return "Invalid value of " + s.title + ".";
    } catch (const host::HostError& e) {
      return std::string("Invalid value of ") + s.title + ": " + e.what();
    }
  }

  std::string cycle = choiceOf(ps, "cycleType");
  if (tool && std::find(std::begin(kTappingCycles), std::end(kTappingCycles), cycle) != std::end(kTappingCycles)) {
    std::string type;
    if (auto p = tool->parameters()->itemByName("tool_type")) type = parseQuoted(p->expression());
    if (type.rfind("tap", 0) != 0) return "A tapping cycle needs a tap.";
  }

  try {
    Height clearance = heightOf(ps, *setup, "clearance"), retract = heightOf(ps, *setup, "retract");
    Height top = heightOf(ps, *setup, "top");
    Height bottom = heightOf(ps, *setup, "bottom");
    if (below(clearance, retract)) return "Clearance height is below retract height.";
    if (below(top, bottom)) return "Top height is below bottom height.";
    if (below(retract, bottom)) return "Retract height is below bottom height.";
  } catch (const host::HostError& e) {
    return std::string("Invalid heights: ") + e.what();
  }
  return {};
}

// ---- futures

host::Ptr<host::ObjectCollection> SimFuture::operations() const {
  auto c = host::ObjectCollection::create();
  for (const auto& op : ops_) c->add(op);
  return c;
}

// Handles one live operation and returns true, or returns false once the list is used up. Deleted
// operations are passed over within the same call, so they cost no event of their own.
bool SimFuture::step() {
  while (done_ < ops_.size()) {
    auto& op = ops_[done_++];
    if (!op->isValid()) continue;  // deleted while waiting: nothing to generate
    std::string why = checkOperation(*op);
    std::optional<ToolpathResult> path;
    if (why.empty()) {
      try {
        path = computeToolpath(*op);
      } catch (const ToolpathTooLarge&) {
        why = kToolpathTooLarge;
      } catch (const std::exception& e) {
        why = std::string("Toolpath computation failed: ") + e.what();
      }
      // An oversized result is kept for its message, but its cuts and holes are dropped so that
      // the operation does not hold on to them.
      if (path && path->valid && toolpathPoints(*path) > toolpathPointBudget()) {
        path->valid = false;
        path->message = kToolpathTooLarge;
        path->cuts.clear();
        path->holes.clear();
      }
      if (path && !path->valid) why = path->message;
    } else {
      toolpath::releasePlansAhead(*op);  // what was planned ahead for it is never asked for
    }
    // path is empty when a check failed or the computation threw, and why then carries the reason.
    // The result is stored before finishGeneration() clears the generating flag, so a finished
    // operation already has it.
    op->setToolpathResult(std::move(path));
    op->finishGeneration(why.empty(), why);
    return true;
  }
  return false;
}

// Works on the oldest request until one operation has been handled. A future with only deleted
// operations left yields no step, so the loop goes on to the next one in the same event. It ends
// because a future that has run out reports completion and is erased.
void SimCAM::processEvent() {
  while (!pending_.empty()) {
    bool stepped = pending_.front()->step();
    if (pending_.front()->isGenerationCompleted()) pending_.erase(pending_.begin());
    if (stepped) return;
  }
}

// Queues a future or, without a simulated application, runs it to the end before returning.
// Duplicates are removed only within one request; a later request for the same operation gets its
// own future.
host::Ptr<host::GenerateToolpathFuture> SimCAM::start(std::vector<std::shared_ptr<SimOperation>> ops) {
  // Each operation once, in the order asked.
  std::vector<std::shared_ptr<SimOperation>> unique;
  for (auto& op : ops)
    if (std::find(unique.begin(), unique.end(), op) == unique.end()) unique.push_back(op);
  for (auto& op : unique) op->startGeneration();
  toolpath::beginSurfacesAhead(unique);
  auto f = std::make_shared<SimFuture>(std::move(unique));

  auto app = host::Application::get();
  auto simApp = std::dynamic_pointer_cast<SimApplication>(app);
  if (!simApp) {
    // No event loop to wait on: the host generates at once.
    while (f->step()) {
    }
    return f;
  }
  // One listener per application is enough; registering on each call would process several
  // operations per event. The weak pointer lets the product be destroyed while the application
  // still holds the listener.
  if (listeningTo_.lock() != simApp) {
    listeningTo_ = simApp;
    std::weak_ptr<SimCAM> self = weak_from_this();
    simApp->addEventListener([self] {
      if (auto cam = self.lock()) cam->processEvent();
    });
  }
  if (!f->isGenerationCompleted()) pending_.push_back(f);
  return f;
}

namespace {
// Appends the operations behind one object. It throws on null, deleted or unsupported objects, and
// since callers collect everything before start(), one bad item in a collection means nothing is
// started.
void collect(const host::Ptr<host::Base>& what, std::vector<std::shared_ptr<SimOperation>>& out) {
  if (!what) throw host::HostError("nothing to generate");
  if (!what->isValid()) throw host::HostError("cannot generate a deleted " + what->objectType());
  if (auto op = std::dynamic_pointer_cast<SimOperation>(what)) {
    out.push_back(op);
  } else if (auto folder = std::dynamic_pointer_cast<SimFolder>(what)) {
    folder->collectOperations(out);
  } else if (auto setup = std::dynamic_pointer_cast<SimSetup>(what)) {
    auto ops = setup->simOperations();
    out.insert(out.end(), ops.begin(), ops.end());
  } else if (auto ops = std::dynamic_pointer_cast<SimOperations>(what)) {
    ops->collectOperations(out);
  } else {
    throw host::HostError("cannot generate toolpaths for " + what->objectType());
  }
}
}  // namespace

host::Ptr<host::GenerateToolpathFuture> SimCAM::generateToolpath(const host::Ptr<host::Base>& what) {
  std::vector<std::shared_ptr<SimOperation>> ops;
  collect(what, ops);
  return start(std::move(ops));
}

host::Ptr<host::GenerateToolpathFuture> SimCAM::generateToolpath(const host::Ptr<host::ObjectCollection>& what) {
  if (!what) throw host::HostError("nothing to generate");
  std::vector<std::shared_ptr<SimOperation>> ops;
  for (const auto& item : what->items()) collect(item, ops);
  return start(std::move(ops));
}

// With skipValid, an operation whose incoming stock has changed is still generated again, because
// isToolpathValid() counts that as invalid.
host::Ptr<host::GenerateToolpathFuture> SimCAM::generateAllToolpaths(bool skipValid) {
  std::vector<std::shared_ptr<SimOperation>> ops;
  for (const auto& s : setups_->items)
    for (const auto& op : s->simOperations())
      if (!skipValid || !op->isToolpathValid()) ops.push_back(op);
  return start(std::move(ops));
}

}  // namespace sim
