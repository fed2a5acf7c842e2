#include "core/shared/room.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/shared/room_search.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Faces beside an inner loop that stay this close below its rim (cm) open downward: the host's own margin.
constexpr double kBelowRim = 2 * HOST_CHORD_CM;

host::Point3D in_setup(const host::Point3D& p, const host::Matrix3D& pt_transform) {
  host::Point3D q = p.copy();
  q.transformBy(pt_transform);
  return q;
}

// The loop's ring and the height of its highest point in setup Z.
std::optional<std::pair<Ring, double>> ring_and_top(const host::Ptr<host::BRepLoop>& loop,
                                                    const host::Matrix3D& pt_transform) {
  Ring ring;
  double top = -std::numeric_limits<double>::infinity();
  for (const auto& co : loop->coEdges()) {
    std::vector<host::Point3D> strokes;
    if (!evaluator_of(edge_of(co))->getStrokes(HOST_CHORD_CM, strokes)) return std::nullopt;
    if (co->isOpposedToEdge()) std::reverse(strokes.begin(), strokes.end());
    for (const auto& p : strokes) {
      const host::Point3D q = in_setup(p, pt_transform);
      top = std::max(top, q.z);
      ring.push_back({q.x, q.y});
    }
  }
  return std::make_pair(std::move(ring), top);
}

// The host passes over a hole in a floor: every face across the loop stays below its rim.
bool opens_downward(const host::Ptr<host::BRepLoop>& loop, double rim_z, const host::Matrix3D& pt_transform) {
  bool any = false;
  for (const auto& co : loop->coEdges()) {
    auto beyond = face_across(co);
    if (!beyond) continue;
    if (box_max_z(beyond->boundingBox(), pt_transform) > rim_z + kBelowRim) return false;
    any = true;
  }
  return any;
}

}  // namespace

InscribedCircle largest_inscribed_circle(const Region& region, double precision) {
  static room_search::KeptCircles kept;
  return kept.find(region, precision);
}

std::optional<Ring> loop_ring(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  auto read = ring_and_top(loop, pt_transform);
  if (!read) return std::nullopt;
  return std::move(read->first);
}

std::optional<Region> face_region(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  Region region;
  for (const auto& loop : face->loops()) {
    auto read = ring_and_top(loop, pt_transform);
    if (!read) return std::nullopt;
    if (!loop->isOuter() && opens_downward(loop, read->second, pt_transform)) continue;
    region.rings.push_back(std::move(read->first));
  }
  return region;
}

std::optional<double> face_room(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  try {
    auto region = face_region(face, pt_transform);
    if (!region) return std::nullopt;
    return largest_inscribed_circle(*region).radius;
  } catch (const std::exception&) {
    return std::nullopt;  // a face the host cannot read is measured by the agent's own rule alone
  }
}

std::optional<double> loop_room(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  try {
    auto ring = loop_ring(loop, pt_transform);
    if (!ring) return std::nullopt;
    return largest_inscribed_circle(Region{{std::move(*ring)}}).radius;
  } catch (const std::exception&) {
    return std::nullopt;  // as face_room
  }
}

bool fits_room(double diameter_cm, double radial_stock_cm, double room_radius_cm) {
  return diameter_cm + 2 * radial_stock_cm <= 2 * room_radius_cm - HOST_CHORD_CM;
}

}  // namespace kelvane::core
