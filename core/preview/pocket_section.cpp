// Pockets and through pockets as the preview lists them: blind pockets in the pocket agent's own depth groups
// with the tools it takes, split into closed and open; irregular through loops one group each.
#include <set>
#include <utility>

#include "core/pockets/pockets.h"
#include "core/preview/preview.h"
#include "core/shared/tool_fit.h"

namespace kelvane::core::preview {

// The candidates stay in the frame because apocket_section lists the groups a second time, without
// the special pockets' floors, and needs no new scan for it.
void pocket_section(ScanFrame& frame, PreviewData& result) {
  frame.pocket_candidates =
      pockets::_pocket_scan_blind_pockets(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
  // Checked before any grouping, so a missing face stops the section before it lists a group.
  for (const auto& candidate : frame.pocket_candidates)
    if (!candidate.face) throw host::HostError("a pocket candidate has no floor face");
  list_pocket_groups(frame, result, {});
}

// Both lists in the result are replaced, not extended, so a repeated call leaves no duplicates.
void list_pocket_groups(const ScanFrame& frame, PreviewData& result, const std::set<std::string>& taken) {
  std::vector<pockets::PocketCandidate> plain, island;
  for (const auto& candidate : frame.pocket_candidates) {
    const std::string token = token_of(candidate.face);
    if (taken.count(token)) continue;
    (frame.island_floor_tokens.count(token) ? island : plain).push_back(candidate);
  }
  std::vector<PocketGroup> closed, open;
  // Plain and island floors are planned in separate calls, so no group mixes them and one
  // island_floor flag holds for the whole group.
  auto list = [&](const std::vector<pockets::PocketCandidate>& candidates, bool island_floor) {
    if (candidates.empty() || frame.all_tools.empty()) return;
    // The agent's own groups and tools: a row is a group the run machines, with the tool it takes among those long
    // enough for the group's depth.
    const std::optional<double> stock_top =
        frame.setup ? std::optional<double>(stock_top_of(frame.setup, frame.pt_transform)) : std::nullopt;
    for (const auto& planned :
         pockets::_pocket_plan_groups(frame.all_tools, {}, candidates, frame.pt_transform, {}, stock_top)) {
      auto name = [](const host::Ptr<host::Tool>& tool) {
        // The diameter is in cm and name_or_na converts it: 0.6 gives "D6.0mm".
        return name_or_na(tool, tool ? pockets::_pocket_get_tool_diameter(tool) : 0.0);
      };
      PocketGroup group;
      group.z_mm = mm_1(planned.z);
      group.is_closed = planned.is_closed;
      // An open group leaves rough_tool at its default; a closed one that the plan does not rough
      // shows "N/A".
      if (planned.is_closed) group.rough_tool = planned.roughed ? name(planned.rough) : "N/A";
      group.finish_floor = name(planned.floor);
      group.finish_wall = name(planned.wall);
      for (const auto& face : planned.faces) {
        const std::string token = token_of(face);
        if (!token.empty()) group.entity_tokens.push_back(token);
      }
      // Counts the planned faces, including those whose empty token was left out above, so it can
      // exceed the number of tokens.
      group.count = static_cast<int>(planned.faces.size());
      group.island_floor = island_floor;
      (planned.is_closed ? closed : open).push_back(std::move(group));
    }
  };
  list(plain, false);
  list(island, true);
  // Assigned only after both passes succeed: if planning throws, the groups listed earlier remain,
  // which apocket_section relies on.
  result.pocket_groups = std::move(closed);
  result.open_pocket_groups = std::move(open);
}

void through_section(ScanFrame& frame, PreviewData& result) {
  const auto through_data = pockets::_through_scan_pockets(frame.models, frame.vec_transform, frame.pt_transform);
  std::vector<ThroughGroup> through_list;
  for (const auto& item : through_data.irregular) {
    if (!item.loop) continue;
    host::Ptr<host::Tool> rough_tool, wall_tool;
    // With a setup, the tools are chosen for that setup and loop; without one, only the loop's
    // smallest radius and width decide.
    if (frame.setup) {
      const auto own = pockets::_through_choose_tools(frame.setup, frame.all_tools, item.loop);
      rough_tool = own.rough;
      // A wall tool counts only beside a rough tool. With no rough tool, both names become "N/A".
      if (rough_tool) wall_tool = own.finish;
    } else {
      const auto geometry = pockets::_through_analyze_loop_geometry(item.loop);
      rough_tool = pockets::_through_select_best_tool(frame.all_tools, geometry.min_r, geometry.min_width);
      if (rough_tool)
        wall_tool = pockets::_through_select_finish_tool(frame.all_tools, geometry.min_r, geometry.min_width);
    }
    ThroughGroup group;
    group.rough_tool = name_or_na(rough_tool, rough_tool ? pockets::_through_get_tool_diameter(rough_tool) : 0.0);
    // Without a wall tool of its own, the group repeats the rough tool's name.
    group.wall_tool =
        wall_tool ? name_or_na(wall_tool, pockets::_through_get_tool_diameter(wall_tool)) : group.rough_tool;
    // Edges whose token cannot be read are left out; the group keeps those gathered.
    try {
      for (const auto& coedge : item.loop->coEdges()) {
        auto edge = coedge ? coedge->edge() : nullptr;
        if (!edge) continue;
        auto token = edge->entityToken();
        if (!token.empty()) group.edge_tokens.push_back(token);
      }
    } catch (const std::exception&) {
    }
    through_list.push_back(std::move(group));
  }
  // Stored only once every loop is done, so a failure in tool choice leaves the result without a
  // partial list.
  result.through_groups = std::move(through_list);
}

}  // namespace kelvane::core::preview
