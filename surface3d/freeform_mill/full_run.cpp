#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

void FreeformMillModule::run(const std::optional<json>& /*context*/, const FreeformRunOptions& options) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    ui = app ? app->userInterface() : nullptr;
    const auto& path = options.tool_library_path;
    ACTIVE_LIB_PATH =
        path && !path->empty() ? "toollibraryroot://Local/" + *path : std::string(MILLING_LIB_PATH_DEFAULT);
    ACTIVE_MATERIAL_DATA = options.material_data;
    LEFT_UNMACHINED.clear();
    LEFT_UNMACHINED_FACES.clear();
    // The full run's library is the module's own from now on, not this call's alone.
    CallScope scope(*this, std::nullopt, options.machine_settings);
    auto show = [&](const std::string& text) {
      if (ui) ui->messageBox(text);
    };

    const auto cam_context = _get_cam_context(app);
    if (!cam_context) return show("No active Setup found");
    const auto& setup = cam_context->setup;
    const auto models = setup->models();
    const host::Vector3D z_axis = cam_context->z_axis;
    const auto& cam = cam_context->cam;
    use_context(*cam_context);

    const Tools tools = _get_ball_end_mills(cam);
    if (tools.empty()) return show("No Ball End Mill found in Tool Library");

    use_setup_blacklist(models, z_axis, options.external_blacklist);

    const FinishScan scan = _scan_finish_tools(models, z_axis, tools);
    claims->clear_global_registry();

    run_rough(setup, cam, scan.finish_tool_diameters, scan.all_3d_faces);
    run_blend(setup, models, z_axis, tools, cam);
    run_scallop(setup, models, z_axis, tools, cam);
    run_contour(setup, models, z_axis, tools, cam);
    run_parallel(setup, models, z_axis, tools, cam);
  } catch (...) {
    // Whatever was thrown, the run that called us never sees it: the user is told, with the trace.
    try {
      if (ui) ui->messageBox("Error:\n" + host::format_trace());
    } catch (...) {
      // A message box that fails cannot report itself: the failure it was to show is dropped.
    }
  }
}

FinishScan FreeformMillModule::_scan_finish_tools(const ModelsPtr& models, const host::Vector3D& z_axis,
                                                  const Tools& tools) const {
  FinishScan scan;
  std::unordered_set<std::string> seen_tokens;
  auto add_faces_to_all = [&](const Faces& faces) {
    for (const auto& face : faces)
      if (seen_tokens.insert(face->entityToken()).second) scan.all_3d_faces.push_back(face);
  };
  auto add_tool_of = [&](const Faces& group, double multiplier) {
    for (const auto& pick : plan_finish(group, tools, multiplier, nullptr).picks)
      scan.finish_tool_diameters.push_back(_get_tool_diameter(pick.tool));
  };

  try {
    const Faces scallop_surfaces = scallop_candidates(models, z_axis);
    if (!scallop_surfaces.empty()) {
      for (const auto& group : _group_connected_surfaces(scallop_surfaces)) {
        const auto typed = scallop_group(group, models, z_axis, true);
        if (!typed) continue;
        add_faces_to_all(typed->second);
        add_tool_of(typed->second, TOOL_MULTIPLIER_SCALLOP);
      }
    }
  } catch (...) {
    // Phase 1 only predicts: a failure costs the rest of this section.
  }

  try {
    const Faces steep_surfaces = _filter_contour_surfaces(models, z_axis);
    if (!steep_surfaces.empty()) {
      for (Faces group : _group_connected_surfaces(steep_surfaces)) {
        if (group.empty()) continue;
        if (_is_contour_groove_group(group, z_axis) || _is_contour_tiny_fillet_group(group, z_axis)) continue;
        group = _filter_accessible_faces(group, z_axis);
        if (group.empty()) continue;
        add_faces_to_all(group);
        add_tool_of(group, TOOL_MULTIPLIER_CONTOUR);
      }
    }
  } catch (...) {
    // As for the scallop section: the contour section ends with what it gathered, the parallel one still runs.
  }

  try {
    // As the run's parallel pass: its planes, and the 3D faces the sections above and blend did not take.
    const auto blend = token_set_of(_filter_blend_surfaces(models, z_axis));
    Faces flat_surfaces;
    for (const auto& face :
         _combine_scallop_surfaces(_filter_parallel_surfaces(models, z_axis), finishing_leftovers(models, z_axis)))
      if (!seen_tokens.count(face->entityToken()) && !blend.count(face->entityToken())) flat_surfaces.push_back(face);
    if (!flat_surfaces.empty()) {
      for (Faces group : _group_parallel_surfaces(flat_surfaces)) {
        if (group.empty()) continue;
        group = _filter_accessible_faces(group, z_axis);
        if (group.empty()) continue;
        add_faces_to_all(group);
        add_tool_of(group, TOOL_MULTIPLIER_PARALLEL);
      }
    }
  } catch (...) {
    // As above: the parallel section ends with what it gathered.
  }
  return scan;
}

}  // namespace kelvane::freeform
