// What a vertical tool reaches: the top of the wall standing at a floor's edge, and whether a tool coming down
// the setup's Z axis gets to a floor at all.
#pragma once

#include "host/api/brep.h"

namespace kelvane::core {

// Top of the wall that starts at `start_face`, climbing over vertical and fillet-like faces; never below
// floor_z_wcs.
double climb_to_top(const host::Ptr<host::BRepFace>& start_face, double floor_z_wcs, const host::Matrix3D& pt_transform,
                    const host::Matrix3D& vec_transform);

// True when no face of the body lies above the point along z_dir, and whenever the test cannot be made.
bool is_accessible(const host::Point3D& center_pt, const host::Vector3D& z_dir,
                   const host::Ptr<host::BRepBody>& target_body);

// The floor's centroid; the middle of its box when the host cannot give one.
host::Point3D floor_centre(const host::Ptr<host::BRepFace>& face);
// Where the reach test of a floor starts: `centre` when it lies on the face, else a point of the face.
host::Point3D floor_ray_origin(const host::Ptr<host::BRepFace>& face, const host::Point3D& centre);

// Whether a tool coming down z_dir reaches the floor: the ray test from floor_ray_origin(floor_centre). The
// lower wall of a tunnel or a side slot is not reachable.
bool floor_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir,
                        const host::Ptr<host::BRepBody>& body);
// Whether a tool coming down z_dir reaches a face of an island (its top, or its highest face when it has no flat
// top): a flat face as a floor, any other from just off its pointOnFace; against the body that holds it, and
// reachable when the face names no body.
bool face_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir);

// Whether a tool coming down z_dir gets into the opening a loop bounds (a through pocket's top): the ray test
// from the point inside the loop farthest from its edges, at the loop's highest point. Reachable when the loop
// cannot be read.
bool loop_is_reachable(const host::Ptr<host::BRepLoop>& loop, const host::Vector3D& z_dir,
                       const host::Matrix3D& pt_transform, const host::Ptr<host::BRepBody>& body);

}  // namespace kelvane::core
