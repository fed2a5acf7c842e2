#include <unordered_set>

#include "common/number_text.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

std::string product_id_or_size(const ToolPtr& tool) {
  try {
    if (auto param = tool->parameters()->itemByName("tool_productId")) {
      if (auto text = host::cast<host::StringParameterValue>(param->value())) return text->value();
    }
  } catch (...) {
    // A product id that cannot be read: the tool is named by its diameter.
  }
  return "D" + kelvane::fixed_text(FreeformMillModule::_get_tool_diameter(tool), 1);
}

json tool_entries(const Tools& tools) {
  json out = json::array();
  for (const auto& tool : tools)
    out.push_back({{"name", product_id_or_size(tool)}, {"diameter", FreeformMillModule::_get_tool_diameter(tool)}});
  return out;
}

}  // namespace

json FreeformMillModule::scan_for_preview_3d(const std::optional<std::string>& tool_library_path) {
  json record = {{"rough_tools", json::array()},    {"finish_tools", json::array()},
                 {"blend_groups", json::array()},   {"scallop_groups", json::array()},
                 {"contour_groups", json::array()}, {"parallel_groups", json::array()},
                 {"all_3d_tokens", json::array()}};
  CallScope scope(*this, tool_library_path);
  std::vector<std::string> token_list;
  std::unordered_set<std::string> token_set;
  ModelsPtr models;
  host::Vector3D z_axis;
  Tools balls;
  try {
    const auto cam_context = _get_cam_context(host::Application::get());
    if (!cam_context) return record;
    claims->clear_global_registry();
    models = cam_context->setup->models();
    z_axis = cam_context->z_axis;
    use_context(*cam_context);
    balls = _get_ball_end_mills(cam_context->cam);
    const Tools flats = _get_flat_end_mills(cam_context->cam);
    record["rough_tools"] = tool_entries(flats);
    record["finish_tools"] = tool_entries(balls);
  } catch (...) {
    return record;
  }

  auto list_group = [&](const char* key, const Faces& faces, double multiplier, const char* type = nullptr) {
    json group = {{"entity_tokens", json::array()}, {"suggested_tool", "Auto"}, {"face_count", 0}};
    size_t count = 0;
    for (const auto& face : faces) {
      if (!face) continue;
      const std::string token = face->entityToken();
      group["entity_tokens"].push_back(token);
      if (token_set.insert(token).second) token_list.push_back(token);
      ++count;
    }
    if (auto tool = _select_finish_tool(faces, balls, multiplier))
      group["suggested_tool"] = "D" + kelvane::fixed_text(_get_tool_diameter(tool), 1);
    group["face_count"] = count;
    if (type) group["type"] = type;
    record[key].push_back(std::move(group));
  };

  try {
    const Faces candidates = _filter_blend_surfaces(models, z_axis);
    for (const auto& group : candidates.empty() ? std::vector<Faces>{} : _group_connected_surfaces(candidates)) {
      if (group.empty()) continue;
      claims->register_blend_faces(claim_list(group));
      list_group("blend_groups", group, TOOL_MULTIPLIER_BLEND);
    }
  } catch (...) {
    // The preview only forecasts: a failing section keeps the rows it listed, and the next sections still run.
  }
  try {
    const Faces candidates = faces_of(claims->filter_scallop_faces(claim_list(scallop_candidates(models, z_axis))));
    for (const auto& group : candidates.empty() ? std::vector<Faces>{} : _group_connected_surfaces(candidates)) {
      const auto typed = scallop_group(group, models, z_axis, false);
      if (!typed) continue;
      claims->register_scallop_faces(claim_list(typed->second));
      list_group("scallop_groups", typed->second, TOOL_MULTIPLIER_SCALLOP, typed->first.c_str());
    }
  } catch (...) {
    // As above, for the scallop section.
  }
  try {
    const Faces candidates = faces_of(claims->filter_contour_faces(claim_list(_filter_contour_surfaces(models, z_axis))));
    for (Faces group : candidates.empty() ? std::vector<Faces>{} : _group_connected_surfaces(candidates)) {
      if (group.empty()) continue;
      if (_is_contour_groove_group(group, z_axis) || _is_contour_tiny_fillet_group(group, z_axis)) continue;
      group = _filter_accessible_faces(group, z_axis);
      if (group.empty()) continue;
      claims->register_contour_faces(claim_list(group));
      list_group("contour_groups", group, TOOL_MULTIPLIER_CONTOUR);
    }
  } catch (...) {
    // As above, for the contour section.
  }
  try {
    const Faces candidates =
        faces_of(claims->filter_parallel_faces(claim_list(_filter_parallel_surfaces(models, z_axis))));
    for (Faces group : candidates.empty() ? std::vector<Faces>{} : _group_parallel_surfaces(candidates)) {
      if (group.empty()) continue;
      group = _filter_accessible_faces(group, z_axis);
      if (group.empty()) continue;
      list_group("parallel_groups", group, TOOL_MULTIPLIER_PARALLEL);
    }
  } catch (...) {
    // As above, for the parallel section.
  }
  record["all_3d_tokens"] = token_list;
  return record;
}

}  // namespace kelvane::freeform
