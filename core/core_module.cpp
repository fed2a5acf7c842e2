#include "core/core_module.h"

namespace kelvane::core {

namespace {

// Loads both modules of an optional feature, or neither: a feature with half its modules is not offered. Only
// a load failure is caught; an error raised by a module's own top-level code makes machining_core fail too.
bool load_pair(const std::string& first_name, host::Ptr<host::Module>& first, const std::string& second_name,
               host::Ptr<host::Module>& second) {
  try {
    first = host::loader().load(first_name);
    second = host::loader().load(second_name);
    return true;
  } catch (const host::ModuleLoadError&) {
    first = nullptr;
    second = nullptr;
    return false;
  }
}

}  // namespace

MachiningCore::MachiningCore(const host::ModuleInfo& info)
    : MachiningCoreApi(info), island_claims_(host::loader().loadAs<IslandClaims>("island_claims")) {
  AVAILABLE_3D = load_pair("surfacing.surface_survey", surface_survey, "surfacing.freeform_mill", freeform_mill_module);
  APOCKET_AVAILABLE =
      load_pair("pocketing.apocket_survey", apocket_survey, "pocketing.apocket_builder", apocket_builder);
  MILLING_LIB_URL = host::URL::create("toollibraryroot://Local/Orrimax Tools Library.json");
}

MachiningCore::~MachiningCore() = default;

host::Ptr<ApocketClaims> MachiningCore::load_apocket_claims() const {
  return host::loader().loadAs<ApocketClaims>("pocketing.apocket_claims");
}

host::Ptr<MachineProfile> MachiningCore::load_machine_profile() const {
  return host::loader().loadAs<MachineProfile>("machine_profile");
}

const CuttingModePreset& MachiningCore::active_cutting_preset() const {
  auto it = CUTTING_MODE_PRESETS.find(ACTIVE_CUTTING_MODE);
  return it != CUTTING_MODE_PRESETS.end() ? it->second : CUTTING_MODE_PRESETS.at("hem");
}

}  // namespace kelvane::core

KELVANE_MODULE(kelvane::core::MachiningCore)
