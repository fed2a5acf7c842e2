// The apocket_builder module object: its process-wide state (library, material, transforms of the last run;
// the bound registry) and every step of a build, public so that tests can drive each one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "special_pockets/apocket_builder.h"
#include "special_pockets/apocket_claims.h"

namespace kelvane::apocket {

using FacePtr = host::Ptr<host::BRepFace>;
using ToolPtr = host::Ptr<host::Tool>;

// What each operation builder is handed for one pocket: the record's values with their fallbacks.
struct PocketData {
  FacePtr floor_face;
  std::vector<FacePtr> floor_faces;  // every floor of a merged record; the one floor otherwise
  double floor_z = 0;                // cm, setup coordinates
  double pocket_top_z = 0;           // cm
  double cr_top_z = 0;               // cm
  std::vector<FacePtr> all_faces;
  std::vector<FacePtr> cr_faces;
  std::vector<FacePtr> walls;
  std::vector<FacePtr> boundary_faces;  // the pocket faces that are not vertical walls
  bool is_open = false;
};

class ApocketBuilderModule : public ApocketBuilder {
 public:
  explicit ApocketBuilderModule(host::ModuleInfo info);

  // ---- the run (run.cpp)
  int run_apocket_operations(const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam,
                             const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
                             const ApocketBuildOptions& options = {}) override;
  static PocketData pocket_data_of(const ApocketRecord& record, std::vector<FacePtr> boundary_faces);
  std::vector<ApocketTools> choose_tools(const host::Matrix3D& vec_transform, const host::Matrix3D& pt_transform,
                                         const std::optional<std::string>& tool_library_path,
                                         const ApocketToolCheck& tool_check = {}) override;
  // One pocket's data and its tools (rough, wall, floor): the override item's where it names one the library
  // has, else the rules'. `find_tool_by_name` turns an override's name into a tool, null for none. With `check`,
  // the rules choose among the tools long enough for each operation's depth and give way to the largest that fits
  // the floors; an operation left without a tool is told to check->left_unmachined as pocket `pocket_idx`.
  struct PocketPlan {
    PocketData data;
    ToolPtr rough, wall, floor;
  };
  PocketPlan plan_pocket(const ApocketRecord& record, const std::vector<ToolPtr>& all_tools,
                         const core::ApocketToolChoice* override_item,
                         const std::function<ToolPtr(const std::string&)>& find_tool_by_name,
                         const ApocketToolCheck* check = nullptr, int pocket_idx = 0) const;

  // ---- tools and measures (tool_choice.cpp); lengths in cm
  std::vector<ToolPtr> _get_all_flat_endmills() const;
  static double _get_tool_diameter(const ToolPtr& tool);
  static double _analyze_face_min_r(const FacePtr& face);
  static double _analyze_face_min_width(const FacePtr& face);
  // op_type: "roughing", "finish_floor" or "finish_wall"; null only for an empty list.
  static ToolPtr _select_best_tool(const std::vector<ToolPtr>& available_tools, double min_r, double min_width,
                                   const std::string& op_type);
  bool _is_vertical_face_wcs(const FacePtr& face) const;
  double _get_face_z_wcs(const FacePtr& face, const std::string& mode = "avg") const;
  // Highest Z of the setup models' bodies in setup coordinates, cm; absent when no body could be measured.
  std::optional<double> model_top_z(const host::Ptr<host::Setup>& setup) const;

  // ---- heights, feeds and speeds (feeds_heights.cpp); both use ACTIVE_SETTINGS and never throw
  // The machine settings for one call: the caller's, or read now through machine_profile (absent when it
  // cannot be loaded or read).
  static std::optional<nlohmann::ordered_json> _settings_for_call(const ApocketBuildOptions& options);
  void _apply_heights(const host::Ptr<host::CAMParameters>& params) const;
  void _apply_feeds_and_speeds(const host::Ptr<host::OperationInput>& opIn, const ToolPtr& tool) const;

  // ---- operations (operations.cpp); each returns the added operation, or null
  host::Ptr<host::OperationBase> _create_rough_op(const host::Ptr<host::Setup>& setup, const PocketData& apocket,
                                                  const ToolPtr& tool, int pocket_idx) const;
  host::Ptr<host::OperationBase> _create_finish_wall_op(const host::Ptr<host::Setup>& setup, const PocketData& apocket,
                                                        const ToolPtr& tool, int pocket_idx) const;
  host::Ptr<host::OperationBase> _create_finish_floor_op(const host::Ptr<host::Setup>& setup, const PocketData& apocket,
                                                         const ToolPtr& tool, int pocket_idx) const;
  static bool _apply_boundary_selection(const host::Ptr<host::OperationBase>& op, const std::vector<FacePtr>& faces);

  // ---- state
  static constexpr const char* DEFAULT_LIB_PATH = "toollibraryroot://Local/Orrimax Tools Library.json";
  std::string CURRENT_DIR;
  host::Ptr<ApocketClaims> registry;
  std::optional<std::string> ACTIVE_LIB_PATH;
  std::optional<nlohmann::ordered_json> ACTIVE_MATERIAL_DATA;
  std::optional<nlohmann::ordered_json> ACTIVE_SETTINGS;  // the machine settings of the current call
  std::optional<host::Matrix3D> VEC_TRANSFORM;
  std::optional<host::Matrix3D> PT_TRANSFORM;
};

}  // namespace kelvane::apocket
