// The rough agent's driver: recognises, claims, filters and asks the builders in a fixed order.
#include <set>

#include "core/core_module.h"
#include "core/pockets/walk.h"
#include "core/rough/rough.h"

namespace core::rough {

namespace {

bool pocket_enabled(const std::optional<json>& operations_config) {
  if (!operations_config) return true;
  if (!operations_config->is_object()) return false;
  auto it = operations_config->find("pocket");
  return it != operations_config->end() && it->is_boolean() && it->get<bool>();
}

// A section of the run's tool overrides, absent when the overrides are absent, empty or lack it.
std::optional<json> overrides_section(const MachiningCore& core, const char* key) {
  const auto& overrides = core.ACTIVE_TOOL_OVERRIDES;
  if (!overrides || !overrides->is_object() || overrides->empty()) return std::nullopt;
  auto it = overrides->find(key);
  if (it == overrides->end()) return std::nullopt;
  return *it;
}

std::optional<json> list_in(const std::optional<json>& section, const char* key) {
  if (!section) return std::nullopt;
  if (section->is_object())
    if (auto it = section->find(key); it != section->end() && it->is_array()) return *it;
  return json::array();
}

}  // namespace

void _run_rough_agent_logic(MachiningCore& core, const std::optional<json>& /*context*/,
                            const host::Ptr<host::UserInterface>& ui, bool skip_if_hole_only,
                            const std::optional<json>& operations_config, bool open_pocket_only,
                            const SpecialPocketHook& apocket_hook) {
  const auto ctx = _rough_get_cam_context(host::Application::get());
  if (!ctx) return;
  const auto& setup = ctx->setup;
  const auto models = setup->models();
  const bool pockets_on = pocket_enabled(operations_config);

  std::vector<IslandFloor> island_floors;
  if (!open_pocket_only) {
    island_floors = _rough_scan_island_floors(models, ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    std::vector<std::string> tokens;
    for (const auto& floor : island_floors)
      if (floor.face) tokens.push_back(floor.face->entityToken());
    core.island_claims().register_island_faces(tokens);
  }

  std::vector<OpenPocket> open_pockets;
  if (pockets_on) {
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

  const std::optional<json> rough = overrides_section(core, "rough");
  std::optional<std::string> profile_tool;
  if (rough && rough->is_object())
    if (auto it = rough->find("profile_tool"); it != rough->end() && it->is_string()) profile_tool = it->get<std::string>();
  const std::optional<json> island_tools = list_in(rough, "island_tools");
  const std::optional<json> open_pocket_tools = list_in(rough, "open_pocket_tools");

  if (!open_pocket_only) {
    _rough_build_silhouette(core, setup, ctx->cam_product, ui, profile_tool);
    _rough_build_island(core, setup, island_floors, ctx->cam_product, ui, island_tools);
  }

  if (pockets_on && !open_pocket_only) {
    // The special-pocket step reports its own outcome; its failure must not cost the open pockets.
    try {
      if (apocket_hook)
        apocket_hook(setup, ctx->cam_product, ctx->vectorTransform, ctx->modelToWcsTransform, false,
                     overrides_section(core, "apocket"));
    } catch (const std::exception&) {
    }
  }

  if (pockets_on && !open_pockets.empty()) {
    try {
      const std::set<std::string> special =
          pockets::must(core.load_apocket_claims(), "special-pocket registry")->get_all_registered();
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
    _rough_build_open_pocket(core, setup, open_pockets, ctx->cam_product, ui, open_pocket_tools);

  if (!open_pocket_only) {
    const auto over_islands = _over_island_scan(models, ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    if (over_islands.empty()) return;
    std::optional<json> over_island_tools = list_in(rough, "over_island_tools");
    if (over_island_tools && over_island_tools->empty()) over_island_tools.reset();
    _over_island_build_rough(core, setup, over_islands, ctx->cam_product, ui, over_island_tools, std::nullopt);
  }
}

}  // namespace core::rough
