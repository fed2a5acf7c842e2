// The widest sloped band (chamfer or rounded edge) around an island's top, as a horizontal run.
#include <cmath>

#include "common/rounding.h"
#include "core/finish/finish.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

double _island_measure_chamfer_width(const host::Ptr<host::BRepFace>& top_face, const host::Matrix3D& vec_transform,
                                     const host::Matrix3D& pt_transform) {
  try {
    double max_width = 0.0;
    const std::string top_token = top_face->entityToken();
    for (const auto& loop : top_face->loops()) {
      if (!loop->isOuter()) continue;
      for (const auto& co : loop->coEdges()) {
        host::Ptr<host::BRepFace> neighbour;
        for (const auto& f : edge_of(co)->faces()) {
          if (f->entityToken() != top_token) {
            neighbour = f;
            break;
          }
        }
        if (!neighbour) continue;
        host::Vector3D n = normal_at_point_on_face(neighbour);
        n.transformBy(vec_transform);
        const double nz = std::abs(n.dotProduct(host::Vector3D::create(0, 0, 1)));
        // Vertical walls and flat faces are no bands.
        if (!(nz > 0.01 && nz < 0.99)) continue;
        const auto [low, high] = _island_get_face_z_range_wcs(neighbour, pt_transform);
        const double h = std::abs(high - low);
        if (h < 0.01) continue;
        const auto type = surface_type(neighbour);
        double width = h;
        if (type != host::SurfaceTypes::TorusSurfaceType && type != host::SurfaceTypes::EllipticalConeSurfaceType &&
            type != host::SurfaceTypes::NurbsSurfaceType) {
          const double nxy = std::sqrt(1 - nz * nz);
          width = h * (nz / nxy);
        }
        if (width > max_width) max_width = width;
      }
    }
    return kelvane::round_half_even(max_width, 4);
  } catch (...) {
    // A face or neighbour the host cannot read (a HostError) measures no chamfer: 0 keeps the island's tools as
    // without one.
    return 0.0;
  }
}

}  // namespace kelvane::core::finish
