// Over-island candidates: island tops lying below the top of their own body, where material stands above an
// island inside a part whose highest point is elsewhere.
#include <cmath>
#include <map>

#include "core/rough/rough.h"
#include "core/shared/face_heights.h"
#include "core/shared/island_scan.h"
#include "core/shared/reach.h"
#include "core/shared/setup_context.h"

namespace kelvane::core::rough {

namespace {

constexpr double kLevel = 0.01;
constexpr double kMissingTop = -99990.0;

// Only a flat top at the group's top height can bound a clearing that goes down to it: a wall or a curved face
// selected as a pocket would give the host no floor to clear to.
std::vector<host::Ptr<host::BRepFace>> group_tops(const IslandGroup& group, const host::Vector3D& setup_z_axis,
                                                  const host::Matrix3D& pt_transform) {
  std::vector<host::Ptr<host::BRepFace>> tops;
  for (const auto& face : group.all_faces) {
    if (!is_up_facing_plane(face, setup_z_axis)) continue;
    const auto [lo, hi] = _rough_get_face_z_range_wcs(face, pt_transform);
    if (std::abs((lo + hi) / 2.0 - group.max_z) <= kLevel) tops.push_back(face);
  }
  return tops;
}

}  // namespace

std::vector<OverIslandCandidate> _over_island_scan(const host::Ptr<host::ObjectCollection>& models,
                                                   const host::Vector3D& setup_z_axis,
                                                   const host::Matrix3D& pt_transform,
                                                   const host::Matrix3D& vec_transform) {
  const IslandScan islands = scan_islands(models, setup_z_axis, pt_transform, vec_transform);
  if (islands.groups.empty()) return {};
  std::vector<host::Ptr<host::BRepFace>> faces;
  for (const auto& [key, group] : islands.groups)
    for (const auto& f : group_tops(group, setup_z_axis, pt_transform))
      if (face_is_reachable(f, setup_z_axis)) faces.push_back(f);
  if (faces.empty()) return {};

  std::map<std::string, double> body_top;
  for (const auto& body : _rough_get_all_bodies(models))
    body_top[body->entityToken()] = _get_body_bbox_max_z_wcs(body, pt_transform);
  double highest = -99999.0;
  for (const auto& [token, top] : body_top) highest = std::max(highest, top);

  std::vector<OverIslandCandidate> candidates;
  for (const auto& face : faces) {
    const auto [lo, hi] = _rough_get_face_z_range_wcs(face, pt_transform);
    const double mid = (lo + hi) / 2.0;
    auto body = face->body();
    double top = -99999.0;
    if (body) {
      if (auto it = body_top.find(body->entityToken()); it != body_top.end()) top = it->second;
    }
    if (top < kMissingTop) top = body_top.empty() ? -99999.0 : highest;
    if (mid < top - kLevel) candidates.push_back({face, mid, (top - mid) * 10.0, top});
  }
  return candidates;
}

}  // namespace kelvane::core::rough
