// The blind-pocket agent: the active setup's blind pockets, minus the floors islands and special pockets
// claimed, machined phase by phase.
#include <exception>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/pockets/setup_frame.h"

namespace core::pockets {

host::Ptr<host::Setup> first_active_setup(const host::Ptr<host::CAM>& cam) {
  auto setups = cam->setups();
  for (size_t i = 0; i < setups->count(); ++i) {
    if (auto s = setups->item(i); s && s->isActive()) return s;
  }
  return nullptr;
}

SetupFrame setup_frame(const host::Ptr<host::Setup>& setup) {
  SetupFrame f;
  host::Point3D origin;
  host::Vector3D x_axis, y_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, f.z_axis);
  host::Matrix3D wcs = host::Matrix3D::create();
  wcs.setWithCoordinateSystem(origin, x_axis, y_axis, f.z_axis);
  f.to_setup = wcs.copy();
  f.to_setup.invert();
  f.vec_to_setup = f.to_setup.copy();
  for (int r = 0; r < 3; ++r) f.vec_to_setup.setCell(r, 3, 0.0);
  return f;
}

std::optional<CamContext> _pocket_get_cam_context(const host::Ptr<host::Application>& app) {
  auto doc = app->activeDocument();
  if (!doc) return std::nullopt;
  auto cam = host::cast<host::CAM>(doc->products()->itemByProductType("CAMProductType"));
  if (!cam) return std::nullopt;
  auto setup = first_active_setup(cam);
  if (!setup) return std::nullopt;
  SetupFrame f = setup_frame(setup);
  return CamContext{setup, f.z_axis, f.to_setup, f.vec_to_setup, cam};
}

void run_pocket_agent(MachiningCore& core, const std::string& phase) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) return;
    ui = app->userInterface();
    auto ctx = _pocket_get_cam_context(app);
    if (!ctx) return;
    if (!host::cast<host::Design>(app->activeDocument()->products()->itemByProductType("DesignProductType")))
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

}  // namespace core::pockets
