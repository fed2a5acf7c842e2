#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

// The rows as a strategy takes them: a row that names its group's faces is matched by them, the others by
// index (a later row of the same index wins).
ToolChoices choices_of(const std::vector<core::IndexedToolChoice>& rows, const ToolFinder& finder) {
  ToolChoices out{CustomTools{}, finder, {}};
  for (const auto& row : rows) {
    if (row.entity_tokens.empty())
      (*out.custom_tools)[row.index] = row.tool;
    else
      out.face_rows.push_back({{row.entity_tokens.begin(), row.entity_tokens.end()}, row.tool});
  }
  return out;
}

}  // namespace

int FreeformMillModule::run_rough_only(const std::optional<std::string>& rough_tool,
                                       const std::optional<json>& material_data,
                                       const std::optional<std::string>& tool_library_path,
                                       const std::optional<std::set<std::string>>& survey_blacklist) {
  // The preset the user chose for this run, none included: an earlier run's preset must not cut this one.
  ACTIVE_MATERIAL_DATA = material_data;
  CallScope scope(*this, tool_library_path);
  try {
    const auto cam_context = _get_cam_context(host::Application::get());
    if (!cam_context) return 0;
    const auto& setup = cam_context->setup;
    use_context(*cam_context);
    use_setup_blacklist(setup->models(), cam_context->z_axis, survey_blacklist);
    const Tools flat_tools = _get_flat_end_mills(cam_context->cam);
    if (flat_tools.empty()) return 0;
    ToolPtr tool;
    if (rough_tool && !rough_tool->empty()) {
      for (const auto& candidate : flat_tools)
        if (tool_display_name(candidate) == *rough_tool) {
          tool = candidate;
          break;
        }
    }
    const auto models = setup->models();
    std::optional<FinishScan> scan;
    if (!tool) {
      scan = _scan_finish_tools(models, cam_context->z_axis, _get_ball_end_mills(cam_context->cam));
      tool = rough_tool_for(scan->finish_tool_diameters, flat_tools);
    }
    if (!tool) return 0;
    // The scan creates nothing, so the one that chose the tool also gives the boundary.
    if (!scan) scan = _scan_finish_tools(models, cam_context->z_axis, _get_ball_end_mills(cam_context->cam));
    std::optional<Faces> faces;
    if (!scan->all_3d_faces.empty()) faces = scan->all_3d_faces;
    return _create_rough_op(setup, tool, faces) ? 1 : 0;
  } catch (...) {
    // Whatever fails around the strategies (a host error or anything else thrown) costs only this call: the
    // custom run reports 0 and shows nothing; operations already added to the setup stay.
    return 0;
  }
}

int FreeformMillModule::run_finish_only(const ToolRows& blend_tools, const ToolRows& scallop_tools,
                                        const ToolRows& contour_tools, const ToolRows& parallel_tools,
                                        const std::optional<json>& material_data,
                                        const std::optional<std::string>& tool_library_path,
                                        const std::optional<std::set<std::string>>& survey_blacklist) {
  ACTIVE_MATERIAL_DATA = material_data;
  CallScope scope(*this, tool_library_path);
  LEFT_UNMACHINED.clear();
  LEFT_UNMACHINED_FACES.clear();
  try {
    const auto cam_context = _get_cam_context(host::Application::get());
    if (!cam_context) return 0;
    const auto& setup = cam_context->setup;
    const auto models = setup->models();
    const host::Vector3D z_axis = cam_context->z_axis;
    const auto& cam = cam_context->cam;
    use_context(*cam_context);
    use_setup_blacklist(models, z_axis, survey_blacklist);
    const Tools tools = _get_ball_end_mills(cam);
    claims->clear_global_registry();
    const ToolFinder find_tool_by_name = [&tools](const std::string& name) -> ToolPtr {
      for (const auto& tool : tools)
        if (tool_display_name(tool) == name) return tool;
      return nullptr;
    };
    int total = 0;
    total += run_blend(setup, models, z_axis, tools, cam, choices_of(blend_tools, find_tool_by_name)).ops_created;
    total += run_scallop(setup, models, z_axis, tools, cam, choices_of(scallop_tools, find_tool_by_name)).ops_created;
    total += run_contour(setup, models, z_axis, tools, cam, choices_of(contour_tools, find_tool_by_name)).ops_created;
    total += run_parallel(setup, models, z_axis, tools, cam, choices_of(parallel_tools, find_tool_by_name)).ops_created;
    return total;
  } catch (...) {
    // Whatever fails around the strategies (a host error or anything else thrown) costs only this call: the
    // custom run reports 0 and shows nothing; operations already added to the setup stay.
    return 0;
  }
}

}  // namespace kelvane::freeform
