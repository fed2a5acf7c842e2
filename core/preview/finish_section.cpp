// What the finish agents would do, as the preview lists it: their tools, the island floors, the island groups
// with the gap around them and the profile, each with the tool the agent's own rule takes for it.
#include <algorithm>

#include "core/finish/finish.h"
#include "core/preview/preview.h"
#include "core/rough/rough.h"
#include "host/api/loader.h"

namespace kelvane::core::preview {

namespace {

constexpr double NO_GAP = 99999.0;

}  // namespace

void finish_section(ScanFrame& frame, PreviewData& result) {
  const auto finish_tools = finish::_finish_get_all_flat_endmills(frame.toolLib);
  FinishPreview preview;
  for (const auto& tool : finish_tools)
    preview.tools.push_back(display_name_mm(finish::_finish_get_tool_diameter_mm(tool)));
  sort_display_names(preview.tools);
  auto name_of = [](const host::Ptr<host::Tool>& tool) -> std::optional<std::string> {
    if (!tool) return std::nullopt;
    return display_name_mm(finish::_finish_get_tool_diameter_mm(tool));
  };
  // The finish agents measure their tools against the part's smaller side, as the run does.
  const auto [part_width_mm, part_length_mm] = finish::_finish_get_model_bbox_size(frame.models, frame.pt_transform);
  const double part_min_dim_mm = std::min(part_width_mm, part_length_mm);

  // Floors: the island floors as the roughing section scanned them, or a fresh scan when it did not; each with
  // the tool the floor finishing takes for it.
  const std::vector<IslandFloor> floors =
      frame.island_floors
          ? *frame.island_floors
          : rough::_rough_scan_island_floors(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
  for (const auto& floor : floors) {
    const std::string token = token_of(floor.face);
    if (token.empty()) continue;
    const auto tool = finish_tools.empty()
                          ? std::nullopt
                          : name_of(finish::_finish_choose_floor_tool(finish_tools, floor, part_min_dim_mm));
    preview.floor.entity_tokens.push_back(token);
    preview.floor.z_groups.push_back({mm_1(floor.z_level), token, tool});
  }
  if (!preview.floor.z_groups.empty()) preview.floor.default_tool = preview.floor.z_groups.front().default_tool;

  // Island groups are optional: a failing island scan leaves the groups found so far.
  try {
    const auto islands =
        finish::_island_scan_islands(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
    for (const auto& [key, group] : islands.groups) {
      FinishIslandGroup entry;
      entry.height_mm = std::get<0>(key);
      entry.gap_mm = group.gap < NO_GAP ? mm_1(group.gap) : NO_GAP;
      for (const auto& face : group.all_faces) {
        const std::string token = token_of(face);
        if (!token.empty()) entry.all_face_tokens.push_back(token);
      }
      if (!entry.all_face_tokens.empty()) entry.entity_tokens.push_back(entry.all_face_tokens.front());
      if (!finish_tools.empty()) entry.default_tool = name_of(finish::_island_choose_tool(finish_tools, group));
      preview.island_groups.push_back(std::move(entry));
    }
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // As above: the island groups listed so far stay, and the profile row below still follows.
  }

  const double radius = finish::_finish_scan_silhouette_min_r(frame.models);
  if (!finish_tools.empty())
    preview.profile.default_tool = name_of(finish::_finish_choose_profile_tool(
        frame.setup ? finish::_finish_profile_reaching(frame.setup, finish_tools) : finish_tools, radius,
        part_min_dim_mm));
  result.finish = std::move(preview);
}

}  // namespace kelvane::core::preview
