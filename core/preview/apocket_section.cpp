// Special pockets and 3D groups as the preview lists them. A floor offered as a special pocket is not offered
// again as a plain pocket.
#include <set>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/preview/preview.h"
#include "core/run/run.h"
#include "special_pockets/apocket_builder.h"
#include "special_pockets/apocket_survey.h"
#include "surface3d/freeform_mill.h"
#include "surface3d/surface_survey.h"

namespace kelvane::core::preview {

namespace {

std::string apocket_tool_name(const std::vector<host::Ptr<host::Tool>>& tools, double corner_r, double width,
                              const char* op_type) {
  auto tool = pockets::_pocket_select_best_tool(tools, corner_r, width, op_type);
  return name_or_na(tool, tool ? pockets::_pocket_get_tool_diameter(tool) : 0.0);
}

}  // namespace

void apocket_section(ScanFrame& frame, PreviewData& result) {
  auto survey = host::loader().loadAs<ApocketSurvey>("pocketing.apocket_survey");
  auto registry = frame.core.load_apocket_claims();
  registry->clear_registry();

  auto floors = _pocket_get_floor_faces_for_apocket(frame.setup, frame.vec_transform, frame.pt_transform);
  if (!floors.empty() && !frame.island_floor_tokens.empty())
    std::erase_if(floors, [&](const host::Ptr<host::BRepFace>& f) {
      return f && frame.island_floor_tokens.count(f->entityToken()) > 0;
    });
  const auto pockets_found = survey->survey_apockets(frame.setup, floors, frame.vec_transform, frame.pt_transform);
  if (pockets_found.empty()) return;

  // The builder's own tools for each pocket, in the survey's order; its rules where it cannot be asked.
  std::vector<ApocketTools> builder_tools;
  if (auto builder = host::cast<ApocketBuilder>(frame.core.apocket_builder)) {
    // The builder's choice as the run makes it, through the same tests; the preview lists nothing as left.
    ApocketToolCheck check = special_pocket_tool_check(frame.core, frame.setup, frame.pt_transform);
    check.left_unmachined = nullptr;
    builder_tools =
        builder->choose_tools(frame.vec_transform, frame.pt_transform, frame.core.ACTIVE_TOOL_LIB_PATH, check);
  }

  result.has_apockets = true;
  result.apocket_groups.emplace();
  for (size_t index = 0; index < pockets_found.size(); ++index) {
    const auto& record = pockets_found[index];
    if (!record) throw host::HostError("the survey returned an empty record");
    ApocketGroup group;
    group.z_mm = mm_1(record->floor_z.value_or(0.0));
    // A pocket merged from several floors at one height is machined on all of them.
    for (const auto& floor : record->floor_faces && !record->floor_faces->empty()
                                 ? *record->floor_faces
                                 : std::vector<host::Ptr<host::BRepFace>>{record->floor_face}) {
      const std::string token = token_of(floor);
      if (!token.empty()) add_unique(group.entity_tokens, token);
    }
    for (const auto& face : record->cr_faces) {
      const std::string token = token_of(face);
      if (!token.empty()) group.entity_tokens.push_back(token);
    }
    double corner_r = 0.0;
    double width = 10.0;
    if (record->floor_face) {
      // A floor the host cannot measure keeps the row's defaults (sharp corners, 10 mm wide): the row still shows.
      try {
        corner_r = pockets::_pocket_analyze_geometry(record->floor_face).min_r;
      } catch (const std::exception&) {
      }
      try {
        width = pockets::_pocket_analyze_width_geometric(record->floor_face);
      } catch (const std::exception&) {
      }
    }
    if (index < builder_tools.size()) {
      const ApocketTools& tools = builder_tools[index];
      group.rough_tool = tools.rough.value_or("N/A");
      group.wall_tool = tools.wall.value_or("N/A");
      group.floor_tool = tools.floor.value_or("N/A");
    } else {
      group.rough_tool = apocket_tool_name(frame.all_tools, 0.0, width, "roughing");
      group.wall_tool = apocket_tool_name(frame.all_tools, corner_r, width, "finish_wall");
      group.floor_tool = apocket_tool_name(frame.all_tools, corner_r, width, "finish_floor");
    }
    group.is_open = record->is_open;
    result.apocket_groups->push_back(std::move(group));
  }
  add_unique(result.available_ops, "A.Pocket");

  // The pocket agent and the open-pocket roughing leave a special pocket's floors alone: the plain pocket groups
  // are listed again without them, and the open pockets lose those floors. A failure here keeps the groups listed
  // before: the user then sees a pocket twice rather than not at all.
  try {
    std::set<std::string> taken;
    for (const auto& group : *result.apocket_groups)
      taken.insert(group.entity_tokens.begin(), group.entity_tokens.end());
    if (taken.empty()) return;
    if (result.rough)
      std::erase_if(result.rough->open_pockets,
                    [&](const OpenPocketEntry& e) { return taken.count(e.entity_token) > 0; });
    list_pocket_groups(frame, result, taken);
    if (result.pocket_groups.empty() && result.open_pocket_groups.empty())
      std::erase(result.available_ops, std::string("pocket"));
  } catch (const std::exception&) {
  }
}

void section_3d(ScanFrame& frame, PreviewData& result) {
  auto mill = host::cast<FreeformMill>(frame.core.freeform_mill_module);
  if (!frame.core.AVAILABLE_3D || !mill) return;
  // The 3D preview lists the tools of the library the dialog chose for this scan, and leaves out this setup's
  // small fillets and chamfers as the run does.
  std::optional<std::set<std::string>> survey_blacklist;
  if (auto survey = host::cast<SurfaceSurvey>(frame.core.surface_survey)) {
    survey->survey(frame.setup, frame.vec_transform, frame.pt_transform);
    survey_blacklist = survey->get_survey_blacklist();
  }
  Preview3d preview = mill->scan_for_preview_3d(frame.core.ACTIVE_TOOL_LIB_PATH, survey_blacklist);
  const bool found = !preview.all_3d_tokens.empty();
  result.surface_3d = std::move(preview);
  if (found) {
    add_unique(result.available_ops, "3D Rough");
    add_unique(result.available_ops, "3D Finish");
  }
}

}  // namespace kelvane::core::preview
