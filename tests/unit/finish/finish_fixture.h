// The island and finish agents' parts, setups and libraries: a plate with a pocket and an island in it, bosses
// on a plate, flat end mill libraries of chosen diameters, and the agents' scans on the shop's active setup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/finish/finish.h"
#include "tests/unit/rough/rough_fixture.h"

namespace finish_test {

using pockets_test::OpView;
using pockets_test::Shop;
using rough_test::use_library;
using support::PartBuilder;
using Names = std::vector<std::string>;

// Block 100 x 100 x 30 mm with a 60 x 60 pocket 10 mm deep and a 20 x 20 island 5 mm high on its floor.
inline PartBuilder pocket_with_island() { return rough_test::pocket_with_island(25, 20); }

inline kelvane::core::finish::CamContext context() {
  auto ctx = kelvane::core::finish::_island_get_cam_context(host::Application::get());
  if (!ctx) throw std::runtime_error("no active setup");
  return *ctx;
}

inline kelvane::core::finish::IslandScan island_scan() {
  auto c = context();
  return kelvane::core::finish::_island_scan_islands(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                     c.vectorTransform);
}

inline kelvane::core::finish::FinishIslandScan finish_island_scan() {
  auto c = context();
  return kelvane::core::finish::_finish_scan_islands(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                     c.vectorTransform);
}

inline std::vector<kelvane::core::rough::IslandFloor> island_floors() {
  auto c = context();
  return kelvane::core::rough::_rough_scan_island_floors(c.setup->models(), c.setup_z_axis, c.modelToWcsTransform,
                                                         c.vectorTransform);
}

// The flat end mills of the shop's current library, in library order.
inline std::vector<host::Ptr<host::Tool>> mills(Shop& shop) {
  return kelvane::core::flat_end_mills(kelvane::core::open_tool_library(shop.core()._get_tool_library_url()));
}

inline std::string name_of(const host::Ptr<host::Tool>& tool) {
  return tool ? kelvane::core::tool_display_name(tool).value_or("?") : "none";
}

// The operation of that name; fails the test when there is none.
inline OpView op_named(const Shop& shop, const std::string& name) {
  for (const auto& o : shop.ops())
    if (o.name == name) return o;
  ADD_FAILURE() << "no operation " << name;
  return {};
}

// Replaces the host's measure manager for its life: each measurement first asks `fail` whether to throw.
class FlakyMeasures : public host::MeasureManager {
 public:
  explicit FlakyMeasures(std::function<bool(int call)> fail) : fail_(std::move(fail)) {
    real_ = host::measureManager();
  }
  host::Ptr<host::MeasureResults> measureMinimumDistance(const host::Ptr<host::Base>& a,
                                                         const host::Ptr<host::Base>& b) const override {
    if (fail_(calls_++)) throw host::HostError("measureMinimumDistance: refused");
    return real_->measureMinimumDistance(a, b);
  }
  int calls() const { return calls_; }

 private:
  std::function<bool(int)> fail_;
  host::Ptr<host::MeasureManager> real_;
  mutable int calls_ = 0;
};

class MeasureSwap {
 public:
  explicit MeasureSwap(host::Ptr<host::MeasureManager> manager) { host::installMeasureManager(std::move(manager)); }
  ~MeasureSwap() { sim::installSimMeasureManager(); }
};

}  // namespace finish_test
