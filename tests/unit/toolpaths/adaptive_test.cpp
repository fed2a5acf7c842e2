// Adaptive 3D roughing in the host: levels through the stock above the part, clearing what the tool reaches and
// leaving the stock to leave; with rest machining from the previous operations, only what they left.
#include <cmath>
#include <functional>

#include "host/sim/cam/setup_stock.h"
#include "host/sim/speed_settings.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Adaptive : public Toolpaths {
 protected:
  std::shared_ptr<sim::SimOperation> add(const host::Ptr<host::OperationInput>& in) const {
    return std::dynamic_pointer_cast<sim::SimOperation>(setup_->operations()->add(in));
  }
  host::Ptr<host::OperationInput> rough(double toolMm, const std::string& load, double stockMm) const {
    auto in = input("adaptive", mill(toolMm));
    set(in, "optimalLoad", load);
    set(in, "stockToLeave", std::to_string(stockMm) + " mm");
    set(in, "verticalStockToLeave", std::to_string(stockMm) + " mm");
    return in;
  }
  static void restFromPrevious(const host::Ptr<host::OperationInput>& in, const char* source = "'previousOperations'") {
    set(in, "useRestMachining", "true");
    set(in, "restMaterialSource", source);
  }
  void generateOne(const std::shared_ptr<sim::SimOperation>& op) const {
    auto future = cam_->generateToolpath(op);
    for (int i = 0; i < 1000 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  }
  void generateAll() const {
    auto future = cam_->generateToolpath(setup_->operations());
    for (int i = 0; i < 1000 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(future->isGenerationCompleted());
  }
  sim::stock::Grid grid(double stepoverMm) const {
    return sim::stock::gridFor(*std::dynamic_pointer_cast<sim::SimSetup>(setup_), stepoverMm);
  }
  // The material an operation removes, mm³: the stock before it less the stock after it.
  double removed(const std::shared_ptr<sim::SimOperation>& op, const sim::stock::Grid& g) const {
    const double floor = -1000;
    return sim::stock::stockBefore(*op, g)->volumeAboveMm3(floor) -
           sim::stock::stockAfter(*op, g)->volumeAboveMm3(floor);
  }
};

// A 100 x 80 plate 20 thick with a boss of 30 mm standing 15 above it in its middle; the stock is the part's box.
PartBuilder plateWithBoss() {
  PartBuilder b;
  b.box(100, 80, 20).boss({.x = 50, .y = 40, .diameter = 30, .height = 15});
  return b;
}

TEST_F(Adaptive, ABlockIsRoughedDownToItsStockToLeave) {
  use(plateWithBoss());
  auto op = add(rough(10, "2 mm", 0.3));
  generateAll();
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  const auto& r = path(op);
  EXPECT_GT(r.cuttingMm, 0);
  EXPECT_GT(r.cycleTimeS, 0);
  // Everything above the plate's top less its 0.3 mm of stock, but the boss grown by its 0.3 mm.
  const double expected = (100 * 80 - kPi * 15.3 * 15.3) * (15 - 0.3);
  EXPECT_NEAR(removed(op, grid(2)), expected, 0.01 * expected);
  // Levels: 10 mm down from the stock's top (the default stepdown), then the plate's top less the stock.
  EXPECT_EQ(r.stepdowns, 2);
  const auto after = sim::stock::stockAfter(*op, grid(2));
  double lowest = 0;
  for (float z : after->heights()) lowest = std::min(lowest, static_cast<double>(z));
  EXPECT_NEAR(lowest, -15 + 0.3, 1e-4);
  EXPECT_EQ(after->heightAt(0.1, 0.1).value(), 0.0) << "the boss's top is cut";
  EXPECT_NEAR(after->heightAt(-45, -35).value(), -14.7, 1e-4);
  // The tree carries the result as for any computed toolpath, and the setup's cycle time with it.
  auto item = treeItem(0);
  EXPECT_GT(item["result"]["feedLengthMm"].get<double>(), 0) << item.dump();
  EXPECT_EQ(item["result"]["stepdowns"], 2);
}

TEST_F(Adaptive, EachAreaOfALevelIsEnteredOnce) {
  // Two pockets 30 x 30, 10 deep, in a block the stock's own size: at the pockets' floor, two areas apart.
  PartBuilder b;
  b.box(100, 80, 30)
      .pocket({.x = 25, .y = 40, .width = 30, .length = 30, .depth = 10})
      .pocket({.x = 75, .y = 40, .width = 30, .length = 30, .depth = 10});
  use(b);
  auto op = add(rough(10, "2 mm", 0));
  generateAll();
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  EXPECT_EQ(path(op).stepdowns, 1);
  // Each entry plunges from the feed height, 5 mm above the stock's top, to the floor 10 below it.
  EXPECT_NEAR(path(op).plungeMm, 2 * 15, 1e-9);
  EXPECT_NEAR(removed(op, grid(2)), 2 * (30 * 30 - 4 * 25 * (1 - kPi / 4)) * 10, 0.01 * 2 * 30 * 30 * 10);
}

TEST_F(Adaptive, TheThreadsLeaveTheSameToolpath) {
  use(plateWithBoss());
  auto op = add(rough(10, "2 mm", 0.3));
  generateAll();
  const sim::ToolpathResult fast = path(op);
  sim::SpeedScope settings(sim::SpeedSettings::reference());
  op->parameters()->itemByName("stockToLeave")->setExpression("0.3 mm");  // asks for it again
  generateAll();
  settings.set(sim::SpeedSettings::fast());
  const sim::ToolpathResult& reference = path(op);
  EXPECT_EQ(fast.cuttingMm, reference.cuttingMm);
  EXPECT_EQ(fast.rapidMm, reference.rapidMm);
  EXPECT_EQ(fast.passes, reference.passes);
  ASSERT_EQ(fast.cuts.size(), reference.cuts.size());
  for (size_t k = 0; k < fast.cuts.size(); ++k) {
    ASSERT_EQ(fast.cuts[k].size(), reference.cuts[k].size()) << k;
    for (size_t q = 0; q < fast.cuts[k].size(); ++q) {
      EXPECT_EQ(fast.cuts[k][q].x, reference.cuts[k][q].x);
      EXPECT_EQ(fast.cuts[k][q].y, reference.cuts[k][q].y);
      EXPECT_EQ(fast.cuts[k][q].z, reference.cuts[k][q].z);
    }
  }
}

// A plate 100 x 80 x 20 with an L of walls 15 high along its -X and -Y sides: the open corner they make at
// (30, 20) is sharp, and a mill leaves a fillet of its own radius there.
PartBuilder plateWithCorner() {
  PartBuilder b;
  b.box(100, 80, 20).block(15, 40, 30, 80, 20, 35).block(50, 10, 100, 20, 20, 35);
  return b;
}

TEST_F(Adaptive, RestMachiningClearsOnlyWhatTheOperationsBeforeLeft) {
  // Between a corner and the arc of a tool of radius r touching both walls: r² (1 - π/4), 15 mm deep.
  auto corner = [](double r) { return r * r * (1 - kPi / 4) * 15; };
  const double open = 70 * 60 * 15;
  struct Case {
    const char* what;
    bool rest;
    const char* source;
    bool onlyTheCorner;  // the second roughing runs round the corner alone, not over the whole open area again
  };
  for (const Case c : {Case{"rest from the previous operations", true, "'previousOperations'", true},
                       Case{"rest from the setup's stock", true, "'setup stock'", false},
                       Case{"no rest machining", false, "'previousOperations'", false}}) {
    SCOPED_TRACE(c.what);
    use(plateWithCorner());
    // Loads and the rest left alone as the add-in writes them: a tenth of the tool, half a millimetre.
    auto first = add(rough(20, "0.1 * tool_diameter", 0));
    auto in = rough(6, "0.1 * tool_diameter", 0);
    set(in, "maximumStepdown", "20 mm");
    set(in, "ignoreStockLessThan", "0.5 mm");
    if (c.rest) restFromPrevious(in, c.source);
    auto second = add(in);
    generateAll();
    ASSERT_TRUE(first->isToolpathValid()) << first->generationMessage();
    ASSERT_TRUE(second->isToolpathValid()) << second->generationMessage();
    const auto g = grid(0.6);
    EXPECT_NEAR(removed(first, g), open - corner(10), 0.005 * open);
    // What the second takes is what the first left less its own corner, however it runs.
    EXPECT_NEAR(removed(second, g), corner(10) - corner(3), 0.05 * (corner(10) - corner(3)));
    // The open area at one pass per 0.4 mm is some 10 m of cutting; round the corner, a few passes.
    if (c.onlyTheCorner)
      EXPECT_LT(path(second).cuttingMm, 200.0);
    else
      EXPECT_GT(path(second).cuttingMm, 5000.0);
    if (c.onlyTheCorner) {
      // Away from the corner the stock is as the first roughing left it.
      const auto before = sim::stock::stockBefore(*second, g), after = sim::stock::stockAfter(*second, g);
      for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i)
          if (std::hypot(g.x(i) - (30 - 50), g.y(j) - (20 - 40)) > 10 + 0.5) {
            ASSERT_EQ(before->at(i, j), after->at(i, j)) << g.x(i) << ", " << g.y(j);
          }
    }
  }
}

TEST_F(Adaptive, ARestRoughSeesWhatIsLeftWhateverOrderTheOperationsAreGeneratedIn) {
  use(plateWithCorner());
  auto first = add(rough(20, "0.1 * tool_diameter", 0));
  auto in = rough(6, "0.1 * tool_diameter", 0);
  set(in, "maximumStepdown", "20 mm");
  set(in, "ignoreStockLessThan", "0.5 mm");
  restFromPrevious(in);
  auto second = add(in);
  // The rest roughing generated alone, the roughing before it never generated.
  generateOne(second);
  const sim::ToolpathResult alone = path(second);
  generateOne(first);
  second->parameters()->itemByName("ignoreStockLessThan")->setExpression("0.5 mm");
  generateOne(second);
  EXPECT_EQ(path(second).cuttingMm, alone.cuttingMm);
  EXPECT_EQ(path(second).cuts.size(), alone.cuts.size());
  // The roughing before it changed: leaving 1 mm on the walls, it leaves the rest more to cut.
  first->parameters()->itemByName("stockToLeave")->setExpression("1 mm");
  generateOne(second);
  EXPECT_GT(path(second).cuttingMm, 2 * alone.cuttingMm);
}

// A rest roughing's toolpath holds for the stock it was planned on: once an operation ahead of it changes, it is out
// of date until generated again, and what lies after it changes nothing.
TEST_F(Adaptive, ARestRoughIsOutOfDateOnceAnOperationAheadOfItChanges) {
  struct Ops {
    std::shared_ptr<sim::SimOperation> first, rest, after;
  };
  struct Case {
    const char* what;
    std::function<void(const Ops&)> change;
    bool outdated;
  };
  const Case cases[] = {
      {"the roughing ahead generated again", [&](const Ops& o) { generateOne(o.first); }, false},
      {"a parameter ahead changed",
       [](const Ops& o) { o.first->parameters()->itemByName("stockToLeave")->setExpression("1 mm"); }, true},
      {"the tool ahead changed", [&](const Ops& o) { o.first->setTool(mill(16)); }, true},
      {"the operation ahead deleted", [](const Ops& o) { o.first->deleteMe(); }, true},
      {"the operation after it changed",
       [](const Ops& o) { o.after->parameters()->itemByName("stockToLeave")->setExpression("1 mm"); }, false},
      {"an operation added after it", [&](const Ops&) { add(rough(8, "1 mm", 0)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use(plateWithCorner());
    Ops o;
    o.first = add(rough(20, "0.1 * tool_diameter", 0));
    auto in = rough(6, "0.1 * tool_diameter", 0);
    set(in, "maximumStepdown", "20 mm");
    restFromPrevious(in);
    o.rest = add(in);
    o.after = add(rough(4, "1 mm", 0));
    generateAll();
    ASSERT_TRUE(o.rest->isToolpathValid()) << o.rest->generationMessage();
    c.change(o);
    EXPECT_EQ(o.rest->isToolpathValid(), !c.outdated);
    const auto item = treeItem(c.what == std::string("the operation ahead deleted") ? 0 : 1);
    ASSERT_EQ(item["operation"], o.rest->name());
    EXPECT_EQ(item["toolpath"], c.outdated ? "invalid" : "valid") << item.dump();
    EXPECT_EQ(item.contains("result"), !c.outdated) << item.dump();
    EXPECT_EQ(o.rest->generationMessage().empty(), !c.outdated) << o.rest->generationMessage();
    // Generated again, it is planned on the stock it now starts from.
    generateOne(o.rest);
    EXPECT_TRUE(o.rest->isToolpathValid());
  }
}

}  // namespace
}  // namespace toolpath_test
