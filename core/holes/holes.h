// Hole agents of machining_core: recognition of the holes a tool enters from above, the metric thread match,
// hole folders and drill choice, and the bore, pre-drill, centre drill, drilling, tap drilling, tapping, thread
// milling and chamfer builders. Host lengths are centimetres; names, limits and the thread table use mm.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/core.h"

namespace kelvane::core {
class MachiningCore;
struct ThreadRange;
}  // namespace kelvane::core

namespace kelvane::core::holes {

using host::Ptr;

// ---- Records ------------------------------------------------------------------------------------------------

struct HoleSegment {
  Ptr<host::BRepFace> face;
  bool is_through = false;  // the lowest accepted wall of its hole
  // Every face the wall is written as, `face` first: the parts of a wall split around its axis, and the faces
  // below it that carry the same bore on with their rims touching. What an operation on the wall selects.
  std::vector<Ptr<host::BRepFace>> faces;
};

// One hole: its coaxial walls from the top down while the diameter does not grow.
struct HoleRecord {
  std::vector<Ptr<host::BRepFace>> all_faces;    // highest wall first; never empty
  std::vector<HoleSegment> is_through_segments;  // one per wall, same order
  std::vector<double> actual_diameters_cm;       // one per wall, 6 decimals, strictly shrinking
  bool is_tapped = false;
  const ThreadRange* thread_data = nullptr;  // the matched row of THREAD_RANGES, when tapped
  Ptr<host::BRepFace> tap_face;              // the smallest wall
  std::string thread_designation;            // "M6x1.0"; empty when not tapped
  // The drill's point may run below the lowest wall: the hole opens below it (through), or its bottom is a
  // drill point's cone. False for a flat or rounded bottom, which nothing may cut below.
  bool tip_through_bottom = false;
};

// One vertical inner cylinder wall for bore milling.
struct BoreSegment {
  Ptr<host::BRepFace> face;
  double dia_mm = 0;                       // unrounded
  std::vector<Ptr<host::BRepFace>> faces;  // every face the wall is written as, `face` first; empty: `face` alone
};

// The faces an operation on the segment selects: all it is written as, or its one face.
std::vector<Ptr<host::BRepFace>> faces_of(const HoleSegment& segment);
std::vector<Ptr<host::BRepFace>> faces_of(const BoreSegment& segment);
// Every face of every wall of the hole, top down.
std::vector<Ptr<host::BRepFace>> faces_of(const HoleRecord& hole);
// Every face `tap_face` is written as; nothing without a tap face.
std::vector<Ptr<host::BRepFace>> tap_faces_of(const HoleRecord& hole);

// A tool picked from a library; (null, 0) when none fits.
struct ToolChoice {
  Ptr<host::Tool> tool;
  double diameter_cm = 0;
};

// ---- Recognition --------------------------------------------------------------------------------------------

// The holes of `models` (bodies and occurrences) open from above along `setup_z_axis` (model coordinates,
// unit length); `modelToWcsTransform` maps model points to setup coordinates. Nothing when none qualifies or
// on any failure.
std::optional<std::vector<HoleRecord>> _drill_analyze_all_holes(const Ptr<host::ObjectCollection>& models,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform);

// Every vertical inner cylinder wall of 1 mm or more, stacked per axis down to the first widening.
std::optional<std::vector<BoreSegment>> _bore_analyze_all_holes(const Ptr<host::ObjectCollection>& models,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform);

// The hole walls of `models` as one walk over their faces finds them: bore milling and the hole families of a
// run read the same walls, so the run walks the faces once for both. Null on any failure, where either
// analysis above would find nothing.
struct HoleWalls;
std::shared_ptr<const HoleWalls> _hole_find_walls(const Ptr<host::ObjectCollection>& models,
                                                  const host::Vector3D& setup_z_axis,
                                                  const host::Matrix3D& modelToWcsTransform);
// The analyses above, of walls already found with the same axis and transform.
std::optional<std::vector<HoleRecord>> _drill_analyze_all_holes(const HoleWalls& walls,
                                                                const host::Vector3D& setup_z_axis,
                                                                const host::Matrix3D& modelToWcsTransform);
std::optional<std::vector<BoreSegment>> _bore_analyze_all_holes(const HoleWalls& walls);

// ---- Folders and tool choice --------------------------------------------------------------------------------

// The operations of the folder `folder_name` directly under the setup, created when missing; the setup's own
// operations when the folder can be neither found nor created.
Ptr<host::Operations> _hole_get_folder(const Ptr<host::Setup>& setup, const std::string& folder_name);

// Whether a tool can make the operation at hand (long enough for its holes); empty: any tool can.
using ToolTest = std::function<bool(const Ptr<host::Tool>&)>;

// A drill of exactly `target_cm`, else the largest drill not above `max_cm` (default: the target); drills
// `usable` refuses are passed over.
ToolChoice _drill_find_best_drill(const Ptr<host::ToolLibrary>& toolLib, double target_cm,
                                  std::optional<double> max_cm = std::nullopt, const ToolTest& usable = {});

// The largest flat end mill not above `max_dia_cm`, else the smallest of the library; mills `usable` refuses are
// passed over. Throws on host failure.
ToolChoice _bore_find_best_endmill(const Ptr<host::ToolLibrary>& toolLib, double max_dia_cm,
                                   std::optional<double> hole_dia_cm = std::nullopt, const ToolTest& usable = {});

// A thread mill that cuts `pitch_cm`: the largest below 0.7 x `hole_cm`, else the largest that still enters
// the tap-drilled hole (below `tap_drill_cm`).
ToolChoice _drill_find_best_thread_mill(const Ptr<host::ToolLibrary>& toolLib, double pitch_cm, double hole_cm,
                                        double tap_drill_cm, const ToolTest& usable = {});

// The smallest spot drill of at least `min_cm`; null when none is large enough.
Ptr<host::Tool> _chamfer_find_spot_drill(const Ptr<host::ToolLibrary>& toolLib, double min_cm,
                                         const ToolTest& usable = {});

// One diameter of bore walls as bore milling machines it: the walls of that diameter (0.1 mm) with the roughing
// mill and the finishing mill it bores them with.
struct BorePlan {
  double dia_mm = 0;
  std::vector<Ptr<host::BRepFace>> faces;  // every face of every wall
  int walls = 0;
  ToolChoice rough, finish;
};

// The run a plan is made for: its tools must reach the holes under the setup's stock top, and what no tool can
// make is noted as left unmachined.
struct BoreRun {
  MachiningCore& core;
  Ptr<host::Setup> setup;
  bool note = true;  // false: the preview asks, nothing is noted
};
// The groups bore milling makes of `holes_list` from `min_mm` up to `max_mm` (each bound 0.05 mm wider),
// smallest diameter first; a diameter whose roughing mill leaves no room for its stock on both sides gets no
// group. With `run`, the mills are chosen among those long enough for the holes. The builder below bores exactly
// these, and the preview lists them. Throws on host failure.
std::vector<BorePlan> _bore_plan_groups(const Ptr<host::ToolLibrary>& toolLib,
                                        const std::vector<BoreSegment>& holes_list, double min_mm,
                                        std::optional<double> max_mm, const BoreRun* run = nullptr);

// ---- Builders: each returns the number of operations the host accepted (0 after any failure) ------------------

int _bore_create_milling_ops(MachiningCore& core, const std::vector<BoreSegment>& holes_list,
                             const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                             const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_pre_drill_ops(MachiningCore& core, const std::vector<HoleRecord>& all_holes,
                                const Ptr<host::Setup>& setup, const Ptr<host::CAM>& cam,
                                const Ptr<host::ObjectCollection>& created_ops);

// One spot drilling operation over every face of every hole; finds the active setup itself.
int _drill_create_center_drill_ops(MachiningCore& core, const std::vector<HoleRecord>& holes_list,
                                   const Ptr<host::Operations>& folder_ops, const std::string& hole_type_name,
                                   const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_drilling_ops(MachiningCore& core, const std::vector<HoleRecord>& normal_holes,
                               const Ptr<host::Setup>& setup, const Ptr<host::CAM>& cam,
                               const Ptr<host::Operations>& folder_ops, const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_tap_drills(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                             const Ptr<host::Setup>& setup, const Ptr<host::CAM>& cam,
                             const Ptr<host::Operations>& folder_ops, const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_tapping_ops(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                              const Ptr<host::Setup>& setup, const Ptr<host::CAM>& cam,
                              const Ptr<host::Operations>& folder_ops, const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_thread_milling_ops(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                                     const Ptr<host::Setup>& setup, const Ptr<host::CAM>& cam,
                                     const Ptr<host::Operations>& folder_ops,
                                     const Ptr<host::ObjectCollection>& created_ops);

// 1 when the host accepted the chamfer operation, else 0.
int _chamfer_create_single_op(MachiningCore& core, const Ptr<host::Setup>& setup,
                              const Ptr<host::Operations>& folder_ops, const Ptr<host::Tool>& tool,
                              const std::vector<Ptr<host::BRepFace>>& faces, const std::string& name,
                              const Ptr<host::ObjectCollection>& created_ops);

int _drill_create_chamfer_ops(MachiningCore& core, const std::vector<HoleRecord>& all_holes,
                              const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                              const Ptr<host::ObjectCollection>& created_ops);

}  // namespace kelvane::core::holes
