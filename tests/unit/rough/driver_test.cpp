// The rough agent's driver in the simulated host: what it claims and drops, the order of its operations, the
// hole-only skip, open pockets alone, the special-pocket step and failures.
#include <gtest/gtest.h>

#include "core/run_inputs_json.h"
#include "tests/unit/rough/rough_fixture.h"

using namespace kelvane;

namespace {

using core::rough::_run_rough_agent_logic;
using rough_test::Shop;
using Names = std::vector<std::string>;
using json = nlohmann::ordered_json;

TEST(RoughDriver, AutomaticRunOnAPocketWithAnIsland) {
  Shop shop(rough_test::pocket_with_island().build());
  rough_test::reach_through(shop);
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, true);
  EXPECT_EQ(shop.op_names(), (Names{"Profile Rough", "Island Rough", "Over Island Rough"}));
  EXPECT_TRUE(shop.invalid_after_generation().empty());
  // The pocket floor around the island is the one face claimed; the island's own top adds no
  // second claim.
  EXPECT_EQ(shop.core().island_claims().get_global_registry().count(), 1u);
}

using support::PartBuilder;
using support::Side;

// Centred at x = 80 and 40 mm wide, the pocket spans 60 to 100 and so runs out through the side of
// a 100 mm block.
const support::Pocket kOpenPocket{.x = 80, .y = 50, .width = 40, .length = 30, .depth = 5, .openSide = Side::XMax};

// Holes and a closed pocket: nothing for the rough agent to recognise.
support::Part hole_only_part() {
  return PartBuilder()
      .box(100, 100, 30)
      .pocket({.x = 30, .y = 30, .width = 30, .length = 30, .depth = 10})
      .hole({.x = 80, .y = 80, .diameter = 8})
      .build();
}
// An island in a closed pocket and an open pocket on the other side.
support::Part island_and_open_pocket() {
  // The closed pocket's floor is at z 20 mm and its island ends at 25, 5 mm under the block's top,
  // which is what makes an over-island operation possible. The open pocket spans x 120 to 160 and
  // leaves through the far side.
  return PartBuilder()
      .box(160, 100, 30)
      .pocket({.x = 50, .y = 50, .width = 60, .length = 60, .depth = 10})
      .block(50, 50, 20, 20, 20, 25)
      .pocket({.x = 140, .y = 50, .width = 40, .length = 30, .depth = 5, .openSide = Side::XMax})
      .build();
}

using Families = core::OperationFamilies;
using F = core::OperationFamily;

// One call of the driver and the operations it must leave behind. An absent operations_config
// means automatic mode, while an empty set of families is a choice in its own right and switches
// pockets off, so the two must stay distinguishable.
struct DriverCase {
  const char* label;
  support::Part part;
  bool skip_if_hole_only;
  std::optional<core::OperationFamilies> operations_config;  // absent: automatic mode
  bool open_pocket_only;
  Names expected;
};

// The expected names are compared as whole ordered lists, so a case fails on a missing, an extra
// or a misplaced operation alike. Where several kinds appear, the order is profile, island floors,
// open pockets, then over the islands.
TEST(RoughDriver, WhatEachCallCreates) {
  const DriverCase cases[] = {
      {"automatic, holes and closed pockets only: nothing", hole_only_part(), true, std::nullopt, false, {}},
      {"custom roughing: the profile on any part",
       hole_only_part(),
       false,
       Families{F::Roughing, F::Pocket},
       false,
       {"Profile Rough"}},
      {"automatic, islands and open pockets",
       island_and_open_pocket(),
       true,
       std::nullopt,
       false,
       {"Profile Rough", "Island Rough", "Open Pocket Rough", "Over Island Rough"}},
      {"custom without pockets: no open pockets",
       island_and_open_pocket(),
       false,
       Families{F::Roughing},
       false,
       {"Profile Rough", "Island Rough", "Over Island Rough"}},
      {"no family chosen disables pockets",
       island_and_open_pocket(),
       false,
       Families{},
       false,
       {"Profile Rough", "Island Rough", "Over Island Rough"}},
      // Whether a part is hole-only does not hang on the pocket family: its open pockets count, unroughed.
      {"skipping with pockets off still sees the open pockets",
       PartBuilder().box(100, 100, 30).pocket(kOpenPocket).build(),
       true,
       Families{F::Roughing},
       false,
       {"Profile Rough"}},
      {"open pockets only", island_and_open_pocket(), false, Families{F::Pocket}, true, {"Open Pocket Rough"}},
      {"an open pocket floor with an island is roughed as an island floor",
       PartBuilder().box(100, 100, 30).pocket(kOpenPocket).block(80, 50, 10, 10, 25, 28).build(),
       true,
       std::nullopt,
       false,
       {"Profile Rough", "Island Rough", "Over Island Rough"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new shop for each case keeps the operations and claims of one call out of the next one's
    // list.
    Shop shop(c.part);
    rough_test::reach_through(shop);
    _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, c.skip_if_hole_only, c.operations_config,
                           c.open_pocket_only);
    EXPECT_EQ(shop.op_names(), c.expected);
    EXPECT_EQ(shop.invalid_after_generation(), Names{});
    EXPECT_TRUE(shop.messages().empty());
  }
}

TEST(RoughDriver, ClaimsIslandFloorsUnlessOpenPocketsOnly) {
  Shop shop(island_and_open_pocket());
  // The call limited to open pockets must come first: the full run below fills the same registry,
  // and a count of zero could not be shown after it.
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false, Families{F::Pocket}, true);
  EXPECT_EQ(shop.core().island_claims().get_global_registry().count(), 0u);
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, true);
  const auto floors = rough_test::island_floors(shop);
  ASSERT_EQ(floors.size(), 1u);
  // The claim is looked up by the floor's entity token, so this ties the registry entry to the
  // very face the scan reports, not just to a count.
  EXPECT_TRUE(shop.core().island_claims().get_global_registry().is_used(floors[0].face->entityToken()));
}

TEST(RoughDriver, OpenPocketsRecordedAsSpecialPocketsAreLeftToThem) {
  Shop shop(island_and_open_pocket());
  const auto pockets = rough_test::open_pockets(shop);
  ASSERT_EQ(pockets.size(), 1u);
  auto claims = shop.core().load_apocket_claims();
  // Starting from an empty registry makes the token registered next the sole reason for the pocket
  // to be dropped.
  claims->clear_registry();
  claims->register_faces({pockets[0].face->entityToken()});
  // The same call on the same part creates "Open Pocket Rough" in the table above when nothing is
  // recorded, so an empty list here comes from the claim.
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false, Families{F::Pocket}, true);
  EXPECT_TRUE(shop.op_names().empty());
  claims->clear_registry();
}

TEST(RoughDriver, SpecialPocketStepGetsTheUsersSpecialPocketTools) {
  Shop shop(island_and_open_pocket());
  rough_test::reach_through(shop);
  // The list under "apocket" is what the hook must receive; the empty "rough" part leaves the
  // roughing tools to the driver's own choice.
  shop.core().ACTIVE_TOOL_OVERRIDES = core::json_io::tool_overrides_from_json(
      json::parse(R"({"apocket": [{"z_mm": -5.0, "rough": "D6.0mm"}], "rough": {}})"));
  int calls = 0;
  // Both start values would fail the checks below if the hook were not called: seen stays empty
  // and forced stays true.
  std::optional<std::vector<core::ApocketToolChoice>> seen;
  bool forced = true;
  core::rough::SpecialPocketHook hook = [&](const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam,
                                            const host::Matrix3D&, const host::Matrix3D&, bool force,
                                            const std::vector<core::ApocketToolChoice>& tool_overrides) -> bool {
    ++calls;
    EXPECT_EQ(setup, shop.setup());
    EXPECT_TRUE(cam);
    forced = force;
    seen = tool_overrides;
    // Only "Profile Rough" and "Island Rough" come before the special pockets.
    EXPECT_EQ(shop.op_names().size(), 2u);
    // The driver has to absorb this error and go on; the operation list after the run shows that
    // open pockets and over-island roughing still follow.
    throw host::HostError("special pockets failed");
  };
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, true, std::nullopt, false, hook);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(forced);
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ((*seen)[0].rough, "D6.0mm");
  // The failing step costs nothing after it.
  EXPECT_EQ(shop.op_names(), (Names{"Profile Rough", "Island Rough", "Open Pocket Rough", "Over Island Rough"}));

  // Neither a run for open pockets alone nor one with pockets switched off reaches the
  // special-pocket step, so the count stays at one.
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false, Families{F::Pocket}, true, hook);
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false, Families{}, false, hook);
  EXPECT_EQ(calls, 1);
}

TEST(RoughDriver, TheUsersRoughingTools) {
  Shop shop(island_and_open_pocket());
  // Each z_mm is the level of the feature measured from the stock top: -10 for the island's floor,
  // -5 for the open pocket's floor and -5 again for the island's top. The last two share a level
  // but sit in separate lists, so each must find its own tool.
  shop.core().ACTIVE_TOOL_OVERRIDES = core::json_io::tool_overrides_from_json(json::parse(R"({"rough": {
      "profile_tool": "D12.0mm",
      "island_tools": [{"z_mm": -10.0, "tool": "D3.0mm"}],
      "open_pocket_tools": [{"z_mm": -5.0, "tool": "D4.0mm"}],
      "over_island_tools": [{"z_mm": -5.0, "tool": "D2.0mm"}]}})"));
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false, std::nullopt);
  std::vector<std::string> tools;
  for (const auto& o : shop.ops()) tools.push_back(o.tool);
  // Four different diameters in the order of the operations show that no override reached the
  // wrong one.
  EXPECT_EQ(tools, (Names{"D12.0mm", "D3.0mm", "D4.0mm", "D2.0mm"}));
}

TEST(RoughDriver, WithoutAnActiveSetupNothingHappens) {
  Shop shop(island_and_open_pocket());
  // The setup stays in the document and is just switched off, so the driver gets no context and
  // must return quietly instead of throwing.
  for (size_t i = 0; i < shop.cam()->setups()->count(); ++i)
    std::dynamic_pointer_cast<sim::SimSetup>(shop.cam()->setups()->item(i))->setActive(false);
  EXPECT_NO_THROW(_run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false));
  EXPECT_TRUE(shop.op_names().empty());
}

}  // namespace
