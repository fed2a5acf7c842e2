// The preview data: what machining_core's preview scan found on the active setup for the custom mode, kept by
// command_deck to fill the dialog's rows and to collect the tools chosen per group. Fields are in the order the
// preview writes its keys (core/run_inputs_json.h writes them out in that order). A field that is absent was not
// written by the scan on its path (a failed section, a section not reached).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "surface3d/freeform_mill.h"

namespace kelvane::core {

// A blind pocket group: one depth group of the pocket agent, with the tools it takes.
struct PocketGroup {
  std::optional<double> z_mm;             // mm, one decimal
  std::optional<bool> is_closed;          // absent counts as closed
  std::optional<std::string> rough_tool;  // closed groups; "N/A" for none; absent for open groups
  std::string finish_floor;
  std::string finish_wall;
  std::vector<std::string> entity_tokens;
  int count = 0;
  // The floors are island floors: the pocket agent machines them only when no island roughing claims them
  // (Roughing not ticked).
  bool island_floor = false;
  bool operator==(const PocketGroup&) const = default;
};

struct ThroughGroup {
  std::string rough_tool;
  std::string wall_tool;
  std::vector<std::string> edge_tokens;
  int count = 1;
  bool operator==(const ThroughGroup&) const = default;
};

struct BoreGroup {
  double dia_mm = 0.0;
  std::string rough_tool;
  std::string finish_tool;
  std::vector<std::string> entity_tokens;
  int count = 0;
  bool operator==(const BoreGroup&) const = default;
};

// An island floor, or a floor of the floor finishing: its height, the floor face's token and the tool the
// island roughing or the floor finishing takes for it.
// The hole walls one hole family takes at its default diameter range, whatever tools the library holds: what a
// picture of the preview shows for that family.
struct HoleFamilyFaces {
  std::string family;                      // its key in `available_ops`: "drilling", "predrill", "tapping", ...
  std::vector<std::string> entity_tokens;  // in the hole analysis' order
  bool operator==(const HoleFamilyFaces&) const = default;
};

struct FloorEntry {
  std::optional<double> z_mm;
  std::string entity_token;
  std::optional<std::string> default_tool = std::nullopt;  // the tool its agent takes for this floor
  bool operator==(const FloorEntry&) const = default;
};

struct OpenPocketEntry {
  double z_mm = 0.0;
  double min_r = 0.0;
  std::string entity_token;
  std::optional<std::string> default_tool;
  bool operator==(const OpenPocketEntry&) const = default;
};

struct RoughPreview {
  std::vector<std::string> tools;
  std::optional<std::string> default_profile_tool;
  std::optional<std::string> default_island_tool;
  std::vector<FloorEntry> island_floors;
  std::vector<OpenPocketEntry> open_pockets;
  bool operator==(const RoughPreview&) const = default;
};

// The material above islands at one top height.
struct OverIslandGroup {
  std::optional<double> z_mm;
  int count = 0;
  std::vector<std::string> entity_tokens;
  double overhead_depth_mm = 0.0;
  std::optional<std::string> default_tool;
  bool operator==(const OverIslandGroup&) const = default;
};

struct FinishFloorPreview {
  std::vector<std::string> entity_tokens;
  std::optional<std::string> default_tool;
  std::vector<FloorEntry> z_groups;
  bool operator==(const FinishFloorPreview&) const = default;
};

struct FinishIslandGroup {
  std::optional<double> height_mm;
  std::optional<double> gap_mm;  // 99999.0: no gap found
  std::vector<std::string> entity_tokens;
  std::vector<std::string> all_face_tokens;
  std::optional<std::string> default_tool;
  bool operator==(const FinishIslandGroup&) const = default;
};

struct FinishProfilePreview {
  std::optional<std::string> default_tool;
  bool operator==(const FinishProfilePreview&) const = default;
};

struct FinishPreview {
  std::vector<std::string> tools;
  FinishFloorPreview floor;
  std::vector<FinishIslandGroup> island_groups;
  FinishProfilePreview profile;
  bool operator==(const FinishPreview&) const = default;
};

struct ApocketGroup {
  std::optional<double> z_mm;
  std::string rough_tool;
  std::string wall_tool;
  std::string floor_tool;
  std::vector<std::string> entity_tokens;
  bool is_open = false;
  bool operator==(const ApocketGroup&) const = default;
};

// The 3D section is freeform_mill's own record (surface3d/freeform_mill.h), kept as that module returns it.
using kelvane::Preview3d;
using kelvane::SurfaceGroup3d;
using kelvane::Tool3d;

struct PreviewData {
  // A fatal result holds only this: why the scan could not look at the setup.
  std::optional<std::string> error;

  std::vector<PocketGroup> pocket_groups;
  std::vector<PocketGroup> open_pocket_groups;
  std::vector<ThroughGroup> through_groups;
  std::vector<BoreGroup> bore_groups;
  std::vector<std::string> available_tools;
  std::vector<std::string> available_ops;
  bool has_pockets = false;
  bool has_holes = false;
  std::optional<std::string> pocket_error;
  std::optional<std::string> through_error;
  std::optional<std::string> bore_error;
  std::optional<std::vector<double>> hole_diameters_mm;
  std::optional<std::vector<HoleFamilyFaces>> hole_faces;  // written with hole_diameters_mm
  std::optional<std::string> hole_scan_error;
  std::optional<bool> has_islands;
  std::optional<std::vector<std::string>> thread_designations;
  std::optional<RoughPreview> rough;
  std::optional<std::vector<OverIslandGroup>> over_island_groups;
  std::optional<std::string> rough_error;
  std::optional<FinishPreview> finish;
  std::optional<std::string> finish_error;
  std::optional<bool> has_apockets;
  std::optional<std::vector<ApocketGroup>> apocket_groups;
  std::optional<std::string> apocket_error;
  std::optional<Preview3d> surface_3d;  // key "3d"

  bool operator==(const PreviewData&) const = default;
};

}  // namespace kelvane::core
