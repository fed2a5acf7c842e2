/*
 * Sorts the geometry of an operation's groups and drive list by role, then derives an error text,
 * a height or a JSON summary from the result. Each of these sorts afresh from the parameters, so
 * they share no state and need no call order. The model group is carried as flags; its entities go
 * only into the list checked for validity.
 */
#include "host/sim/cam/cam_surfaces.h"

#include <algorithm>
#include <cmath>

#include "host/api/brep.h"
#include "host/sim/cam/cam_product.h"

namespace sim {

namespace {

void append(host::Entities& to, const host::Entities& more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace

MachinedSurfaces machinedSurfaces(const SimParameters& ps) {
  MachinedSurfaces m;
  auto groupsParam = ps.find("checkSurfaceSelectionSets");
  // Returning here also skips the drive list, so drive surfaces without groups leave hasGroups
  // false and the result empty.
  if (!groupsParam || !groupsParam->groups) return m;
  m.hasGroups = true;
  const SimMachineAvoidGroups& groups = *groupsParam->groups;
  for (size_t i = 0; i < groups.count(); ++i) {
    auto g = std::static_pointer_cast<SimMachineAvoidGroup>(groups.item(i));
    host::Entities geometry = g->inputGeometry();
    append(m.all, geometry);
    if (g->machineMode() != host::MachiningMode::Machine_MachiningMode) {
      if (g->defaultType() == static_cast<int>(host::DefaultGroupType::Model_GroupType))
        m.modelAvoided = true;
      else
        append(m.avoided, geometry);
      continue;
    }
    // An empty machining group adds nothing, so an empty model group leaves wholeModel false,
    // while an avoided one sets its flag even when empty.
    if (geometry.empty()) continue;
    if (g->defaultType() == static_cast<int>(host::DefaultGroupType::Model_GroupType)) {
      m.wholeModel = true;
      continue;
    }
    append(m.faces, geometry);
    // Drive faces enter both lists, and repeats are kept: three here plus two from the drive list
    // count as five.
    if (g->defaultType() == static_cast<int>(host::DefaultGroupType::Drive_GroupType)) append(m.drive, geometry);
  }
  if (auto drive = ps.find("driveSurfaces")) {
    append(m.drive, drive->entities);
    append(m.faces, drive->entities);
  }
  return m;
}

std::string checkSurfaces(const SimParameters& ps, const StrategyDef& strategy) {
  MachinedSurfaces m = machinedSurfaces(ps);
  if (!m.hasGroups) return {};
  // Avoided entities count too: one deleted face in an avoid group refuses the operation.
  for (const auto& e : m.all)
    if (!e || !e->isValid()) return "Selected geometry no longer exists (Machining and Avoid Surfaces).";
  if (strategy.driveGroup && m.drive.empty()) return "No drive surfaces selected.";
  if (!m.wholeModel && m.faces.empty()) return "No machining surfaces selected (Machining and Avoid Surfaces).";
  return {};
}

std::optional<double> surfaceZ(const SimParameters& ps, const SimSetup& setup, bool top) {
  MachinedSurfaces m = machinedSurfaces(ps);
  if (!m.hasGroups) return std::nullopt;
  std::optional<double> z;
  // The first value is taken as it is: 1.2, 3.0, 2.5 end at 3.0 for top, 1.2 for bottom.
  auto take = [&](double v) { z = !z ? v : top ? std::max(*z, v) : std::min(*z, v); };
  for (const auto& e : m.faces) {
    auto face = host::cast<host::BRepFace>(e);
    if (!face || !face->isValid()) continue;
    try {
      if (auto box = face->boundingBox()) take(setup.setupZ(*box, top));
    } catch (const host::HostError&) {
      // A face the host cannot measure places no height.
    }
  }
  if (m.wholeModel) take(top ? setup.modelTopZ() : setup.modelBottomZ());
  return z;
}

nlohmann::ordered_json surfacesJson(const SimParameters& ps) {
  MachinedSurfaces m = machinedSurfaces(ps);
  nlohmann::ordered_json j;
  j["machinedFaces"] = m.faces.size();
  j["wholeModel"] = m.wholeModel;
  j["modelAvoided"] = m.modelAvoided;
  j["avoidedFaces"] = m.avoided.size();
  j["driveFaces"] = m.drive.size();
  auto text = [&](std::initializer_list<const char*> names) -> nlohmann::ordered_json {
    // The first name that exists wins; with none, the value is JSON null and its key stays.
    for (const char* n : names)
      if (auto p = ps.find(n)) return p->expression();
    return nullptr;
  };
  j["stock"] = {{"radial", text({"stockToLeave"})}, {"axial", text({"axialStockToLeave", "verticalStockToLeave"})}};
  return j;
}

}  // namespace sim
