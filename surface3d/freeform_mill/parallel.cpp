#include <algorithm>
#include <unordered_set>

#include "common/face_samples.h"

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

Faces FreeformMillModule::_filter_parallel_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  Faces out;
  for (const auto& face : all_faces_of(models)) {
    try {
      auto geom = face->geometry();
      if (!geom || geom->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) continue;
      const double slope = _calculate_slope(face, z_axis);
      // From SLOPE_MIN on a plane is no floor and needs finishing; from SLOPE_STEEP on it is steep.
      if (slope_at_least(slope, SLOPE_STEEP) || slope_below(slope, SLOPE_MIN)) continue;
      out.push_back(face);
    } catch (...) {
      // A face whose surface or slope cannot be read is left out of the parallel candidates.
    }
  }
  return out;
}

bool FreeformMillModule::slopes_reach_band(const FacePtr& face) const {
  for (const auto& sample : kelvane::sample_face(face, FIT_SAMPLES_PER_SIDE)) {
    const double slope = kelvane::slope_degrees(sample.normal, VEC_TRANSFORM);
    if (slope_at_least(slope, SLOPE_MIN) && slope_at_most(slope, NEAR_VERTICAL)) return true;
  }
  return false;
}

Faces FreeformMillModule::finishing_leftovers(const ModelsPtr& models, const host::Vector3D& /*z_axis*/) const {
  Faces out;
  for (const auto& face : unblacklisted_faces_of(models))
    if (slopes_reach_band(face)) out.push_back(face);
  return out;
}

Faces FreeformMillModule::_expand_parallel_one_layer(const Faces& group, const host::Vector3D& /*z_axis*/) const {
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
          // A fillet another strategy finishes, or that no 3D strategy may select, stays out.
          if (_is_surface_blacklisted(neighbour) || claims->is_used(neighbour)) continue;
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
    // Last of the strategies, parallel also takes every 3D face the others left: a steep band within 3 mm of
    // the top, a group scallop cannot type, a group of small fillets. No face then goes without its pass.
    const Faces candidates = faces_of(claims->filter_parallel_faces(claim_list(
        _combine_scallop_surfaces(_filter_parallel_surfaces(models, z_axis), finishing_leftovers(models, z_axis)))));
    if (candidates.empty()) return {};
    const auto groups = _group_parallel_surfaces(candidates);
    long long group_idx = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      const std::string name = "Parallel Group " + std::to_string(i + 1);
      if (groups[i].empty()) continue;
      const Faces group = faces_of(claims->filter_parallel_faces(
          claim_list(_filter_accessible_faces(_expand_parallel_one_layer(groups[i], z_axis), z_axis))));
      // The fillets around a plane are finished with it, never instead of it: with none of its own planes
      // left to reach, the group makes no operation.
      const auto own = token_set_of(groups[i]);
      if (std::none_of(group.begin(), group.end(), [&](const FacePtr& f) { return own.count(f->entityToken()); }))
        continue;
      finish_group(
          result, choices, group_idx++, group, tools, TOOL_MULTIPLIER_PARALLEL, "Parallel - ", name,
          [&](const ToolPtr& tool, const Faces& faces, const std::string& op_name) {
            return _create_parallel_op(setup, faces, tool, op_name, own_depth(faces));
          },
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
    // An operation the host refuses to add or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

}  // namespace kelvane::freeform
