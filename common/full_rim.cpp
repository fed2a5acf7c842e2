#include "common/full_rim.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {
// Arc spans come from the kernel's parameter ranges; a closed rim adds up to 2 pi within rounding.
constexpr double kClosedSpan = 2.0 * M_PI - 1e-6;
}  // namespace

std::optional<double> highest_full_rim(std::vector<RimArc> arcs, double tolerance) {
  std::sort(arcs.begin(), arcs.end(), [](const RimArc& a, const RimArc& b) { return a.height > b.height; });
  for (size_t first = 0; first < arcs.size();) {
    double span = 0;
    size_t next = first;
    while (next < arcs.size() && arcs[first].height - arcs[next].height < tolerance) span += arcs[next++].span;
    if (span >= kClosedSpan) return arcs[first].height;
    first = next;
  }
  return std::nullopt;
}

}  // namespace kelvane
