// The shared setup host for the Hole Searcher (its own folder alone on the module path, no tool library): a
// built part in the active document, setups over it, and the report's steps called as the dialog calls them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/hole_census/hole_census_module.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace hole_census_test {

// A record as the tests compare it: its kind and its diameters (cm), top first.
struct Hole {
  std::string type;
  std::vector<double> diameters_cm;
  bool operator==(const Hole&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Hole& h) {
  os << h.type << " [";
  for (double d : h.diameters_cm) os << d << ' ';
  return os << ']';
}

// Setup options, one field each.
inline sim::SetupOptions named(std::string name, bool active = true) {
  sim::SetupOptions o;
  o.name = std::move(name);
  o.activate = active;
  return o;
}
inline sim::SetupOptions inactive() { return named("", false); }
inline sim::SetupOptions flipped() {
  sim::SetupOptions o;
  o.flipped = true;
  return o;
}
inline sim::SetupOptions frame(const host::Matrix3D& wcs) {
  sim::SetupOptions o;
  o.workCoordinateSystem = wcs;
  return o;
}
// A setup without models needs the box its stock is made from.
inline sim::SetupOptions boxed(const host::BoundingBox3D& box) {
  sim::SetupOptions o;
  o.modelBox = box;
  return o;
}

class CensusHost : public ::testing::Test, public support::SetupHost {
 protected:
  CensusHost() : SetupHost(support::bare_host_options()) {}
  void SetUp() override { ui = host_->ui(); }

  // The part in the active document and one setup over it (Z up unless told).
  void make_part(const support::PartBuilder& builder, sim::SetupOptions options = {}) {
    SetupHost::open(builder.build(), options);
  }

  kelvane::hole_census::CamContext context() {
    auto result = kelvane::hole_census::get_cam_context(host_->application());
    EXPECT_TRUE(result.context) << result.message.value_or("");
    return *result.context;
  }

  std::optional<std::vector<kelvane::hole_census::HoleReportRecord>> analyze() {
    auto ctx = context();
    return kelvane::hole_census::analyze_all_holes(ctx.setup, ctx.setup->models(), ctx.setup_z_axis,
                                                   ctx.modelToWcsTransform, ctx.ui,
                                                   kelvane::hole_census::thread_ranges());
  }

  // The holes found, or none at all when the analysis gives nothing.
  std::vector<Hole> holes() {
    std::vector<Hole> out;
    if (auto records = analyze()) {
      EXPECT_FALSE(records->empty()) << "an empty list stands for no hole";
      for (const auto& r : *records) out.push_back({r.report_type_str, r.actual_diameters_cm});
    }
    return out;
  }

  host::Ptr<sim::SimUserInterface> ui;
};

}  // namespace hole_census_test
