// The stock an operation of a setup starts from: the setup's stock cut by the toolpaths of the operations ahead of
// it in the setup's order, whatever order they were generated in (or none), and never one that changed since.
#include <cmath>

#include "host/sim/cam/setup_stock.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

using sim::stock::stockBefore;

// A 100 x 80 x 30 block. In setup coordinates (origin at the centre of its top): pocket A, 20 x 20 and 10 deep,
// at (-25, 0); pocket B, 16 x 16 and 5 deep, at (25, 0); a blind hole of 8 mm, 10 deep, at (0, 25). The stock's
// cells of 0.5 mm have their centres a quarter of a millimetre off the whole millimetres.
class SetupStock : public Toolpaths {
 protected:
  void SetUp() override {
    PartBuilder b;
    b.box(100, 80, 30)
        .pocket({.x = 25, .y = 40, .width = 20, .length = 20, .depth = 10})
        .pocket({.x = 75, .y = 40, .width = 16, .length = 16, .depth = 5})
        .hole({.x = 50, .y = 65, .diameter = 8, .depth = 10});
    use(b);
  }
  std::shared_ptr<sim::SimOperation> add(const host::Ptr<host::OperationInput>& in) const {
    return std::dynamic_pointer_cast<sim::SimOperation>(setup_->operations()->add(in));
  }
  std::shared_ptr<sim::SimOperation> pocket(double x, double depthFromTop, double toolMm) const {
    auto in = input("pocket2d", mill(toolMm));
    selectPocket(in, faceAt(x, 40, 30 - depthFromTop));
    return add(in);
  }
  std::shared_ptr<sim::SimOperation> drill() const {
    auto in = input("drill", tool("drill", 8));
    selectFaces(in, "holeFaces", host::Entities{faceAt(54, 65, 25)});
    return add(in);
  }
  sim::stock::Grid grid() const { return sim::stock::gridFor(*std::dynamic_pointer_cast<sim::SimSetup>(setup_), 2.0); }
  void generateOne(const std::shared_ptr<sim::SimOperation>& op) const {
    auto future = cam_->generateToolpath(op);
    for (int i = 0; i < 100 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  }
  static double heightAt(const std::shared_ptr<const sim::stock::ZMap>& m, double x, double y) {
    return m ? m->heightAt(x, y).value_or(NAN) : NAN;
  }
};

constexpr double kPocketA[2] = {-24.75, 0.25}, kPocketB[2] = {25.25, 0.25}, kHole[2] = {0.25, 25.25},
                 kUntouched[2] = {0.25, -24.75};
constexpr double kPi = 3.14159265358979323846;

TEST_F(SetupStock, EveryOperationAheadInTheSetupCutsTheStockWhateverOrderTheyAreGeneratedIn) {
  auto a = pocket(25, 10, 6);
  auto hole = drill();
  auto b = pocket(75, 5, 6);
  auto last = pocket(25, 10, 10);
  struct Case {
    std::shared_ptr<sim::SimOperation> op;
    double a, hole, b;  // heights before it at the pockets' and the hole's centres
  };
  const Case cases[] = {{a, 0, 0, 0}, {hole, -10, 0, 0}, {b, -10, -10, 0}, {last, -10, -10, -5}};
  // Nothing generated yet: the host computes what lies ahead.
  std::vector<std::vector<float>> seen;
  for (const Case& c : cases) {
    auto m = stockBefore(*c.op, grid());
    ASSERT_TRUE(m);
    EXPECT_NEAR(heightAt(m, kPocketA[0], kPocketA[1]), c.a, 1e-4);
    // The drill's 140-degree point, a cell's centre off the hole's axis.
    EXPECT_NEAR(heightAt(m, kHole[0], kHole[1]),
                c.hole ? c.hole + std::hypot(0.25, 0.25) / std::tan(70 * kPi / 180) : 0, 1e-4);
    EXPECT_NEAR(heightAt(m, kPocketB[0], kPocketB[1]), c.b, 1e-4);
    EXPECT_EQ(heightAt(m, kUntouched[0], kUntouched[1]), 0.0);
    seen.push_back(m->heights());
  }
  EXPECT_NEAR(heightAt(stockBefore(*b, grid()), kHole[0] + 2, kHole[1]),
              -10 + std::hypot(2.25, 0.25) / std::tan(70 * kPi / 180), 1e-4);
  // Generated last to first, one by one: every stock is as before, and as the host computes it afresh.
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) generateOne(it->op);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(stockBefore(*cases[k].op, grid())->heights(), seen[k]) << k;
  sim::stock::forgetKeptStock();
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(stockBefore(*cases[k].op, grid())->heights(), seen[k]) << k;
}

TEST_F(SetupStock, AChangeAheadOfAnOperationReachesTheStockItStartsFrom) {
  auto a = pocket(25, 10, 6);
  auto hole = drill();
  auto b = pocket(75, 5, 6);
  auto last = pocket(25, 10, 10);
  generateOne(a);
  ASSERT_NEAR(heightAt(stockBefore(*last, grid()), kPocketA[0], kPocketA[1]), -10, 1e-4);
  // A floor left 3 mm higher, generated or not.
  a->parameters()->itemByName("bottomHeight_offset")->setExpression("3 mm");
  EXPECT_NEAR(heightAt(stockBefore(*last, grid()), kPocketA[0], kPocketA[1]), -7, 1e-4);
  generateOne(a);
  EXPECT_NEAR(heightAt(stockBefore(*last, grid()), kPocketA[0], kPocketA[1]), -7, 1e-4);
  // A tool too wide for pocket B: no toolpath, nothing cut there.
  b->setTool(mill(20));
  EXPECT_EQ(heightAt(stockBefore(*last, grid()), kPocketB[0], kPocketB[1]), 0.0);
  b->setTool(mill(8));
  EXPECT_NEAR(heightAt(stockBefore(*last, grid()), kPocketB[0], kPocketB[1]), -5, 1e-4);
  // An operation deleted cuts nothing any more; one added after the last is not ahead of it.
  hole->deleteMe();
  EXPECT_EQ(heightAt(stockBefore(*last, grid()), kHole[0], kHole[1]), 0.0);
  drill();
  EXPECT_EQ(heightAt(stockBefore(*last, grid()), kHole[0], kHole[1]), 0.0);
}

}  // namespace
}  // namespace toolpath_test
