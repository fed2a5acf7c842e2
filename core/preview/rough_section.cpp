// What the rough agent would do, as the preview lists it: its tools and defaults, the island floors, the open
// pockets (without those the rough agent treats as island floors) and the material above islands by height.
#include <algorithm>
#include <map>

#include "core/preview/preview.h"
#include "host/api/loader.h"
#include "core/rough/rough.h"

namespace kelvane::core::preview {

namespace {

// The largest tool of at most `limit_mm`, by its display name; empty when none qualifies.
std::optional<std::string> largest_within(const std::vector<host::Ptr<host::Tool>>& tools, double limit_mm) {
  const host::Ptr<host::Tool>* best = nullptr;
  double best_mm = 0;
  for (const auto& tool : tools) {
    const double mm = rough::_rough_get_tool_diameter_mm(tool);
    if (mm <= limit_mm && (!best || mm > best_mm)) {
      best = &tool;
      best_mm = mm;
    }
  }
  if (!best) return std::nullopt;
  return display_name_mm(best_mm);
}

}  // namespace

void rough_section(ScanFrame& frame, PreviewData& result) {
  const auto rough_tools = rough::_rough_get_all_flat_endmills(frame.toolLib);
  RoughPreview preview;
  for (const auto& tool : rough_tools) preview.tools.push_back(display_name_mm(rough::_rough_get_tool_diameter_mm(tool)));
  sort_display_names(preview.tools);

  for (const auto& floor : rough::_rough_scan_island_floors(frame.models, frame.zAxis, frame.pt_transform,
                                                              frame.vec_transform))
    preview.island_floors.push_back({mm_1(floor.z_level), token_of(floor.face)});

  for (const auto& pocket : rough::_rough_scan_open_pockets_new(frame.models, frame.zAxis, frame.pt_transform,
                                                                 frame.vec_transform)) {
    OpenPocketEntry entry{mm_1(pocket.z_level), pocket.min_r, token_of(pocket.face), {}};
    if (!rough_tools.empty())
      if (auto tool = rough::_rough_select_open_pocket_tool(rough_tools, pocket.min_r))
        entry.default_tool = display_name_mm(rough::_rough_get_tool_diameter_mm(tool));
    preview.open_pockets.push_back(std::move(entry));
  }

  std::set<std::string> island_tokens;
  for (const auto& floor : preview.island_floors)
    if (!floor.entity_token.empty()) island_tokens.insert(floor.entity_token);
  if (!island_tokens.empty()) {
    std::erase_if(preview.open_pockets,
                  [&](const OpenPocketEntry& e) { return island_tokens.count(e.entity_token) > 0; });
    std::vector<PocketGroup> kept;
    for (auto& group : result.open_pocket_groups) {
      std::erase_if(group.entity_tokens, [&](const std::string& t) { return island_tokens.count(t) > 0; });
      if (group.entity_tokens.empty()) continue;
      group.count = static_cast<int>(group.entity_tokens.size());
      kept.push_back(std::move(group));
    }
    result.open_pocket_groups = std::move(kept);
  }

  if (!rough_tools.empty()) preview.default_profile_tool = largest_within(rough_tools, rough::MAX_ROUGH_TOOL_DIA);
  preview.default_island_tool = preview.default_profile_tool;
  const auto profile_default = preview.default_profile_tool;
  result.rough = std::move(preview);

  // The material above islands is optional: without it the roughing preview stands.
  try {
    const auto candidates =
        rough::_over_island_scan(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
    if (candidates.empty()) return;
    std::map<double, std::vector<const rough::OverIslandCandidate*>> by_height;
    for (const auto& candidate : candidates) by_height[mm_1(candidate.top_z)].push_back(&candidate);
    std::vector<OverIslandGroup> groups;
    for (const auto& [z_mm, members] : by_height) {
      OverIslandGroup group;
      group.z_mm = z_mm;
      group.count = static_cast<int>(members.size());
      for (const auto* member : members)
        if (member->top_face) group.entity_tokens.push_back(member->top_face->entityToken());
      group.overhead_depth_mm = members.front()->overhead_depth_mm;
      group.default_tool = profile_default;
      groups.push_back(std::move(group));
    }
    result.over_island_groups = std::move(groups);
  } catch (const host::Interrupt&) {
    throw;
  } catch (...) {
    // An over-island scan that fails lists no over-island group; the roughing rows above stay.
  }
}

}  // namespace kelvane::core::preview
