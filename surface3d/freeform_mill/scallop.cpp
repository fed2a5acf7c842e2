/*
 * Turns the faces suited to scallop finishing into operations, or into planned entries when
 * CALL_PLAN is set. Candidates pass the claims filter and are split into connected groups; each
 * group is then typed, trimmed and, for a groove, widened before finish_group picks the balls and
 * calls back for one operation per pick. finish_group also claims faces as it goes, so order
 * matters: a later group gets only what the earlier ones left.
 */
#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using ST = host::SurfaceTypes;

}  // namespace

StrategyResult FreeformMillModule::run_scallop(const SetupPtr& setup, const ModelsPtr& models,
                                               const host::Vector3D& z_axis, const Tools& tools,
                                               const host::Ptr<host::CAM>& /*cam*/, const ToolChoices& choices) {
  StrategyResult result;
  try {
    const Faces scallop_surfaces =
        faces_of(claims->filter_scallop_faces(claim_list(scallop_candidates(models, z_axis))));
    if (scallop_surfaces.empty()) return {};
    const auto surface_groups = _group_connected_surfaces(scallop_surfaces);
    long long group_idx = 0;
    for (size_t i = 0; i < surface_groups.size(); ++i) {
      // The name counts the connected groups, while group_idx counts only those that reach
      // finish_group, where it is the key into custom_tools. If the first group is dropped,
      // "Scallop Group 2" has index 0.
      const std::string group_name = "Scallop Group " + std::to_string(i + 1);
      const auto typed = scallop_group(surface_groups[i], models, z_axis, true);
      if (!typed) continue;
      // An earlier group widened over some of these faces and finishes them already.
      const Faces group = faces_of(claims->filter_scallop_faces(claim_list(typed->second)));
      if (group.empty()) continue;
      // finish_group appends one untyped entry per ball it picks, so the size before the call
      // marks where this group's entries begin. With 3 entries before and 5 after, entries 3 and 4
      // receive the type.
      const size_t planned = CALL_PLAN ? CALL_PLAN->size() : 0;
      finish_group(
          result, choices, group_idx++, group, tools, TOOL_MULTIPLIER_SCALLOP, "Scallop - ", group_name,
          [&](const ToolPtr& tool, const Faces& faces, const std::string& name) {
            // The depth comes from the faces of this pick, not from the whole group, since
            // finish_group may split a group between several balls.
            return _create_scallop_op(setup, faces, tool, name, own_depth(faces));
          },
          &Finish3dClaims::register_scallop_faces);
      for (size_t k = planned; CALL_PLAN && k < CALL_PLAN->size(); ++k) (*CALL_PLAN)[k].type = typed->first;
    }
  } catch (...) {
    // The strategy ends with what it has created.
  }
  return result;
}

// Returns the group's type with the faces to finish, or nullopt when the group has no type, counts
// as a tiny fillet or has no accessible face left.
std::optional<std::pair<std::string, Faces>> FreeformMillModule::scallop_group(Faces group, const ModelsPtr& models,
                                                                               const host::Vector3D& z_axis,
                                                                               bool widen_grooves) const {
  if (group.empty()) return std::nullopt;
  const auto group_type = _get_scallop_group_type(group, z_axis);
  if (!group_type) return std::nullopt;
  if (*group_type == "dome_steep") group = _filter_scallop_dome_group(group, z_axis);
  if (_is_scallop_tiny_fillet_group(group, z_axis)) return std::nullopt;
  if (widen_grooves && *group_type == "groove") group = _expand_scallop_groove_one_layer(group, models, z_axis);
  // Runs after the widening, so the neighbours added to a groove go through the access filter too.
  group = _filter_accessible_faces(group, z_axis);
  if (group.empty()) return std::nullopt;
  return std::make_pair(*group_type, std::move(group));
}

Faces FreeformMillModule::_expand_scallop_groove_one_layer(const Faces& group, const ModelsPtr& /*models*/,
                                                           const host::Vector3D& z_axis) const {
  std::unordered_set<std::string> original_tokens, added_tokens;
  for (const auto& face : group) original_tokens.insert(face->entityToken());
  Faces added;
  // Walks the original group and not the growing result, which keeps the widening to one layer: a
  // neighbour's own neighbours are not reached.
  for (const auto& face : group) {
    for (const auto& edge : face->edges()) {
      if (!edge) continue;
      for (const auto& neighbor : edge->faces()) {
        if (!neighbor) continue;
        const std::string n_token = neighbor->entityToken();
        if (original_tokens.count(n_token) || added_tokens.count(n_token)) continue;
        try {
          // A face another group or strategy finishes, or that no 3D strategy may select, stays out.
          if (_is_surface_blacklisted(neighbor) || claims->is_used(neighbor)) continue;
          auto geom = neighbor->geometry();
          if (!geom) continue;
          const ST type = geom->surfaceType();
          const double slope = _calculate_slope(neighbor, z_axis);
          bool take = false;
          // Planes, tori and splines join when they are neither flat nor vertical, cylinders only
          // when shallow, and other types not at all. At 45 degrees a torus is taken and a
          // cylinder is not; at 0 degrees it is the cylinder that is taken and a plane that is
          // not.
          if (type == ST::PlaneSurfaceType || type == ST::TorusSurfaceType || type == ST::NurbsSurfaceType)
            take = slope_above(slope, 0.1) && slope_below(slope, 89.9);
          else if (type == ST::CylinderSurfaceType)
            take = slope_below(slope, 30.0);
          if (take) {
            added.push_back(neighbor);
            added_tokens.insert(n_token);
          }
        } catch (...) {
          // A neighbour that cannot be examined is not added: the groove widens by the others.
        }
      }
    }
  }
  Faces out = group;
  out.insert(out.end(), added.begin(), added.end());
  return out;
}

OpPtr FreeformMillModule::_create_scallop_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool,
                                             const std::string& name, double depth_limit) const {
  try {
    auto op = add_operation(setup, "scallop", tool, "Scallop - " + name);
    if (!op) return nullptr;
    auto params = op->parameters();
    _set_param(params, "stockToLeave", mm_text(FINISH_STOCK));
    _set_param(params, "axialStockToLeave", mm_text(FINISH_STOCK));
    // A depth_limit of 0 or less writes nothing here, so the bottom height stays as add_operation
    // left it.
    set_bottom_height(params, depth_limit);
    // set_block stops at the first parameter it cannot find or set, so direction has its own block
    // and cannot hold back the steps below.
    set_block(params, {{"direction", "'both ways'"}});
    set_block(params, {{"stepover", "tool_diameter*0.05"}, {"stepdown", "tool_diameter*0.08"}});
    confine_to(op, faces);
    return op;
  } catch (...) {
    // An operation the host refuses to add or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

}  // namespace kelvane::freeform
