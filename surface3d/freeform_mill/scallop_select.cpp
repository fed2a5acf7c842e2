/*
 * Chooses the faces the scallop strategy may take, judging each by its surface type, its slope
 * against z_axis and the slopes of its neighbours. scallop_candidates runs three passes over the
 * models, for steep faces with their base fillets, shallow curved faces, and domes beside steep
 * faces, then merges the results by entity token. Nothing is claimed here, so the caller still has
 * to filter out faces that are already taken.
 */
#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using ST = host::SurfaceTypes;

// The plane type returned for a face without geometry is only a placeholder: callers must test
// has_geometry before they use the type.
ST type_of(const FacePtr& face, bool& has_geometry) {
  auto geom = face->geometry();
  has_geometry = geom != nullptr;
  return geom ? geom->surfaceType() : ST::PlaneSurfaceType;
}

}  // namespace

Faces FreeformMillModule::_filter_scallop_steep_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  const Faces all_faces = unblacklisted_faces_of(models);
  Faces steep;
  for (const auto& face : all_faces) {
    const double slope = _calculate_slope(face, z_axis);
    if (slope_below(slope, SLOPE_STEEP) || slope_above(slope, SLOPE_MAX)) continue;
    bool has_geometry = false;
    const ST type = type_of(face, has_geometry);
    if (!has_geometry) continue;
    // Planes and cones qualify by slope alone, while cylinders, spheres and splines must also
    // touch a floor. A torus matches neither branch and can enter only as a base fillet below.
    if (type == ST::PlaneSurfaceType || type == ST::ConeSurfaceType) {
      steep.push_back(face);
    } else if (type == ST::CylinderSurfaceType || type == ST::SphereSurfaceType || type == ST::NurbsSurfaceType) {
      if (_is_connected_to_floor(face, z_axis)) steep.push_back(face);
    }
  }
  // The fillets are searched among all the faces whatever their own slope, so this step can bring
  // in faces that the slope test above refused.
  for (const auto& fillet : _filter_blacklisted_surfaces(_find_scallop_base_fillets(steep, all_faces, z_axis)))
    steep.push_back(fillet);
  return steep;
}

Faces FreeformMillModule::_find_scallop_base_fillets(const Faces& /*steep_faces*/, const Faces& all_faces,
                                                     const host::Vector3D& z_axis) const {
  Faces base_fillets;
  std::unordered_set<std::string> tokens;
  for (const auto& face : all_faces) {
    bool has_geometry = false;
    const ST type = type_of(face, has_geometry);
    if (!has_geometry || (type != ST::CylinderSurfaceType && type != ST::TorusSurfaceType)) continue;
    for (const auto& adj : neighbours_of(face)) {
      // One neighbour under 10 degrees is enough. A cylinder between faces at 90 and 0 degrees
      // counts as a base fillet; one between faces at 90 and 45 does not.
      if (slope_below(_calculate_slope(adj, z_axis), 10.0)) {
        if (tokens.insert(face->entityToken()).second) base_fillets.push_back(face);
        break;
      }
    }
  }
  return base_fillets;
}

Faces FreeformMillModule::_filter_scallop_shallow_curved(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  Faces shallow;
  for (const auto& face : all_faces_of(models)) {
    bool has_geometry = false;
    const ST type = type_of(face, has_geometry);
    if (!has_geometry ||
        (type != ST::CylinderSurfaceType && type != ST::SphereSurfaceType && type != ST::NurbsSurfaceType))
      continue;
    // The limit is the lower bound of the steep pass, so a face exactly at SLOPE_STEEP is left to
    // that pass.
    if (slope_at_least(_calculate_slope(face, z_axis), SLOPE_STEEP)) continue;
    const bool on_floor = _is_connected_to_floor(face, z_axis);
    const bool on_steep = _is_scallop_connected_to_steep(face, z_axis);
    if (on_floor || on_steep) shallow.push_back(face);
  }
  return shallow;
}

Faces FreeformMillModule::_filter_scallop_dome_on_steep(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  Faces dome_surfaces;
  for (const auto& face : all_faces_of(models)) {
    bool has_geometry = false;
    const ST type = type_of(face, has_geometry);
    if (!has_geometry || (type != ST::CylinderSurfaceType && type != ST::SphereSurfaceType)) continue;
    if (slope_at_least(_calculate_slope(face, z_axis), SLOPE_STEEP)) continue;
    // Floor contact rules a face out here, whereas in the shallow pass it is one of the two ways
    // in.
    if (_is_connected_to_floor(face, z_axis)) continue;
    // Only cylinders need the plane wall; a sphere goes straight on to the steep neighbour test.
    if (type == ST::CylinderSurfaceType && !_is_scallop_connected_to_plane_wall(face, z_axis)) continue;
    if (_is_scallop_connected_to_steep(face, z_axis)) dome_surfaces.push_back(face);
  }
  return dome_surfaces;
}

bool FreeformMillModule::_is_scallop_connected_to_steep(const FacePtr& face, const host::Vector3D& z_axis) const {
  for (const auto& adj : neighbours_of(face)) {
    const double adj_slope = _calculate_slope(adj, z_axis);
    // Both ends are included, and a wall steeper than NEAR_VERTICAL does not count: a face
    // bordered only by such walls and flat faces gives false.
    if (slope_at_least(adj_slope, 35.0) && slope_at_most(adj_slope, NEAR_VERTICAL)) return true;
  }
  return false;
}

bool FreeformMillModule::_is_scallop_connected_to_plane_wall(const FacePtr& face, const host::Vector3D& z_axis) const {
  bool has_plane_wall = false, has_curved_wall = false;
  for (const auto& adj : neighbours_of(face)) {
    bool has_geometry = false;
    const ST adj_type = type_of(adj, has_geometry);
    if (!has_geometry) continue;
    const double adj_slope = _calculate_slope(adj, z_axis);
    // There is no upper limit here, unlike in the steep neighbour test, so fully vertical walls
    // count as well.
    if (slope_below(adj_slope, 35.0)) continue;
    if (adj_type == ST::PlaneSurfaceType) has_plane_wall = true;
    if (adj_type == ST::CylinderSurfaceType || adj_type == ST::TorusSurfaceType || adj_type == ST::NurbsSurfaceType)
      has_curved_wall = true;
  }
  // One curved wall outweighs any number of plane walls. Planes at 90 and 60 degrees give true; a
  // further cylinder at 60 turns that to false, while one at 20 changes nothing. Cones and spheres
  // set neither flag.
  return has_plane_wall && !has_curved_wall;
}

// Keeps list1 whole and in order, then appends the faces of list2 whose token is not yet present:
// A, B with B, C gives A, B, C.
Faces FreeformMillModule::_combine_scallop_surfaces(const Faces& list1, const Faces& list2) {
  Faces combined = list1;
  std::unordered_set<std::string> existing_tokens;
  for (const auto& face : list1) existing_tokens.insert(face->entityToken());
  for (const auto& face : list2)
    if (existing_tokens.insert(face->entityToken()).second) combined.push_back(face);
  return combined;
}

Faces FreeformMillModule::scallop_candidates(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  const Faces steep_surfaces = _filter_scallop_steep_surfaces(models, z_axis);
  const Faces shallow_curved = _filter_scallop_shallow_curved(models, z_axis);
  const Faces dome_on_steep = _filter_scallop_dome_on_steep(models, z_axis);
  return _combine_scallop_surfaces(_combine_scallop_surfaces(steep_surfaces, shallow_curved), dome_on_steep);
}

}  // namespace kelvane::freeform
