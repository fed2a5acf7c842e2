// The preview scan of machining_core: the custom mode's view of the active setup, built with the agents' own
// recognisers and tool rules and creating nothing. One frame (scan.cpp) and one file per section.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/pockets/pockets.h"
#include "core/preview_data.h"
#include "core/shared/island_floors.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {
class MachiningCore;
}

namespace kelvane::core::preview {

// What every section reads of the setup, built once per scan.
struct ScanFrame {
  MachiningCore& core;
  host::Ptr<host::Setup> setup;
  host::Ptr<host::ObjectCollection> models;
  host::Vector3D zAxis;          // model coordinates
  host::Matrix3D pt_transform;   // model points -> setup points
  host::Matrix3D vec_transform;  // model vectors -> setup vectors
  host::Ptr<host::Component> root_comp;
  host::Ptr<host::ToolLibrary> toolLib;
  std::vector<host::Ptr<host::Tool>> all_tools;             // the library's flat end mills, query order
  std::set<std::string> island_floor_tokens;                // filled by the island floor check
  std::vector<pockets::PocketCandidate> pocket_candidates;  // the blind pockets the pocket section found
  std::optional<std::vector<IslandFloor>> island_floors;    // as the roughing section scanned them
  bool boreable = false;  // some hole wall can be bore milled, at whatever diameter range
};

// "D" + mm with one decimal + "mm".
std::string display_name_mm(double diameter_mm);
// A tool's display name from its diameter in cm, "N/A" for no tool.
std::string name_or_na(const host::Ptr<host::Tool>& tool, double diameter_cm);
// The number inside a display name ("D6.0mm" gives 6.0); 0 when it does not read as one.
double display_name_number(const std::string& name);
// Sorts names ascending by that number and drops repeats.
void sort_display_names(std::vector<std::string>& names);
// z (cm) to mm rounded to one decimal, ties to even.
double mm_1(double cm);
// Appends `entry` unless the list holds it.
void add_unique(std::vector<std::string>& list, const std::string& entry);
// The face's entity token, empty for no face.
std::string token_of(const host::Ptr<host::BRepFace>& face);

// ---- sections, each writing its part of `result`; a section's failure reaches the caller's guard
void pocket_section(ScanFrame& frame, PreviewData& result);
// The pocket groups of the frame's candidates as the pocket agent machines them, leaving out the floors in
// `taken` (special pockets): the plain floors' groups, then those of the island floors.
void list_pocket_groups(const ScanFrame& frame, PreviewData& result, const std::set<std::string>& taken);
void through_section(ScanFrame& frame, PreviewData& result);
void bore_section(ScanFrame& frame, PreviewData& result);
// Returns the hole records' tapped flags and designations for the thread pass.
struct HoleSummary {
  bool tapped_found = false;
  std::vector<std::string> designations;
};
HoleSummary hole_section(ScanFrame& frame, PreviewData& result);
// The thread designations ordered by nominal size (a size that cannot be read sorts as 0).
std::vector<std::string> sort_thread_designations(const std::vector<std::string>& designations);
void island_floor_check(ScanFrame& frame, PreviewData& result);
void rough_section(ScanFrame& frame, PreviewData& result);
void finish_section(ScanFrame& frame, PreviewData& result);
void apocket_section(ScanFrame& frame, PreviewData& result);
void section_3d(ScanFrame& frame, PreviewData& result);

// The whole scan (machining_core's scan_for_preview).
PreviewData scan_for_preview(MachiningCore& core, const std::optional<std::string>& tool_library_path);

}  // namespace kelvane::core::preview
