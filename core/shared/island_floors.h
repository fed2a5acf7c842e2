// Island floors: up-facing floors with at least one island standing on them, the walls around their loops and
// the narrowest gap their islands leave. The island roughing claims them and the floor finish finishes them.
// Host lengths are centimetres in setup coordinates.
#pragma once

#include <vector>

#include "host/api/brep.h"

namespace kelvane::core {

// An up-facing floor with at least one island standing on it.
struct IslandFloor {
  host::Ptr<host::BRepFace> face;
  double z_level = 0;             // floor level, 4 decimals
  double depth = 0;               // models' top minus z_level
  double critical_gap = 99999.0;  // narrowest island clearance; 99999.0 when nothing was measured
};

// The wall edges of one boundary loop of a floor, in co-edge order.
struct ObstacleGroup {
  host::Ptr<host::BRepLoop> loop;
  std::vector<host::Ptr<host::BRepEdge>> wall_edges;
};

// The island floors of the models, in body and face order. Catches nothing.
std::vector<IslandFloor> scan_island_floors(const host::Ptr<host::ObjectCollection>& models,
                                            const host::Vector3D& setup_z_axis, const host::Matrix3D& pt_transform);

// Per boundary loop with a wall, the edges a wall stands on, in the order of the face's loops.
std::vector<ObstacleGroup> _shared_get_floor_obstacle_wall_edges(const host::Ptr<host::BRepFace>& floor_face,
                                                                 const host::Matrix3D& pt_transform);
// Narrowest edge-to-edge distance between island walls and from island walls to the outer wall; 99999.0
// when nothing was measured.
double _shared_get_floor_critical_gap(const host::Ptr<host::Application>& app,
                                      const host::Ptr<host::BRepFace>& floor_face, const host::Matrix3D& pt_transform);

}  // namespace kelvane::core
