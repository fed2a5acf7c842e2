// Measures of a through pocket's loop: smallest corner radius and equivalent width.
#include <algorithm>
#include <cmath>

#include "core/pockets/pockets.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

namespace {

// Stroke tolerance of the outline polygon, cm.
constexpr double kStrokeTolerance = 0.1;

// The loop's outline as one closed polygon in loop order: an opposed co-edge runs its edge backwards.
std::vector<host::Point3D> loop_polygon(const host::Ptr<host::BRepLoop>& loop) {
  std::vector<host::Point3D> points;
  for (const auto& co : loop->coEdges()) {
    std::vector<host::Point3D> strokes;
    if (!evaluator_of(edge_of(co))->getStrokes(kStrokeTolerance, strokes)) throw host::HostError("no strokes");
    if (co->isOpposedToEdge()) std::reverse(strokes.begin(), strokes.end());
    points.insert(points.end(), strokes.begin(), strokes.end());
  }
  return points;
}

double polygon_width(const host::Ptr<host::BRepLoop>& loop) {
  const auto points = loop_polygon(loop);
  const size_t n = points.size();
  if (n < 3) return 0.0;
  const host::Point3D& o = points[0];
  host::Vector3D sum;
  for (size_t i = 0; i < n; ++i) {
    sum.add(o.vectorTo(points[i]).crossProduct(o.vectorTo(points[(i + 1) % n])));
  }
  const double area = 0.5 * sum.length();
  double perimeter = 0.0;
  for (const auto& co : loop->coEdges()) perimeter += edge_of(co)->length();
  if (perimeter < 0.001) return 0.0;
  return 2.0 * area / perimeter;
}

}  // namespace

double _through_analyze_loop_width(const host::Ptr<host::BRepLoop>& loop) {
  try {
    return polygon_width(loop);
  } catch (...) {
    // A loop whose polygon cannot be read is measured by the next rule.
  }
  try {
    auto box = require(loop->boundingBox(), "bounding box");
    const double w = std::abs(box->maxPoint().x - box->minPoint().x);
    const double h = std::abs(box->maxPoint().y - box->minPoint().y);
    return std::min(w, h);
  } catch (...) {
    // A loop whose box the host cannot give (a HostError) has no measured width: 0 leaves the width to the other
    // measures.
    return 0.0;
  }
}

PocketGeometry _through_analyze_loop_geometry(const host::Ptr<host::BRepLoop>& loop) {
  double min_r = 99999.0;
  bool has_arc = false;
  for (const auto& co : loop->coEdges()) {
    if (auto r = curve_radius(edge_of(co)->geometry())) {
      if (*r < min_r) min_r = *r;
      has_arc = true;
    }
  }
  if (!has_arc) min_r = 0.0;
  return {min_r, _through_analyze_loop_width(loop)};
}

}  // namespace kelvane::core::pockets
