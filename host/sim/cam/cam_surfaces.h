// The surfaces an operation machines, as the host reads them from its machining and avoid groups and its drive
// surfaces: whether there are any for a toolpath, and how high they reach along the setup's Z (the heights
// "from surface top" and "from surface bottom").
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/sim/cam/cam_parameters.h"

namespace sim {

class SimSetup;

struct MachinedSurfaces {
  bool hasGroups = false;     // the strategy machines surfaces chosen by machining and avoid groups
  bool wholeModel = false;    // the model group machines the setup's models
  bool modelAvoided = false;  // the model group is set to avoid
  host::Entities faces;       // faces of the other machining groups and the drive surfaces
  host::Entities drive;       // drive surfaces: the strategy's drive list and a machining drive group
  host::Entities avoided;     // faces of avoid groups (the model group aside)
  host::Entities all;         // every entity of every group, avoided ones too
};

MachinedSurfaces machinedSurfaces(const SimParameters& ps);

// Why the operation's surfaces give no toolpath; empty when they do.
std::string checkSurfaces(const SimParameters& ps, const StrategyDef& strategy);

// The highest (top) or lowest setup Z, cm, of what the operation machines; nothing when the operation has no
// machining groups or its faces have no geometry the host can measure.
std::optional<double> surfaceZ(const SimParameters& ps, const SimSetup& setup, bool top);

// What a 3D operation machines and leaves, as the CAM tree shows it: {"machinedFaces": n, "wholeModel": bool,
// "avoidedFaces": n, "driveFaces": n, "stock": {"radial": text, "axial": text}}.
nlohmann::ordered_json surfacesJson(const SimParameters& ps);

}  // namespace sim
