// The blind-pocket agent: the active setup's blind pockets, minus the floors islands and special pockets
// claimed, machined phase by phase.
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/setup_context.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

std::optional<CamContext> _pocket_get_cam_context(const host::Ptr<host::Application>& app) {
  auto doc = app->activeDocument();
  if (!doc) return std::nullopt;
  // The pocket agents take a document without products as a failure of the host, not as no setup.
  require(doc->products(), "products");
  return active_setup_context(app);
}

namespace {

// The closed pockets whose floors the island agents claimed: they rough and finish the floor around the
// islands, but the pocket's own walls are still this agent's to finish. Special pockets stay the builder's.
std::vector<PocketCandidate> island_claimed_closed(MachiningCore& core,
                                                   const std::vector<PocketCandidate>& candidates) {
  const FaceRegistry& islands = core.island_claims().get_global_registry();
  if (islands.count() == 0) return {};
  const std::set<std::string> special = core.island_claims().special_pocket_tokens();
  std::vector<PocketCandidate> claimed;
  for (const auto& c : candidates) {
    if (!c.is_closed || !c.face) continue;
    const std::string token = c.face->entityToken();
    if (islands.is_used(token) && special.count(token) == 0) claimed.push_back(c);
  }
  return claimed;
}

}  // namespace

void run_pocket_agent(MachiningCore& core, const std::string& phase) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) return;
    ui = app->userInterface();
    auto ctx = _pocket_get_cam_context(app);
    if (!ctx) return;
    if (!host::cast<host::Design>(
            require(app->activeDocument()->products(), "products")->itemByProductType("DesignProductType")))
      throw host::HostError("the active document has no design");
    auto candidates = _pocket_scan_blind_pockets(ctx->setup->models(), ctx->setup_z_axis, ctx->modelToWcsTransform,
                                                 ctx->vectorTransform);
    if (candidates.empty()) return;
    const auto walls_only = island_claimed_closed(core, candidates);
    candidates = core.island_claims().filter_pocket_faces(candidates);
    if (candidates.empty() && walls_only.empty()) return;
    _pocket_build_ops(core, ctx->setup, candidates, ui, phase, walls_only);
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Run Failed:\n" + host::format_trace());
  }
}

}  // namespace kelvane::core::pockets
