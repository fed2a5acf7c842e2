// Face measures of the pocket agents (top height, wall top, equivalent width, corner radius) and the bodies
// of a setup's models.
#include <cmath>

#include "core/pockets/pockets.h"
#include "core/shared/face_heights.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

// Measures pocket faces for tool choice and gathers the bodies to scan. Heights, the wall climb
// and body collection are handed to the shared helpers; the width and corner radius are worked out
// here from the outer loop alone, so islands do not count. The area-based width is tried first,
// and the bounding box stands in when it yields nothing.
double _pocket_get_face_max_z(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  return face_max_z(face, pt_transform);
}

double _pocket_climb_to_top(const host::Ptr<host::BRepFace>& start_face, double floor_z_wcs,
                            const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  return climb_to_top(start_face, floor_z_wcs, pt_transform, vec_transform);
}

// Long slots come out near their true width, compact shapes well below it: 10 x 2 gives 2 * 20 /
// 24 = 1.67, a 4 x 4 square gives 2.
double _pocket_analyze_width_geometric(const host::Ptr<host::BRepFace>& face) {
  try {
    double outer_area = 0.0, perimeter = 0.0;
    for (const auto& loop : face->loops()) {
      if (!loop->isOuter()) continue;
      const auto coedges = loop->coEdges();
      for (const auto& co : coedges) perimeter += edge_of(co)->length();
      // The polygon follows the loop: an opposed co-edge starts where its edge ends.
      std::vector<std::pair<double, double>> points;
      for (const auto& co : coedges) {
        double sp = 0, ep = 0;
        auto ev = evaluator_of(edge_of(co));
        evaluated(ev->getParameterExtents(sp, ep), "the edge's parameter range");
        host::Point3D p;
        evaluated(ev->getPointAtParameter(co->isOpposedToEdge() ? ep : sp, p), "the edge's end point");
        points.emplace_back(p.x, p.y);
      }
      // Fewer than three points enclose no area, so a circle made of one edge ends with width 0
      // although its perimeter is not.
      const size_t n = points.size();
      if (n >= 3) {
        double sum_val = 0.0;
        for (size_t i = 0; i < n; ++i) {
          const size_t j = (i + 1) % n;
          sum_val += points[i].first * points[j].second - points[j].first * points[i].second;
        }
        // The signed sum depends on the loop's direction, hence the absolute value. Arcs count as
        // chords here but at full length in the perimeter.
        outer_area = std::abs(sum_val) / 2.0;
      }
    }
    if (perimeter < 0.001) return 0.0;
    return 2.0 * outer_area / perimeter;
  } catch (...) {
    // A face whose loops or edges the host cannot read (a HostError) has no measured width: 0 leaves the width to the
    // other measures.
    return 0.0;
  }
}

PocketGeometry _pocket_analyze_geometry(const host::Ptr<host::BRepFace>& face) {
  double min_r = 99999.0;
  bool has_arc = false;
  for (const auto& loop : face->loops()) {
    if (!loop->isOuter()) continue;
    for (const auto& co : loop->coEdges()) {
      if (auto r = curve_radius(edge_of(co)->geometry())) {
        min_r = std::min(min_r, *r);
        has_arc = true;
      }
    }
  }
  // Without an arc the start value would pass for a huge corner radius.
  if (!has_arc) min_r = 0.0;
  const double geo_width = _pocket_analyze_width_geometric(face);
  auto box = require(face->boundingBox(), "bounding box");
  const double width_x = std::abs(box->maxPoint().x - box->minPoint().x);
  const double width_y = std::abs(box->maxPoint().y - box->minPoint().y);
  // The box follows the model's axes, so a pocket lying diagonally gets a larger width from this
  // fallback.
  return {min_r, geo_width > 0.001 ? geo_width : std::min(width_x, width_y)};
}

std::vector<host::Ptr<host::BRepBody>> _pocket_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of(models, true);
}

void _pocket_collect_bodies_from_occurrence(const host::Ptr<host::Occurrence>& occ,
                                            std::vector<host::Ptr<host::BRepBody>>& bodies_list) {
  collect_occurrence_bodies(occ, bodies_list, true);
}

}  // namespace kelvane::core::pockets
