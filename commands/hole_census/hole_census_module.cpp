/*
 * Turns the active setup into the dialog's report: the setup context comes first, and only when
 * there is one do the hole analysis and the report text follow. Either outcome ends in the same
 * text box, whose content is also returned.
 */
#include "commands/hole_census/hole_census_module.h"

namespace kelvane::hole_census {

HoleCensusModule::HoleCensusModule(host::ModuleInfo info)
    : HoleCensus(std::move(info)), THREAD_RANGES(thread_ranges()) {}

std::string HoleCensusModule::create_ui(const host::Ptr<host::CommandInputs>& inputs,
                                        const host::Ptr<host::Application>& app) {
  if (!inputs) throw host::HostError("the host gave no dialog inputs");
  const auto [context, message] = get_cam_context(app);
  std::string report;
  if (!context) {
    report = "Error: " + message.value_or("");
  } else {
    auto models = context->setup->models();
    const auto holes = analyze_all_holes(context->setup, models, context->setup_z_axis, context->modelToWcsTransform,
                                         context->ui, THREAD_RANGES);
    const auto setup_name = context->setup->name();
    // No value also stands for an analysis that failed and has already shown its message box, so
    // both cases read as no accessible holes.
    if (!holes || holes->empty())
      report = "Hole Searcher Results (Setup: " + setup_name + ")\nNo accessible holes found...";
    else
      report = get_hole_report_string(*holes, setup_name);
  }
  if (!inputs->addTextBoxCommandInput("hole_results_textbox", "", report, 20, true))
    throw host::HostError("the host did not add the text box hole_results_textbox");
  return report;
}

}  // namespace kelvane::hole_census

KELVANE_MODULE(kelvane::hole_census::HoleCensusModule)
