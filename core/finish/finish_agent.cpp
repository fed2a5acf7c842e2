// The finish agent: the floors around the islands, then the outside of the part.
#include <algorithm>
#include <stdexcept>

#include "core/core_module.h"
#include "core/finish/failure_box.h"
#include "core/finish/finish.h"

namespace kelvane::core::finish {

void run_finish_agent(MachiningCore& core, const std::optional<json>& /*context*/, bool /*skip_if_hole_only*/,
                      const std::optional<std::vector<IslandFloor>>& island_floors,
                      const std::optional<FinishToolOverrides>& custom_overrides) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) throw host::HostError("no application");
    ui = app->userInterface();
    auto ctx = _finish_get_cam_context(app);
    if (!ctx) return;
    auto models = ctx->setup->models();
    const std::vector<IslandFloor> floors =
        island_floors ? *island_floors : scan_island_floors(models, ctx->setup_z_axis, ctx->modelToWcsTransform);
    const auto [part_width_mm, part_length_mm] = _finish_get_model_bbox_size(models, ctx->modelToWcsTransform);
    const double part_min_dim_mm = std::min(part_width_mm, part_length_mm);
    const FinishToolOverrides choices = custom_overrides.value_or(FinishToolOverrides{});
    if (!floors.empty())
      _finish_build_floor_pocket2d_op(core, ctx->setup, floors, part_min_dim_mm, choices.floor_tools);
    const double min_r_silhouette = _finish_scan_silhouette_min_r(models);
    _finish_build_profile_op(core, ctx->setup, min_r_silhouette, part_min_dim_mm, choices.profile_tool);
  } catch (...) {
    // Any failure of the agent (a HostError from the CAM product or a face) is shown with its trace: the agent ends
    // there, the run goes on.
    detail::show_failure(ui, "ทำงานล้มเหลว:\n");
  }
}

}  // namespace kelvane::core::finish
