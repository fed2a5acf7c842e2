// The rough agent's parts and tool libraries: a plate with a pocket and an island in it, open pockets, and
// flat end mill libraries of chosen diameters written into the host's local library folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <nlohmann/json.hpp>

#include "core/rough/rough.h"
#include "host/sim/cam/cam_tools.h"
#include "tests/support/tool_library.h"
#include "tests/unit/pockets/shop_fixture.h"

namespace rough_test {

using pockets_test::Shop;
using support::PartBuilder;

// Block 100 x 100 x 30 mm with a 60 x 60 pocket 10 mm deep; the island stands on the pocket floor (z 20 mm).
inline PartBuilder pocket_with_island(double island_top = 25, double island_size = 20) {
  return PartBuilder()
      .box(100, 100, 30)
      .pocket({.x = 50, .y = 50, .width = 60, .length = 60, .depth = 10})
      .block(50, 50, island_size, island_size, 20, island_top);
}

// Block 100 x 100 x 30 mm with a 20 x 10 mm tunnel along X through it, 10 mm under the top: the tunnel's
// up-facing lower wall lies under solid material.
inline PartBuilder tunnel_along_x() {
  return PartBuilder()
      .box(100, 100, 30)
      .cut(BRepPrimAPI_MakeBox(gp_Pnt(-0.1, 4.0, 1.0), gp_Pnt(10.1, 6.0, 2.0)).Shape());
}

// Writes a library of flat end mills (mm, in this order) under the local library folder and makes it the run's.
// A diameter below 0 writes a mill without a diameter.
inline void use_library(Shop& shop, const std::vector<double>& diameters, const std::string& name = "rough.json") {
  std::vector<support::ToolEntry> mills;
  for (double d : diameters) {
    const std::string n = std::to_string(mills.size() + 1);
    support::ToolEntry mill;
    if (d >= 0) mill.diameter_mm = d;
    mill.description = "mill " + n;
    mill.product_id = "R" + n;
    mills.push_back(mill);
  }
  shop.core().ACTIVE_TOOL_LIB_PATH = support::writeLocalToolLibrary(name, mills);
}

// The sample library with every tool long enough for the 30 mm blocks of these tests: for what does not hang on a
// tool's length (the sample's mills up to 10 mm stand 28.4 mm below their holder).
inline void reach_through(Shop& shop) {
  shop.core().ACTIVE_TOOL_LIB_PATH = support::writeLocalLongReachLibrary("Long Reach.json");
}

// The setup context of the shop's active setup.
inline kelvane::core::rough::CamContext context_of(Shop&) {
  auto ctx = kelvane::core::rough::_rough_get_cam_context(host::Application::get());
  if (!ctx) throw std::runtime_error("no active setup");
  return *ctx;
}

inline std::vector<kelvane::core::rough::IslandFloor> island_floors(Shop& shop) {
  auto c = context_of(shop);
  return kelvane::core::rough::_rough_scan_island_floors(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                         c.vectorTransform);
}
inline std::vector<kelvane::core::rough::OpenPocket> open_pockets(Shop& shop) {
  auto c = context_of(shop);
  return kelvane::core::rough::_rough_scan_open_pockets_new(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                            c.vectorTransform);
}
inline std::vector<kelvane::core::rough::OverIslandCandidate> over_islands(Shop& shop) {
  auto c = context_of(shop);
  return kelvane::core::rough::_over_island_scan(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                 c.vectorTransform);
}

}  // namespace rough_test
