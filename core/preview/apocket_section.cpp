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

namespace {

using json = nlohmann::ordered_json;

const json& list_at(const json& record, const char* key) {
  static const json none = json::array();
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return none;
  if (!it->is_array()) throw host::HostError(std::string("3D preview: '") + key + "' is not a list");
  return *it;
}

std::vector<std::string> texts_at(const json& record, const char* key) {
  std::vector<std::string> out;
  for (const auto& t : list_at(record, key)) out.push_back(t.get<std::string>());
  return out;
}

std::vector<Tool3d> tools_at(const json& record, const char* key) {
  std::vector<Tool3d> out;
  for (const auto& t : list_at(record, key)) out.push_back({t.value("name", std::string()), t.value("diameter", 0.0)});
  return out;
}

std::vector<SurfaceGroup3d> groups_at(const json& record, const char* key) {
  std::vector<SurfaceGroup3d> out;
  for (const auto& g : list_at(record, key)) {
    SurfaceGroup3d group{texts_at(g, "entity_tokens"), g.value("suggested_tool", std::string("Auto")),
                         g.value("face_count", 0), std::nullopt};
    if (auto type = g.find("type"); type != g.end() && type->is_string()) group.type = type->get<std::string>();
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace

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
  const json data = mill->scan_for_preview_3d(frame.core.ACTIVE_TOOL_LIB_PATH, survey_blacklist);
  if (!data.is_object() || data.empty()) return;
  Preview3d preview;
  preview.rough_tools = tools_at(data, "rough_tools");
  preview.finish_tools = tools_at(data, "finish_tools");
  preview.blend_groups = groups_at(data, "blend_groups");
  preview.scallop_groups = groups_at(data, "scallop_groups");
  preview.contour_groups = groups_at(data, "contour_groups");
  preview.parallel_groups = groups_at(data, "parallel_groups");
  preview.all_3d_tokens = texts_at(data, "all_3d_tokens");
  if (auto rough = data.find("suggested_rough_tool"); rough != data.end() && rough->is_string())
    preview.suggested_rough_tool = rough->get<std::string>();
  const bool found = !preview.all_3d_tokens.empty();
  result.surface_3d = std::move(preview);
  if (found) {
    add_unique(result.available_ops, "3D Rough");
    add_unique(result.available_ops, "3D Finish");
  }
}

}  // namespace kelvane::core::preview
