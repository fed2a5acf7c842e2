// The rough agent of machining_core: claims the island floors, roughs the part's silhouette, the islands, the
// open pockets and the material above islands with 2D adaptive clearing, and finishes the floors above
// islands. Host lengths are centimetres in setup coordinates unless a name ends in _mm.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/run_inputs.h"
#include "core/shared/island_floors.h"
#include "core/shared/setup_context.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {
class MachiningCore;
}

namespace kelvane::core::rough {

using json = nlohmann::ordered_json;

// ---- Records ------------------------------------------------------------------------------------------------

using core::CamContext;

// What the profile roughing made.
struct BuildResult {
  bool created = false;
  std::string tool_name;  // "D10.0mm"; empty unless created
};

using core::IslandFloor;    // an up-facing floor with at least one island standing on it
using core::ObstacleGroup;  // the wall edges of one boundary loop of a floor

// A floor walled on some sides of its outer boundary and open on the others.
struct OpenPocket {
  host::Ptr<host::BRepFace> face;
  double z_level = 0;  // centroid height, 4 decimals
  double depth = 0;    // highest wall above the floor
  double min_r = 0;    // mm: smallest arc radius on the floor, 0.0 without arcs
};

// An island top face lying below the top of its own body.
struct OverIslandCandidate {
  host::Ptr<host::BRepFace> top_face;
  double top_z = 0;              // mid-height of the face
  double overhead_depth_mm = 0;  // body top above the face, mm
  double body_max_z = 0;         // the body top it was tested against
};

// ---- Constants ----------------------------------------------------------------------------------------------

inline constexpr double MAX_ROUGH_TOOL_DIA = 10.0;  // mm: largest automatically chosen profile or island tool
inline constexpr double MAX_TOOL_DIA = 16.0;        // mm: largest open-pocket or over-island candidate
inline constexpr double ROUGH_WALL_STOCK_MM = 0.2;  // mm: radial stock the 2D adaptive roughing leaves

// ---- Context and tools --------------------------------------------------------------------------------------

// The first active setup of the active document's CAM product; absent without a document, a CAM product or
// an active setup. A failing host call after those tests reaches the caller.
std::optional<CamContext> _rough_get_cam_context(const host::Ptr<host::Application>& app);
// Bodies of the models in order; an occurrence gives its own bodies.
std::vector<host::Ptr<host::BRepBody>> _rough_get_all_bodies(const host::Ptr<host::ObjectCollection>& models);
// The library's flat end mills in query order; what was read before a failure.
std::vector<host::Ptr<host::Tool>> _rough_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib);
// mm; 0.0 when it cannot be read.
double _rough_get_tool_diameter_mm(const host::Ptr<host::Tool>& tool);

// ---- Face heights, floor obstacles and gaps -----------------------------------------------------------------

// (lowest, highest) setup Z of the face's vertices; (99999.0, -99999.0) without vertices.
std::pair<double, double> _rough_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                      const host::Matrix3D& pt_transform);
// The walls around a floor's loops and the narrowest gap its islands leave (core/shared/island_floors.h).
using core::_shared_get_floor_critical_gap;
using core::_shared_get_floor_obstacle_wall_edges;

// ---- Recognisers (they catch nothing) -----------------------------------------------------------------------

std::vector<IslandFloor> _rough_scan_island_floors(const host::Ptr<host::ObjectCollection>& models,
                                                   const host::Vector3D& setup_z_axis,
                                                   const host::Matrix3D& pt_transform,
                                                   const host::Matrix3D& vec_transform);
std::vector<OpenPocket> _rough_scan_open_pockets_new(const host::Ptr<host::ObjectCollection>& models,
                                                     const host::Vector3D& setup_z_axis,
                                                     const host::Matrix3D& pt_transform,
                                                     const host::Matrix3D& vec_transform);
// mm: smallest arc or circle radius over every loop of the face; 0.0 without one.
double _rough_analyze_pocket_min_r_new(const host::Ptr<host::BRepFace>& face);
// Island tops (from the shared island scan) lying below their body's top.
std::vector<OverIslandCandidate> _over_island_scan(const host::Ptr<host::ObjectCollection>& models,
                                                   const host::Vector3D& setup_z_axis,
                                                   const host::Matrix3D& pt_transform,
                                                   const host::Matrix3D& vec_transform);

// ---- Tool rules ---------------------------------------------------------------------------------------------

// The largest mill with radius at most 2 * min_r (at most 10 mm without arcs) and diameter at most 16 mm;
// else the smallest mill of the list; null for an empty list.
host::Ptr<host::Tool> _rough_select_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                     double min_r);

// The tool each builder takes for a feature when the user named none; the preview shows the same. Null when the
// builder makes no operation for it (no mill of the list fits).
host::Ptr<host::Tool> _rough_choose_profile_tool(const std::vector<host::Ptr<host::Tool>>& tools);
// The tools long enough to rough the profile from the setup's stock top down to its models' bottom.
std::vector<host::Ptr<host::Tool>> _rough_profile_reaching(const host::Ptr<host::Setup>& setup,
                                                           const std::vector<host::Ptr<host::Tool>>& tools);
host::Ptr<host::Tool> _rough_choose_island_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                const IslandFloor& floor);
host::Ptr<host::Tool> _rough_choose_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                     const OpenPocket& pocket);
// For the over-island candidates of one top height, roughing and floor finishing alike.
host::Ptr<host::Tool> _over_island_choose_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                               const std::vector<const OverIslandCandidate*>& members);

// ---- Operation builders -------------------------------------------------------------------------------------
// Tool choices (`custom_tools`) are lists of {"z_mm": ..., "tool": display name} as the dialog collects them.
// Each builder ends at its first failure, silently, and returns 0 (or a result not created); operations already
// added stay in the setup.

// One "Profile Rough" around the models' silhouette.
BuildResult _rough_build_silhouette(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                    const host::Ptr<host::CAM>& cam_product, const host::Ptr<host::UserInterface>& ui,
                                    const std::optional<std::string>& custom_tool = std::nullopt);
// One "Island Rough" per floor; choice i belongs to floor i.
int _rough_build_island(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                        const std::vector<IslandFloor>& island_floors, const host::Ptr<host::CAM>& cam_product,
                        const host::Ptr<host::UserInterface>& ui, const std::vector<ZToolChoice>& custom_tools = {});
// One "Open Pocket Rough" per floor height, depth and tool size; choices matched by height (mm, 1 decimal).
int _rough_build_open_pocket(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                             const std::vector<OpenPocket>& open_pockets, const host::Ptr<host::CAM>& cam_product,
                             const host::Ptr<host::UserInterface>& ui,
                             const std::vector<ZToolChoice>& custom_tools = {});
// One "Over Island Rough" per candidate, one tool per top height, lowest height first.
int _over_island_build_rough(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                             const std::vector<OverIslandCandidate>& over_islands,
                             const host::Ptr<host::CAM>& cam_product, const host::Ptr<host::UserInterface>& ui,
                             const std::vector<ZToolChoice>& custom_tools = {},
                             const std::optional<std::string>& fallback_tool = std::nullopt);
// One "Over Island Floor" 2D pocket per top height, lowest first.
int _over_island_build_finish(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                              const std::vector<OverIslandCandidate>& over_islands,
                              const host::Ptr<host::CAM>& cam_product, const host::Ptr<host::UserInterface>& ui,
                              const std::vector<ZToolChoice>& custom_tools = {},
                              const std::optional<std::string>& fallback_tool = std::nullopt);

// ---- Driver -------------------------------------------------------------------------------------------------

// The run's special-pocket step: (setup, CAM product, vector transform, point transform, force, tool
// overrides) -> whether the special-pocket builder ran. The run hands in its own; without one the agent's
// special-pocket step does nothing.
using SpecialPocketHook =
    std::function<bool(const host::Ptr<host::Setup>&, const host::Ptr<host::CAM>&, const host::Matrix3D&,
                       const host::Matrix3D&, bool, const std::vector<ApocketToolChoice>&)>;

// The rough agent on the active setup. `context` is accepted and not read; `operations_config` is absent in
// automatic mode. Recogniser and builder failures reach the caller (the run swallows them); the
// special-pocket step and its filter swallow their own.
void _run_rough_agent_logic(MachiningCore& core, const std::optional<json>& context,
                            const host::Ptr<host::UserInterface>& ui, bool skip_if_hole_only = false,
                            const std::optional<OperationFamilies>& operations_config = std::nullopt,
                            bool open_pocket_only = false, const SpecialPocketHook& apocket_hook = {});

}  // namespace kelvane::core::rough
