// The freeform_mill module object: its process-wide state (transforms of the last entry point, the surface
// blacklist, library and material of the last full run) and every step of the 3D analysis and strategies,
// public so that tests can drive each one on built parts. Lengths from the host are centimetres; diameters,
// heights and thresholds millimetres; slopes degrees from the setup's +Z.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/api/brep.h"
#include "host/api/cam.h"
#include "surface3d/finish3d_claims.h"
#include "surface3d/freeform_mill.h"

namespace kelvane::freeform {

using json = nlohmann::ordered_json;
using FacePtr = host::Ptr<host::BRepFace>;
using Faces = std::vector<FacePtr>;
using ToolPtr = host::Ptr<host::Tool>;
using Tools = std::vector<ToolPtr>;
using ModelsPtr = host::Ptr<host::ObjectCollection>;
using SetupPtr = host::Ptr<host::Setup>;
using OpPtr = host::Ptr<host::OperationBase>;
// Group index (the strategy's own count of groups that reach the tool choice) to a tool display name.
using CustomTools = std::map<long long, std::string>;
using ToolFinder = std::function<ToolPtr(const std::string&)>;

// What a finishing strategy reports: operations created, and the diameter (mm) of the tool chosen for each
// group that got one, also when its operation then failed.
struct StrategyResult {
  int ops_created = 0;
  std::vector<double> tools_used;
};

// The active setup as every entry point sees it.
struct CamContext {
  host::Ptr<host::CAM> cam;
  SetupPtr setup;
  host::Vector3D z_axis;         // (0, 0, 1): the tool axis in setup coordinates
  host::Matrix3D wcs;            // the setup's work coordinate system as the host returns it
  host::Matrix3D pt_transform;   // model points to setup points
  host::Matrix3D vec_transform;  // the same without translation
};

// Phase 1 of the full run: the finishing tools the strategies would pick, and the 3D faces they would cover.
struct FinishScan {
  std::vector<double> finish_tool_diameters;
  Faces all_3d_faces;
};

// How far a group of faces reaches along the setup's Z, mm: what the host measures a bottom "from surface top"
// from.
struct GroupExtent {
  double top_mm = 0, bottom_mm = 0;
};

// The faces of a group one ball finishes.
struct FinishPick {
  ToolPtr tool;
  Faces faces;
  bool rest = false;  // faces the group's first ball could not finish
};
struct FinishPlan {
  std::vector<FinishPick> picks;
  Faces left;          // faces no ball of the library both forms and reaches
  std::string reason;  // why, for the run's list of what it leaves unmachined
};

// A tool chosen for the group of a preview row: the row's faces and the tool's display name.
struct FaceRowTool {
  std::set<std::string> entity_tokens;
  std::string tool;
};

// A finishing strategy's optional tool choices: by the faces of the preview row (a group takes the row it
// shares most faces with), else by group index for a choice that names no faces.
struct ToolChoices {
  std::optional<CustomTools> custom_tools;
  ToolFinder tool_finder;
  std::vector<FaceRowTool> face_rows;
};

// A group a finishing strategy would machine, as a plan records it instead of creating its operation: its
// faces, the tool it would take and, for scallop, its type.
struct PlannedGroup {
  Faces faces;
  ToolPtr tool;
  std::optional<std::string> type;
};

class FreeformMillModule : public FreeformMill {
 public:
  explicit FreeformMillModule(host::ModuleInfo info);

  // ---- entry points (full_run.cpp, preview.cpp, custom_runs.cpp)
  void run(const std::optional<json>& context, const FreeformRunOptions& options = {}) override;
  Preview3d scan_for_preview_3d(const std::optional<std::string>& tool_library_path = std::nullopt,
                                const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) override;
  int run_rough_only(const std::optional<std::string>& rough_tool, const std::optional<json>& material_data,
                     const std::optional<std::string>& tool_library_path = std::nullopt,
                     const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) override;
  using ToolRows = std::vector<core::IndexedToolChoice>;
  int run_finish_only(const ToolRows& blend_tools, const ToolRows& scallop_tools, const ToolRows& contour_tools,
                      const ToolRows& parallel_tools, const std::optional<json>& material_data,
                      const std::optional<std::string>& tool_library_path = std::nullopt,
                      const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) override;
  std::vector<Unmachined3d> left_unmachined() const override { return LEFT_UNMACHINED; }
  FinishScan _scan_finish_tools(const ModelsPtr& models, const host::Vector3D& z_axis, const Tools& tools) const;

  // ---- frame (frame.cpp)
  // The active setup of the active document's first CAM product; null on any failure, silently.
  std::optional<CamContext> _get_cam_context(const host::Ptr<host::Application>& app) const;
  // Stores the context's transforms for every later measure.
  void use_context(const CamContext& ctx);

  // ---- tool library (tools.cpp)
  Tools _get_ball_end_mills(const host::Ptr<host::CAM>& cam) const;
  Tools _get_flat_end_mills(const host::Ptr<host::CAM>& cam) const;
  Tools tools_of_type(const std::string& tool_type) const;
  static double _get_tool_diameter(const ToolPtr& tool);
  // "D6.0mm": the name the custom-mode rows carry.
  static std::string tool_display_name(const ToolPtr& tool);
  // The smallest fillet (torus minor radius or cylinder radius, mm) of at least 1.0 mm; null without one.
  static std::optional<double> _find_min_fillet_radius(const Faces& surfaces);
  // The ball the group's fillets or area call for, among the tools that can form every face of the group;
  // null when none can.
  static ToolPtr _select_finish_tool(const Faces& surfaces, const Tools& tools, double multiplier = 0.1);
  // The same choice among all the tools given: the widest within the bound of the fillets or the area, else
  // the narrowest.
  static ToolPtr preferred_finish_tool(const Faces& surfaces, const Tools& tools, double multiplier);
  // The radius, mm, of the largest ball that touches every point of the faces: their smallest hollow radius
  // sampled over each (splines and spheres too); infinite when none is hollow.
  static double fit_radius_mm(const Faces& faces);
  static bool ball_fits(const ToolPtr& tool, double fit_mm);
  // The tool's length below the holder covers `depth_mm` below the stock top; a tool whose library entry gives
  // no such length is taken as long enough.
  static bool tool_reaches(const ToolPtr& tool, double depth_mm);

  // ---- heights, feeds and speeds (feeds_heights.cpp); never throw
  // The settings the current entry point read at its start, else machine_profile's as saved now; null when
  // they cannot be had.
  std::optional<json> machine_settings() const;
  void _apply_heights(const host::Ptr<host::CAMParameters>& params) const;
  void _apply_feeds_and_speeds(const host::Ptr<host::OperationInput>& opIn, const ToolPtr& tool) const;

  // ---- operation setters (setters.cpp); true on success, never throw
  static bool _set_param(const host::Ptr<host::CAMParameters>& params, const std::string& name,
                         const std::string& value);
  static bool _apply_surface_group(const OpPtr& op, const Faces& faces, const std::string& mode = "machine");
  static bool _apply_boundary_selection(const OpPtr& op, const Faces& faces);
  // The operation of that strategy, tool and display name with its feeds, speeds and heights; null when the
  // host creates none. Failures reach the caller.
  OpPtr add_operation(const SetupPtr& setup, const std::string& strategy, const ToolPtr& tool,
                      const std::string& display_name) const;
  // The user's choice for the group: the tool of the preview row sharing most of its faces, else of its index,
  // when the finder knows it; null otherwise.
  static ToolPtr custom_tool_for(const ToolChoices& choices, long long group_idx, const Faces& group);
  // How a group is finished: the ball its fillets or area call for (or the user's) takes every face it forms
  // and reaches (its depth below the stock top); the largest ball finishing the most of the rest takes those,
  // and so on, so that tight corners and deep faces get operations of their own. Faces no ball of the library
  // both forms and reaches are left, with the reason.
  FinishPlan plan_finish(const Faces& group, const Tools& tools, double multiplier, const ToolPtr& chosen) const;
  // One group of a finishing strategy that reached the tool choice: each tool of its plan is reported, each
  // operation built by `create` (tool, faces, name: the group's, then the group's and " (rest)", " (rest 2)"…
  // for the faces the first ball leaves), and the faces claimed through `claim` once their operation exists.
  // Faces no tool can finish are claimed too and noted as left unmachined under `operation_prefix` and the
  // group's name.
  using CreateOp = std::function<OpPtr(const ToolPtr&, const Faces&, const std::string&)>;
  void finish_group(StrategyResult& result, const ToolChoices& choices, long long group_idx, const Faces& group,
                    const Tools& tools, double multiplier, const std::string& operation_prefix,
                    const std::string& group_name, const CreateOp& create,
                    void (Finish3dClaims::*claim)(const std::vector<FaceOrToken>&));
  // Bottom height from the surface top, 0.3 mm below the group's depth; nothing for a depth of 0 or less.
  static void set_bottom_height(const host::Ptr<host::CAMParameters>& params, double depth_limit);
  // Machines the faces alone, inside their own outline.
  static void confine_to(const OpPtr& op, const Faces& faces);

  // ---- slope, bodies, floor contact and heights (measures.cpp)
  double _calculate_slope(const FacePtr& face, const host::Vector3D& z_axis) const;
  static std::vector<host::Ptr<host::BRepBody>> _get_all_bodies(const ModelsPtr& models);
  // Every face of every body, in host order.
  static Faces all_faces_of(const ModelsPtr& models);
  // The same without the faces of the surface blacklist.
  Faces unblacklisted_faces_of(const ModelsPtr& models) const;
  // The faces across each edge, once per edge, without the face itself.
  static Faces neighbours_of(const FacePtr& face);
  bool _is_connected_to_floor(const FacePtr& face, const host::Vector3D& z_axis) const;
  // Highest setup Z of the models' boxes (all eight corners), mm; -inf when nothing was measured.
  double _get_model_max_z(const ModelsPtr& models) const;
  double _calculate_group_height(const Faces& group, double model_max_z) const;
  // The top and bottom of the faces' boxes in setup coordinates (all eight corners: the host takes a group's
  // top from its faces' boxes); null when no box can be read.
  std::optional<GroupExtent> group_extent(const Faces& group) const;
  // How far the group reaches down from its own top, mm: the depth a bottom "from surface top" is written with,
  // so that it lies 0.3 mm below the group's lowest point. 0 when nothing was measured.
  double own_depth(const Faces& group) const;

  // ---- hole, torus, undercut and cylinder tests (face_tests.cpp); never throw
  bool _is_undercut(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool _is_vertical_cylinder(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool _is_vertical_cylinder_hole(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool _is_cylinder_hole(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool _is_torus_at_hole(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool inward_normal(const FacePtr& face, const host::Ptr<host::Cylinder>& cyl) const;
  bool touches_vertical_hole(const FacePtr& face, const host::Vector3D& z_axis) const;
  double axis_alignment(const host::Ptr<host::Cylinder>& cyl, const host::Vector3D& z_axis) const;

  // ---- surface blacklist (blacklist.cpp)
  const std::set<std::string>& _build_surface_blacklist(const ModelsPtr& models, const host::Vector3D& z_axis);
  // The current setup's blacklist, the same for every entry point: its own tests. The survey's small fillets
  // and chamfers (`survey_blacklist`, the caller's survey of this setup) are finished like any other face.
  void use_setup_blacklist(const ModelsPtr& models, const host::Vector3D& z_axis,
                           const std::optional<std::set<std::string>>& survey_blacklist);
  bool _is_surface_blacklisted(const FacePtr& face) const;
  Faces _filter_blacklisted_surfaces(const Faces& faces) const;

  // ---- accessibility from above (access.cpp)
  bool _is_face_accessible(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool cast_rays_up(const FacePtr& face, const host::Vector3D& z_axis) const;
  Faces _filter_accessible_faces(const Faces& faces, const host::Vector3D& z_axis) const;

  // ---- grouping (grouping.cpp)
  static std::vector<Faces> _group_connected_surfaces(const Faces& surfaces);
  static std::vector<std::string> _flood_fill(const std::string& start_token,
                                              const std::map<std::string, std::vector<std::string>>& adjacency,
                                              std::set<std::string>& visited);
  static std::vector<Faces> _group_parallel_surfaces(const Faces& surfaces);

  // ---- group shape tests (group_shape.cpp)
  std::optional<std::string> _get_scallop_group_type(const Faces& group, const host::Vector3D& z_axis) const;
  Faces _filter_scallop_dome_group(const Faces& group, const host::Vector3D& z_axis) const;
  static bool _is_scallop_tiny_fillet_group(const Faces& group, const host::Vector3D& z_axis);
  bool _is_contour_groove_group(const Faces& group, const host::Vector3D& z_axis) const;
  bool _is_contour_tiny_fillet_group(const Faces& group, const host::Vector3D& z_axis) const;
  static bool _has_fillet_at_base(const Faces& faces, const host::Vector3D& z_axis);

  // ---- 3D roughing (rough.cpp)
  int run_rough(const SetupPtr& setup, const host::Ptr<host::CAM>& cam, const std::vector<double>& finish_tools_used,
                const std::optional<Faces>& boundary_faces = std::nullopt) const;
  // The nearest flat end mill at or above 1.5 times the mean finishing diameter, else the largest; null when
  // either list is empty.
  static ToolPtr rough_tool_for(const std::vector<double>& finish_tools_used, const Tools& flat_tools);
  OpPtr _create_rough_op(const SetupPtr& setup, const ToolPtr& tool,
                         const std::optional<Faces>& boundary_faces = std::nullopt) const;

  // ---- blend (blend.cpp)
  StrategyResult run_blend(const SetupPtr& setup, const ModelsPtr& models, const host::Vector3D& z_axis,
                           const Tools& tools, const host::Ptr<host::CAM>& cam, const ToolChoices& choices = {});
  Faces _filter_blend_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  std::pair<bool, bool> floor_and_wall_beside(const FacePtr& face, const host::Vector3D& z_axis) const;
  OpPtr _create_blend_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool, const std::string& name,
                         double depth_limit = 0) const;

  // ---- scallop (scallop_select.cpp, scallop.cpp)
  StrategyResult run_scallop(const SetupPtr& setup, const ModelsPtr& models, const host::Vector3D& z_axis,
                             const Tools& tools, const host::Ptr<host::CAM>& cam, const ToolChoices& choices = {});
  Faces _filter_scallop_steep_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  Faces _find_scallop_base_fillets(const Faces& steep_faces, const Faces& all_faces,
                                   const host::Vector3D& z_axis) const;
  Faces _filter_scallop_shallow_curved(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  Faces _filter_scallop_dome_on_steep(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  bool _is_scallop_connected_to_steep(const FacePtr& face, const host::Vector3D& z_axis) const;
  bool _is_scallop_connected_to_plane_wall(const FacePtr& face, const host::Vector3D& z_axis) const;
  static Faces _combine_scallop_surfaces(const Faces& list1, const Faces& list2);
  // The three scallop lists joined, as the strategy, phase 1 and the preview take them.
  Faces scallop_candidates(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  // A scallop group as it is machined, with its type: trimmed or widened by its type, reduced to what the tool
  // reaches; null for a group scallop leaves alone. The preview lists grooves unwidened.
  std::optional<std::pair<std::string, Faces>> scallop_group(Faces group, const ModelsPtr& models,
                                                             const host::Vector3D& z_axis, bool widen_grooves) const;
  Faces _expand_scallop_groove_one_layer(const Faces& group, const ModelsPtr& models,
                                         const host::Vector3D& z_axis) const;
  OpPtr _create_scallop_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool, const std::string& name,
                           double depth_limit = 0) const;

  // ---- contour (contour.cpp)
  StrategyResult run_contour(const SetupPtr& setup, const ModelsPtr& models, const host::Vector3D& z_axis,
                             const Tools& tools, const host::Ptr<host::CAM>& cam, const ToolChoices& choices = {});
  Faces _filter_contour_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  bool _is_contour_groove_or_saddle(const FacePtr& face, const host::Vector3D& z_axis) const;
  Faces _find_contour_base_fillets(const Faces& steep_faces, const Faces& all_faces,
                                   const host::Vector3D& z_axis) const;
  OpPtr _create_contour_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool, const std::string& name,
                           bool machine_shallow = false, double depth_limit = 0) const;

  // ---- parallel (parallel.cpp)
  StrategyResult run_parallel(const SetupPtr& setup, const ModelsPtr& models, const host::Vector3D& z_axis,
                              const Tools& tools, const host::Ptr<host::CAM>& cam, const ToolChoices& choices = {});
  Faces _filter_parallel_surfaces(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  // Some point of the face, spread over it, leans from SLOPE_MIN to NEAR_VERTICAL degrees: 3D finishing work.
  bool slopes_reach_band(const FacePtr& face) const;
  // Every face off the surface blacklist that is 3D finishing work, in host order: what parallel finishing,
  // the last strategy, takes besides its planes once the others have claimed theirs.
  Faces finishing_leftovers(const ModelsPtr& models, const host::Vector3D& z_axis) const;
  // The group and the unclaimed, unblacklisted cylinder, torus and B-spline faces across its edges.
  Faces _expand_parallel_one_layer(const Faces& group, const host::Vector3D& z_axis) const;
  OpPtr _create_parallel_op(const SetupPtr& setup, const Faces& faces, const ToolPtr& tool, const std::string& name,
                            double depth_limit = 10.0) const;

  // ---- the claims, through finish3d_claims
  static std::vector<FaceOrToken> claim_list(const Faces& faces);
  static Faces faces_of(const std::vector<FaceOrToken>& items);

  // ---- constants
  static constexpr double SLOPE_STEEP = 35.0;
  static constexpr double SLOPE_MAX = 89.9;
  static constexpr double SLOPE_MIN = 0.1;
  static constexpr double BLEND_MIN_RADIUS = 3.0;
  static constexpr double BLEND_SLOPE_MIN = 30.0;
  static constexpr double BLEND_SLOPE_MAX = 60.0;
  static constexpr double FINISH_STOCK = 0.0;
  static constexpr const char* MILLING_LIB_PATH_DEFAULT = "toollibraryroot://Local/Milling Tools (Metric).json";
  static constexpr double TOOL_MIN_DIA = 4.0;
  static constexpr double TOOL_MAX_DIA = 16.0;
  static constexpr double TOOL_MULTIPLIER_CONTOUR = 0.1;
  static constexpr double TOOL_MULTIPLIER_SCALLOP = 0.1;
  static constexpr double TOOL_MULTIPLIER_PARALLEL = 0.25;
  static constexpr double TOOL_MULTIPLIER_BLEND = 0.8;
  static constexpr double MIN_CONTOUR_HEIGHT = 3.0;
  // Steeper than this a face is a wall, the 2.5D agents' or nobody's; up to it (88 itself included, as the
  // survey counts it) 3D finishing takes it.
  static constexpr double NEAR_VERTICAL = 88.0;
  // Radii arrive in centimetres: a 3 mm fillet reads back a hair off 3.0 once multiplied by 10, and must still
  // count as 3 mm against the limits above.
  static constexpr double LENGTH_EPS_MM = 1e-6;
  // A spline only approximates the round it stands for: its sampled radius is read to a twentieth of a mm.
  static constexpr double SPLINE_RADIUS_TOL_MM = 0.05;
  static constexpr int FIT_SAMPLES_PER_SIDE = 7;

  // ---- state
  std::string CURRENT_DIR;
  // The setup's stock top, mm along its Z, as the last entry point found it; null when it cannot be measured.
  std::optional<double> STOCK_TOP_MM;
  // What the current or last entry point left unmachined, and the faces of each entry.
  std::vector<Unmachined3d> LEFT_UNMACHINED;
  std::vector<std::vector<std::string>> LEFT_UNMACHINED_FACES;
  host::Ptr<Finish3dClaims> claims;
  std::optional<host::Matrix3D> VEC_TRANSFORM;
  std::optional<host::Matrix3D> PT_TRANSFORM;
  std::set<std::string> SURFACE_BLACKLIST;
  std::optional<std::string> ACTIVE_LIB_PATH;
  std::optional<json> ACTIVE_MATERIAL_DATA;
  // A library the current entry point was handed by its caller; it wins over ACTIVE_LIB_PATH for that call.
  std::optional<std::string> CALL_LIB_PATH;
  // The machine settings of the current entry point, read once for all its operations; unset between calls.
  std::optional<std::optional<json>> CALL_SETTINGS;
  // Within one entry point call the model and the setup stand still, so a face's reachability from above is
  // the same every time a strategy asks: the rays are cast once per face and call.
  mutable std::optional<std::unordered_map<std::string, bool>> CALL_ACCESS;
  // While set, the finishing strategies plan instead of machining: each group that would get an operation is
  // recorded here with its tool, and its faces are claimed as the operation would claim them.
  std::optional<std::vector<PlannedGroup>> CALL_PLAN;
};

// What one entry point call holds for its operations: the library it was handed, and the machine settings,
// read once (or taken from the caller); both cleared again however the call ends.
class CallScope {
 public:
  CallScope(FreeformMillModule& mill, const std::optional<std::string>& path,
            const std::optional<json>& settings = std::nullopt)
      : mill_(mill) {
    if (path && !path->empty())
      mill_.CALL_LIB_PATH = "toollibraryroot://Local/" + *path;
    else
      mill_.CALL_LIB_PATH.reset();
    mill_.CALL_SETTINGS.reset();
    mill_.CALL_SETTINGS = settings ? settings : mill_.machine_settings();
    mill_.CALL_ACCESS.emplace();
  }
  ~CallScope() {
    mill_.CALL_LIB_PATH.reset();
    mill_.CALL_SETTINGS.reset();
    mill_.CALL_ACCESS.reset();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  FreeformMillModule& mill_;
};

// Slopes are read from coordinates an exporter rounded: a 35 degree plane reads 34.9999, an 88 degree wall
// 88.00001. Every slope bound compares with this much play, so a slope that close to a bound lies on it.
inline constexpr double SLOPE_EPS = 0.01;  // degrees
inline bool slope_at_least(double slope, double bound) { return slope >= bound - SLOPE_EPS; }
inline bool slope_below(double slope, double bound) { return slope < bound - SLOPE_EPS; }
inline bool slope_at_most(double slope, double bound) { return slope <= bound + SLOPE_EPS; }
inline bool slope_above(double slope, double bound) { return slope > bound + SLOPE_EPS; }

// The faces' entity tokens, in order.
std::vector<std::string> tokens_of(const Faces& faces);
std::set<std::string> token_set_of(const Faces& faces);
// Bottom height offset text: "-" and depth + 0.3 mm with two decimals.
std::string bottom_offset_text(double depth_limit);
// Writes the expressions in order; the first that fails (a parameter the host does not offer, a text it
// refuses) ends the block silently.
void set_block(const host::Ptr<host::CAMParameters>& params,
               std::initializer_list<std::pair<const char*, std::string>> expressions);
// A stock text such as "0.0 mm".
std::string mm_text(double value);

}  // namespace kelvane::freeform
