// What the rough agent would do, as the preview lists it: its tools and defaults, the island floors, the open
// pockets (without those the rough agent treats as island floors) and the material above islands by height.
#include <algorithm>
#include <map>

#include "core/preview/preview.h"
#include "core/rough/rough.h"
#include "host/api/loader.h"

namespace kelvane::core::preview {

namespace {

std::optional<std::string> name_of(const host::Ptr<host::Tool>& tool) {
  if (!tool) return std::nullopt;
  return display_name_mm(rough::_rough_get_tool_diameter_mm(tool));
}

}  // namespace

void rough_section(ScanFrame& frame, PreviewData& result) {
  const auto rough_tools = rough::_rough_get_all_flat_endmills(frame.toolLib);
  RoughPreview preview;
  for (const auto& tool : rough_tools)
    preview.tools.push_back(display_name_mm(rough::_rough_get_tool_diameter_mm(tool)));
  sort_display_names(preview.tools);

  // Each entry with the tool the rough agent's own rule takes for it.
  frame.island_floors =
      rough::_rough_scan_island_floors(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
  for (const auto& floor : *frame.island_floors)
    preview.island_floors.push_back(
        {mm_1(floor.z_level), token_of(floor.face), name_of(rough::_rough_choose_island_tool(rough_tools, floor))});

  std::set<std::string> island_tokens;
  for (const auto& floor : preview.island_floors)
    if (!floor.entity_token.empty()) island_tokens.insert(floor.entity_token);
  // Whether the rough agent roughs the profile: any island floor or open pocket, whether a mill fits it or not.
  bool roughs_profile = !preview.island_floors.empty();
  for (const auto& pocket :
       rough::_rough_scan_open_pockets_new(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform)) {
    roughs_profile = true;
    // A pocket no mill of the library fits gets no roughing: no entry either.
    auto tool = rough_tools.empty() ? nullptr : rough::_rough_choose_open_pocket_tool(rough_tools, pocket);
    if (!tool) continue;
    preview.open_pockets.push_back({mm_1(pocket.z_level), pocket.min_r, token_of(pocket.face), name_of(tool)});
  }

  // The rough agent claims its island floors before it roughs open pockets. (The pocket groups list the island
  // floors apart already.)
  if (!island_tokens.empty())
    std::erase_if(preview.open_pockets,
                  [&](const OpenPocketEntry& e) { return island_tokens.count(e.entity_token) > 0; });

  if (!rough_tools.empty() && roughs_profile)
    preview.default_profile_tool = name_of(rough::_rough_choose_profile_tool(
        frame.setup ? rough::_rough_profile_reaching(frame.setup, rough_tools) : rough_tools));
  // Every island floor row shows its own tool; this one stands for the first of them.
  preview.default_island_tool =
      preview.island_floors.empty() ? preview.default_profile_tool : preview.island_floors.front().default_tool;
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
      // The rough and floor finishing of these tops take one tool; without one that fits, neither is made.
      auto tool = rough_tools.empty() ? nullptr : rough::_over_island_choose_tool(rough_tools, members);
      if (!tool) continue;
      OverIslandGroup group;
      group.z_mm = z_mm;
      group.count = static_cast<int>(members.size());
      for (const auto* member : members)
        if (member->top_face) group.entity_tokens.push_back(member->top_face->entityToken());
      group.overhead_depth_mm = members.front()->overhead_depth_mm;
      group.default_tool = name_of(tool);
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
