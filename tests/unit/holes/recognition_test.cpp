// Hole recognition on parts built in code: the stack of walls per axis, through flags, the thread match at the
// table's bounds, rejected walls, and setups whose axes differ from the model's.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/core_module.h"
#include "core/holes/holes.h"
#include "tests/support/part_builder.h"
#include "tests/unit/holes/setup_frames.h"

using namespace kelvane;

namespace {

using core::holes::_bore_analyze_all_holes;
using core::holes::_drill_analyze_all_holes;
using core::holes::HoleRecord;
using holes_test::modelsOf;
using support::PartBuilder;

double radiusOf(const host::Ptr<host::BRepFace>& face) {
  return host::cast<host::Cylinder>(face->geometry())->radius();
}

std::vector<bool> throughFlags(const HoleRecord& r) {
  std::vector<bool> flags;
  for (const auto& s : r.is_through_segments) flags.push_back(s.is_through);
  return flags;
}

// The record whose axis passes through (x, y) mm of the model.
const HoleRecord* recordAt(const std::vector<HoleRecord>& records, double x_mm, double y_mm) {
  for (const auto& r : records) {
    auto o = host::cast<host::Cylinder>(r.tap_face->geometry())->origin();
    if (std::abs(o.x * 10 - x_mm) < 1e-6 && std::abs(o.y * 10 - y_mm) < 1e-6) return &r;
  }
  return nullptr;
}

struct SingleHoleCase {
  const char* name;
  PartBuilder part;
  std::vector<double> diameters_cm;
  std::vector<bool> through;
  std::string designation;
  bool tip_through_bottom = true;  // the hole opens below its lowest wall or ends in a drill point
};

// A 50 degree countersink, 10 mm across at the top, over a 6 mm hole through a 15 mm block: its cone leans 25
// degrees off the axis, too steep to look up at the hole's rim.
PartBuilder countersunk() {
  constexpr double kTan25 = 0.46630765815499858;
  const double apex = 5.0 / kTan25;  // mm below the top, where the cone's radius would be 0
  PartBuilder b = PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 6});
  b.cut(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(2.0, 1.5, (15 - apex) / 10), gp_Dir(0, 0, 1)), 0.0, (5 + kTan25) / 10,
                             (apex + 1) / 10)
            .Shape());
  return b;
}

TEST(HoleRecognition, OneHolePerPartGivesItsStackOfWalls) {
  const std::vector<SingleHoleCase> cases = {
      {"through hole", PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 8}), {0.8}, {true}, ""},
      {"blind hole with drill point",
       PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 6, .depth = 9, .pointAngle = 118}),
       {0.6},
       {true},
       ""},
      {"flat blind hole",
       PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 6, .depth = 9}),
       {0.6},
       {true},
       "",
       false},
      {"hole under a steep countersink", countersunk(), {0.6}, {true}, ""},
      // Past the exit's torus lies the underside, looking down: the drill's point may run out there.
      {"through hole rounded where it leaves the part",
       PartBuilder()
           .box(40, 30, 15)
           .hole({.x = 20, .y = 15, .diameter = 10})
           .fillet(1.5, support::edges::both(support::edges::atHeight(0), support::edges::circular(5.0))),
       {1.0},
       {true},
       ""},
      // The mouth's torus meets the wall tangentially: it looks sideways at the wall's rim.
      {"through hole with a rounded mouth",
       PartBuilder()
           .box(40, 30, 15)
           .hole({.x = 20, .y = 15, .diameter = 10})
           .fillet(1.5, support::edges::both(support::edges::atHeight(15), support::edges::circular(5.0))),
       {1.0},
       {true},
       ""},
      {"counterbore over a clearance hole",
       PartBuilder().box(40, 30, 15).counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 11}),
       {1.1, 0.66},
       {false, true},
       ""},
      {"M8 tapping hole under a counterbore",
       PartBuilder().box(40, 30, 15).counterbore({.x = 20, .y = 15, .diameter = 6.828, .boreDiameter = 13}),
       {1.3, 0.6828},
       {false, true},
       "M8x1.25"},
      {"blind M6 tapping hole",
       PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 5.033, .depth = 10, .pointAngle = 118}),
       {0.5033},
       {true},
       "M6x1.0"},
      {"5 mm hole is no thread",
       PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 5}),
       {0.5},
       {true},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = c.part.build();
    const auto f = holes_test::zUp();
    auto records = _drill_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    const auto& r = records->front();
    EXPECT_EQ(r.actual_diameters_cm, c.diameters_cm);
    EXPECT_EQ(throughFlags(r), c.through);
    ASSERT_EQ(r.all_faces.size(), c.diameters_cm.size());
    for (size_t i = 0; i < r.all_faces.size(); ++i) {
      EXPECT_NEAR(radiusOf(r.all_faces[i]) * 2, c.diameters_cm[i], 1e-9);
      EXPECT_EQ(r.is_through_segments[i].face, r.all_faces[i]);
    }
    EXPECT_EQ(r.tap_face, r.all_faces.back());
    EXPECT_EQ(r.is_tapped, !c.designation.empty());
    EXPECT_EQ(r.thread_designation, c.designation);
    EXPECT_EQ(r.thread_data != nullptr, r.is_tapped);
    EXPECT_EQ(r.tip_through_bottom, c.tip_through_bottom);
  }
}

TEST(HoleRecognition, MatchedThreadCarriesItsTableRow) {
  auto part =
      PartBuilder().box(40, 30, 15).counterbore({.x = 20, .y = 15, .diameter = 6.828, .boreDiameter = 13}).build();
  const auto f = holes_test::zUp();
  auto records = _drill_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
  ASSERT_TRUE(records && records->size() == 1);
  const core::ThreadRange* row = records->front().thread_data;
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->designation, "M8x1.25");
  EXPECT_DOUBLE_EQ(row->min_hole_mm, 6.828);
  EXPECT_DOUBLE_EQ(row->max_hole_mm, 6.832);
  EXPECT_DOUBLE_EQ(row->tap_drill_mm, 6.8);
  EXPECT_DOUBLE_EQ(row->nominal_mm, 8.0);
  EXPECT_DOUBLE_EQ(row->pitch_mm, 1.25);
}

// Modelled diameters at and just outside the windows of the thread table, one plate with a hole for each.
TEST(HoleRecognition, ThreadMatchHoldsBothEndsOfEachWindow) {
  struct Bound {
    double dia_mm;
    std::string designation;
  };
  const std::vector<Bound> bounds = {
      {0.767, "M1x0.25"},   {0.771, "M1x0.25"}, {0.7669, ""},        {5.033, "M6x1.0"},   {5.037, "M6x1.0"},
      {5.0329, ""},         {5.0371, ""},       {10.021, "M12x2.0"}, {10.025, "M12x2.0"}, {10.272, "M12x1.75"},
      {10.276, "M12x1.75"}, {10.2, ""},         {26.493, "M30x3.5"}, {26.5, ""},          {93.903, "M100x6.0"},
      {93.907, "M100x6.0"}, {93.9071, ""},
  };
  PartBuilder builder;
  builder.box(bounds.size() * 110.0, 110, 10);
  for (size_t i = 0; i < bounds.size(); ++i) builder.hole({.x = 55 + 110.0 * i, .y = 55, .diameter = bounds[i].dia_mm});
  auto part = builder.build();
  const auto f = holes_test::zUp();
  auto records = _drill_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), bounds.size());
  for (size_t i = 0; i < bounds.size(); ++i) {
    SCOPED_TRACE(bounds[i].dia_mm);
    const HoleRecord* r = recordAt(*records, 55 + 110.0 * i, 55);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->thread_designation, bounds[i].designation);
    EXPECT_EQ(r->is_tapped, !bounds[i].designation.empty());
  }
}

TEST(HoleRecognition, WallsThatNoToolEntersFromAboveGiveNothing) {
  const auto f = holes_test::zUp();
  const std::vector<std::pair<const char*, PartBuilder>> cases = {
      {"plain block", PartBuilder().box(40, 30, 15)},
      {"boss", PartBuilder().box(40, 30, 15).boss({.x = 20, .y = 15, .diameter = 10, .height = 5})},
      {"turned outline", PartBuilder().cylinder(0, 0, 0, 30, 20)},
      // Cut from the top and then turned over: the hole opens only downward.
      {"hole opening downward",
       PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 8, .depth = 6}).flip()},
  };
  for (const auto& [name, builder] : cases) {
    SCOPED_TRACE(name);
    auto part = builder.build();
    EXPECT_FALSE(_drill_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs).has_value());
  }
}

TEST(HoleRecognition, ABodyGivenTwiceIsOneHoleAndNoModelsAreNoHoles) {
  auto part = PartBuilder().box(40, 30, 15).hole({.x = 20, .y = 15, .diameter = 8}).build();
  auto models = modelsOf(part.body);
  models->add(part.body);  // the same hole twice: still one axis
  const auto f = holes_test::zUp();
  auto records = _drill_analyze_all_holes(models, f.z, f.toWcs);
  ASSERT_TRUE(records && records->size() == 1);
  EXPECT_EQ(records->front().all_faces.size(), 1u);
  EXPECT_FALSE(_drill_analyze_all_holes(nullptr, f.z, f.toWcs).has_value());
}

// The same part, upside down or on its side, seen by a setup that faces the same features: the records are the
// ones a Z-up setup finds on the upright part.
TEST(HoleRecognition, SetupCoordinatesDecideAccessAndInsideOfWalls) {
  auto upright = [] {
    return PartBuilder()
        .box(60, 40, 20)
        .counterbore({.x = 15, .y = 20, .diameter = 6.6, .boreDiameter = 11, .depth = 14})
        .hole({.x = 40, .y = 20, .diameter = 8.528})
        .boss({.x = 52, .y = 20, .diameter = 6, .height = 5});
  };
  struct Turned {
    const char* name;
    PartBuilder part;
    holes_test::SetupFrame frame;
  };
  const std::vector<Turned> cases = {
      {"upright, Z up", upright(), holes_test::zUp()},
      {"flipped part, flipped setup", upright().flip(), holes_test::flipped()},
      {"part on its side, setup along +X", upright().rotate('y', 90), holes_test::sideX()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = c.part.build();
    auto records = _drill_analyze_all_holes(modelsOf(part.body), c.frame.z, c.frame.toWcs);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    std::vector<std::vector<double>> dias;
    for (const auto& r : *records) dias.push_back(r.actual_diameters_cm);
    EXPECT_NE(std::find(dias.begin(), dias.end(), std::vector<double>{1.1, 0.66}), dias.end());
    EXPECT_NE(std::find(dias.begin(), dias.end(), std::vector<double>{0.8528}), dias.end());
    for (const auto& r : *records)
      if (r.actual_diameters_cm.size() == 1) {
        EXPECT_EQ(r.thread_designation, "M10x1.5");
      }
  }
  // Seen from the wrong side, the blind counterbored hole has no way in; the through hole still has.
  auto part = upright().build();
  const auto f = holes_test::flipped();
  auto records = _drill_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().actual_diameters_cm, std::vector<double>{0.8528});
}

TEST(BoreAnalysis, WallsFromOneMillimetreUpStackedToTheFirstWidening) {
  const auto f = holes_test::zUp();
  auto part = PartBuilder()
                  .box(120, 40, 20)
                  .counterbore({.x = 20, .y = 20, .diameter = 10, .boreDiameter = 20, .boreDepth = 8})
                  .hole({.x = 50, .y = 20, .diameter = 1.0})
                  .hole({.x = 60, .y = 20, .diameter = 0.9})
                  .boss({.x = 90, .y = 20, .diameter = 12, .height = 5})
                  .build();
  auto segs = _bore_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
  ASSERT_TRUE(segs.has_value());
  std::vector<double> dias;
  for (const auto& s : *segs) dias.push_back(s.dia_mm);
  ASSERT_EQ(dias.size(), 3u);
  EXPECT_DOUBLE_EQ(dias[0], 20.0);
  EXPECT_DOUBLE_EQ(dias[1], 10.0);
  EXPECT_DOUBLE_EQ(dias[2], 1.0);
  EXPECT_FALSE(_bore_analyze_all_holes(modelsOf(PartBuilder().box(20, 20, 5).boss({.x = 10, .y = 10}).build().body),
                                       f.z, f.toWcs)
                   .has_value());
}

// The run walks the faces once and hands the walls to bore milling and then to the hole families: each still
// sees its own walls (the bore's from 1 mm up, the drill's all), whichever reads first.
TEST(HoleWalls, OneWalkGivesBoreAndDrillTheirOwnWalls) {
  const auto f = holes_test::zUp();
  auto part = PartBuilder()
                  .box(120, 40, 20)
                  .counterbore({.x = 15, .y = 20, .diameter = 0.8, .boreDiameter = 3, .boreDepth = 4})
                  .hole({.x = 40, .y = 20, .diameter = 0.9})
                  .hole({.x = 60, .y = 20, .diameter = 1.0})
                  .hole({.x = 90, .y = 20, .diameter = 6, .splitWall = true})
                  .build();
  const auto models = modelsOf(part.body);
  const auto walls = core::holes::_hole_find_walls(models, f.z, f.toWcs);
  ASSERT_NE(walls, nullptr);
  const auto bore = [&] {
    std::multiset<long> microns;
    if (const auto segs = _bore_analyze_all_holes(*walls))
      for (const auto& s : *segs) microns.insert(std::lround(s.dia_mm * 1000));
    return microns;
  };
  const auto drill = [&] {
    std::multiset<std::vector<double>> stacks;
    if (const auto records = _drill_analyze_all_holes(*walls, f.z, f.toWcs))
      for (const auto& r : *records) stacks.insert(r.actual_diameters_cm);
    return stacks;
  };
  const std::multiset<long> bore_microns = {1000, 3000, 6000};
  const std::multiset<std::vector<double>> drill_stacks = {{0.3, 0.08}, {0.09}, {0.1}, {0.6}};
  EXPECT_EQ(bore(), bore_microns);
  EXPECT_EQ(drill(), drill_stacks);
  EXPECT_EQ(bore(), bore_microns);
  // What each analysis finds from its own walk.
  const auto own_segs = _bore_analyze_all_holes(models, f.z, f.toWcs);
  ASSERT_TRUE(own_segs.has_value());
  std::multiset<long> own_bore;
  for (const auto& s : *own_segs) own_bore.insert(std::lround(s.dia_mm * 1000));
  EXPECT_EQ(own_bore, bore_microns);
  EXPECT_EQ(_drill_analyze_all_holes(models, f.z, f.toWcs)->size(), drill_stacks.size());
}

// A wall written as two half-cylinder faces is one wall at the height of its highest full rim; a slot's round
// end (two quarter faces that do not close the circle) is none.
TEST(HoleRecognition, SplitWallsAreOneWallAndARoundSlotEndIsNone) {
  struct SplitCase {
    const char* name;
    PartBuilder part;
    holes_test::SetupFrame frame;
    std::vector<std::vector<double>> diameters_cm;  // per record, sorted by first diameter
  };
  auto plate = [] { return PartBuilder().box(60, 40, 15); };
  const std::vector<SplitCase> cases = {
      {"through hole in halves",
       plate().hole({.x = 20, .y = 20, .diameter = 8, .splitWall = true}),
       holes_test::zUp(),
       {{0.8}}},
      {"blind hole in halves",
       plate().hole({.x = 20, .y = 20, .diameter = 6, .depth = 9, .splitWall = true}),
       holes_test::zUp(),
       {{0.6}}},
      {"counterbore, both walls in halves",
       plate()
           .hole({.x = 20, .y = 20, .diameter = 6.6, .splitWall = true})
           .hole({.x = 20, .y = 20, .diameter = 11, .depth = 6, .splitWall = true}),
       holes_test::zUp(),
       {{1.1, 0.66}}},
      {"chamfered mouth",
       plate().hole({.x = 20, .y = 20, .diameter = 8, .mouthChamfer = 1, .splitWall = true}),
       holes_test::zUp(),
       {{0.8}}},
      {"a slot's round ends are no hole",
       plate().pocket({.x = 30, .y = 20, .width = 30, .length = 10, .depth = 5, .cornerRadius = 5}),
       holes_test::zUp(),
       {}},
      {"a slot beside a split hole",
       plate()
           .pocket({.x = 40, .y = 20, .width = 30, .length = 10, .depth = 5, .cornerRadius = 5})
           .hole({.x = 10, .y = 20, .diameter = 5, .splitWall = true}),
       holes_test::zUp(),
       {{0.5}}},
      {"blind split hole seen from below on the flipped part",
       plate().hole({.x = 20, .y = 20, .diameter = 6, .depth = 9, .splitWall = true}).flip(),
       holes_test::flipped(),
       {{0.6}}},
      {"blind split hole opening away from the setup",
       plate().hole({.x = 20, .y = 20, .diameter = 6, .depth = 9, .splitWall = true}).flip(),
       holes_test::zUp(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = c.part.build();
    auto records = _drill_analyze_all_holes(modelsOf(part.body), c.frame.z, c.frame.toWcs);
    std::vector<std::vector<double>> dias;
    if (records)
      for (const auto& r : *records) dias.push_back(r.actual_diameters_cm);
    std::sort(dias.begin(), dias.end());
    EXPECT_EQ(dias, c.diameters_cm);
    if (!records) continue;
    for (const auto& r : *records) {
      EXPECT_EQ(r.tap_face, r.all_faces.back());
      EXPECT_EQ(throughFlags(r).back(), true);
    }
  }
}

// Half an upright cylinder on the side of +X (`side` 1) or -X (-1) of its axis, in centimetres.
TopoDS_Shape halfCylinderCm(double x, double y, double z0, double r, double h, double side) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z0), gp_Dir(0, 0, 1), gp_Dir(side, 0, 0)), r, h, M_PI).Shape();
}

// Faces of one diameter stacked along the axis with their rims touching carry one bore on: they are one wall of
// the hole, whose bottom is that of the lowest face. Other diameters, and a bore with material between it and
// the next, stay walls of their own.
TEST(HoleRecognition, FacesStackedAlongTheAxisAreOneWall) {
  struct StackCase {
    const char* name;
    PartBuilder part;
    holes_test::SetupFrame frame;
    std::vector<double> diameters_cm;  // of the one record
    std::vector<size_t> faces;         // per segment: the faces it is written as
    bool tip_through_bottom;
  };
  auto plate = [] { return PartBuilder().box(60, 40, 15); };
  const std::vector<StackCase> cases = {
      {"through hole in two stacked faces",
       plate().hole({.x = 20, .y = 20, .diameter = 8, .splitAt = {7}}),
       holes_test::zUp(),
       {0.8},
       {2},
       true},
      {"blind hole in three stacked faces",
       plate().hole({.x = 20, .y = 20, .diameter = 6, .depth = 9, .splitAt = {9, 12}}),
       holes_test::zUp(),
       {0.6},
       {3},
       false},
      {"halves stacked on halves",
       plate().hole({.x = 20, .y = 20, .diameter = 8, .splitWall = true, .splitAt = {7}}),
       holes_test::zUp(),
       {0.8},
       {4},
       true},
      {"counterbore, both walls stacked",
       plate()
           .hole({.x = 20, .y = 20, .diameter = 6.6, .splitAt = {4}})
           .hole({.x = 20, .y = 20, .diameter = 11, .depth = 6, .splitAt = {12}}),
       holes_test::zUp(),
       {1.1, 0.66},
       {2, 2},
       true},
      {"stacked blind hole seen from below on the flipped part",
       plate().hole({.x = 20, .y = 20, .diameter = 6, .depth = 9, .splitAt = {10}}).flip(),
       holes_test::flipped(),
       {0.6},
       {2},
       false},
      {"a blind hole over one from below, material between",
       plate()
           .hole({.x = 20, .y = 20, .diameter = 8, .depth = 5})
           .cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(2.0, 2.0, -0.1), gp_Dir(0, 0, 1)), 0.4, 0.6).Shape()),
       holes_test::zUp(),
       {0.8},
       {1},
       false},
      {"the same, both holes in halves",
       plate()
           .hole({.x = 20, .y = 20, .diameter = 8, .depth = 5, .splitWall = true})
           .cut(BRepAlgoAPI_Fuse(halfCylinderCm(2.0, 2.0, -0.1, 0.4, 0.6, 1),
                                 halfCylinderCm(2.0, 2.0, -0.1, 0.4, 0.6, -1))
                    .Shape()),
       holes_test::zUp(),
       {0.8},
       {2},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = c.part.build();
    auto records = _drill_analyze_all_holes(modelsOf(part.body), c.frame.z, c.frame.toWcs);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    const HoleRecord& r = records->front();
    EXPECT_EQ(r.actual_diameters_cm, c.diameters_cm);
    std::vector<size_t> faces;
    for (const auto& s : r.is_through_segments) {
      EXPECT_EQ(s.faces.front(), s.face);
      faces.push_back(core::holes::faces_of(s).size());
    }
    EXPECT_EQ(faces, c.faces);
    EXPECT_EQ(core::holes::tap_faces_of(r).size(), c.faces.back());
    EXPECT_EQ(r.tip_through_bottom, c.tip_through_bottom);
  }
}

TEST(BoreAnalysis, ASplitWallIsOneSegment) {
  const auto f = holes_test::zUp();
  // Split around the axis, along it, or both: one segment that holds every face.
  for (const auto& hole : {support::Hole{.x = 20, .y = 20, .diameter = 12, .splitWall = true},
                           support::Hole{.x = 20, .y = 20, .diameter = 12, .splitAt = {10}},
                           support::Hole{.x = 20, .y = 20, .diameter = 12, .splitWall = true, .splitAt = {5, 10}}}) {
    auto part = PartBuilder().box(40, 40, 20).hole(hole).build();
    const size_t faces = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType).size();
    SCOPED_TRACE(faces);
    auto segs = _bore_analyze_all_holes(modelsOf(part.body), f.z, f.toWcs);
    ASSERT_TRUE(segs.has_value());
    ASSERT_EQ(segs->size(), 1u);
    EXPECT_DOUBLE_EQ(segs->front().dia_mm, 12.0);
    EXPECT_EQ(core::holes::faces_of(segs->front()).size(), faces);
  }
}

}  // namespace
