/*
 * Spots all given holes with one host drill operation that goes 1 mm under each hole's top. The
 * faces of every hole are pooled, the first spot drill long enough for all of them is chosen, and
 * the shared drill recipe builds the operation. The setup is not passed in but looked up from the
 * host's active document.
 */
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"
#include "core/shared/setup_context.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

namespace {

// The active setup of the active document's CAM product, as the run would find it.
Ptr<host::Setup> find_active_setup() {
  auto app = host::Application::get();
  if (!app) return nullptr;
  auto doc = app->activeDocument();
  if (!doc) return nullptr;
  auto products = doc->products();
  if (!products) return nullptr;
  return active_setup(host::cast<host::CAM>(products->itemByProductType("CAMProductType")));
}

}  // namespace

int _drill_create_center_drill_ops(MachiningCore& core, const std::vector<HoleRecord>& holes_list,
                                   const Ptr<host::Operations>& folder_ops, const std::string& hole_type_name,
                                   const Ptr<host::ObjectCollection>& created_ops) {
  if (holes_list.empty()) return 0;
  try {
    std::vector<Ptr<host::BRepFace>> faces;
    for (const auto& hole : holes_list) {
      const auto own = faces_of(hole);
      faces.insert(faces.end(), own.begin(), own.end());
    }
    // Hole records without faces leave nothing to select, so this stops before the tool library is
    // opened.
    if (faces.empty()) return 0;

    auto lib = detail::open_run_library(core);
    auto spots = detail::query_tools(lib, {{"tool_type", host::ValueInput::createByString("spot drill")}});
    if (spots.empty()) return 0;
    auto setup = find_active_setup();
    if (!setup) return 0;
    // The first spot drill that reaches 1 mm into every hole.
    const std::string name = "Center Drill (" + hole_type_name + ")";
    // The reach of 0.1 cm is the same 1 mm as the recipe's offset of -1.0 mm; change both
    // together, or the length test no longer matches the cut.
    const auto spot = detail::choose_reaching(core, setup, faces, {0.1, false, std::nullopt}, name, "spot drill",
                                              [&](const ToolTest& usable) {
                                                for (const auto& s : spots)
                                                  if (!usable || usable(s)) return ToolChoice{s, 0};
                                                return ToolChoice{};
                                              });
    if (!spot.tool) return 0;

    const detail::DrillRecipe recipe{"'drilling'", "'from hole top'", "-1.0 mm", std::nullopt};
    // Counted only when the host returned the operation: a refused add is no spotting.
    return detail::create_drill_op(core, setup, folder_ops, spot.tool, name, recipe, faces, created_ops) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
