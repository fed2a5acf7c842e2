// Blind-pocket floors: up-facing planar faces below the model top, bordered by walls that face back over them
// and reachable from the tool side.
#include <algorithm>
#include <cmath>

#include "core/pockets/pockets.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

namespace {

constexpr double kFacesUp = 0.9999;  // about 0.81 degree of tilt
constexpr double kAtTop = 0.01;      // a floor this close to the model top is the top
constexpr double kRise = 0.01;       // a neighbour must rise this much to be a wall
constexpr double kProbe = 0.001;     // inward probe from the edge midpoint
constexpr double kFacesFloor = 0.1;  // wall normal against the inward direction
constexpr double kMinDepth = 0.01;

struct WallScan {
  int wall_edge_count = 0;
  int total_edge_count = 0;
  double max_wall_h = 0.0;
};

// Whether the co-edge of the floor's outer loop borders a wall; the wall's height goes into `scan`.
void classify_coedge(const host::Ptr<host::BRepCoEdge>& co, const host::Ptr<host::BRepFace>& face,
                     const host::Vector3D& floor_normal, double floor_z_wcs, const host::Matrix3D& pt_transform,
                     const host::Matrix3D& vec_transform, WallScan& scan) {
  auto neighbor = face_across(co);
  if (!neighbor) return;
  if (!(box_max_z(neighbor->boundingBox(), pt_transform) - floor_z_wcs > kRise)) return;

  const host::Vector3D inward_vec = inward_from_edge(face, edge_of(co), floor_normal, kProbe);
  const host::Vector3D inward_wcs = horizontal_in_setup(inward_vec, vec_transform);
  const host::Vector3D n_norm_wcs = horizontal_in_setup(normal_at_point_on_face(neighbor), vec_transform);
  if (!(inward_wcs.dotProduct(n_norm_wcs) > kFacesFloor)) return;

  ++scan.wall_edge_count;
  const double actual_top_z = _pocket_climb_to_top(neighbor, floor_z_wcs, pt_transform, vec_transform);
  scan.max_wall_h = std::max(scan.max_wall_h, actual_top_z - floor_z_wcs);
}

}  // namespace

bool _pocket_floor_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir,
                                const host::Ptr<host::BRepBody>& body) {
  return floor_is_reachable(face, z_dir, body);
}

bool _pocket_is_accessible(const host::Point3D& center_pt, const host::Vector3D& z_dir,
                           const host::Ptr<host::BRepBody>& target_body) {
  return is_accessible(center_pt, z_dir, target_body);
}

std::vector<PocketCandidate> _pocket_scan_blind_pockets(const host::Ptr<host::ObjectCollection>& models,
                                                        const host::Vector3D& setup_z_axis,
                                                        const host::Matrix3D& pt_transform,
                                                        const host::Matrix3D& vec_transform) {
  std::vector<PocketCandidate> candidates;
  const auto all_bodies = _pocket_get_all_bodies(models);

  double model_top_z_wcs = kNoHeight;
  for (const auto& body : all_bodies)
    model_top_z_wcs = std::max(model_top_z_wcs, box_max_z(body->boundingBox(), pt_transform));

  for (const auto& body : all_bodies) {
    for (const auto& face : body->faces()) {
      if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) continue;
      const host::Vector3D floor_normal = normal_at_point_on_face(face);
      if (floor_normal.dotProduct(setup_z_axis) < kFacesUp) continue;

      const host::Point3D raw_center = floor_centre(face);
      host::Point3D center_wcs = raw_center.copy();
      center_wcs.transformBy(pt_transform);
      const double floor_z_wcs = center_wcs.z;
      if (std::abs(floor_z_wcs - model_top_z_wcs) < kAtTop) continue;

      WallScan scan;
      for (const auto& loop : face->loops()) {
        if (!loop->isOuter()) continue;
        for (const auto& co : loop->coEdges()) {
          ++scan.total_edge_count;
          classify_coedge(co, face, floor_normal, floor_z_wcs, pt_transform, vec_transform, scan);
        }
      }
      if (scan.wall_edge_count == 0) continue;
      const bool is_closed_pocket = scan.wall_edge_count == scan.total_edge_count;

      if (!_pocket_is_accessible(floor_ray_origin(face, raw_center), setup_z_axis, body)) continue;

      if (scan.max_wall_h > kMinDepth) candidates.push_back({face, scan.max_wall_h, floor_z_wcs, is_closed_pocket});
    }
  }
  return candidates;
}

}  // namespace kelvane::core::pockets
