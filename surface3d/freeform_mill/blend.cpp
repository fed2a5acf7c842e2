#include <algorithm>

#include "common/face_samples.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using ST = host::SurfaceTypes;

}  // namespace

// Whether a neighbour of the face is a floor (flatter than 10 degrees) and whether one is a wall (steeper than 80
// degrees, a hole's wall aside).
std::pair<bool, bool> FreeformMillModule::floor_and_wall_beside(const FacePtr& face,
                                                                const host::Vector3D& z_axis) const {
  bool has_horizontal = false, has_vertical = false;
  for (const auto& adj : neighbours_of(face)) {
    const double adj_slope = _calculate_slope(adj, z_axis);
    if (slope_below(adj_slope, 10.0)) has_horizontal = true;
    if (slope_above(adj_slope, 80.0)) {
      auto adj_geom = adj->geometry();
      const bool hole_wall =
          adj_geom && adj_geom->surfaceType() == ST::CylinderSurfaceType && _is_vertical_cylinder_hole(adj, z_axis);
      if (!hole_wall) has_vertical = true;
    }
  }
  return {has_horizontal, has_vertical};
}

Faces FreeformMillModule::_filter_blend_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const {
  Faces result;
  Faces patches;
  for (const auto& face : all_faces_of(models)) {
    try {
      if (!face || _is_surface_blacklisted(face)) continue;
      auto geom = face->geometry();
      if (!geom) continue;
      const ST geom_type = geom->surfaceType();
      if (geom_type == ST::NurbsSurfaceType || geom_type == ST::SphereSurfaceType) {
        patches.push_back(face);
        continue;
      }
      double radius_mm = 0;
      if (geom_type == ST::CylinderSurfaceType) {
        auto cyl = host::cast<host::Cylinder>(geom);
        if (!cyl) continue;
        radius_mm = cyl->radius() * 10.0;
      } else if (geom_type == ST::TorusSurfaceType) {
        auto torus = host::cast<host::Torus>(geom);
        if (!torus) continue;
        radius_mm = torus->minorRadius() * 10.0;
      } else {
        continue;
      }
      if (radius_mm < BLEND_MIN_RADIUS - LENGTH_EPS_MM) continue;
      const double slope = _calculate_slope(face, z_axis);
      if (geom_type == ST::CylinderSurfaceType) {
        if (slope_below(slope, BLEND_SLOPE_MIN) || slope_above(slope, BLEND_SLOPE_MAX)) continue;
        if (_is_cylinder_hole(face, z_axis) || _is_vertical_cylinder(face, z_axis)) continue;
      } else if (slope_above(slope, 70.0)) {
        continue;
      }
      const auto [has_horizontal, has_vertical] = floor_and_wall_beside(face, z_axis);
      const bool blend =
          geom_type == ST::CylinderSurfaceType ? has_horizontal && has_vertical : has_horizontal || has_vertical;
      if (blend) result.push_back(face);
    } catch (...) {
      // A face the host cannot examine is left out of the blend candidates.
    }
  }
  // Where a floor round turns a rounded corner the kernel often writes the corner as a spline or a sphere patch:
  // a corner blend like a torus, joined tangentially to the rounds it links. Taking it keeps the round along
  // the whole wall one blend, finished by one ball.
  const auto blend_tokens = token_set_of(result);
  for (const auto& face : patches) {
    try {
      const auto tangent = face->tangentiallyConnectedFaces();
      if (std::none_of(tangent.begin(), tangent.end(),
                       [&](const FacePtr& f) { return f && blend_tokens.count(f->entityToken()); }))
        continue;
      const auto hollow = kelvane::smallest_hollow_radius(kelvane::sample_face(face, 5));
      if (!hollow || *hollow * 10.0 < BLEND_MIN_RADIUS - SPLINE_RADIUS_TOL_MM) continue;
      if (slope_above(_calculate_slope(face, z_axis), 70.0)) continue;
      const auto [has_horizontal, has_vertical] = floor_and_wall_beside(face, z_axis);
      if (has_horizontal || has_vertical) result.push_back(face);
    } catch (...) {
      // A patch the host cannot examine is left out; the rounds it joins are still blends.
    }
  }
  return result;
}

StrategyResult FreeformMillModule::run_blend(const SetupPtr& setup, const ModelsPtr& models,
                                             const host::Vector3D& z_axis, const Tools& tools,
                                             const host::Ptr<host::CAM>& /*cam*/, const ToolChoices& choices) {
  StrategyResult result;
  try {
    const Faces blend_surfaces = _filter_blend_surfaces(models, z_axis);
    if (blend_surfaces.empty()) return {};
    const auto surface_groups = _group_connected_surfaces(blend_surfaces);
    long long group_idx = 0;
    for (size_t i = 0; i < surface_groups.size(); ++i) {
      const std::string group_name = "Blend Edge " + std::to_string(i + 1);
      if (surface_groups[i].empty()) continue;
      const Faces group = _filter_accessible_faces(surface_groups[i], z_axis);
      if (group.empty()) continue;
      finish_group(
          result, choices, group_idx++, group, tools, TOOL_MULTIPLIER_BLEND, "Blend - ", group_name,
          [&](const ToolPtr& tool, const Faces& faces, const std::string& name) {
            return _create_blend_op(setup, faces, tool, name, own_depth(faces));
          },
          &Finish3dClaims::register_blend_faces);
    }
  } catch (...) {
    // The strategy ends with what it has created.
  }
  return result;
}

OpPtr FreeformMillModule::_create_blend_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool,
                                           const std::string& name, double depth_limit) const {
  OpPtr op;
  try {
    op = add_operation(setup, "blend", tool, "Blend - " + name);
    if (!op) return nullptr;
  } catch (...) {
    // An operation the host refuses to add (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
  auto params = op->parameters();
  const host::Entities entities(faces.begin(), faces.end());
  set_block(params, {{"geodesicDriveMode", "'auto_surf_boundary'"}});
  bool drive_made = false;
  try {
    if (auto drive = params->itemByName("driveSurfaces")) {
      try {
        auto value = host::cast<host::CadObjectParameterValue>(drive->value());
        if (!value) throw host::HostError("drive surfaces take no faces");
        value->setValue(entities);
        drive_made = true;
      } catch (...) {
        // The drive surfaces refused as entities (a HostError): tried again below as a collection.
        try {
          auto collection = host::ObjectCollection::create();
          for (const auto& face : faces) collection->add(face);
          auto value = host::cast<host::CadObjectParameterValue>(drive->value());
          if (value) {
            value->setValue(collection->items());
            drive_made = true;
          }
        } catch (...) {
          // Drive surfaces refused in both forms: the machine group fallback below selects the faces.
        }
      }
    }
  } catch (...) {
    // A drive parameter that cannot be read makes no drive selection: the fallback below is tried.
  }
  if (!drive_made) {
    try {
      auto param = params->itemByName("checkSurfaceSelectionSets");
      auto value = param ? host::cast<host::CadMachineAvoidGroupsParameterValue>(param->value()) : nullptr;
      if (value) {
        auto groups = value->getMachineAvoidGroups();
        try {
          if (auto model = groups->defaultGroup(host::DefaultGroupType::Model_GroupType))
            model->setMachineMode(host::MachiningMode::Avoid_MachiningMode);
        } catch (...) {
          // A model group the host refuses keeps its mode: the drive faces are still selected.
        }
        try {
          auto drive = groups->defaultGroup(host::DefaultGroupType::Drive_GroupType);
          if (!drive) throw host::HostError("no drive group");
          drive->setInputGeometry(entities);
          drive->setMachineMode(host::MachiningMode::Machine_MachiningMode);
        } catch (...) {
          // The drive group refused (a HostError): tried again below as a group of its own.
          try {
            auto group = groups->createNewMachineAvoidDirectSelectionGroup();
            group->setInputGeometry(entities);
            group->setMachineMode(host::MachiningMode::Machine_MachiningMode);
          } catch (...) {
            // Neither group takes the faces: the drive stays the host's default, and the operation is still made.
          }
        }
        value->applyMachineAvoidGroups(groups);
      }
    } catch (...) {
      // Machine groups the host refuses leave the operation on the host's default drive: bottom and stock still follow.
    }
  }
  set_bottom_height(params, depth_limit);
  set_block(params, {{"stockToLeave", mm_text(FINISH_STOCK)}});
  return op;
}

}  // namespace kelvane::freeform
