// The room a tool has in a selection, measured as the host measures it: the selection seen along the setup's Z as
// a planar region (curves as chords of the host's tolerance; inner loops whose faces go down are holes a tool
// passes over, the others islands), and the largest circle inside it. A tool of diameter D leaving radial stock s
// fits when D + 2 s stays within that circle's diameter less the host's chord tolerance.
//
// Lengths in centimetres, in the setup's X and Y.
#pragma once

#include <optional>
#include <vector>

#include "host/api/brep.h"

namespace kelvane::core {

// ---- Regions --------------------------------------------------------------------------------------------------

struct PlanarPoint {
  double x = 0, y = 0;
};
using Ring = std::vector<PlanarPoint>;

// Outer boundaries and islands alike: a point lies in the region when an odd number of rings encloses it.
struct Region {
  std::vector<Ring> rings;
};

// The circle deepest inside a region; radius 0 for a region that encloses nothing.
struct InscribedCircle {
  double x = 0, y = 0;
  double radius = 0;
};

// The largest circle inside the region, found to within `precision` (cm).
InscribedCircle largest_inscribed_circle(const Region& region, double precision = 1e-5);

// ---- Regions of selections ------------------------------------------------------------------------------------

// The host's chord tolerance, cm: curves of a selection become chords no farther than this from them.
inline constexpr double HOST_CHORD_CM = 0.001;

// The loop as one ring in loop order; nothing when one of its edges cannot be discretised.
std::optional<Ring> loop_ring(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform);
// A face seen from the setup's Z, as a pocket selection of it: its outer loop less the islands standing in its
// inner loops (an inner loop whose faces all stay below its rim is a hole, and part of the region). Nothing when
// an edge cannot be discretised.
std::optional<Region> face_region(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform);

// ---- Fit --------------------------------------------------------------------------------------------------------

// The radius of the largest circle in the face's region, cm; nothing when the face cannot be read.
std::optional<double> face_room(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform);
// The same for the region a loop encloses (a through pocket's boundary).
std::optional<double> loop_room(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform);

// Whether a tool of `diameter_cm` leaving `radial_stock_cm` on the walls fits a room of `room_radius_cm`.
bool fits_room(double diameter_cm, double radial_stock_cm, double room_radius_cm);

}  // namespace kelvane::core
