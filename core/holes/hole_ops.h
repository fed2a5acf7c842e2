// What the hole builders share: the run's tool library, tool queries, parameters set by name, the drilling
// operation recipe and the add-to-folder step.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/core_module.h"
#include "core/holes/holes.h"
#include "core/shared/op_build.h"

namespace kelvane::core::holes::detail {

// ---- Tool library -------------------------------------------------------------------------------------------

// The run's tool library through the host's library manager; null when the host has none at that URL.
Ptr<host::ToolLibrary> open_run_library(MachiningCore& core);

// A tool query criterion: a name with a text or a real (cm) value.
struct Criterion {
  std::string name;
  host::ValueInput value;
};
// The tools of `lib` matching every criterion, in query order. Throws when `lib` is null or the host fails.
std::vector<Ptr<host::Tool>> query_tools(const Ptr<host::ToolLibrary>& lib, const std::vector<Criterion>& criteria);

// A real tool parameter's value (`tool_diameter` in cm, ...); nothing when the tool does not offer it.
std::optional<double> tool_real(const Ptr<host::Tool>& tool, const std::string& name);

// ---- Parameters by name -------------------------------------------------------------------------------------

// Sets an expression only where the host offers the parameter; true when it was set.
bool set_expr_if_offered(const Ptr<host::CAMParameters>& params, const std::string& name,
                         const std::string& expression);
// Hands a face selection to a parameter (`holeFaces`, `circularFaces`); missing is a failure.
void set_faces(const Ptr<host::CAMParameters>& params, const std::string& name,
               const std::vector<Ptr<host::BRepFace>>& faces);

// The run's feeds and speeds for "Drilling", "Tapping" or "Milling"; silent on failure.
void apply_feeds(MachiningCore& core, const Ptr<host::OperationInput>& input, const Ptr<host::Tool>& tool,
                 const std::string& operation_type);

// Adds `input` to the folder. When the host returns an operation: heights (unless `with_heights` is false),
// then it joins `created_ops` (when given). Returns whether the host returned one.
bool add_to_folder(MachiningCore& core, const Ptr<host::Operations>& folder_ops, const Ptr<host::OperationInput>& input,
                   const Ptr<host::ObjectCollection>& created_ops, bool with_heights = true,
                   Ptr<host::OperationBase>* added = nullptr);

// ---- Drilling operation recipe ------------------------------------------------------------------------------

struct DrillRecipe {
  std::string cycle_type;                    // "'deep-drilling'", "'drilling'"
  std::string bottom_mode;                   // "'from hole bottom'", "'from hole top'"
  std::optional<std::string> bottom_offset;  // "-1.0 mm"
  std::optional<bool> drill_tip_through_bottom;
};

// One host drill operation: input, tool, name, the recipe's parameters in their fixed order, the faces,
// feeds and speeds for "Drilling", then the add. True when the host returned an operation. Throws on failure.
bool create_drill_op(MachiningCore& core, const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                     const Ptr<host::Tool>& tool, const std::string& name, const DrillRecipe& recipe,
                     const std::vector<Ptr<host::BRepFace>>& faces, const Ptr<host::ObjectCollection>& created_ops);

// ---- Tools long enough for the holes --------------------------------------------------------------------------

// How an operation goes into its holes, as the host places its heights.
struct HoleReach {
  std::optional<double> below_top;     // cm under each hole's top (spotting, chamfers); else down to its bottom
  bool tip_through = false;            // the drill's point runs 0.3 of its diameter below the bottom
  std::optional<double> radial_stock;  // helical milling along the wall, leaving this (cm); else drilling
};
// Whether a tool reaches every hole the faces make (coaxial faces are one hole) under the setup's stock top.
std::function<bool(const Ptr<host::Tool>&)> reaches_holes(const Ptr<host::Setup>& setup,
                                                          const std::vector<Ptr<host::BRepFace>>& faces,
                                                          const HoleReach& how);
// The deepest point under the stock top (cm) the operation would take a tool of `diameter_cm` to.
double deepest_below_stock_top(const Ptr<host::Setup>& setup, const std::vector<Ptr<host::BRepFace>>& faces,
                               const HoleReach& how, double diameter_cm);
// "holes B1.F11, B1.F12": the holes of an operation the run's closing message names.
std::string holes_text(const std::vector<Ptr<host::BRepFace>>& faces);

// The tool `find` picks among those long enough for the faces' holes. When it finds none but would have found one
// of any length, the operation is noted as left unmachined (`kind` names the tools, "drill").
ToolChoice choose_reaching(MachiningCore& core, const Ptr<host::Setup>& setup,
                           const std::vector<Ptr<host::BRepFace>>& faces, const HoleReach& how,
                           const std::string& operation, const std::string& kind,
                           const std::function<ToolChoice(const ToolTest&)>& find);

// ---- Limits -------------------------------------------------------------------------------------------------

// A family's entry of the run's diameter limits (limit_keys); no bounds when the family has none.
DiameterLimits family_limits(const MachiningCore& core, const std::string& family);

}  // namespace kelvane::core::holes::detail
