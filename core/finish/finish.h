// The island and finish agents of machining_core: islands standing on up-facing floors get a 2D contour per
// group of equal height and base lift ("Island Finish"); the floors around islands get a 2D pocket each
// ("Floor Finish") and the part's silhouette one 2D contour ("Profile Finish").
//
// Host lengths are centimetres; heights are Z in setup coordinates unless a name ends in _mm. 99999.0 marks a
// gap that was not measured, -99999.0 a height that was not found.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/run_inputs.h"
#include "core/shared/island_floors.h"
#include "core/shared/island_scan.h"
#include "core/shared/setup_context.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {
class MachiningCore;
}

namespace kelvane::core::finish {

using json = nlohmann::ordered_json;

// ---- Records ------------------------------------------------------------------------------------------------

// The active setup with its two transforms (model points and directions into setup coordinates); the finish
// variant leaves `cam_product` null.
using core::CamContext;

// The shared island scan (core/shared/island_scan.h): the faces of one island, islands of one height and base
// lift on floors of one height, their key and the scan's result.
using core::IslandFaceSet;
using core::IslandGroup;
using core::IslandGroupKey;
using core::IslandScan;
// An up-facing floor with at least one island standing on it (core/shared/island_floors.h).
using core::IslandFloor;

// The second island scan's result: {1: true} once any island loop is found, and each island loop's gap to
// the other islands of its face, indexed in scan order.
struct FinishIslandScan {
  std::map<int, bool> groups;
  std::map<int, double> face_gap_map;
};

// What a floor or profile finish builder made.
struct BuildResult {
  bool created = false;
  std::string tool_name = "N/A";  // the display names of the tools used, joined by ", "
  std::optional<int> count;       // floor finish only: the operations created
};

// ---- Setup context and model extents ------------------------------------------------------------------------

// The first active setup of the active document's CAM product; absent without a document, a CAM product or an
// active setup. Host failures after those tests reach the caller.
std::optional<CamContext> _island_get_cam_context(const host::Ptr<host::Application>& app);
// The same without the CAM product.
std::optional<CamContext> _finish_get_cam_context(const host::Ptr<host::Application>& app);

// The bodies of the model items in order; an occurrence gives its own bodies (not its children's).
std::vector<host::Ptr<host::BRepBody>> _island_get_all_bodies(const host::Ptr<host::ObjectCollection>& models);
std::vector<host::Ptr<host::BRepBody>> _finish_get_all_bodies(const host::Ptr<host::ObjectCollection>& models);
// (min_z, max_z) of the bodies' boxes in setup coordinates; (0.0, 10.0) when no body has a box.
std::pair<double, double> _finish_get_model_z_range_wcs(const host::Ptr<host::ObjectCollection>& models,
                                                        const host::Matrix3D& pt_transform);
// (width, length) mm along the setup's X and Y of the model items' own boxes; (100.0, 100.0) without boxes.
std::pair<double, double> _finish_get_model_bbox_size(const host::Ptr<host::ObjectCollection>& models,
                                                      const host::Matrix3D& pt_transform);

// ---- Face heights and floor gaps ----------------------------------------------------------------------------

// (lowest, highest) setup Z of the face's vertices; (99999.0, -99999.0) without vertices.
std::pair<double, double> _island_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                       const host::Matrix3D& pt_transform);
// (middle, lowest, highest) of the same.
std::tuple<double, double, double> _finish_get_face_z_range_wcs_tuple(const host::Ptr<host::BRepFace>& face,
                                                                      const host::Matrix3D& pt_transform);
// Narrowest edge-to-edge distance from the loop to every other loop of the floor; 99999.0 when nothing was
// measured. A measurement the host cannot make is passed over.
double _island_get_min_gap_on_floor(const host::Ptr<host::Application>& app,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& floor_face);
// The same against the other entries of `all_loops` only (`floor_face` is not read).
double _finish_get_min_gap_on_floor(const host::Ptr<host::Application>& app,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& floor_face,
                                    const std::vector<host::Ptr<host::BRepLoop>>& all_loops);

// ---- Island recognition -------------------------------------------------------------------------------------

// The boss bounded by an inner loop of the floor, climbed from the loop upward; the empty set (heights at
// `floor_z`) when the loop bounds a hole or a recess.
IslandFaceSet _island_collect_all_faces(const host::Ptr<host::BRepFace>& floor_face,
                                        const host::Ptr<host::BRepLoop>& loop, double floor_z,
                                        const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform);
// The highest vertex over the faces; -99999.0 for none. A face that cannot be measured is passed over.
double _island_calc_faces_max_z(const std::vector<host::Ptr<host::BRepFace>>& faces,
                                const host::Matrix3D& pt_transform);
// Islands of the models grouped by height and base lift, with the narrowest gap around each group. Catches
// nothing.
IslandScan _island_scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                                const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform);
// The simpler scan of the finish family: island loops by their partner faces, gaps between islands of a face.
FinishIslandScan _finish_scan_islands(const host::Ptr<host::ObjectCollection>& models,
                                      const host::Vector3D& setup_z_axis, const host::Matrix3D& pt_transform,
                                      const host::Matrix3D& vec_transform);
// Widest horizontal run (cm, 4 decimals) of the sloped bands along the top face's outer boundary; 0.0 when
// none qualifies or anything fails.
double _island_measure_chamfer_width(const host::Ptr<host::BRepFace>& top_face, const host::Matrix3D& vec_transform,
                                     const host::Matrix3D& pt_transform);

// ---- Tools --------------------------------------------------------------------------------------------------

inline constexpr double MAX_TOOL_DIA = 16.0;  // cm, compared with the island tools' diameters

// cm / mm; 0.0 when it cannot be read.
double _island_get_tool_diameter(const host::Ptr<host::Tool>& tool);
double _finish_get_tool_diameter_mm(const host::Ptr<host::Tool>& tool);
// The library's flat end mills in query order; those read before a failure.
std::vector<host::Ptr<host::Tool>> _island_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib);
std::vector<host::Ptr<host::Tool>> _finish_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib);
// (smallest arc radius, shortest edge) cm of the face's outer boundary; 0.0 for what it has none of.
std::pair<double, double> _island_analyze_geometry(const host::Ptr<host::BRepFace>& top_face);
// The largest mill that fits the corners, the shortest side and the gap; else the smallest; null for none.
host::Ptr<host::Tool> _island_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools, double min_r,
                                               double min_side, double gap_limit);

// The tool each builder takes for a feature when the user named none; the preview shows the same. Null for an
// empty list. `part_min_dim_mm` is the smaller side of the models (_finish_get_model_bbox_size).
host::Ptr<host::Tool> _island_choose_tool(const std::vector<host::Ptr<host::Tool>>& tools, const IslandGroup& group);
host::Ptr<host::Tool> _finish_choose_floor_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                const IslandFloor& floor, double part_min_dim_mm);
// `min_r` in mm: the silhouette's smallest corner radius (_finish_scan_silhouette_min_r).
host::Ptr<host::Tool> _finish_choose_profile_tool(const std::vector<host::Ptr<host::Tool>>& tools, double min_r,
                                                  double part_min_dim_mm);
// The tools long enough to finish the profile from the setup's stock top down to its models' bottom.
std::vector<host::Ptr<host::Tool>> _finish_profile_reaching(const host::Ptr<host::Setup>& setup,
                                                            const std::vector<host::Ptr<host::Tool>>& tools);

// ---- Operation builders -------------------------------------------------------------------------------------
// `custom_overrides` is the finishing section of the dialog's tool choices, absent in automatic mode.

// One "Island Finish" 2D contour per group, tallest first. Shows "No Flat End Mills found!" or "Build Error: "
// with the trace and returns 0 on failure; operations already added stay.
int _island_build_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup, const IslandScan& island_groups,
                      const host::Ptr<host::UserInterface>& ui,
                      const std::optional<FinishToolOverrides>& custom_overrides = std::nullopt);
// One "Floor Finish" 2D pocket per island floor; the choice of row n belongs to floor n.
// Catches nothing.
BuildResult _finish_build_floor_pocket2d_op(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                            const std::vector<IslandFloor>& island_floors, double part_min_dim_mm,
                                            const std::vector<ZToolChoice>& custom_tools = {});
// mm: smallest arc or circle radius of the widest outer loop of the flat faces (model coordinates); 0.0 when
// it has none.
double _finish_scan_silhouette_min_r(const host::Ptr<host::ObjectCollection>& models);
// One "Profile Finish" 2D contour around the setup models' silhouette. Catches nothing.
BuildResult _finish_build_profile_op(MachiningCore& core, const host::Ptr<host::Setup>& setup, double min_r,
                                     double part_min_dim_mm,
                                     const std::optional<std::string>& custom_tool = std::nullopt);

// ---- Entry points -------------------------------------------------------------------------------------------
// `context` is accepted and not read. Failures are shown ("Run Failed:\n…", "ทำงานล้มเหลว:\n…") and end the
// agent; nothing escapes.

void run_island_agent(MachiningCore& core, const std::optional<json>& context = std::nullopt,
                      const std::optional<FinishToolOverrides>& custom_overrides = std::nullopt);
// `skip_if_hole_only` is not read; absent `island_floors` are scanned with the shared island-floor scan.
void run_finish_agent(MachiningCore& core, const std::optional<json>& context = std::nullopt,
                      bool skip_if_hole_only = false,
                      const std::optional<std::vector<IslandFloor>>& island_floors = std::nullopt,
                      const std::optional<FinishToolOverrides>& custom_overrides = std::nullopt);

}  // namespace kelvane::core::finish
