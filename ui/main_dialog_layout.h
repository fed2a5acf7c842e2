// The main dialog's custom-mode section as data: the group row families, the single inputs of the roughing,
// finishing and 3D sections and the hole diameter range drop-downs. Building the dialog, hiding the section
// and reading the choices all walk these tables, so the identifiers live in one place.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kelvane::command_deck {

struct ToolSlot {
  const char* part;  // the identifier's middle: "rough" in pocket_rough_3
  const char* label;
};

// One family of group rows: F_title_i, one to three tool drop-downs F_<slot>_i, and F_show_i.
struct RowFamily {
  const char* prefix;
  const char* title;  // ends in a blank; the row number follows
  int rows;
  std::vector<ToolSlot> slots;
};

// Every row family in creation order; the single inputs of the later sections stand between them (see
// main_dialog.cpp).
const std::vector<RowFamily>& pocket_row_families();  // pocket, through, apocket
const std::vector<RowFamily>& rough_row_families();   // rough_island, rough_open, rough_over
const std::vector<RowFamily>& finish_row_families();  // finish_floor, finish_island, finish_over
const std::vector<RowFamily>& row_families_3d();      // 3d_blend, 3d_scallop, 3d_contour, 3d_parallel

// The identifier of a row's input: prefix + "_" + part + "_" + row.
std::string row_id(const char* prefix, const char* part, int row);

// True for every tool drop-down of a group row and the single tool lists (rough_profile_tool, ...): the lists
// whose choice is a tool for the run.
bool is_tool_list(const std::string& id);

// The single inputs of the roughing, finishing and 3D sections.
inline constexpr std::array<const char*, 8> SECTION_SINGLE_IDS{
    "rough_profile_title", "rough_profile_tool", "finish_profile_title", "finish_profile_tool",
    "3d_rough_title",      "3d_rough_tool",      "3d_rough_show",        "3d_finish_title"};

// The hole diameter range drop-downs in creation order, with their labels.
struct RangeDropDown {
  const char* id;
  const char* label;
};
inline constexpr std::array<RangeDropDown, 10> MIN_MAX_DROPDOWNS{{
    {"bore_min", "Minimum to Bore"},
    {"bore_max", "Maximum to Bore"},
    {"drill_min", "Minimum to Drill"},
    {"drill_max", "Maximum to Drill"},
    {"predrill_min", "Pre-Drill Minimum"},
    {"predrill_max", "Pre-Drill Maximum"},
    {"tap_min", "Minimum to Tap"},
    {"tap_max", "Maximum to Tap"},
    {"threadmill_min", "Thread Mill Minimum"},
    {"threadmill_max", "Thread Mill Maximum"},
}};

inline constexpr const char* SHOW_LABEL = "\U0001F441 Show";

}  // namespace kelvane::command_deck
