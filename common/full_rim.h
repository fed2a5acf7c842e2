// Whether arcs of one circle, met on several faces, close it: exporters often write a hole's wall as two or
// more partial cylinder faces, which together are one wall; a single partial face (a slot's round end) is not.
#pragma once

#include <optional>
#include <vector>

namespace kelvane {

struct RimArc {
  double height = 0;  // of the arc's plane along the hole's axis
  double span = 0;    // radians
};

// The highest height at which the arcs' spans add up to the full circle, heights closer than `tolerance` being
// one rim; absent when no rim closes.
std::optional<double> highest_full_rim(std::vector<RimArc> arcs, double tolerance);

}  // namespace kelvane
