/*
 * Measures the empty space between two boxes on each axis and joins the three gaps into one
 * straight-line distance.
 */
#include "core/shared/box_gap.h"

#include <algorithm>
#include <cmath>

namespace kelvane::core {

double box_distance(const host::Ptr<host::BoundingBox3D>& a, const host::Ptr<host::BoundingBox3D>& b) {
  if (!a || !b) return 0.0;
  const host::Point3D a0 = a->minPoint(), a1 = a->maxPoint(), b0 = b->minPoint(), b1 = b->maxPoint();
  auto gap = [](double lo_a, double hi_a, double lo_b, double hi_b) {
    // Overlap makes both differences negative, so 0 wins; [0, 2] against [5, 6] gives 3.
    return std::max({0.0, lo_b - hi_a, lo_a - hi_b});
  };
  const double dx = gap(a0.x, a1.x, b0.x, b1.x), dy = gap(a0.y, a1.y, b0.y, b1.y), dz = gap(a0.z, a1.z, b0.z, b1.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace kelvane::core
