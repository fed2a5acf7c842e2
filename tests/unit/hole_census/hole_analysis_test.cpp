// The report's hole analysis on built parts: which cylinders make a hole, how a hole's diameters are walked
// from the top down, which threads the report's own table recognises, and setups that look from below or
// along another model axis.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include "host/sim/brep/brep_document.h"
#include "tests/unit/hole_census/census_fixture.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

using support::PartBuilder;

// The builder takes millimetres while the expected diameters are in centimetres, so a 6 mm hole is
// written as 0.6. An empty setup means the default one with Z up.
struct PartCase {
  const char* name;
  PartBuilder part;
  sim::SetupOptions setup;
  std::vector<Hole> expected;
};

// An empty expected list means that analyze() gives no value at all: holes() fails the test if it
// receives a list with nothing in it.
TEST_F(CensusHost, HolesOfBuiltParts) {
  // A hole has to be open towards the setup's Z, so a blind hole vanishes when seen from its
  // closed end while a through hole shows from both sides. Going down, diameters may only narrow:
  // 11 then 6.6 is a counterbore, but 6 above 8 stops at 6. Wall faces on one axis with the same
  // diameter count once, whether split lengthwise or stacked, yet they must close the circle,
  // which a slot's round ends do not.
  const PartCase cases[] = {
      {"through hole",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6}),
       {},
       {{"Simple Hole", {0.6}}}},
      {"blind hole from the top",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6, .depth = 5}),
       {},
       {{"Simple Hole", {0.6}}}},
      {"counterbore, wide first",
       PartBuilder()
           .box(40, 30, 20)
           .counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4}),
       {},
       {{"Counterbore", {1.1, 0.66}}}},
      {"boss only", PartBuilder().box(40, 30, 10).boss({.x = 20, .y = 15, .diameter = 10, .height = 5}), {}, {}},
      {"boss beside a hole",
       PartBuilder().box(60, 30, 10).boss({.x = 15, .y = 15, .diameter = 10}).hole({.x = 45, .y = 15, .diameter = 5}),
       {},
       {{"Simple Hole", {0.5}}}},
      {"wider below: the walk ends there",
       PartBuilder()
           .box(40, 30, 10)
           .hole({.x = 20, .y = 15, .diameter = 8, .from = 5})
           .hole({.x = 20, .y = 15, .diameter = 6}),
       {},
       {{"Simple Hole", {0.6}}}},
      {"two holes, in the order their axes are met",
       PartBuilder().box(60, 30, 10).hole({.x = 15, .y = 15, .diameter = 4}).hole({.x = 45, .y = 15, .diameter = 9}),
       {},
       {{"Simple Hole", {0.4}}, {"Simple Hole", {0.9}}}},
      {"blind hole seen from below",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6, .depth = 5}),
       flipped(),
       {}},
      {"through hole seen from below",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6}),
       flipped(),
       {{"Simple Hole", {0.6}}}},
      {"blind hole drilled from below",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6, .depth = 5}).flip(),
       {},
       {}},
      {"through hole with a rounded mouth",
       PartBuilder()
           .box(40, 30, 10)
           .hole({.x = 20, .y = 15, .diameter = 10})
           .fillet(1.5, support::edges::both(support::edges::atHeight(10), support::edges::circular(5.0))),
       {},
       {{"Simple Hole", {1.0}}}},
      {"through hole written as two half-cylinders",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6, .splitWall = true}),
       {},
       {{"Simple Hole", {0.6}}}},
      {"counterbore whose walls are both split",
       PartBuilder()
           .box(40, 30, 20)
           .hole({.x = 20, .y = 15, .diameter = 6.6, .splitWall = true})
           .hole({.x = 20, .y = 15, .diameter = 11, .depth = 6.4, .splitWall = true}),
       {},
       {{"Counterbore", {1.1, 0.66}}}},
      {"counterbore whose walls are each two faces stacked",
       PartBuilder()
           .box(40, 30, 20)
           .hole({.x = 20, .y = 15, .diameter = 6.6, .splitAt = {6}})
           .hole({.x = 20, .y = 15, .diameter = 11, .depth = 6.4, .splitAt = {17}}),
       {},
       {{"Counterbore", {1.1, 0.66}}}},
      {"a slot's round ends are no hole",
       PartBuilder()
           .box(60, 30, 10)
           .pocket({.x = 30, .y = 15, .width = 30, .length = 10, .depth = 5, .cornerRadius = 5}),
       {},
       {}},
      {"split blind hole seen from below",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6, .depth = 5, .splitWall = true}),
       flipped(),
       {}},
      {"part turned over and machined from below",
       PartBuilder()
           .box(40, 30, 20)
           .counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4})
           .flip(),
       flipped(),
       {{"Counterbore", {1.1, 0.66}}}},
  };
  for (const auto& c : cases) {
    // Every case opens its own part with a single setup, so nothing carries over from the case
    // before.
    make_part(c.part, c.setup);
    // Hole compares its doubles exactly and the lists in order, so a diameter off by a rounding
    // error or a different walking order fails here.
    EXPECT_EQ(holes(), c.expected) << c.name;
  }
}

// The report's own thread table: M12x1.75 spans 10.222 to 10.226 mm here, where the hole agents' table puts
// it at 10.272 mm; the bounds are widened by 0.00001 mm and the smallest diameter alone decides.
TEST_F(CensusHost, ThreadsAreMatchedOnTheSmallestDiameterByTheReportsTable) {
  // The type is the full report text, including any thread suffix; an absent designation means the
  // hole must not be marked as tapped.
  struct Case {
    const char* name;
    PartBuilder part;
    std::string type;
    std::optional<std::string> designation;
  };
  // 10.222 mm lies right on the row's lower bound, where the small widening absorbs rounding
  // between units. 10.272 mm is 0.046 mm above the upper bound and matches nothing. In the last
  // case the 5.035 mm core decides although the 10 mm bore is met first.
  const Case cases[] = {
      {"M6 core", PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 5.035}),
       "Simple Hole (Thread Match: M6x1.0)", "M6x1.0"},
      {"M12x1.75 of this table", PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 10.222}),
       "Simple Hole (Thread Match: M12x1.75)", "M12x1.75"},
      {"the hole agents' M12x1.75 is no thread here",
       PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 10.272}), "Simple Hole", std::nullopt},
      {"a plain 10 mm hole", PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 10}), "Simple Hole",
       std::nullopt},
      {"counterbore over an M6 core",
       PartBuilder()
           .box(40, 30, 20)
           .counterbore({.x = 20, .y = 15, .diameter = 5.035, .boreDiameter = 10, .boreDepth = 5}),
       "Counterbore (Thread Match: M6x1.0)", "M6x1.0"},
  };
  const auto table = hole_census::thread_ranges();
  for (const auto& c : cases) {
    make_part(c.part);
    auto records = analyze();
    // Stops the test unless there is exactly one record, because front() is read next.
    ASSERT_TRUE(records && records->size() == 1) << c.name;
    const auto& record = records->front();
    EXPECT_EQ(record.report_type_str, c.type) << c.name;
    EXPECT_EQ(record.is_tapped, c.designation.has_value()) << c.name;
    // Without a match the designation is an empty string, while the thread data is absent.
    EXPECT_EQ(record.thread_designation, c.designation.value_or("")) << c.name;
    if (c.designation) {
      // The table is a sequence of name and row pairs, not a map, so the row is searched for by
      // name. A tapped record must carry that whole row, not just its name.
      auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.first == *c.designation; });
      ASSERT_NE(row, table.end());
      EXPECT_EQ(record.thread_data, row->second) << c.name;
    } else {
      EXPECT_FALSE(record.thread_data) << c.name;
    }
  }
}

// Together these checks ensure that a diameter can match at most one row, so the result does not
// depend on which row is tried first.
TEST(ThreadTable, FortyRowsByAscendingSizeWithoutOverlap) {
  const auto table = hole_census::thread_ranges();
  ASSERT_EQ(table.size(), 40u);
  EXPECT_EQ(table.front().first, "M1x0.25");
  EXPECT_EQ(table.back().first, "M100x6.0");
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& [name, row] = table[i];
    // Every row is 0.004 mm wide, as in 10.222 to 10.226. The tolerance covers the inexact
    // subtraction of decimal fractions.
    EXPECT_NEAR(row[1] - row[0], 0.004, 1e-9) << name;
    if (i > 0) {
      // Both bounds are widened as in the matching, so neighbouring rows must lie more than
      // 0.00002 mm apart. This also proves the ascending order; the first row has no neighbour
      // below it.
      EXPECT_GT(row[0] - 0.00001, table[i - 1].second[1] + 0.00001) << name;
    }
    EXPECT_NE(name, "M12x2.0");
  }
}

// A part lying on its side, machined along the model's X axis: the hole/boss test and the heights are taken in
// the setup's frame, so the holes are found as they are from the top.
TEST_F(CensusHost, ASetupAlongAnotherModelAxisSeesTheSameHoles) {
  auto wcs = host::Matrix3D::create();
  // The setup's Z is the model's X axis, and its X and Y are the model's Y and Z, which keeps the
  // frame right-handed. The 90 degree turn about Y brings the part's top to face that way. A test
  // based on the model's Z would see these walls lying flat and find no hole.
  wcs.setWithCoordinateSystem({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  make_part(PartBuilder()
                .box(60, 30, 20)
                .counterbore({.x = 15, .y = 15, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4})
                .boss({.x = 45, .y = 15, .diameter = 8, .height = 5})
                .rotate('y', 90),
            frame(wcs));
  EXPECT_EQ(holes(), (std::vector<Hole>{{"Counterbore", {1.1, 0.66}}}));
}

// A cylinder tilted from the setup's Z axis by more than the analysis allows is no hole of this setup.
TEST_F(CensusHost, ATiltedCylinderIsLeftOut) {
  auto wcs = host::Matrix3D::create();
  // The hole stays upright in the model and the setup's frame is turned about Y instead. The
  // cosine between the two axes is then 0.99989, an angle of about 0.85 degrees, so even this
  // small a tilt must be refused.
  const double tilt = std::acos(0.99989);
  wcs.setWithCoordinateSystem({0, 0, 1}, {std::cos(tilt), 0, -std::sin(tilt)}, {0, 1, 0},
                              {std::sin(tilt), 0, std::cos(tilt)});
  make_part(PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6}), frame(wcs));
  EXPECT_EQ(holes(), std::vector<Hole>{});
}

// Bodies inside an occurrence are examined like the setup's own bodies.
TEST_F(CensusHost, BodiesOfAnOccurrenceAreExamined) {
  auto design = sim::SimDesign::create("Assembly");
  auto component = design->addComponent("Plates");
  // The shift is in millimetres like the sizes: plates 30 mm wide placed at 0 and 40 leave a gap
  // of 10, so the bodies stay apart and the hole axes lie at x = 15 and x = 55.
  const auto plate = [](double x0, double diameter_mm) {
    return PartBuilder().box(30, 30, 10).hole({.x = 15, .y = 15, .diameter = diameter_mm}).translate(x0, 0, 0).shape();
  };
  design->addBody(plate(0, 4), "A", component);
  design->addBody(plate(40, 7), "B", component);
  // A default gp_Trsf is the identity, so the bodies keep their component coordinates in the
  // assembly.
  auto occurrence = design->addOccurrence(component, gp_Trsf());
  auto document = sim::makeDocument(design, "Assembly");
  // The setup is given only the occurrence, not its bodies, so the analysis has to go into it to
  // reach both plates.
  SetupHost::open(document, {occurrence});
  EXPECT_EQ(holes(), (std::vector<Hole>{{"Simple Hole", {0.4}}, {"Simple Hole", {0.7}}}));
}

}  // namespace
}  // namespace hole_census_test
