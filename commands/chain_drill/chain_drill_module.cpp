#include "commands/chain_drill/chain_drill_module.h"

#include "store/cutting_data.h"
#include "store/machine_profile.h"

namespace kelvane::chain_drill {

ChainDrillModule::ChainDrillModule(host::ModuleInfo info) : ChainDrill(std::move(info)) {
  // The module's own folder goes first on the search path, so that its neighbours are found beside it.
  try {
    _current_dir = moduleInfo().dir;
    auto& loader = host::loader();
    if (!loader.hasPath(_current_dir)) loader.insertPath(0, _current_dir);
  } catch (...) {
    // Without its folder on the search path the neighbours below are looked for along the host's own path.
  }
  // Without either neighbour the dialog still works: no material list, or no limits and heights.
  try {
    materials_db = host::loader().loadAs<CuttingData>("cutting_data");
    MATERIALS_AVAILABLE = true;
  } catch (const host::ModuleLoadError&) {
    materials_db = nullptr;
    MATERIALS_AVAILABLE = false;
  }
  try {
    machine_profile = host::loader().loadAs<MachineProfile>("machine_profile");
    SETTINGS_AVAILABLE = true;
  } catch (const host::ModuleLoadError&) {
    machine_profile = nullptr;
    SETTINGS_AVAILABLE = false;
  }
}

host::Ptr<host::Setup> first_active_setup(const host::Ptr<host::CAM>& cam) {
  auto setups = cam->setups();
  if (!setups) throw host::HostError("the CAM product has no setups collection");
  for (size_t i = 0; i < setups->count(); ++i) {
    auto setup = setups->item(i);
    if (setup && setup->isActive()) return setup;
  }
  return nullptr;
}

}  // namespace kelvane::chain_drill

KELVANE_MODULE(kelvane::chain_drill::ChainDrillModule)
