// The group rows as a scan fills them: titles and tool drop-downs of the pocket, through, roughing, finishing
// and 3D rows, each group's default tool preselected. Rows past a family's groups keep what they held; the
// operation family selection decides which rows show.
#include <algorithm>

#include "common/number_text.h"
#include "ui/dialog_inputs.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {

void hide_row(const CommandDeckModule& deck, const char* prefix, int rows) {
  for (int i = 0; i < rows; ++i)
    for (const char* part : {"title", "tool", "show"}) set_visible(deck, row_id(prefix, part, i), false);
}

// Fills one tool drop-down from `tools` unless it is missing or the list is empty.
void fill_tool(const CommandDeckModule& deck, const std::string& id, const std::vector<std::string>& tools,
               const std::string& preselected) {
  auto dropDown = registered_as<host::DropDownCommandInput>(deck, id);
  if (dropDown && !tools.empty()) refill_exact(dropDown, tools, preselected);
}

std::string name_3d(double diameter_mm) { return "D" + kelvane::fixed_text(diameter_mm, 1) + "mm"; }

}  // namespace

void CommandDeckModule::fill_pocket_rows() {
  const auto& p = *_preview_data;
  std::vector<const core::PocketGroup*> groups;
  for (const auto& g : p.pocket_groups) groups.push_back(&g);
  for (const auto& g : p.open_pocket_groups) groups.push_back(&g);
  for (size_t i = 0; i < groups.size() && i < static_cast<size_t>(MAX_POCKETS); ++i) {
    const auto& group = *groups[i];
    const int row = static_cast<int>(i);
    set_text(*this, row_id("pocket", "title", row),
             std::string(group.is_closed.value_or(true) ? "Closed" : "Open") + " Pocket");
    // An open pocket is roughed by the rough agent: its row's rough list shows that agent's tool for it.
    std::string rough_tool = group.rough_tool.value_or("");
    if (!group.is_closed.value_or(true) && p.rough)
      for (const auto& entry : p.rough->open_pockets)
        if (std::find(group.entity_tokens.begin(), group.entity_tokens.end(), entry.entity_token) !=
            group.entity_tokens.end()) {
          rough_tool = entry.default_tool.value_or("");
          break;
        }
    const std::pair<const char*, std::string> slots[] = {
        {"rough", rough_tool}, {"floor", group.finish_floor}, {"wall", group.finish_wall}};
    for (const auto& [part, tool] : slots)
      if (auto dropDown = registered_as<host::DropDownCommandInput>(*this, row_id("pocket", part, row)))
        refill_exact(dropDown, p.available_tools, tool);
  }
}

void CommandDeckModule::fill_through_rows() {
  const auto& p = *_preview_data;
  for (size_t i = 0; i < p.through_groups.size() && i < static_cast<size_t>(MAX_THROUGH); ++i) {
    const auto& group = p.through_groups[i];
    const int row = static_cast<int>(i);
    set_text(*this, row_id("through", "title", row), "Through Pocket");
    if (auto rough = registered_as<host::DropDownCommandInput>(*this, row_id("through", "rough", row)))
      refill_exact(rough, p.available_tools, group.rough_tool);
    if (auto wall = registered_as<host::DropDownCommandInput>(*this, row_id("through", "wall", row)))
      refill_exact(wall, p.available_tools, group.wall_tool);
  }
}

void CommandDeckModule::fill_rough_rows() {
  const auto& p = *_preview_data;
  set_visible(*this, "rough_profile_title", false);
  set_visible(*this, "rough_profile_tool", false);
  hide_row(*this, "rough_open", MAX_GROUP_ROWS);
  const core::RoughPreview none;
  const core::RoughPreview& rough = p.rough ? *p.rough : none;
  fill_tool(*this, "rough_profile_tool", rough.tools, rough.default_profile_tool.value_or(""));

  hide_row(*this, "rough_island", MAX_GROUP_ROWS);
  for (size_t i = 0; i < rough.island_floors.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
    const int row = static_cast<int>(i);
    set_text(*this, row_id("rough_island", "title", row), "Rough Island");
    // Each island floor row preselects the tool the island roughing takes for that floor.
    const auto& floor = rough.island_floors[i];
    fill_tool(*this, row_id("rough_island", "tool", row), rough.tools,
              floor.default_tool.value_or(rough.default_island_tool.value_or("")));
  }
  for (size_t i = 0; i < rough.open_pockets.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
    const int row = static_cast<int>(i);
    set_text(*this, row_id("rough_open", "title", row), "Open Pocket");
    fill_tool(*this, row_id("rough_open", "tool", row), rough.tools, rough.open_pockets[i].default_tool.value_or(""));
  }
  hide_row(*this, "rough_over", MAX_GROUP_ROWS);
  if (!p.over_island_groups) return;
  for (size_t i = 0; i < p.over_island_groups->size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
    const int row = static_cast<int>(i);
    set_text(*this, row_id("rough_over", "title", row), "Over Island");
    fill_tool(*this, row_id("rough_over", "tool", row), rough.tools,
              (*p.over_island_groups)[i].default_tool.value_or(""));
  }
}

void CommandDeckModule::fill_finish_rows() {
  const auto& p = *_preview_data;
  set_visible(*this, "finish_profile_title", false);
  set_visible(*this, "finish_profile_tool", false);
  const core::FinishPreview none;
  const core::FinishPreview& finish = p.finish ? *p.finish : none;

  hide_row(*this, "finish_floor", MAX_GROUP_ROWS);
  for (size_t i = 0; i < finish.floor.z_groups.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
    const int row = static_cast<int>(i);
    set_text(*this, row_id("finish_floor", "title", row), "Finish Floor");
    const auto& floor = finish.floor.z_groups[i];
    fill_tool(*this, row_id("finish_floor", "tool", row), finish.tools,
              floor.default_tool.value_or(finish.floor.default_tool.value_or("")));
  }
  hide_row(*this, "finish_island", MAX_GROUP_ROWS);
  for (size_t i = 0; i < finish.island_groups.size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
    const int row = static_cast<int>(i);
    set_text(*this, row_id("finish_island", "title", row), "Island");
    fill_tool(*this, row_id("finish_island", "tool", row), finish.tools,
              finish.island_groups[i].default_tool.value_or(""));
  }
  hide_row(*this, "finish_over", MAX_GROUP_ROWS);
  if (p.over_island_groups)
    for (size_t i = 0; i < p.over_island_groups->size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
      const int row = static_cast<int>(i);
      set_text(*this, row_id("finish_over", "title", row), "Finish Over Island");
      fill_tool(*this, row_id("finish_over", "tool", row), finish.tools,
                (*p.over_island_groups)[i].default_tool.value_or(""));
    }
  fill_tool(*this, "finish_profile_tool", finish.tools, finish.profile.default_tool.value_or(""));
}

void CommandDeckModule::fill_3d_rows() {
  const auto& p = *_preview_data;
  if (!p.surface_3d) return;
  const auto& d3 = *p.surface_3d;
  std::vector<std::string> rough_names, finish_names;
  for (const auto& t : d3.rough_tools)
    if (t.diameter != 0) rough_names.push_back(name_3d(t.diameter));
  for (const auto& t : d3.finish_tools)
    if (t.diameter != 0) finish_names.push_back(name_3d(t.diameter));

  // The rough list preselects the tool the 3D roughing would take by itself; none when it would take none.
  if (auto rough = registered_as<host::DropDownCommandInput>(*this, "3d_rough_tool"); rough && !rough_names.empty())
    refill_exact(rough, rough_names, d3.suggested_rough_tool ? *d3.suggested_rough_tool + "mm" : std::string());
  const std::pair<const char*, const std::vector<core::SurfaceGroup3d>*> families[] = {
      {"3d_blend", &d3.blend_groups},
      {"3d_scallop", &d3.scallop_groups},
      {"3d_contour", &d3.contour_groups},
      {"3d_parallel", &d3.parallel_groups}};
  const char* labels[] = {"Blend ", "Scallop ", "Contour ", "Parallel "};
  for (size_t f = 0; f < 4; ++f) {
    const auto& [prefix, groups] = families[f];
    for (size_t i = 0; i < groups->size() && i < static_cast<size_t>(MAX_GROUP_ROWS); ++i) {
      const auto& group = (*groups)[i];
      const int row = static_cast<int>(i);
      set_text(*this, row_id(prefix, "title", row),
               labels[f] + std::to_string(i + 1) + " (" + std::to_string(group.face_count) + " faces)");
      auto dropDown = registered_as<host::DropDownCommandInput>(*this, row_id(prefix, "tool", row));
      if (!dropDown || finish_names.empty()) continue;
      // An empty suggestion would be inside every name: it selects nothing.
      const std::string& suggestion = group.suggested_tool;
      refill(dropDown, finish_names, [&](const std::string& name) {
        return !suggestion.empty() && name.find(suggestion) != std::string::npos;
      });
    }
  }
}

}  // namespace kelvane::command_deck
