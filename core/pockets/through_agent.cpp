// The through-pocket agent: the active setup's through pockets; the irregular ones get operations, the
// circular ones are left to the hole agents.
#include <exception>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/setup_context.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

void run_through_pocket_agent(MachiningCore& core) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) return;
    ui = app->userInterface();
    auto doc = app->activeDocument();
    if (!doc) return;
    auto cam = host::cast<host::CAM>(require(doc->products(), "products")->itemByProductType("CAMProductType"));
    if (!cam) return;
    auto setup = active_setup(cam);
    if (!setup) {
      if (ui) ui->messageBox("Please activate a Setup.");
      return;
    }
    const host::Matrix3D to_setup = model_to_setup_transform(setup);
    const ScanResults scan = _through_scan_pockets(setup->models(), vector_transform_of(to_setup), to_setup);
    if (scan.irregular.empty()) return;
    _through_build_3d_pocket_ops(core, setup, scan.irregular, ui);
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Run Failed:\n" + host::format_trace());
  }
}

}  // namespace kelvane::core::pockets
