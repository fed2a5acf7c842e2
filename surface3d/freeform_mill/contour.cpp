#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using ST = host::SurfaceTypes;

}  // namespace

Faces FreeformMillModule::_filter_contour_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  const Faces all_faces = unblacklisted_faces_of(models);
  Faces steep;
  for (const auto& face : all_faces) {
    const double slope = _calculate_slope(face, z_axis);
    if (slope_at_least(slope, SLOPE_STEEP) && slope_at_most(slope, SLOPE_MAX) &&
        !_is_contour_groove_or_saddle(face, z_axis))
      steep.push_back(face);
  }
  for (const auto& fillet : _filter_blacklisted_surfaces(_find_contour_base_fillets(steep, all_faces, z_axis)))
    steep.push_back(fillet);
  return steep;
}

// A torus enters only as a fillet at a floor. A steep cylinder, sphere or free-form wall is contour work whether
// or not a floor touches it: no other strategy takes a wall that rises from another wall or from a free-form
// face.
bool FreeformMillModule::_is_contour_groove_or_saddle(const FacePtr& face, const host::Vector3D& /*z_axis*/) const {
  try {
    auto geom = face->geometry();
    return geom && geom->surfaceType() == ST::TorusSurfaceType;
  } catch (...) {
    // A face whose surface cannot be read is left to the band test.
    return false;
  }
}

Faces FreeformMillModule::_find_contour_base_fillets(const Faces& /*steep_faces*/, const Faces& all_faces,
                                                     const host::Vector3D& z_axis) const {
  Faces base_fillets;
  std::unordered_set<std::string> fillet_tokens;
  for (const auto& face : all_faces) {
    try {
      auto geom = face->geometry();
      if (!geom) continue;
      const ST type = geom->surfaceType();
      if (type != ST::CylinderSurfaceType && type != ST::TorusSurfaceType) continue;
      bool on_flat = false;
      for (const auto& adj : neighbours_of(face))
        if (slope_below(_calculate_slope(adj, z_axis), 10.0)) {
          on_flat = true;
          break;
        }
      if (!on_flat) continue;
      if (fillet_tokens.insert(face->entityToken()).second) base_fillets.push_back(face);
      for (const auto& tangent : face->tangentiallyConnectedFaces()) {
        if (!tangent || fillet_tokens.count(tangent->entityToken())) continue;
        auto tangent_geom = tangent->geometry();
        if (!tangent_geom) continue;
        const ST tangent_type = tangent_geom->surfaceType();
        if (tangent_type != ST::CylinderSurfaceType && tangent_type != ST::SphereSurfaceType &&
            tangent_type != ST::TorusSurfaceType)
          continue;
        if (slope_above(_calculate_slope(tangent, z_axis), SLOPE_MAX)) continue;
        fillet_tokens.insert(tangent->entityToken());
        base_fillets.push_back(tangent);
      }
    } catch (...) {
      // A face that cannot be examined ends its own work: what it added stays, the other faces are still looked at.
    }
  }
  return base_fillets;
}

StrategyResult FreeformMillModule::run_contour(const SetupPtr& setup, const ModelsPtr& models,
                                               const host::Vector3D& z_axis, const Tools& tools,
                                               const host::Ptr<host::CAM>& /*cam*/, const ToolChoices& choices) {
  StrategyResult result;
  try {
    const Faces steep_surfaces =
        faces_of(claims->filter_contour_faces(claim_list(_filter_contour_surfaces(models, z_axis))));
    if (steep_surfaces.empty()) return {};
    const auto surface_groups = _group_connected_surfaces(steep_surfaces);
    const double model_max_z = _get_model_max_z(models);
    long long group_idx = 0;
    for (size_t i = 0; i < surface_groups.size(); ++i) {
      const std::string group_name = "Contour Group " + std::to_string(i + 1);
      if (surface_groups[i].empty()) continue;
      if (_is_contour_groove_group(surface_groups[i], z_axis)) continue;
      if (_is_contour_tiny_fillet_group(surface_groups[i], z_axis)) continue;
      const Faces group = _filter_accessible_faces(surface_groups[i], z_axis);
      if (group.empty()) continue;
      const double group_height = _calculate_group_height(group, model_max_z);
      if (group_height < MIN_CONTOUR_HEIGHT - LENGTH_EPS_MM) continue;
      const bool has_base_fillet = _has_fillet_at_base(group, z_axis);
      finish_group(
          result, choices, group_idx++, group, tools, TOOL_MULTIPLIER_CONTOUR, "3D Contour - ", group_name,
          [&](const ToolPtr& tool, const Faces& faces, const std::string& name) {
            return _create_contour_op(setup, faces, tool, name, has_base_fillet, own_depth(faces));
          },
          &Finish3dClaims::register_contour_faces);
    }
  } catch (...) {
    // The strategy ends with what it has created.
  }
  return result;
}

OpPtr FreeformMillModule::_create_contour_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool,
                                             const std::string& name, bool machine_shallow, double depth_limit) const {
  try {
    auto op = add_operation(setup, "contour3d", tool, "3D Contour - " + name);
    if (!op) return nullptr;
    auto params = op->parameters();
    _set_param(params, "stockToLeave", mm_text(FINISH_STOCK));
    _set_param(params, "axialStockToLeave", mm_text(FINISH_STOCK));
    if (machine_shallow) _set_param(params, "machineShallowAreas", "true");
    set_bottom_height(params, depth_limit);
    set_block(params, {{"slopeConfinement", "true"}, {"slopeAngleFrom", "0.1 deg"}, {"slopeAngleTo", "89.9 deg"}});
    set_block(params, {{"direction", "'both ways'"}});
    set_block(params, {{"rampType", "'plunge'"}});
    if (machine_shallow)
      set_block(params, {{"maximumStepdown", "tool_diameter*0.1"},
                         {"shallowMinimumStepdown", "tool_diameter*0.08"},
                         {"shallowStepover", "tool_diameter*0.05"}});
    else
      set_block(params, {{"maximumStepdown", "tool_diameter*0.1"}});
    confine_to(op, faces);
    return op;
  } catch (...) {
    // An operation the host refuses to add or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

}  // namespace kelvane::freeform
