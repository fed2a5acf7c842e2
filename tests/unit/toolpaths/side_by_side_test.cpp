// The host offsets a large, finely curved region by several distances at once, and plans the areas of an
// operation with many of them side by side, on a few threads; the rings, and every figure counted from them,
// must be exactly those the same work one after another gives (the reference host).
#include <functional>
#include <string>
#include <vector>

#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/toolpath.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

void expectSame(const sim::ToolpathResult& a, const sim::ToolpathResult& b) {
  EXPECT_EQ(a.valid, b.valid);
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.warning, b.warning);
  EXPECT_EQ(a.cuttingMm, b.cuttingMm);
  EXPECT_EQ(a.plungeMm, b.plungeMm);
  EXPECT_EQ(a.rapidMm, b.rapidMm);
  EXPECT_EQ(a.cycleTimeS, b.cycleTimeS);
  EXPECT_EQ(a.passes, b.passes);
  EXPECT_EQ(a.stepdowns, b.stepdowns);
  EXPECT_EQ(a.restAreaMm2, b.restAreaMm2);
  ASSERT_EQ(a.cuts.size(), b.cuts.size());
  for (size_t i = 0; i < a.cuts.size(); ++i) {
    ASSERT_EQ(a.cuts[i].size(), b.cuts[i].size()) << "ring " << i;
    for (size_t j = 0; j < a.cuts[i].size(); ++j) {
      EXPECT_EQ(a.cuts[i][j].x, b.cuts[i][j].x) << "ring " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].y, b.cuts[i][j].y) << "ring " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].z, b.cuts[i][j].z) << "ring " << i << " point " << j;
    }
  }
}

// The operation's toolpath computed with the threads and without them.
void expectSameBothWays(const sim::SimOperation& op) {
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  const auto sideBySide = sim::computeToolpath(op);
  settings.set(sim::SpeedSettings::reference());
  const auto oneAfterAnother = sim::computeToolpath(op);
  ASSERT_TRUE(sideBySide && oneAfterAnother);
  expectSame(*sideBySide, *oneAfterAnother);
}

TEST_F(Toolpaths, RingsOffsetSideBySideAreTheRingsOffsetOneAfterAnother) {
  struct Case {
    const char* strategy;
    const char* stepParameter;
  };
  for (const Case c : {Case{"pocket2d", "maximumStepover"}, Case{"adaptive2d", "optimalLoad"}}) {
    SCOPED_TRACE(c.strategy);
    // A pocket with wide round corners around two round islands: a few hundred vertices, tens of rings.
    PartBuilder b;
    b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 84, .length = 64, .depth = 10, .cornerRadius = 24});
    b.block(33, 40, 24, 24, 20, 30, 12).block(67, 40, 24, 24, 20, 30, 12);
    use(b);
    auto in = input(c.strategy, mill(6));
    selectPocket(in, faceAt(50, 18, 20));
    set(in, c.stepParameter, "0.7 mm");
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    ASSERT_GT(path(op).cuts.size(), 20u);
    expectSameBothWays(*op);
  }
}

// Threads start rings ahead of the ones not yet done, but not past where a done ring's area shows the offsets
// come out empty. Where that guess holds and where it is wrong (distances that do not grow), the rings must be
// those offset one after another up to the first empty one, and an offset that fails must fail the same way.
TEST(RingOffsets, SideBySideAreTheOffsetsOneAfterAnother) {
  using namespace sim::toolpath;
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  const Paths square = rectangle(0, 0, 60, 60);
  const Paths disc = offset(rectangle(0, 0, 1, 1), 30);
  const Paths band = rectangle(0, 0, 400, 7);
  Paths twoSquares = rectangle(0, 0, 50, 50);
  twoSquares.push_back(rectangle(80, 0, 90, 10).front());
  Paths frame = rectangle(0, 0, 80, 80);
  Path hole = rectangle(25, 25, 55, 55).front();
  frame.push_back(Path(hole.rbegin(), hole.rend()));
  struct Case {
    const char* what;
    Paths area;
    std::function<double(int)> deltaMm;
    int end;
  };
  const std::vector<Case> cases = {
      {"square, even steps", square, [](int k) { return -0.5 - 1.3 * k; }, 5000},
      {"disc, fine steps", disc, [](int k) { return -0.2 * k; }, 5000},
      {"long band", band, [](int k) { return -0.4 * k; }, 5000},
      {"two squares of other sizes", twoSquares, [](int k) { return -1.0 * k; }, 5000},
      {"frame around a hole", frame, [](int k) { return -0.7 * k; }, 5000},
      {"few wide steps", square, [](int k) { return -12.0 * k; }, 5000},
      {"nothing empty before the end", square, [](int k) { return -0.5 * k; }, 40},
      // The first rings are thin, the later ones wide again: every guess from a thin ring is wrong.
      {"distances that shrink", square, [](int k) { return -29.5 + 0.75 * k; }, 60},
      {"distances that go back and forth", disc, [](int k) { return k % 2 ? -29.0 : -0.5 * k; }, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Paths> plain;
    for (int k = 1; k < c.end; ++k) {
      Paths ring = offset(c.area, c.deltaMm(k));
      if (ring.empty()) break;
      plain.push_back(std::move(ring));
    }
    ASSERT_GT(plain.size(), 1u);
    for (size_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      int besides = 0;
      const auto rings = offsetsUntilEmpty(c.area, c.deltaMm, 1, c.end, threads, [&] { ++besides; });
      EXPECT_EQ(besides, 1);
      ASSERT_EQ(rings.size(), plain.size());
      for (size_t i = 0; i < rings.size(); ++i) EXPECT_EQ(rings[i], plain[i]) << "ring " << i;
    }
  }
  // Coordinates beyond what the offsets can hold: the first offset fails, with threads as without.
  const Paths tooFar = {{{0, 0}, {ClipperLib::hiRange, 0}, {ClipperLib::hiRange, ClipperLib::hiRange}}};
  for (size_t threads : {1u, 4u})
    EXPECT_THROW(offsetsUntilEmpty(
                     tooFar, [](int k) { return -1.0 * k; }, 1, 50, threads),
                 ClipperLib::clipperException);
}

TEST_F(Toolpaths, ManyAreasPlannedSideBySideCountAsPlannedOneAfterAnother) {
  struct Case {
    const char* what;
    const char* strategy;
    double narrowPocketMm;  // the width of one pocket among the others
    bool valid;
  };
  for (const Case c : {Case{"pockets", "pocket2d", 12, true}, Case{"inside contours", "contour2d", 12, true},
                       Case{"one pocket narrower than the tool", "pocket2d", 4, false}}) {
    SCOPED_TRACE(c.what);
    // 6 x 6 square pockets 12 mm wide, one of them narrower, each its own selection.
    constexpr int kSide = 6;
    constexpr double kPitch = 16;
    PartBuilder b;
    b.box(kSide * kPitch + 8, kSide * kPitch + 8, 20);
    for (int i = 0; i < kSide * kSide; ++i) {
      const double w = i == 20 ? c.narrowPocketMm : 12;
      b.pocket({.x = 12 + (i % kSide) * kPitch, .y = 12 + (i / kSide) * kPitch, .width = w, .length = 12, .depth = 4});
    }
    use(b);
    const bool pocket = std::string(c.strategy) == "pocket2d";
    auto in = input(c.strategy, mill(6));
    auto sel = selections(in, pocket ? "pockets" : "contours");
    for (int i = 0; i < kSide * kSide; ++i) {
      auto floor = faceAt(12 + (i % kSide) * kPitch, 12 + (i / kSide) * kPitch, 16);
      if (pocket) {
        sel->createNewPocketSelection()->setInputGeometry({floor});
      } else {
        auto contour = sel->createNewFaceContourSelection();
        contour->setInputGeometry({floor});
        contour->setLoopType(host::LoopTypes::OnlyOutsideLoops);
        contour->setSideType(host::SideTypes::AlwaysInsideSideType);
      }
    }
    apply(in, pocket ? "pockets" : "contours", sel);
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), c.valid) << op->generationMessage();
    expectSameBothWays(*op);
  }
}

// A body of many faces is seen from above face by face on a few threads, each shared edge discretised once: the
// outline, and the rings around it, must be those of every face projected one after another.
TEST_F(Toolpaths, ABodyOutlineProjectedSideBySideIsTheOutlineProjectedOneAfterAnother) {
  PartBuilder b;
  b.roundedPlate(120, 90, 20, 12);
  // Notches in the outline and round through pockets: some eighty faces, many of them curved.
  for (int i = 0; i < 4; ++i) {
    b.pocket({.x = 20 + 26.0 * i, .y = 0, .width = 10, .length = 16, .through = true, .openSide = support::Side::YMin});
    b.pocket({.x = 20 + 26.0 * i,
              .y = 90,
              .width = 12,
              .length = 14,
              .cornerRadius = 3,
              .through = true,
              .openSide = support::Side::YMax});
    b.pocket({.x = 20 + 26.0 * i, .y = 45, .width = 14, .length = 20, .cornerRadius = 5, .through = true});
  }
  use(b);
  ASSERT_GE(part().body->faces().size(), 80u);
  auto in = input("adaptive2d", mill(6));
  selectOutline(in, host::LoopTypes::AllLoops, host::SideTypes::AlwaysOutsideSideType);
  set(in, "optimalLoad", "2 mm");
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  ASSERT_GT(path(op).cuts.size(), 10u);
  expectSameBothWays(*op);
}

// The outline of a setup's bodies is begun on a thread of its own when the setup is made: the first operation
// that profiles it waits for it and takes it, and gets the rings the outline computed when asked gives.
TEST_F(Toolpaths, ASetupsOutlineBegunAheadIsTakenAndIsTheOutlineComputedWhenAsked) {
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  PartBuilder b;
  b.roundedPlate(100, 70, 18, 10);
  for (int i = 0; i < 3; ++i) {
    b.pocket({.x = 20 + 30.0 * i, .y = 0, .width = 10, .length = 14, .through = true, .openSide = support::Side::YMin});
    b.pocket({.x = 20 + 30.0 * i, .y = 35, .width = 12, .length = 16, .cornerRadius = 4, .through = true});
  }
  const auto before = sim::toolpath::silhouettesAhead();
  use(b);
  ASSERT_EQ(sim::toolpath::silhouettesAhead().begun, before.begun + 1);
  struct Case {
    const char* what;
    host::LoopTypes loops;
    host::SideTypes side;
  };
  // The first takes what was begun; the second, the same outline, finds it kept.
  for (const Case c : {Case{"outside loops", host::LoopTypes::OnlyOutsideLoops, host::SideTypes::StartOutsideSideType},
                       Case{"all loops", host::LoopTypes::AllLoops, host::SideTypes::AlwaysOutsideSideType}}) {
    SCOPED_TRACE(c.what);
    auto in = input("adaptive2d", mill(6));
    selectOutline(in, c.loops, c.side);
    set(in, "optimalLoad", "2 mm");
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    ASSERT_GT(path(op).cuts.size(), 5u);
    expectSameBothWays(*op);
  }
  EXPECT_EQ(sim::toolpath::silhouettesAhead().taken, before.taken + 1);
}

// The host keeps the plan of a pocket's area for the next operation that plans the same area with the same tool
// and steps: one planned again at other heights gets the kept rings, one with any other number its own.
TEST_F(Toolpaths, APocketPlannedAgainGetsTheKeptRingsOnlyWhenNothingButTheHeightsDiffer) {
  PartBuilder b;
  b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 70, .length = 50, .depth = 10, .cornerRadius = 8});
  b.block(40, 40, 14, 14, 20, 30, 4);
  use(b);
  const auto floor = faceAt(50, 22, 20);
  struct Case {
    const char* what;
    double toolMm;
    const char* parameter;  // set to `expression` on top of a 2 mm stepover
    const char* expression;
  };
  for (const Case c :
       {Case{"first", 6, nullptr, nullptr}, Case{"other heights", 6, "bottomHeight_offset", "2 mm"},
        Case{"other step", 6, "maximumStepover", "2.5 mm"}, Case{"stock to leave", 6, "stockToLeave", "0.5 mm"},
        Case{"wider tool", 8, nullptr, nullptr}, Case{"first again", 6, nullptr, nullptr}}) {
    SCOPED_TRACE(c.what);
    auto in = input("pocket2d", mill(c.toolMm));
    selectPocket(in, floor);
    set(in, "maximumStepover", "2 mm");
    if (c.parameter) set(in, c.parameter, c.expression);
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    expectSameBothWays(*op);
  }
}

// The host starts on a large pocket's rings on a thread of its own as soon as the operation is added: what the
// operation asks for when it is generated decides, whatever was changed in between.
TEST_F(Toolpaths, APocketPlannedAheadGetsTheToolpathOfWhatItAsksWhenGenerated) {
  struct Case {
    const char* what;
    const char* changed;  // the stepover set after the operation was added; none: left as it was
  };
  PartBuilder b;
  b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 84, .length = 64, .depth = 10, .cornerRadius = 24});
  b.block(33, 40, 24, 24, 20, 30, 12).block(67, 40, 24, 24, 20, 30, 12);
  use(b);
  const auto floor = faceAt(50, 18, 20);
  for (const Case c : {Case{"unchanged", nullptr}, Case{"stepover changed", "1.3 mm"}}) {
    SCOPED_TRACE(c.what);
    auto in = input("adaptive2d", mill(6));
    selectPocket(in, floor);
    set(in, "optimalLoad", "0.9 mm");
    auto op = setup_->operations()->add(in);
    if (c.changed) op->parameters()->itemByName("optimalLoad")->setExpression(c.changed);
    auto future = sim::camOf(part().document)->generateToolpath(op);
    for (int i = 0; i < 100 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(future->isGenerationCompleted());
    auto sop = std::dynamic_pointer_cast<sim::SimOperation>(op);
    ASSERT_TRUE(sop->isToolpathValid()) << sop->generationMessage();
    ASSERT_GT(path(sop).cuts.size(), 10u);
    expectSameBothWays(*sop);
  }
}

// A program adds all its pocket operations before it generates any. The host plans their areas ahead on a few
// threads, but never more of them than it keeps until they are asked for: each plan computed ahead is used, and
// none is computed again because it was pushed out before its operation was generated. An operation that asks
// for something else than what was planned for it leaves nothing waiting behind.
TEST_F(Toolpaths, PocketsPlannedAheadOfALongProgramAreEachPlannedOnceAndUsed) {
  struct Case {
    const char* what;
    const char* step;     // each case its own, so that no plan of another case answers
    const char* changed;  // the stepover set after every operation was added; none: left as it was
    bool emptied;         // the selection emptied after every operation was added: none is generated
  };
  constexpr int kColumns = 7, kRows = 6;  // more pockets than the host plans ahead at once
  constexpr double kPitch = 14;
  PartBuilder b;
  b.box(kColumns * kPitch + 6, kRows * kPitch + 6, 20);
  for (int i = 0; i < kColumns * kRows; ++i)
    b.pocket({.x = 10 + (i % kColumns) * kPitch,
              .y = 10 + (i / kColumns) * kPitch,
              .width = 10,
              .length = 8,
              .depth = 4,
              .cornerRadius = 2});
  use(b);
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  for (const Case c : {Case{"unchanged", "0.9 mm", nullptr, false}, Case{"stepover changed", "0.8 mm", "1.3 mm", false},
                       Case{"selection emptied", "0.7 mm", nullptr, true}}) {
    SCOPED_TRACE(c.what);
    const auto before = sim::toolpath::aheadCounts();
    std::vector<host::Ptr<host::OperationBase>> ops;
    for (int i = 0; i < kColumns * kRows; ++i) {
      auto in = input("pocket2d", mill(3));
      selectPocket(in, faceAt(10 + (i % kColumns) * kPitch, 10 + (i / kColumns) * kPitch, 16));
      set(in, "maximumStepover", c.step);
      ops.push_back(setup_->operations()->add(in));
      if (c.changed) ops.back()->parameters()->itemByName("maximumStepover")->setExpression(c.changed);
      if (c.emptied) {
        auto value =
            host::cast<host::CadContours2dParameterValue>(ops.back()->parameters()->itemByName("pockets")->value());
        auto none = value->getCurveSelections();
        none->clear();
        value->applyCurveSelections(none);
      }
    }
    const auto added = sim::toolpath::aheadCounts();
    EXPECT_LE(added.computed - before.computed, 32u);
    EXPECT_LE(added.waiting, 32u);
    auto all = host::ObjectCollection::create();
    for (const auto& op : ops) all->add(op);
    auto future = sim::camOf(part().document)->generateToolpath(all);
    for (int i = 0; i < 1000 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(future->isGenerationCompleted());
    const auto generated = sim::toolpath::aheadCounts();
    EXPECT_EQ(generated.waiting, 0u);
    if (!c.changed && !c.emptied) {
      EXPECT_EQ(generated.unused(), before.unused());
    }
    for (const auto& op : ops) {
      auto sop = std::dynamic_pointer_cast<sim::SimOperation>(op);
      if (c.emptied) {
        EXPECT_FALSE(sop->isToolpathValid());
        continue;
      }
      ASSERT_TRUE(sop->isToolpathValid()) << sop->generationMessage();
      expectSameBothWays(*sop);
    }
  }
}

// The host keeps a face's outline for the next operation that selects it: a pocket passes over the floor's
// through hole, a contour of all its loops runs around it, and every operation gets what it would alone.
TEST_F(Toolpaths, OperationsSelectingOneFaceGetWhatEachWouldAlone) {
  PartBuilder b;
  b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 70, .length = 50, .depth = 10});
  b.block(32, 40, 12, 12, 20, 30).hole({.x = 66, .y = 40, .diameter = 10});
  use(b);
  const auto floor = faceAt(50, 25, 20);
  auto pocket = [&] {
    auto in = input("pocket2d", mill(6));
    selectPocket(in, floor);
    return generate(in);
  };
  auto contour = [&] {
    auto in = input("contour2d", mill(6));
    auto sel = selections(in, "contours");
    auto c = sel->createNewFaceContourSelection();
    c->setInputGeometry({floor});
    c->setLoopType(host::LoopTypes::AllLoops);
    c->setSideType(host::SideTypes::AlwaysInsideSideType);
    apply(in, "contours", sel);
    return generate(in);
  };
  const auto first = pocket(), around = contour(), again = pocket();
  for (const auto& op : {first, around, again}) {
    SCOPED_TRACE(op->name());
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    expectSameBothWays(*op);
  }
  expectSame(path(first), path(again));
}

// The host keeps what each face of a hole tells (its axis, heights and diameter) for the next operation that
// selects it: operations sharing the faces of chamfered, pointed, split and counterbored holes, each generated
// twice, get what each would alone.
TEST_F(Toolpaths, HoleOperationsSelectingTheSameFacesGetWhatEachWouldAlone) {
  PartBuilder b;
  b.box(100, 80, 20)
      .hole({.x = 20, .y = 20, .diameter = 8, .mouthChamfer = 1})
      .hole({.x = 50, .y = 20, .diameter = 6, .depth = 12, .pointAngle = 118})
      .hole({.x = 80, .y = 20, .diameter = 10, .splitWall = true})
      .counterbore({.x = 50, .y = 55, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6});
  use(b);
  host::Entities faces;
  for (auto type : {host::SurfaceTypes::CylinderSurfaceType, host::SurfaceTypes::ConeSurfaceType})
    for (const auto& f : part_.facesOfType(type)) faces.push_back(f);
  struct Case {
    const char* strategy;
    const char* facesParameter;
    double toolMm;
    bool drill;
  };
  for (const Case c : {Case{"drill", "holeFaces", 5, true}, Case{"drill", "holeFaces", 3, true},
                       Case{"bore", "circularFaces", 4, false}, Case{"drill", "holeFaces", 5, true}}) {
    SCOPED_TRACE(testing::Message() << c.strategy << " " << c.toolMm);
    auto in = input(c.strategy, c.drill ? tool("drill", c.toolMm) : mill(c.toolMm));
    selectFaces(in, c.facesParameter, faces);
    auto op = generate(in);
    ASSERT_TRUE(op->toolpathResult()) << op->generationMessage();
    EXPECT_GE(path(op).holes.size() + path(op).cuts.size(), 4u);
    expectSameBothWays(*op);
    auto again = sim::camOf(part().document)->generateToolpath(op);
    for (int i = 0; i < 100 && !again->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(again->isGenerationCompleted());
    expectSameBothWays(*op);
  }
}

}  // namespace
}  // namespace toolpath_test
