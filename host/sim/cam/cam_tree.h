// The CAM browser tree of a document as JSON, for the driver's output and for tests that compare whole runs:
// setups, folders and operations in browser order, each operation with its tool, its toolpath state and the
// parameters that differ from the strategy's defaults.
#pragma once

#include <nlohmann/json.hpp>

#include "host/sim/cam/cam_product.h"

namespace sim {

// {"setups": [{"name", "active", "items": [{"folder": name, "items": [...]} |
//   {"operation": name, "strategy", "tool": {"type", "diameterMm", "productId", "description"} | null,
//    "toolpath": "none" | "generating" | "valid" | "invalid", "message"?,
//    "result"?: {"feedLengthMm", "rapidLengthMm", "passes", "stepdowns", "cycleTimeS", "unreachedAreaMm2"?,
//                "holes"?, "warning"?} (2.5D and hole strategies: the computed toolpath, toolpath.h),
//    "parameters": {name: text},
//    "selections": {name: [{"kind", "entities": [token], "faces": [1-based index in the body's faces], flags}]}
//    (the README's "The CAM tree as JSON" gives each kind's flags),
//    "surfaces"? (3D strategies: what they machine and the stock they leave, cam_surfaces.h)}]}]}
nlohmann::ordered_json camTree(const SimCAM& cam);

}  // namespace sim
