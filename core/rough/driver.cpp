// The rough agent's driver: recognises, claims, filters and asks the builders in a fixed order.
#include <set>

#include "core/core_module.h"
#include "core/rough/rough.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

namespace {

bool pocket_enabled(const std::optional<OperationFamilies>& operations_config) {
  return !operations_config || operations_config->count(OperationFamily::Pocket) != 0;
}

// Special pockets are a family of their own: a custom run that leaves A.Pocket out machines none.
bool apocket_enabled(const std::optional<OperationFamilies>& operations_config) {
  return !operations_config || operations_config->count(OperationFamily::Apocket) != 0;
}

// The rough section of the run's tool overrides; empty in automatic mode.
RoughToolOverrides rough_overrides(const MachiningCore& core) {
  return core.ACTIVE_TOOL_OVERRIDES ? core.ACTIVE_TOOL_OVERRIDES->rough : RoughToolOverrides{};
}

std::vector<ApocketToolChoice> apocket_overrides(const MachiningCore& core) {
  return core.ACTIVE_TOOL_OVERRIDES ? core.ACTIVE_TOOL_OVERRIDES->apocket : std::vector<ApocketToolChoice>{};
}

}  // namespace

void _run_rough_agent_logic(MachiningCore& core, const std::optional<json>& /*context*/,
                            const host::Ptr<host::UserInterface>& ui, bool skip_if_hole_only,
                            const std::optional<OperationFamilies>& operations_config, bool open_pocket_only,
                            const SpecialPocketHook& apocket_hook) {
  const auto ctx = _rough_get_cam_context(host::Application::get());
  if (!ctx) return;
  const auto& setup = ctx->setup;
  const auto models = setup->models();
  const bool pockets_on = pocket_enabled(operations_config);

  std::vector<IslandFloor> island_floors;
  if (!open_pocket_only) {
    island_floors =
        _rough_scan_island_floors(models, ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    std::vector<std::string> tokens;
    for (const auto& floor : island_floors)
      if (floor.face) tokens.push_back(floor.face->entityToken());
    core.island_claims().register_island_faces(tokens);
  }

  // The open pockets also decide whether a part is hole-only, whether pocket roughing is on or not: a custom
  // run without the pocket family skips the profile roughing exactly where the automatic run does.
  std::vector<OpenPocket> open_pockets;
  if (pockets_on || skip_if_hole_only) {
    open_pockets =
        _rough_scan_open_pockets_new(models, ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    const FaceRegistry& registry = core.island_claims().get_global_registry();
    if (!open_pockets.empty() && registry.count() > 0) {
      std::vector<std::string> tokens;
      for (const auto& p : open_pockets)
        if (p.face) tokens.push_back(p.face->entityToken());
      const auto free_list = registry.filter(tokens);
      const std::set<std::string> unclaimed(free_list.begin(), free_list.end());
      std::vector<OpenPocket> kept;
      for (const auto& p : open_pockets)
        if (p.face && unclaimed.count(p.face->entityToken())) kept.push_back(p);
      open_pockets = std::move(kept);
    }
  }

  if (skip_if_hole_only && open_pockets.empty() && island_floors.empty()) return;
  if (!pockets_on) open_pockets.clear();

  const RoughToolOverrides rough = rough_overrides(core);

  if (!open_pocket_only) {
    _rough_build_silhouette(core, setup, ctx->cam_product, ui, rough.profile_tool);
    _rough_build_island(core, setup, island_floors, ctx->cam_product, ui, rough.island_tools);
  }

  if (pockets_on && !open_pocket_only && apocket_enabled(operations_config)) {
    // The special-pocket step reports its own outcome; its failure must not cost the open pockets.
    try {
      if (apocket_hook)
        apocket_hook(setup, ctx->cam_product, ctx->vectorTransform, ctx->modelToWcsTransform, false,
                     apocket_overrides(core));
    } catch (const std::exception&) {
    }
  }

  if (pockets_on && !open_pockets.empty()) {
    try {
      const std::set<std::string> special =
          require(core.load_apocket_claims(), "special-pocket registry")->get_all_registered();
      if (!special.empty()) {
        std::vector<OpenPocket> kept;
        for (const auto& p : open_pockets)
          if (p.face && !special.count(p.face->entityToken())) kept.push_back(p);
        open_pockets = std::move(kept);
      }
    } catch (const std::exception&) {
      // Without the special-pocket registry every open pocket is roughed here.
    }
  }

  if (!open_pockets.empty())
    _rough_build_open_pocket(core, setup, open_pockets, ctx->cam_product, ui, rough.open_pocket_tools);

  if (!open_pocket_only) {
    const auto over_islands =
        _over_island_scan(models, ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    if (over_islands.empty()) return;
    _over_island_build_rough(core, setup, over_islands, ctx->cam_product, ui, rough.over_island_tools, std::nullopt);
  }
}

}  // namespace kelvane::core::rough
