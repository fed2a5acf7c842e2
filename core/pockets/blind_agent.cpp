// The blind-pocket agent: the active setup's blind pockets, minus the floors islands and special pockets
// claimed, machined phase by phase.
#include <exception>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/walk.h"
#include "core/shared/setup_context.h"

namespace kelvane::core::pockets {

std::optional<CamContext> _pocket_get_cam_context(const host::Ptr<host::Application>& app) {
  auto doc = app->activeDocument();
  if (!doc) return std::nullopt;
  // The pocket agents take a document without products as a failure of the host, not as no setup.
  require(doc->products(), "products");
  return active_setup_context(app);
}

void run_pocket_agent(MachiningCore& core, const std::string& phase) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) return;
    ui = app->userInterface();
    auto ctx = _pocket_get_cam_context(app);
    if (!ctx) return;
    if (!host::cast<host::Design>(require(app->activeDocument()->products(), "products")->itemByProductType("DesignProductType")))
      throw host::HostError("the active document has no design");
    auto candidates = _pocket_scan_blind_pockets(ctx->setup->models(), ctx->setup_z_axis, ctx->modelToWcsTransform,
                                                 ctx->vectorTransform);
    if (candidates.empty()) return;
    candidates = core.island_claims().filter_pocket_faces(candidates);
    if (candidates.empty()) return;
    _pocket_build_ops(core, ctx->setup, candidates, ui, phase);
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Run Failed:\n" + host::format_trace());
  }
}

}  // namespace kelvane::core::pockets
