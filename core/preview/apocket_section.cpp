// Special pockets and 3D groups as the preview lists them. A floor offered as a special pocket is not offered
// again as a plain pocket.
#include <set>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/preview/preview.h"
#include "core/run/run.h"
#include "special_pockets/apocket_survey.h"

namespace core::preview {

namespace {

std::string apocket_tool_name(const std::vector<host::Ptr<host::Tool>>& tools, double corner_r, double width,
                              const char* op_type) {
  auto tool = pockets::_pocket_select_best_tool(tools, corner_r, width, op_type);
  return name_or_na(tool, tool ? pockets::_pocket_get_tool_diameter(tool) : 0.0);
}

bool shares_token(const PocketGroup& group, const std::set<std::string>& tokens) {
  for (const auto& t : group.entity_tokens)
    if (tokens.count(t)) return true;
  return false;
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

  result.has_apockets = true;
  result.apocket_groups.emplace();
  for (const auto& record : pockets_found) {
    if (!record) throw host::HostError("the survey returned an empty record");
    ApocketGroup group;
    group.z_mm = mm_1(record->floor_z.value_or(0.0));
    if (record->floor_face) {
      const std::string token = record->floor_face->entityToken();
      if (!token.empty()) group.entity_tokens.push_back(token);
    }
    for (const auto& face : record->cr_faces) {
      const std::string token = token_of(face);
      if (!token.empty()) group.entity_tokens.push_back(token);
    }
    double corner_r = 0.0;
    double width = 10.0;
    if (record->floor_face) {
      try {
        corner_r = pockets::_pocket_analyze_geometry(record->floor_face).min_r;
      } catch (const std::exception&) {
      }
      try {
        width = pockets::_pocket_analyze_width_geometric(record->floor_face);
      } catch (const std::exception&) {
      }
    }
    group.rough_tool = apocket_tool_name(frame.all_tools, 0.0, width, "roughing");
    group.wall_tool = apocket_tool_name(frame.all_tools, corner_r, width, "finish_wall");
    group.floor_tool = apocket_tool_name(frame.all_tools, corner_r, width, "finish_floor");
    group.is_open = record->is_open;
    result.apocket_groups->push_back(std::move(group));
  }
  add_unique(result.available_ops, "A.Pocket");

  // Dropping the plain pocket groups that share a face with a special pocket.
  try {
    std::set<std::string> taken;
    for (const auto& group : *result.apocket_groups) taken.insert(group.entity_tokens.begin(), group.entity_tokens.end());
    if (taken.empty()) return;
    std::erase_if(result.pocket_groups, [&](const PocketGroup& g) { return shares_token(g, taken); });
    std::erase_if(result.open_pocket_groups, [&](const PocketGroup& g) { return shares_token(g, taken); });
    if (result.pocket_groups.empty() && result.open_pocket_groups.empty())
      std::erase(result.available_ops, std::string("pocket"));
  } catch (const std::exception&) {
  }
}

void section_3d(ScanFrame& frame, PreviewData& result) {
  if (!frame.core.AVAILABLE_3D || !frame.core.freeform_mill_module) return;
  // freeform_mill offers no 3D preview yet: the section stays absent, as for a missing module.
  (void)result;
}

}  // namespace core::preview
