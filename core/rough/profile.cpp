// "Profile Rough": adaptive clearing around the outside of the setup's models.
#include "core/core_module.h"
#include "core/rough/rough_ops.h"
#include "core/shared/face_heights.h"
#include "core/shared/op_build.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

host::Ptr<host::Tool> _rough_choose_profile_tool(const std::vector<host::Ptr<host::Tool>>& tools) {
  return detail::largest_up_to(tools, MAX_ROUGH_TOOL_DIA);
}

std::vector<host::Ptr<host::Tool>> _rough_profile_reaching(const host::Ptr<host::Setup>& setup,
                                                           const std::vector<host::Ptr<host::Tool>>& tools) {
  // Around the outside there is room for any mill; it must reach from the stock top to the models' bottom.
  const auto bodies = _rough_get_all_bodies(setup->models());
  return tools_reaching(
      tools, detail::clearing_cut(setup, models_bottom(bodies, model_to_setup_transform(setup)), ROUGH_WALL_STOCK_MM));
}

BuildResult _rough_build_silhouette(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                    const host::Ptr<host::CAM>& /*cam_product*/,
                                    const host::Ptr<host::UserInterface>& /*ui*/,
                                    const std::optional<std::string>& custom_tool) {
  BuildResult result;
  try {
    const auto tools = detail::run_flat_end_mills(core);
    if (tools.empty()) return result;
    host::Ptr<host::Tool> tool;
    // The user's choice is taken whatever its size: they may know their machine takes a larger mill.
    if (custom_tool && !custom_tool->empty()) tool = _find_tool_by_display_name(tools, *custom_tool);
    if (!tool) {
      tool = _rough_choose_profile_tool(_rough_profile_reaching(setup, tools));
      if (!tool && _rough_choose_profile_tool(tools)) {
        const auto bodies = _rough_get_all_bodies(setup->models());
        const CutDemand cut =
            detail::clearing_cut(setup, models_bottom(bodies, model_to_setup_transform(setup)), ROUGH_WALL_STOCK_MM);
        note_unmachined(core, {"Profile Rough", "the part's outline", no_tool_reason(tools, cut, "flat end mill")});
      }
    }
    if (!tool) return result;
    const double diameter_mm = _rough_get_tool_diameter_mm(tool);

    auto input = new_input(setup, "adaptive2d", tool, "Profile Rough");
    auto params = require(input->parameters(), "operation parameters");
    host::Ptr<host::CadContours2dParameterValue> value;
    if (auto chains = cleared_selections(params, "pockets", value)) {
      auto silhouette = require(chains->createNewSilhouetteSelection(), "silhouette selection");
      silhouette->setIsSetupModelSelected(true);
      silhouette->setLoopType(host::LoopTypes::OnlyOutsideLoops);
      silhouette->setSideType(host::SideTypes::StartOutsideSideType);
      value->applyCurveSelections(chains);
    }
    set_expression(params, "useStockContours", "true");
    detail::set_adaptive_roughing(core, params);
    if (!add_milling_op(core, setup, input, tool)) return result;
    result.created = true;
    result.tool_name = display_name_of(diameter_mm);
  } catch (const std::exception&) {
    // The caller learns from `created` that nothing was made; the run goes on with its other operations.
  }
  return result;
}

}  // namespace kelvane::core::rough
