// Pockets and through pockets as the preview lists them: blind pockets grouped by height and default tools,
// split into closed and open; irregular through loops one group each.
#include <tuple>
#include <utility>

#include "core/pockets/pockets.h"
#include "core/preview/preview.h"

namespace kelvane::core::preview {

void pocket_section(ScanFrame& frame, PreviewData& result) {
  auto candidates =
      pockets::_pocket_scan_blind_pockets(frame.models, frame.zAxis, frame.pt_transform, frame.vec_transform);
  if (candidates.empty()) return;

  // Group key: height, the three tool names and closedness; an open group has no roughing tool in its key.
  using Key = std::tuple<double, std::string, std::string, std::string, bool>;
  std::vector<std::pair<Key, PocketGroup>> groups;
  for (const auto& candidate : candidates) {
    if (!candidate.face) throw host::HostError("a pocket candidate has no floor face");
    const double z_mm = mm_1(candidate.z_level);
    const auto geometry = pockets::_pocket_analyze_geometry(candidate.face);
    auto name_for = [&](const char* op_type) {
      auto tool = pockets::_pocket_select_best_tool(frame.all_tools, geometry.min_r, geometry.min_width, op_type);
      return name_or_na(tool, tool ? pockets::_pocket_get_tool_diameter(tool) : 0.0);
    };
    const std::string rough = name_for("roughing");
    const std::string floor = name_for("finish_floor");
    const std::string wall = name_for("finish_wall");
    const std::string token = token_of(candidate.face);
    const bool closed = candidate.is_closed;
    const Key key{z_mm, closed ? rough : std::string(), floor, wall, closed};

    auto it = groups.begin();
    while (it != groups.end() && it->first != key) ++it;
    if (it == groups.end()) {
      PocketGroup group;
      group.z_mm = z_mm;
      group.is_closed = closed;
      if (closed) group.rough_tool = rough;
      group.finish_floor = floor;
      group.finish_wall = wall;
      groups.emplace_back(key, std::move(group));
      it = std::prev(groups.end());
    }
    if (!token.empty()) it->second.entity_tokens.push_back(token);
    ++it->second.count;
  }
  for (auto& [key, group] : groups)
    (group.is_closed.value_or(true) ? result.pocket_groups : result.open_pocket_groups).push_back(std::move(group));
}

void through_section(ScanFrame& frame, PreviewData& result) {
  const auto through_data = pockets::_through_scan_pockets(frame.models, frame.vec_transform, frame.pt_transform);
  std::vector<ThroughGroup> through_list;
  for (const auto& item : through_data.irregular) {
    if (!item.loop) continue;
    const auto geometry = pockets::_through_analyze_loop_geometry(item.loop);
    auto rough_tool = pockets::_through_select_best_tool(frame.all_tools, geometry.min_r, geometry.min_width);
    host::Ptr<host::Tool> wall_tool;
    if (rough_tool) wall_tool = pockets::_through_select_finish_tool(frame.all_tools, geometry.min_r, geometry.min_width);
    ThroughGroup group;
    group.rough_tool = name_or_na(rough_tool, rough_tool ? pockets::_through_get_tool_diameter(rough_tool) : 0.0);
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
  result.through_groups = std::move(through_list);
}

}  // namespace kelvane::core::preview
