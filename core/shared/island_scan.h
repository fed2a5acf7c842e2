// The islands standing on the setup's up-facing floors, as the island roughing, the over-island roughing and
// the island finish see them: every inner loop of a floor that bounds a boss, climbed into its faces and filed
// under its height and base lift, with the narrowest gap it leaves on its floor.
//
// Host lengths are centimetres; heights are Z in setup coordinates unless a name ends in _mm.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/api/brep.h"

namespace kelvane::core {

// The faces of one island found from its footprint loop.
struct IslandFaceSet {
  std::vector<host::Ptr<host::BRepFace>> all_faces;  // after the base filter
  bool has_vertical_wall = false;
  double max_z = 0;        // highest vertex of the collected faces; the floor when nothing higher
  double base_lift_z = 0;  // where the vertical walls begin above a base fillet or chamfer; else the floor
};

// Islands of one height and base lift standing on floors of one height.
struct IslandGroup {
  std::vector<host::Ptr<host::BRepFace>> all_faces;  // each face once, by entity token
  double floor_z = 0;                                // the first island's floor
  double max_z = 0;                                  // the highest top among the group's islands
  double base_lift_mm = 0;                           // the key's base lift
  double total_h_mm = 0;                             // the key's total height
  double gap = 99999.0;                              // narrowest floor gap among the group's islands
};
// (total height, base lift, floor height in setup Z), mm rounded to 4 decimals. The floor's height keeps islands
// of equal height on floors of different depth apart: each has its own band to finish and its own top.
using IslandGroupKey = std::tuple<double, double, double>;
struct IslandScan {
  std::vector<std::pair<IslandGroupKey, IslandGroup>> groups;  // in the order their first island is met
  std::map<std::string, double> face_gap_map;                  // always empty: the gap lives in each group
};

// Islands of the models grouped by height and base lift, with the narrowest gap around each group; an island whose
// top a tool coming down the setup's Z cannot reach is none. Catches nothing.
IslandScan scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                        const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform);

// The boss bounded by an inner loop of the floor, climbed from the loop upward; the empty set (heights at
// `floor_z`) when the loop bounds a hole or a recess.
IslandFaceSet collect_island_faces(const host::Ptr<host::BRepFace>& floor_face, const host::Ptr<host::BRepLoop>& loop,
                                   double floor_z, const host::Matrix3D& pt_transform,
                                   const host::Matrix3D& vec_transform);

// The face a tool reaches the island by: its flat top at the island's height, else its highest face; null for an
// island without faces.
host::Ptr<host::BRepFace> island_top_face(const IslandFaceSet& island, const host::Vector3D& setup_z_axis,
                                          const host::Matrix3D& pt_transform);

// Narrowest edge-to-edge distance from the loop to every other loop of the floor; 99999.0 when nothing was
// measured. A measurement the host cannot make is passed over.
double island_gap_on_floor(const host::Ptr<host::BRepLoop>& target_loop, const host::Ptr<host::BRepFace>& floor_face);
// The same against the other entries of `all_loops` only.
double island_gap_among(const host::Ptr<host::BRepLoop>& target_loop,
                        const std::vector<host::Ptr<host::BRepLoop>>& all_loops);

}  // namespace kelvane::core
