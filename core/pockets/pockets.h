// Pocket agents of machining_core: blind pockets (closed and open) and through pockets of the active setup,
// recognised along the setup's Z axis, with their tools and their roughing and finishing operations.
// Host lengths are centimetres unless a name ends in _mm.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/run_inputs.h"
#include "core/shared/setup_context.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {
class MachiningCore;
}

namespace kelvane::core::pockets {

// ---- Records ------------------------------------------------------------------------------------------------

using core::CamContext;

// One blind-pocket floor.
struct PocketCandidate {
  host::Ptr<host::BRepFace> face;
  double depth = 0;        // highest wall above the floor
  double z_level = 0;      // floor height in setup coordinates
  bool is_closed = false;  // every outer edge of the floor is a wall
};

// One through pocket: the inner loop of an up-facing planar face.
struct ThroughItem {
  host::Ptr<host::BRepLoop> loop;
  std::string size_str = "Detected";
};

struct ScanResults {
  std::vector<ThroughItem> irregular;
  std::vector<ThroughItem> circular;  // no straight edge: left to the hole agents
};

// Smallest corner radius (0 for sharp corners) and width measure of a floor or loop.
struct PocketGeometry {
  double min_r = 0;
  double min_width = 0;
};

// ---- Blind-pocket agent -------------------------------------------------------------------------------------

// Scans, filters by island and special-pocket claims, builds the operations of `phase` ("rough", "finish",
// "all"). Reports its own failures in a message box and returns normally.
void run_pocket_agent(MachiningCore& core, const std::string& phase = "all");
// The first active setup of the active document's CAM product with its transforms; absent without one.
std::optional<CamContext> _pocket_get_cam_context(const host::Ptr<host::Application>& app);

// ---- Blind-pocket recognition -------------------------------------------------------------------------------

std::vector<PocketCandidate> _pocket_scan_blind_pockets(const host::Ptr<host::ObjectCollection>& models,
                                                        const host::Vector3D& setup_z_axis,
                                                        const host::Matrix3D& pt_transform,
                                                        const host::Matrix3D& vec_transform);
// The shared reach test (core/shared/reach.h) under the agent's names.
// True when no face of the body lies above the point along z_dir, and whenever the test cannot be made.
bool _pocket_is_accessible(const host::Point3D& center_pt, const host::Vector3D& z_dir,
                           const host::Ptr<host::BRepBody>& target_body);
// Whether a tool coming down z_dir reaches the floor: the same ray test from the floor's centroid when that lies
// on the face, else from a point of the face. The lower wall of a tunnel or a side slot is not reachable.
bool _pocket_floor_is_reachable(const host::Ptr<host::BRepFace>& face, const host::Vector3D& z_dir,
                                const host::Ptr<host::BRepBody>& body);

// ---- Pocket geometry and body collection --------------------------------------------------------------------

// Face heights and the wall climb of the shared kit (core/shared/face_heights.h, reach.h) under the agent's names.
// Highest point of a face in setup coordinates; -99999.0 when nothing could be measured.
double _pocket_get_face_max_z(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform);
// Top of the wall that starts at `start_face`, climbing over vertical and fillet-like faces; never below
// floor_z_wcs.
double _pocket_climb_to_top(const host::Ptr<host::BRepFace>& start_face, double floor_z_wcs,
                            const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform);
// Twice the outer-loop area over its perimeter, in the model's X and Y; 0.0 when not measurable.
double _pocket_analyze_width_geometric(const host::Ptr<host::BRepFace>& face);
PocketGeometry _pocket_analyze_geometry(const host::Ptr<host::BRepFace>& face);
// Bodies of the setup's models; occurrences are searched depth first.
std::vector<host::Ptr<host::BRepBody>> _pocket_get_all_bodies(const host::Ptr<host::ObjectCollection>& models);
void _pocket_collect_bodies_from_occurrence(const host::Ptr<host::Occurrence>& occ,
                                            std::vector<host::Ptr<host::BRepBody>>& bodies_list);

// ---- Pocket tool choice -------------------------------------------------------------------------------------

// cm: the radial stock a blind pocket's floor finish leaves on its walls ("0.5 mm" in its operation).
inline constexpr double POCKET_FLOOR_WALL_STOCK = 0.05;

// tool_diameter in cm; 0.0 when it cannot be read.
double _pocket_get_tool_diameter(const host::Ptr<host::Tool>& tool);
// Flat end mills of the library in query order; what was collected before a failure.
std::vector<host::Ptr<host::Tool>> _pocket_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib);
// op_type: "roughing", "finish_floor" or "finish_wall". Null when no tool fits (never for a non-empty list and
// "finish_wall").
host::Ptr<host::Tool> _pocket_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools, double min_r,
                                               double min_width, const std::string& op_type);
// The largest tool whose floor finish passes between walls `min_width` (cm) apart; null when none does.
host::Ptr<host::Tool> _pocket_select_floor_fallback(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                    double min_width);
// The same rule over bare diameters: index of the chosen diameter, absent when none fits.
std::optional<size_t> select_pocket_tool_index(const std::vector<double>& diameters, double min_r, double min_width,
                                               const std::string& op_type);

// ---- Blind-pocket operations --------------------------------------------------------------------------------

// One depth group as the agent machines it: its floors in candidate order, its height, the tools it takes and
// whether it is roughed (a closed pocket that is no hole's floor).
struct PocketPlanGroup {
  std::vector<host::Ptr<host::BRepFace>> faces;
  double z = 0;         // floor height, cm, 4 decimals
  double depth_mm = 0;  // wall height, 2 decimals
  bool is_closed = false;
  bool roughed = false;
  bool walls_only = false;  // the island agents machine the floors: the outer walls alone are finished here
  host::Ptr<host::Tool> rough, floor, wall;
  bool rough_chosen = false, floor_chosen = false, wall_chosen = false;  // the user's, taken as they stand
};
// The candidates' depth groups in the order they are built (highest first), each with the tools the agent takes
// for it: the user's where `overrides` names one, else its own choice, among the tools long enough for the
// group's depth below `stock_top` (setup Z, cm) when it is given. The preview lists the same groups. The builder
// then gives way to a smaller tool where the choice does not fit a floor. `all_tools` must not be empty.
// Failures reach the caller.
std::vector<PocketPlanGroup> _pocket_plan_groups(const std::vector<host::Ptr<host::Tool>>& all_tools,
                                                 const std::vector<PocketToolChoice>& overrides,
                                                 const std::vector<PocketCandidate>& candidates,
                                                 const host::Matrix3D& pt_transform,
                                                 const std::vector<PocketCandidate>& walls_only = {},
                                                 std::optional<double> stock_top = std::nullopt);

// Depth groups of the candidates with their operations for `phase`; the number of operations added, 0 after
// a failure (shown as "Build Error: ..."). `walls_only`: closed pockets whose floors the island agents machine;
// they get their wall finish alone, along their outer walls (the islands' walls are the island finish's).
int _pocket_build_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                      const std::vector<PocketCandidate>& candidates, const host::Ptr<host::UserInterface>& ui,
                      const std::string& phase = "all", const std::vector<PocketCandidate>& walls_only = {});

// ---- Through-pocket agent and recognition -------------------------------------------------------------------

void run_through_pocket_agent(MachiningCore& core);
ScanResults _through_scan_pockets(const host::Ptr<host::ObjectCollection>& models, const host::Matrix3D& vec_transform,
                                  const host::Matrix3D& pt_transform);
// Bodies of the models and of their occurrences' own bodies (child occurrences are not searched).
std::vector<host::Ptr<host::BRepBody>> _through_get_all_bodies(const host::Ptr<host::ObjectCollection>& models);
bool _through_is_loop_circular(const host::Ptr<host::BRepLoop>& loop);

// ---- Through-pocket geometry and tool choice ----------------------------------------------------------------

double _through_analyze_loop_width(const host::Ptr<host::BRepLoop>& loop);
PocketGeometry _through_analyze_loop_geometry(const host::Ptr<host::BRepLoop>& loop);
double _through_get_tool_diameter(const host::Ptr<host::Tool>& tool);
std::vector<host::Ptr<host::Tool>> _through_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib);
host::Ptr<host::Tool> _through_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools, double min_r,
                                                double min_width);
// Null when no tool fits a sharp-cornered loop: it is then finished with its roughing tool.
host::Ptr<host::Tool> _through_select_finish_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                  double min_r, double min_width);

// The through-pocket agent's own tools for a loop, as the preview shows them too: among `tools` long enough to cut
// from the setup's stock top through its models, each rule's pick giving way to the largest that fits the loop.
// `rough` null: no tool can make the operation; `finish` null: the roughing tool finishes.
struct ThroughTools {
  host::Ptr<host::Tool> rough, finish;
};
ThroughTools _through_choose_tools(const host::Ptr<host::Setup>& setup, const std::vector<host::Ptr<host::Tool>>& tools,
                                   const host::Ptr<host::BRepLoop>& loop);

// ---- Through-pocket operations ------------------------------------------------------------------------------

// "Through Pocket" and "Through Pocket Finish" per group of equal tools and height; the number added, 0 after a
// failure (shown as "Builder Error: ...").
int _through_build_3d_pocket_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                 const std::vector<ThroughItem>& pockets, const host::Ptr<host::UserInterface>& ui);

}  // namespace kelvane::core::pockets
