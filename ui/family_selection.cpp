// Ticking operation families in custom mode: the diameter ranges of the ticked hole families, as many rows of
// each ticked family as the last scan found groups, and the special-pocket rows refilled; the bore range.
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <utility>

#include "common/strict_number.h"
#include "ui/dialog_inputs.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 12> DISPLAY_TO_FAMILY{{
    {"Roughing", "roughing"},
    {"Finishing", "finishing"},
    {"Bore Milling", "bore"},
    {"Drilling", "drilling"},
    {"Pre-Drill", "predrill"},
    {"Tapping", "tapping"},
    {"Thread Milling", "threadmill"},
    {"Pocket", "pocket"},
    {"Through Pocket", "through_pocket"},
    {"A.Pocket", "apocket"},
    {"3D Rough", "3d_rough"},
    {"3D Finish", "3d_finish"},
}};

struct MinMax {
  const char* family;
  const char* lower;
  const char* upper;
};
constexpr std::array<MinMax, 5> OPS_WITH_MINMAX{{
    {"bore", "bore_min", "bore_max"},
    {"drilling", "drill_min", "drill_max"},
    {"predrill", "predrill_min", "predrill_max"},
    {"tapping", "tap_min", "tap_max"},
    {"threadmill", "threadmill_min", "threadmill_max"},
}};

// The families whose ticks keep a highlight: without any of them ticked nothing stays highlighted.
constexpr std::array<const char*, 7> HIGHLIGHT_FAMILIES{"pocket",    "through_pocket", "bore",     "roughing",
                                                        "finishing", "3d_rough",       "3d_finish"};

// One family of rows: its identifiers' prefixes (title, tools, show), the family that shows it, its count.
struct Rows {
  const char* prefix;
  std::vector<const char*> parts;
  int rows;
  const char* family;  // null: never shown
  size_t groups;
  std::function<bool(size_t)> passed_over = {};  // a row of a listed group that the chosen families leave out
};

size_t size_or_0(const auto& optional_list) { return optional_list ? optional_list->size() : 0; }

}  // namespace

void CommandDeckModule::select_families(const host::Ptr<host::DropDownCommandInput>& ops) {
  std::set<std::string> checked_ops;
  auto items = ops->listItems();
  for (size_t i = 0; i < items->count(); ++i) {
    auto item = items->item(i);
    if (!item->isSelected()) continue;
    for (const auto& [label, key] : DISPLAY_TO_FAMILY)
      if (item->name() == label) checked_ops.insert(key);
  }
  auto ticked = [&](const char* family) { return family && checked_ops.count(family) > 0; };

  for (const auto& pair : OPS_WITH_MINMAX) {
    set_visible(*this, pair.lower, ticked(pair.family));
    set_visible(*this, pair.upper, ticked(pair.family));
  }
  if (!_preview_data) return;

  const core::PreviewData& p = *_preview_data;
  const size_t island_floors = p.rough ? p.rough->island_floors.size() : 0;
  const size_t floor_groups = p.finish ? p.finish->floor.z_groups.size() : 0;
  const size_t island_groups = p.finish ? p.finish->island_groups.size() : 0;
  const size_t over = size_or_0(p.over_island_groups);
  const core::Preview3d empty_3d;
  const core::Preview3d& d3 = p.surface_3d ? *p.surface_3d : empty_3d;

  auto show_rows = [&](const Rows& rows, const std::function<void(int)>& refill_row = {}) {
    for (int i = 0; i < rows.rows; ++i) {
      const bool shown = ticked(rows.family) && static_cast<size_t>(i) < rows.groups &&
                         !(rows.passed_over && rows.passed_over(static_cast<size_t>(i)));
      for (const char* part : rows.parts) set_visible(*this, row_id(rows.prefix, part, i), shown);
      if (shown && refill_row) refill_row(i);
    }
  };
  auto show_single = [&](std::initializer_list<const char*> ids, const char* family) {
    for (const char* id : ids) set_visible(*this, id, ticked(family));
  };

  // Island floors are pockets only while no island roughing claims them.
  const auto island_floor_row = [&](size_t i) {
    const size_t closed = p.pocket_groups.size();
    const auto& group = i < closed ? p.pocket_groups[i] : p.open_pocket_groups[i - closed];
    return group.island_floor && ticked("roughing");
  };
  show_rows({"pocket",
             {"title", "rough", "floor", "wall", "show"},
             MAX_POCKETS,
             "pocket",
             p.pocket_groups.size() + p.open_pocket_groups.size(),
             island_floor_row});
  show_rows({"through", {"title", "rough", "wall", "show"}, MAX_THROUGH, "through_pocket", p.through_groups.size()});
  show_rows(
      {"apocket", {"title", "rough", "wall", "floor", "show"}, MAX_APOCKET, "apocket", size_or_0(p.apocket_groups)},
      [&](int i) { refill_apocket_row(i); });
  show_rows({"bore", {"title", "rough", "finish"}, MAX_GROUP_ROWS, "bore", p.bore_groups.size()});
  show_single({"rough_profile_title", "rough_profile_tool"}, "roughing");
  show_rows({"rough_island", {"title", "tool", "show"}, MAX_GROUP_ROWS, "roughing", island_floors});
  show_rows({"rough_open", {"title", "tool", "show"}, MAX_GROUP_ROWS, nullptr, 0});
  show_rows({"finish_floor", {"title", "tool", "show"}, MAX_GROUP_ROWS, "finishing", floor_groups});
  show_rows({"finish_island", {"title", "tool", "show"}, MAX_GROUP_ROWS, "finishing", island_groups});
  show_rows({"rough_over", {"title", "tool", "show"}, MAX_GROUP_ROWS, "roughing", over});
  show_rows({"finish_over", {"title", "tool", "show"}, MAX_GROUP_ROWS, "finishing", over});
  show_single({"finish_profile_title", "finish_profile_tool"}, "finishing");
  show_single({"3d_rough_title", "3d_rough_tool", "3d_rough_show"}, "3d_rough");
  show_single({"3d_finish_title"}, "3d_finish");
  show_rows({"3d_blend", {"title", "tool", "show"}, MAX_GROUP_ROWS, "3d_finish", d3.blend_groups.size()});
  show_rows({"3d_scallop", {"title", "tool", "show"}, MAX_GROUP_ROWS, "3d_finish", d3.scallop_groups.size()});
  show_rows({"3d_contour", {"title", "tool", "show"}, MAX_GROUP_ROWS, "3d_finish", d3.contour_groups.size()});
  show_rows({"3d_parallel", {"title", "tool", "show"}, MAX_GROUP_ROWS, "3d_finish", d3.parallel_groups.size()});

  bool keeps_highlight = false;
  for (const char* family : HIGHLIGHT_FAMILIES) keeps_highlight = keeps_highlight || ticked(family);
  if (!keeps_highlight) _clear_highlights();
}

// A special-pocket row shows its group's tools; a tool the user picked since the last scan stays picked while
// the row shows the pocket it was picked for and the tool is still listed.
void CommandDeckModule::refill_apocket_row(int i) {
  const auto& group = _preview_data->apocket_groups->at(static_cast<size_t>(i));
  set_text(*this, row_id("apocket", "title", i), "A.Pocket");
  const std::pair<const char*, const std::string*> slots[] = {
      {"rough", &group.rough_tool}, {"wall", &group.wall_tool}, {"floor", &group.floor_tool}};
  for (const auto& [part, tool] : slots) {
    const std::string id = row_id("apocket", part, i);
    auto dropDown = registered_as<host::DropDownCommandInput>(*this, id);
    if (!dropDown) continue;
    const auto& names = _preview_data->available_tools;
    std::string kept;
    if (auto pick = _user_picks.find(id); pick != _user_picks.end()) {
      auto current = dropDown->selectedItem();
      const std::string name = current ? current->name() : std::string();
      if (pick->second == group.entity_tokens && std::find(names.begin(), names.end(), name) != names.end())
        kept = name;
      else
        _user_picks.erase(pick);
    }
    refill_exact(dropDown, names, kept.empty() ? *tool : kept);
  }
}

std::vector<const core::BoreGroup*> CommandDeckModule::filter_bore_range() {
  constexpr double EPSILON = 0.01;
  auto bound = [&](const char* id) -> std::optional<double> {
    auto dropDown = registered_as<host::DropDownCommandInput>(*this, id);
    auto item = dropDown ? dropDown->selectedItem() : nullptr;
    if (!item || item->name() == "None") return std::nullopt;
    std::string text = item->name();
    for (auto at = text.find("mm"); at != std::string::npos; at = text.find("mm")) text.erase(at, 2);
    return kelvane::parse_decimal(kelvane::strip_ascii_space(text)).value;
  };
  std::vector<const core::BoreGroup*> filtered_groups;
  // A range the dialog cannot read or rows it cannot hide leave the groups filtered so far: the dialog stays usable.
  try {
    const auto lower = bound("bore_min");
    const auto upper = bound("bore_max");
    for (const auto& group : _preview_data->bore_groups) {
      if (lower && group.dia_mm < *lower - EPSILON) continue;
      if (upper && group.dia_mm > *upper + EPSILON) continue;
      filtered_groups.push_back(&group);
    }
    // The dialog shows no bore rows: the range acts when OK hands it to the run.
    for (int i = 0; i < MAX_GROUP_ROWS; ++i)
      for (const char* part : {"title", "rough", "finish"}) set_visible(*this, row_id("bore", part, i), false);
  } catch (const std::exception&) {
  }
  if (filtered_groups.size() > static_cast<size_t>(MAX_GROUP_ROWS)) filtered_groups.resize(MAX_GROUP_ROWS);
  return filtered_groups;
}

}  // namespace kelvane::command_deck
