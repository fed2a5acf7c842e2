/*
 * Turns the cylindrical walls found in the models into bore segments in mm, taking each hole from
 * the top down while it does not widen. The overload for models finds the walls and hands them to
 * the other.
 */
#include <limits>

#include "core/holes/holes.h"
#include "core/holes/walls.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

std::optional<std::vector<BoreSegment>> _bore_analyze_all_holes(const HoleWalls& walls) {
  try {
    // Below 1 mm no end mill bores; exactly 1 mm still counts.
    const auto groups = detail::group_walls(walls.found, [](double radius) { return radius * 20.0 >= 1.0; });
    std::vector<BoreSegment> segments;
    for (const auto& group : groups) {
      double prev = std::numeric_limits<double>::infinity();
      const auto walls_down = detail::sorted_top_down(group.walls);
      // A hole whose top rim fails this test gives no segments, not even from its lower walls.
      if (!detail::top_rim_is_reachable(walls_down.front(), walls.setup_z, walls.to_wcs)) continue;
      for (const auto& wall : walls_down) {
        const double dia_mm = wall.radius_cm * 20.0;
        // Walls of 30, 20 and 25 mm from the top give 30 and 20; the wider 25 and everything below
        // it are left out.
        if (dia_mm > prev) break;
        segments.push_back(BoreSegment{wall.face, dia_mm, detail::faces_of(wall)});
        prev = dia_mm;
      }
    }
    if (segments.empty()) return std::nullopt;
    return segments;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<BoreSegment>> _bore_analyze_all_holes(const Ptr<host::ObjectCollection>& models,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform) {
  const auto walls = _hole_find_walls(models, setup_z_axis, modelToWcsTransform);
  return walls ? _bore_analyze_all_holes(*walls) : std::nullopt;
}

}  // namespace kelvane::core::holes
