#include "core/shared/reach.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/shared/face_heights.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// A face is vertical in setup coordinates when its normal's Z is at most this.
constexpr double VERTICAL_THRESHOLD = 0.001;
constexpr double kRayStart = 0.01;

bool is_fillet_type(host::SurfaceTypes t) {
  return t == host::SurfaceTypes::TorusSurfaceType || t == host::SurfaceTypes::CylinderSurfaceType ||
         t == host::SurfaceTypes::ConeSurfaceType;
}

host::Point3D box_mid(const host::Ptr<host::BoundingBox3D>& box) {
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  return {(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, (lo.z + hi.z) / 2.0};
}

}  // namespace

double climb_to_top(const host::Ptr<host::BRepFace>& start_face, double floor_z_wcs, const host::Matrix3D& pt_transform,
                    const host::Matrix3D& vec_transform) {
  std::set<std::string> visited;
  std::vector<host::Ptr<host::BRepFace>> to_check{start_face};
  double max_z = floor_z_wcs;
  while (!to_check.empty()) {
    auto face = to_check.back();
    to_check.pop_back();
    if (!visited.insert(face->entityToken()).second) continue;
    max_z = std::max(max_z, face_max_z(face, pt_transform));
    if (!is_fillet_type(surface_type(face))) continue;
    for (const auto& edge : face->edges()) {
      for (const auto& adj : edge->faces()) {
        if (!adj || adj == face || visited.count(adj->entityToken())) continue;
        try {
          host::Vector3D n = normal_at_point_on_face(adj);
          n.transformBy(vec_transform);
          if (std::abs(n.z) <= VERTICAL_THRESHOLD || is_fillet_type(surface_type(adj)))
            to_check.push_back(adj);
        } catch (...) {
          // A neighbour that cannot be read is not climbed.
        }
      }
    }
  }
  return max_z;
}

bool is_accessible(const host::Point3D& center_pt, const host::Vector3D& z_dir,
                   const host::Ptr<host::BRepBody>& target_body) {
  try {
    host::Point3D start_pt = center_pt.copy();
    host::Vector3D offset_vec = z_dir.copy();
    offset_vec.normalize();
    offset_vec.scaleBy(kRayStart);
    start_pt.translateBy(offset_vec);
    auto hits = target_body->findBRepUsingRay(start_pt, z_dir.copy(), host::BRepEntityTypes::BRepFaceEntityType);
    return !hits || hits->count() == 0;
  } catch (...) {
    // A ray the host cannot cast blocks nothing: the floor is taken as reachable.
    return true;
  }
}

host::Point3D floor_centre(const host::Ptr<host::BRepFace>& face) {
  try {
    return face->centroid();
  } catch (...) {
    // A face the host gives no centroid for is measured by its box.
    return box_mid(require(face->boundingBox(), "bounding box"));
  }
}

// The centroid of an L- or U-shaped floor lies in solid material, where a ray would hit the part itself: such
// floors are probed from a point of the face (same plane, so the height is unchanged).
host::Point3D floor_ray_origin(const host::Ptr<host::BRepFace>& face, const host::Point3D& centre) {
  try {
    return face->isPointOnFace(centre) ? centre : face->pointOnFace();
  } catch (...) {
    // A point test the host cannot make leaves the centre as it is.
    return centre;
  }
}

bool floor_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir,
                        const host::Ptr<host::BRepBody>& body) {
  return is_accessible(floor_ray_origin(face, floor_centre(face)), z_dir, body);
}

}  // namespace kelvane::core
