#include "core/shared/reach.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/shared/face_heights.h"
#include "core/shared/room.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// A face is vertical in setup coordinates when its normal's Z is at most this.
constexpr double VERTICAL_THRESHOLD = 0.001;
constexpr double kRayStart = 0.01;
// Parameter steps each way in which the highest point of a face without a flat top is looked for.
constexpr int kTopSamples = 8;

bool is_fillet_type(host::SurfaceTypes t) {
  return t == host::SurfaceTypes::TorusSurfaceType || t == host::SurfaceTypes::CylinderSurfaceType ||
         t == host::SurfaceTypes::ConeSurfaceType;
}

double height(const host::Point3D& p, const host::Vector3D& z_dir) {
  return p.x * z_dir.x + p.y * z_dir.y + p.z * z_dir.z;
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
          if (std::abs(n.z) <= VERTICAL_THRESHOLD || is_fillet_type(surface_type(adj))) to_check.push_back(adj);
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

bool face_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir) {
  auto body = face ? face->body() : nullptr;
  if (!body) return true;
  if (is_up_facing_plane(face, z_dir)) return floor_is_reachable(face, z_dir, body);
  // A wall or a curved top: from its highest point, just off the face, where a ray up does not run along the
  // face itself.
  try {
    auto ev = require(face->evaluator(), "surface evaluator");
    host::Point3D start = face->pointOnFace();
    const host::BoundingBox2D range = ev->parametricRange();
    const host::Point2D lo = range.minPoint(), hi = range.maxPoint();
    // Cell centres, never the face's edges: at an edge the ray may run outside the opening the face lines (a
    // slot cut into a wall is open at the wall, yet no vertical tool gets into it).
    for (int i = 0; i < kTopSamples; ++i)
      for (int j = 0; j < kTopSamples; ++j) {
        const host::Point2D uv{lo.x + (hi.x - lo.x) * (i + 0.5) / kTopSamples,
                               lo.y + (hi.y - lo.y) * (j + 0.5) / kTopSamples};
        host::Point3D p;
        if (ev->isParameterOnFace(uv) && ev->getPointAtParameter(uv, p) && height(p, z_dir) > height(start, z_dir))
          start = p;
      }
    host::Vector3D off;
    evaluated(ev->getNormalAtPoint(start, off), "the face's normal");
    off.scaleBy(kRayStart);
    start.translateBy(off);
    return is_accessible(start, z_dir, body);
  } catch (...) {
    // A face the host cannot evaluate blocks nothing, as a ray it cannot cast.
    return true;
  }
}

bool loop_is_reachable(const host::Ptr<host::BRepLoop>& loop, const host::Vector3D& z_dir,
                       const host::Matrix3D& pt_transform, const host::Ptr<host::BRepBody>& body) {
  try {
    auto ring = loop_ring(loop, pt_transform);
    if (!ring || ring->empty()) return true;
    const InscribedCircle inside = largest_inscribed_circle(Region{{*ring}});
    if (!(inside.radius > 0)) return true;
    double top = kNoHeight;
    for (const auto& co : loop->coEdges()) {
      host::Point3D a, b;
      if (!evaluator_of(edge_of(co))->getEndPoints(a, b)) continue;
      a.transformBy(pt_transform);
      b.transformBy(pt_transform);
      top = std::max({top, a.z, b.z});
    }
    if (top <= kNoHeight) return true;
    host::Matrix3D to_model = pt_transform.copy();
    if (!to_model.invert()) return true;
    host::Point3D start{inside.x, inside.y, top};
    start.transformBy(to_model);
    return is_accessible(start, z_dir, body);
  } catch (...) {
    // A loop the host cannot read blocks nothing, as a ray it cannot cast.
    return true;
  }
}

}  // namespace kelvane::core
