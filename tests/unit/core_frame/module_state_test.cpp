/*
 * Checks what MachiningCore loads when it is constructed, the state it keeps for a run, and its
 * table of thread hole sizes. The load tests build an add-in folder holding chosen modules and
 * construct the core from it, either directly or through the loader. Required and optional
 * neighbours behave differently: without island_claims construction fails, while an incomplete
 * optional pair only switches its feature off. The state tests change the public ACTIVE_ members
 * and read the result back through the accessors, which look at those members on each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/core_module.h"
#include "tests/unit/core_frame/addin_folder.h"

using namespace kelvane;

namespace {

using core::MachiningCore;

// A feature counts as available only when both modules of its pair load. The two pairs are
// independent, so having both surfacing modules says nothing about the pocketing ones.
TEST(MachiningCoreLoad, OptionalFeaturesNeedBothOfTheirModules) {
  struct Case {
    std::vector<std::string> present;
    bool available_3d;
    bool apocket_available;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"surfacing/surface_survey"}, false, false},
      {{"surfacing/freeform_mill"}, false, false},
      {{"surfacing/surface_survey", "surfacing/freeform_mill"}, true, false},
      {{"pocketing/apocket_builder"}, false, false},
      {{"pocketing/apocket_survey", "pocketing/apocket_builder"}, false, true},
      {{"surfacing/surface_survey", "surfacing/freeform_mill", "pocketing/apocket_survey", "pocketing/apocket_builder"},
       true,
       true},
  };
  for (const auto& c : cases) {
    // A new folder and loader for each case, so modules loaded for one case cannot make a feature
    // look available in the next.
    AddinFolder addin;
    addin.addBuilt("island_claims");
    for (const auto& rel : c.present) addin.addFixture("neighbour", rel);
    MachiningCore mc(addin.infoFor("machining_core"));
    SCOPED_TRACE(c.present.size());
    EXPECT_EQ(mc.AVAILABLE_3D, c.available_3d);
    EXPECT_EQ(mc.APOCKET_AVAILABLE, c.apocket_available);
    // A feature that is not available leaves no half of itself behind.
    EXPECT_EQ(mc.surface_survey != nullptr, c.available_3d);
    EXPECT_EQ(mc.freeform_mill_module != nullptr, c.available_3d);
    EXPECT_EQ(mc.apocket_survey != nullptr, c.apocket_available);
    EXPECT_EQ(mc.apocket_builder != nullptr, c.apocket_available);
    if (c.available_3d) {
      // The accessor must hand out the very instance the loader holds, so that all users of the
      // module share one state.
      EXPECT_EQ(mc.freeform_mill(), addin.loader().loaded("surfacing.freeform_mill"));
    }
  }
}

// Tries the failure both ways: by calling the constructor directly and by loading the built
// module. After the failed load the loader must not list machining_core, or later callers would be
// given a module that never finished starting.
TEST(MachiningCoreLoad, FailsWithoutIslandClaims) {
  AddinFolder addin;
  EXPECT_THROW(MachiningCore(addin.infoFor("machining_core")), host::ModuleLoadError);
  addin.addBuilt("machining_core");
  EXPECT_THROW(addin.loader().load("machining_core"), host::ModuleLoadError);
  EXPECT_EQ(addin.loader().loaded("machining_core"), nullptr);
}

// Only a ModuleLoadError turns an optional feature off. Any other exception from a neighbour's
// start passes out of the constructor unchanged, so a defect in an installed module is not
// mistaken for a module that is absent.
TEST(MachiningCoreLoad, AnOrdinaryErrorOfANeighbourIsNotALoadFailure) {
  AddinFolder addin;
  addin.addBuilt("island_claims");
  addin.addFixture("neighbour", "surfacing/surface_survey");
  addin.addFixture("raising", "surfacing/freeform_mill");
  try {
    MachiningCore mc(addin.infoFor("machining_core"));
    FAIL() << "machining_core loaded although freeform_mill failed";
  } catch (const host::ModuleLoadError&) {
    FAIL() << "an ordinary error was taken for a load failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "neighbour top level failed");
  }
}

TEST(MachiningCoreLoad, TheBuiltModuleSharesIslandClaimsThroughTheLoader) {
  AddinFolder addin;
  addin.addBuilt("island_claims");
  addin.addBuilt("machining_core");
  auto api = addin.loader().loadAs<core::MachiningCoreApi>("machining_core");
  EXPECT_FALSE(api->available_3d());
  EXPECT_FALSE(api->apocket_available());
  EXPECT_EQ(api->freeform_mill(), nullptr);
  // The interface does not give the test what it compares next, so it goes to the concrete class.
  // A null result would mean the loader returned some other implementation.
  auto* mc = dynamic_cast<MachiningCore*>(api.get());
  ASSERT_NE(mc, nullptr);
  // Compares addresses: a second IslandClaims of the core's own would hold separate claims even if
  // it looked the same.
  EXPECT_EQ(&mc->island_claims(), addin.loader().loadedAs<IslandClaims>("island_claims").get());
}

// The folder has no surfacing or machine_profile modules, so these tests see the core with just
// its required neighbour and the claims module. The core is declared last and therefore destroyed
// before the folder.
class MachiningCoreState : public ::testing::Test {
 protected:
  void SetUp() override {
    addin.addBuilt("island_claims");
    addin.addBuilt("pocketing/apocket_claims");
    mc = std::make_unique<MachiningCore>(addin.infoFor("machining_core"));
  }
  AddinFolder addin;
  std::unique_ptr<MachiningCore> mc;
};

// Unset optionals and an empty string or list are different states here. The cutting mode is the
// exception that starts with a real value, "hem".
TEST_F(MachiningCoreState, RunWideStateStartsEmpty) {
  EXPECT_FALSE(mc->ACTIVE_SETTINGS);
  EXPECT_FALSE(mc->ACTIVE_MATERIAL_DATA);
  EXPECT_FALSE(mc->ACTIVE_TOOL_LIB_PATH);
  EXPECT_TRUE(mc->ACTIVE_DIAMETER_LIMITS.empty());
  EXPECT_FALSE(mc->ACTIVE_TOOL_OVERRIDES);
  EXPECT_EQ(mc->ACTIVE_CUTTING_MODE, "hem");
  EXPECT_FALSE(mc->APOCKET_ALREADY_RAN);
  EXPECT_FALSE(mc->get_progress_hook());
}

// An empty path counts as no path and gives the default library. Any other path is appended below
// the local library root, subfolders included.
TEST_F(MachiningCoreState, LibraryUrlFollowsTheActivePath) {
  struct Case {
    std::optional<std::string> path;
    std::string url;
  };
  const Case cases[] = {
      {std::nullopt, "toollibraryroot://Local/Orrimax Tools Library.json"},
      {"", "toollibraryroot://Local/Orrimax Tools Library.json"},
      {"Shop/Metric Mills.json", "toollibraryroot://Local/Shop/Metric Mills.json"},
  };
  for (const auto& c : cases) {
    mc->ACTIVE_TOOL_LIB_PATH = c.path;
    EXPECT_EQ(mc->_get_tool_library_url()->toString(), c.url);
  }
  mc->ACTIVE_TOOL_LIB_PATH.reset();
  // Without a path the stored URL object itself is returned, not a new one with the same text.
  EXPECT_EQ(mc->_get_tool_library_url(), mc->MILLING_LIB_URL);
}

// The mode is matched exactly, including case: "Standard" is unknown and gets the hem preset with
// a stepdown of 1.0 and an optimal load of 0.1.
TEST_F(MachiningCoreState, CuttingModeFallsBackToHem) {
  struct Case {
    std::string mode;
    double stepdown;
    double optimal_load;
  };
  const Case cases[] = {{"hem", 1.0, 0.1}, {"standard", 0.1, 0.6}, {"Standard", 1.0, 0.1}, {"", 1.0, 0.1}};
  for (const auto& c : cases) {
    mc->ACTIVE_CUTTING_MODE = c.mode;
    EXPECT_EQ(mc->active_cutting_preset().stepdown, c.stepdown) << c.mode;
    EXPECT_EQ(mc->active_cutting_preset().optimal_load, c.optimal_load) << c.mode;
  }
}

TEST_F(MachiningCoreState, ApocketClaimsIsThePackageMember) {
  auto claims = mc->load_apocket_claims();
  // The module is placed in the folder by a path with a slash but is known to the loader by its
  // dotted name. Both must lead to one shared instance.
  EXPECT_EQ(claims, addin.loader().loadedAs<ApocketClaims>("pocketing.apocket_claims"));
}

TEST_F(MachiningCoreState, MachineProfileIsLoadedByNameWhenAsked) {
  // The core was built without machine_profile, so the module is looked up only on this call. The
  // failure is not remembered: once the module is added, the same core loads it, and a further
  // call returns the same instance.
  EXPECT_THROW(mc->load_machine_profile(), host::ModuleLoadError);
  addin.addBuilt("machine_profile");
  auto profile = mc->load_machine_profile();
  EXPECT_EQ(profile, addin.loader().loadedAs<MachineProfile>("machine_profile"));
  EXPECT_EQ(mc->load_machine_profile(), profile);
}

// Each thread matches a narrow window of hole diameters, 5.033 to 5.037 mm for M6x1.0. The lookup
// allows a little rounding error beyond the ends: 5.032995 still matches, 5.0329 does not. The
// nominal size is no match, so 6.0 gives no row, and threads of equal nominal size differ by
// pitch, as 10.274 and 10.023 do for M12.
TEST(ThreadRanges, ModelledHoleDiametersMatchTheirRow) {
  struct Case {
    double hole_dia_mm;
    const char* designation;  // null: no row
  };
  const Case cases[] = {
      {5.035, "M6x1.0"},    {5.04, nullptr},      {5.033, "M6x1.0"},    {5.037, "M6x1.0"},
      {5.032995, "M6x1.0"}, {5.0329, nullptr},    {10.274, "M12x1.75"}, {10.023, "M12x2.0"},
      {0.767, "M1x0.25"},   {93.907, "M100x6.0"}, {6.0, nullptr},
  };
  for (const auto& c : cases) {
    const auto* row = MachiningCore::find_thread_range(c.hole_dia_mm);
    if (!c.designation) {
      EXPECT_EQ(row, nullptr) << c.hole_dia_mm;
    } else {
      ASSERT_NE(row, nullptr) << c.hole_dia_mm;
      EXPECT_STREQ(row->designation, c.designation);
    }
  }
}

// The modelled diameter only identifies the row. The drill size comes from the row itself, 5.0 mm
// for M6x1.0, and not from the 5.035 mm that was looked up.
TEST(ThreadRanges, RowsHoldTheirDrillNominalAndPitch) {
  const auto* m6 = MachiningCore::find_thread_range(5.035);
  ASSERT_NE(m6, nullptr);
  EXPECT_EQ(m6->tap_drill_mm, 5.0);
  EXPECT_EQ(m6->nominal_mm, 6.0);
  EXPECT_EQ(m6->pitch_mm, 1.0);
  // Every row spans 0.004 mm and no two rows overlap, so a diameter names at most one thread.
  for (size_t i = 0; i < MachiningCore::THREAD_RANGES.size(); ++i) {
    const auto& a = MachiningCore::THREAD_RANGES[i];
    EXPECT_NEAR(a.max_hole_mm - a.min_hole_mm, 0.004, 1e-9) << a.designation;
    // Starting at i + 1 compares each pair of rows once and never a row with itself. The strict
    // comparisons below also reject two rows that merely touch at an end.
    for (size_t j = i + 1; j < MachiningCore::THREAD_RANGES.size(); ++j) {
      const auto& b = MachiningCore::THREAD_RANGES[j];
      EXPECT_TRUE(a.max_hole_mm < b.min_hole_mm || b.max_hole_mm < a.min_hole_mm)
          << a.designation << " " << b.designation;
    }
  }
}

}  // namespace
