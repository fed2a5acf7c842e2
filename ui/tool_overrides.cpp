// The tool chosen per feature group in custom mode: the visible rows' drop-downs read against the last
// preview scan. Only the lists the user changed since that scan send a tool: a row left as the scan filled it
// sends none, and its agent chooses as in automatic mode. Every entry made for a row carries the row's
// `index`, so a reader that matches by position finds the row's group even when rows before it chose nothing,
// and the pocket, open-pocket and island rows the faces of their group, by which the agents find it.
#include "ui/command_deck_module.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {

template <class T>
const T& element_or_empty(const std::vector<T>& list, size_t i) {
  static const T empty{};
  return i < list.size() ? list[i] : empty;
}

template <class T>
const std::vector<T>& list_or_empty(const std::optional<std::vector<T>>& list) {
  static const std::vector<T> empty;
  return list ? *list : empty;
}

}  // namespace

core::ToolOverrides CommandDeckModule::collect_tool_overrides() const {
  static const core::PreviewData kNoPreview;
  const core::PreviewData& preview = _preview_data ? *_preview_data : kNoPreview;
  auto present = [&](const std::string& id) { return _command_inputs.find(id) != _command_inputs.end(); };
  auto picked = [&](const std::string& id) -> std::optional<std::string> {
    if (!_user_picks.count(id)) return std::nullopt;
    return selected_name(id);
  };
  // A drop-down that is present, visible, changed by the user and has a selection: its selected name.
  auto chosen = [&](const std::string& id) -> std::optional<std::string> {
    auto input = drop_down(id);
    if (!input || !input->isVisible()) return std::nullopt;
    return picked(id);
  };
  auto visible_row = [&](const std::string& rough) {
    auto rough_input = drop_down(rough);
    return present(rough) && rough_input && rough_input->isVisible();
  };

  core::ToolOverrides result;
  std::vector<core::PocketGroup> combined = preview.pocket_groups;
  combined.insert(combined.end(), preview.open_pocket_groups.begin(), preview.open_pocket_groups.end());

  for (int i = 0; i < MAX_POCKETS; ++i) {
    const std::string rough = row_id("pocket", "rough", i);
    if (!visible_row(rough)) continue;
    const core::PocketGroup& group = element_or_empty(combined, static_cast<size_t>(i));
    core::PocketToolChoice entry{
        picked(rough),      picked(row_id("pocket", "floor", i)), picked(row_id("pocket", "wall", i)),
        group.z_mm,         group.is_closed.value_or(true),       i,
        group.entity_tokens};
    // An open group's rough list is the rough agent's (below), not the pocket agent's.
    if (!group.is_closed.value_or(true)) entry.rough.reset();
    if (entry.rough || entry.floor || entry.wall) result.pocket.push_back(std::move(entry));
  }

  for (int i = 0; i < MAX_THROUGH; ++i) {
    const std::string rough = row_id("through", "rough", i);
    if (!visible_row(rough)) continue;
    core::ThroughToolChoice entry{picked(rough), picked(row_id("through", "wall", i)), i};
    if (entry.rough || entry.wall) result.through.push_back(std::move(entry));
  }

  const auto& apockets = list_or_empty(preview.apocket_groups);
  for (int i = 0; i < MAX_APOCKET; ++i) {
    const std::string rough = row_id("apocket", "rough", i);
    if (!visible_row(rough)) continue;
    const core::ApocketGroup& group = element_or_empty(apockets, static_cast<size_t>(i));
    core::ApocketToolChoice entry{picked(rough), picked(row_id("apocket", "wall", i)),
                                  picked(row_id("apocket", "floor", i)), group.z_mm.value_or(0.0), i};
    if (entry.rough || entry.wall || entry.floor) result.apocket.push_back(std::move(entry));
  }

  // Rows of one group list: an entry only for a visible row with a chosen tool, at most one per row.
  auto group_rows = [&](const auto& list, const char* prefix, auto make) {
    std::vector<decltype(make(list.front(), std::string(), 0))> out;
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
      auto tool = chosen(row_id(prefix, "tool", static_cast<int>(i)));
      if (!tool) continue;
      out.push_back(make(list[i], *tool, static_cast<int>(i)));
    }
    return out;
  };
  const auto z_entry = [](const auto& group, const std::string& tool, int i) {
    return core::ZToolChoice{group.z_mm.value_or(0.0), tool, i};
  };

  const auto& over_island = list_or_empty(preview.over_island_groups);
  result.rough.profile_tool = chosen("rough_profile_tool");
  if (preview.rough) result.rough.island_tools = group_rows(preview.rough->island_floors, "rough_island", z_entry);
  // An open pocket's roughing tool is the one its pocket row shows, visible or not.
  for (size_t i = 0; i < combined.size(); ++i) {
    const core::PocketGroup& group = combined[i];
    if (group.is_closed.value_or(true)) continue;
    const std::string id = row_id("pocket", "rough", static_cast<int>(i));
    if (!present(id)) continue;
    auto tool = picked(id);
    if (!tool) continue;
    result.rough.open_pocket_tools.push_back(
        {group.z_mm.value_or(0.0), *tool, static_cast<int>(i), group.entity_tokens});
  }
  result.rough.over_island_tools = group_rows(over_island, "rough_over", z_entry);

  if (preview.finish) {
    result.finish.floor_tools = group_rows(preview.finish->floor.z_groups, "finish_floor", z_entry);
    result.finish.island_tools = group_rows(
        preview.finish->island_groups, "finish_island",
        [](const core::FinishIslandGroup& group, const std::string& tool, int i) {
          return core::IslandToolChoice{group.height_mm.value_or(0.0), group.gap_mm, tool, i, group.all_face_tokens};
        });
  }
  result.finish.profile_tool = chosen("finish_profile_tool");
  result.finish.over_island_tools = group_rows(over_island, "finish_over", z_entry);

  if (!preview.surface_3d) return result;
  const core::Preview3d& preview_3d = *preview.surface_3d;
  core::ToolOverrides3d ovr;
  ovr.rough_tool = chosen("3d_rough_tool");
  // The row names the faces of its group: the run finds that group by them.
  const auto indexed = [](const core::SurfaceGroup3d& group, const std::string& tool, int i) {
    return core::IndexedToolChoice{i, tool, group.entity_tokens};
  };
  ovr.blend_tools = group_rows(preview_3d.blend_groups, "3d_blend", indexed);
  ovr.scallop_tools = group_rows(preview_3d.scallop_groups, "3d_scallop", indexed);
  ovr.contour_tools = group_rows(preview_3d.contour_groups, "3d_contour", indexed);
  ovr.parallel_tools = group_rows(preview_3d.parallel_groups, "3d_parallel", indexed);
  result.surface_3d = std::move(ovr);
  return result;
}

}  // namespace kelvane::command_deck
