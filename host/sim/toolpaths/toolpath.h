// Toolpaths the simulated host computes for the 2.5D, hole and 3D finishing strategies: contour-parallel rings for
// pockets, offset contours, hole cycles, and the parallel, contour, scallop and blend passes a cutter dropped on the
// models runs, with their lengths and an estimated cycle time.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class SimOperation;
class SimSetup;

// A point of a toolpath in setup coordinates, millimetres.
struct PathPoint {
  double x = 0, y = 0, z = 0;
};

// What a generated toolpath holds and measures.
struct ToolpathResult {
  // ---- validity
  bool valid = true;
  std::string message;  // why not valid ("tool does not fit the selection", …)
  std::string warning;  // shown with a valid toolpath (material left in corners)

  // ---- lengths (mm) and time
  double cuttingMm = 0;  // at the cutting feed
  double plungeMm = 0;   // at the plunge feed (entries, drilling)
  double rapidMm = 0;    // at the machine's rapid rate
  double feedMm() const { return cuttingMm + plungeMm; }
  double cycleTimeS = 0;  // from the cutting, plunge and rapid rates

  // ---- passes
  int passes = 0;                     // depth levels times the side passes of each level
  int stepdowns = 0;                  // depth levels
  std::optional<double> restAreaMm2;  // pockets and 3D: the area of the selection the tool cannot reach

  // ---- geometry, for drawings and checks
  std::vector<std::vector<PathPoint>> cuts;  // closed rings and helices at their own heights; 3D passes (the tip)
  std::vector<PathPoint> holes;              // hole cycles: the hole's top at its centre
};

// ---- the budget of one toolpath
// Points one toolpath may hold (its rings, passes and hole points): past them its work stops and the toolpath is
// invalid, kToolpathTooLarge, so no part and no tool can take the host's memory and time without end. Above the
// most the 3D patterns make (their nodes and passes are bounded on their own). Tests set a small budget.
inline constexpr size_t kDefaultToolpathPoints = 50'000'000;
inline constexpr const char* kToolpathTooLarge = "toolpath too large";
size_t toolpathPointBudget();
void setToolpathPointBudget(size_t points);
// Thrown by the work of a toolpath that goes past the budget.
struct ToolpathTooLarge : std::length_error {
  ToolpathTooLarge() : std::length_error(kToolpathTooLarge) {}
};
// The points a toolpath holds.
size_t toolpathPoints(const ToolpathResult& r);

// The machine's rapid rate the cycle time counts with, mm/min.
constexpr double kRapidFeedMmPerMin = 10000.0;

// The toolpath of an operation whose host checks passed; nullopt for strategies the host does not compute here,
// or when the selection holds no geometry of the document the host can read.
std::optional<ToolpathResult> computeToolpath(const SimOperation& op);

// An operation just added: the host may start on its toolpath's largest work meanwhile (what it computes is kept
// for computeToolpath, which uses it only when the operation still asks for exactly that). Never fails.
void planToolpathAhead(const SimOperation& op);

// A setup just made: the host begins, on threads of their own, what its first operations will ask of its bodies
// (their ray tables, their outline from the setup). Nothing when a body may be written to meanwhile. Never fails.
void prepareSetupAhead(const SimSetup& setup);

namespace toolpath {
// Forgets the plans of pocket areas kept for later operations, so the next computation does the work itself (what
// the benchmarks measure).
void forgetKeptPlans();

// Plans of pocket areas the host computed ahead since it started (the benchmarks and tests read them): those
// generation took, and those kept for operations not generated yet. The rest were computed in vain (their
// operation asked for something else or was gone, the plans were forgotten, or the plan failed).
struct AheadCounts {
  size_t computed = 0, used = 0, waiting = 0;
  size_t unused() const { return computed - used - waiting; }
};
AheadCounts aheadCounts();
// The operation generated (or found unfit to generate): what was planned ahead for it and not asked for holds no
// place any more.
void releasePlansAhead(const SimOperation& op);

// Outlines of setups' bodies begun ahead (prepareSetupAhead) since the host started, and those an operation took.
struct SilhouettesAhead {
  size_t begun = 0, taken = 0;
};
SilhouettesAhead silhouettesAhead();
}  // namespace toolpath

}  // namespace sim
