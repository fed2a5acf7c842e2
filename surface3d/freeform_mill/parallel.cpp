#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

Faces FreeformMillModule::_filter_parallel_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  Faces out;
  for (const auto& face : all_faces_of(models)) {
    try {
      auto geom = face->geometry();
      if (!geom || geom->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) continue;
      const double slope = _calculate_slope(face, z_axis);
      if (slope >= SLOPE_STEEP || slope <= SLOPE_MIN) continue;
      out.push_back(face);
    } catch (...) {
      // A face whose surface or slope cannot be read is left out of the parallel candidates.
    }
  }
  return out;
}

Faces FreeformMillModule::_expand_parallel_one_layer(const Faces& group, const host::Vector3D& /*z_axis*/) {
  if (group.empty()) return group;
  Faces widened = group;
  std::unordered_set<std::string> collected;
  for (const auto& face : group) collected.insert(face->entityToken());
  for (const auto& face : group) {
    try {
      for (const auto& edge : face->edges()) {
        if (!edge) continue;
        for (const auto& neighbour : edge->faces()) {
          if (!neighbour || collected.count(neighbour->entityToken())) continue;
          auto geom = neighbour->geometry();
          if (!geom) continue;
          const auto type = geom->surfaceType();
          if (type != host::SurfaceTypes::CylinderSurfaceType && type != host::SurfaceTypes::TorusSurfaceType &&
              type != host::SurfaceTypes::NurbsSurfaceType)
            continue;
          widened.push_back(neighbour);
          collected.insert(neighbour->entityToken());
        }
      }
    } catch (...) {
      // A face whose edges or neighbours cannot be read widens the group by what it gave so far.
    }
  }
  return widened;
}

StrategyResult FreeformMillModule::run_parallel(const SetupPtr& setup, const ModelsPtr& models,
                                                const host::Vector3D& z_axis, const Tools& tools,
                                                const host::Ptr<host::CAM>& /*cam*/, const ToolChoices& choices) {
  StrategyResult result;
  try {
    const Faces candidates =
        faces_of(claims->filter_parallel_faces(claim_list(_filter_parallel_surfaces(models, z_axis))));
    if (candidates.empty()) return {};
    const auto groups = _group_parallel_surfaces(candidates);
    const double model_max_z = _get_model_max_z(models);
    long long group_idx = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      const std::string name = "Parallel Group " + std::to_string(i + 1);
      if (groups[i].empty()) continue;
      const Faces group = _filter_accessible_faces(_expand_parallel_one_layer(groups[i], z_axis), z_axis);
      if (group.empty()) continue;
      const double depth = _calculate_group_height(group, model_max_z);
      finish_group(
          result, choices, group_idx++, group, tools, TOOL_MULTIPLIER_PARALLEL,
          [&](const ToolPtr& tool) { return _create_parallel_op(setup, group, tool, name, depth); },
          &Finish3dClaims::register_parallel_faces);
    }
  } catch (...) {
    // The strategy ends with what it has created.
  }
  return result;
}

OpPtr FreeformMillModule::_create_parallel_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool,
                                              const std::string& name, double depth_limit) const {
  try {
    auto op = add_operation(setup, "parallel", tool, "Parallel - " + name);
    if (!op) return nullptr;
    auto params = op->parameters();
    _set_param(params, "stockToLeave", mm_text(FINISH_STOCK));
    set_block(params, {{"stepover", "tool_diameter*0.05"}});
    set_bottom_height(params, depth_limit);
    confine_to(op, faces);
    return op;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace kelvane::freeform
