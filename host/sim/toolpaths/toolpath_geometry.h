// 2D regions of toolpath generation: selections projected on the setup's XY plane as Clipper polygons, in
// integer micrometres, with the heights the selections lie at. Internal to host/sim.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "host/api/cam.h"
#include "host/sim/toolpaths/toolpath.h"

namespace sim {

class SimSetup;
class SimBody;

namespace toolpath {

using ClipperLib::Path;
using ClipperLib::Paths;

constexpr double kUnitsPerMm = 1000.0;  // Clipper works on integers: one unit is a micrometre
constexpr double kChordMm = 0.01;       // chordal tolerance of curve discretisation and of round offsets

// Heights in setup Z, mm.
struct ZRange {
  double min = 0, max = 0;
  bool known = false;
  void add(double z);
  void add(const ZRange& o);
};

// Model space (cm) to setup space (mm).
struct SetupFrame {
  host::Matrix3D toSetup;
  explicit SetupFrame(const SimSetup& setup);
  explicit SetupFrame(const host::Matrix3D& modelToSetup) : toSetup(modelToSetup) {}
  PathPoint map(double x, double y, double z) const;
};

// One selection as an area: the region its contours enclose, with the side the tool works on.
struct SelectedArea {
  Paths area;                // normalised (outer loops counter-clockwise, holes clockwise)
  bool toolOutside = false;  // the tool works outside the area (a profile around a part)
  ZRange z;                  // heights of the contours
  bool silhouette = false;   // the outline of whole bodies: its contour lies at their bottom
};

// Every selection of a curve-selection parameter; entities that are not B-rep of a document are skipped (the
// host cannot read them), so the list may be empty although the selection is not.
std::vector<SelectedArea> selectedAreas(const host::CurveSelections& selections, const SetupFrame& frame,
                                        const host::Entities& setupModels);

// Faces seen from above as one area (each face's region, walls by their rims, united); false when none of them is
// B-rep of a document.
bool facesSeenFromAbove(const host::Entities& faces, const SetupFrame& frame, SelectedArea& out);
// The outline of whole bodies (and the bodies of occurrences and components) seen from above; false when there is
// no body of a document among them.
bool bodiesSeenFromAbove(const host::Entities& models, const SetupFrame& frame, SelectedArea& out);
// The bodies of this host among the entities: bodies themselves, and those of occurrences and components.
std::vector<std::shared_ptr<SimBody>> bodiesOf(const host::Entities& entities);

// A hole the host can see in the faces or points of a hole operation.
struct HoleSite {
  double x = 0, y = 0;    // setup, mm
  ZRange z;               // top and bottom of its faces (a point: its own height)
  double diameterMm = 0;  // the largest cylinder of the hole; 0 for a point
};
// Coaxial faces form one hole; cylinders and cones whose axis is not the setup's Z are skipped.
std::vector<HoleSite> holeSites(const host::Entities& faces, const SetupFrame& frame);
std::vector<HoleSite> pointSites(const host::Entities& points, const SetupFrame& frame);

// ---- polygon operations (Clipper units)
Paths offset(const Paths& area, double deltaMm);  // + grows, - shrinks; round joins
// Threads the host computes independent polygon work on: the pool's workers and the caller (work_pool.h), one
// when the fast paths are off.
size_t workThreads();
// task(i) for every i below n, spread over `threads` threads of the pool's urgent lane (this one among them).
// Every task runs; the error of the lowest index is passed on once all have finished.
void onThreads(size_t n, size_t threads, const std::function<void(size_t)>& task);
// How many threads `offsetsUntilEmpty` offsets the area on: one, unless the area is large enough for a few threads
// to pay (an offset of a finely curved outline by more than its radii costs milliseconds).
size_t offsetThreads(const Paths& area);
// The area offset by deltaMm(k) for k = first, first + 1 … up to the first offset that comes out empty (left out)
// or below `end`: the same as `offset` one after another, an error passed on unless an offset before it came out
// empty. `beside` (when given) runs after them on one thread; on more, this thread runs it while the others work
// ahead, then joins them (an error of the offsets still comes first); what they computed past the first empty
// offset is dropped. Rings that together hold more than `maxPoints` vertices throw ToolpathTooLarge where the
// plain offsets would reach that many, and no offset starts once those computed hold them.
std::vector<Paths> offsetsUntilEmpty(const Paths& area, const std::function<double(int)>& deltaMm, int first, int end,
                                     size_t threads, const std::function<void()>& beside = {},
                                     size_t maxPoints = SIZE_MAX);
Paths unite(const Paths& a);
Paths subtract(const Paths& a, const Paths& b);
Paths intersect(const Paths& a, const Paths& b);
double areaMm2(const Paths& area);
double perimeterMm(const Paths& rings);
Paths outerLoops(const Paths& area);
Paths rectangle(double x0, double y0, double x1, double y1);  // mm
std::vector<PathPoint> ringPoints(const Path& ring, double z);

}  // namespace toolpath
}  // namespace sim
