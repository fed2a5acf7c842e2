// The host's expression checker, seen through operation parameters: what it accepts, the value it gives, and
// what it refuses (keeping the old expression).
#include <cmath>
#include <numbers>

#include "cam_fixture.h"

namespace camtest {
namespace {

// Writes texts into operation parameters and checks what the host stores, evaluates or throws. The
// two table tests walk rows of this struct: inputFor picks a tool to suit the row's strategy, the
// named parameter is looked up, and setExpression is tried on it. Expected lengths are in
// centimetres and angles in radians, while feeds in mm/min and spindle speeds keep their number,
// so 50 mm is 5.0 but 5000 mm/min stays 5000. The other tests cover references that follow the
// tool, values written back as text, and parameters enabled by another parameter.
struct ExprCase {
  const char* strategy;
  const char* parameter;
  const char* expression;
  double value;  // host units; NaN: not a number parameter
};

// NaN is unequal even to itself, so a row must be tested with std::isnan, not ==. The refusal
// table fills the field with it too, but its loop does not read the value.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// Turns degrees into the radians the host returns: 4 deg is expected as about 0.0698.
constexpr double kDeg = std::numbers::pi / 180.0;

class Expressions : public CamFixture {
 protected:
  // Inputs carry a 10 mm tool where the strategy takes one, so tool_diameter is 1 cm.
  host::Ptr<host::OperationInput> inputFor(const std::string& strategy) {
    // This 8 mm tool is the exception to the 1 cm diameter. The thread rows give plain centimetre
    // texts, so their values do not depend on it; a row with tool_diameter would have to expect
    // 0.8.
    if (strategy == "thread") return input(strategy, tool("thread mill", 8));
    if (strategy == "drill") return input(strategy, tool("drill", 10));
    // The comparison is by characters, because strategy is a std::string; two const char* operands
    // would compare addresses.
    for (const char* finishing : {"blend", "scallop", "contour3d", "parallel"})
      if (strategy == finishing) return input(strategy, tool("ball end mill", 10));
    return input(strategy, tool("flat end mill", 10));
  }
};

// Sums may mix length units, since each term is converted first: "10 mm + 1 cm" is 1 + 1 = 2.0. A
// feed per revolution is a length, so 0.1 mm gives 0.01, unlike the mm/min feeds.
TEST_F(Expressions, AcceptedTextsGiveTheirValues) {
  const ExprCase cases[] = {
      {"adaptive2d", "bottomHeight_mode", "'from contour'", kNone},
      {"adaptive2d", "topHeight_mode", "'from stock top'", kNone},
      {"adaptive2d", "clearanceHeight_offset", "50.0 mm", 5.0},
      {"adaptive2d", "clearanceHeight_offset", "50 mm", 5.0},
      {"adaptive2d", "topHeight_offset", "1.25 cm", 1.25},
      {"adaptive2d", "topHeight_offset", "2.0 cm", 2.0},
      {"adaptive2d", "bottomHeight_offset", "-1.0 mm", -0.1},
      {"adaptive2d", "bottomHeight_offset", "-0.000 mm", 0.0},
      {"adaptive2d", "bottomHeight_offset", "10 mm + 1 cm", 2.0},
      {"adaptive2d", "stockToLeave", "0.2 mm", 0.02},
      {"adaptive2d", "stockToLeave", "0mm", 0.0},
      {"adaptive2d", "tolerance", "1e-05 mm", 1e-6},
      {"adaptive2d", "optimalLoad", "tool_diameter * 0.1", 0.1},
      {"adaptive2d", "maximumStepdown", "tool_diameter*1.5", 1.5},
      {"adaptive2d", "maximumStepdown", "1.5 * tool_diameter", 1.5},
      {"pocket2d", "maximumStepover", "tool_diameter* 0.7", 0.7},
      {"adaptive", "boundaryOffset", "tool_diameter*1", 1.0},
      {"adaptive2d", "tool_spindleSpeed", "3183", 3183},
      {"drill", "tool_spindleSpeed", "3183 rpm", 3183},
      {"adaptive2d", "tool_feedCutting", "424.40000000000003 mm/min", 424.40000000000003},
      {"adaptive2d", "tool_feedPlunge", "5000 mm/min", 5000},
      {"adaptive2d", "bothWays", "true", kNone},
      {"adaptive2d", "useStockContours", "false", kNone},
      {"drill", "cycleType", "'right-tapping'", kNone},
      {"drill", "bottomHeight_mode", "'to chamfer width'", kNone},
      {"drill", "dwellingPeriod", "2 s", 2.0},
      {"drill", "tool_feedPerRevolution", "0.1 mm", 0.01},
      {"bore", "plungeAngle", "4 deg", 4 * kDeg},
      {"bore", "numberOfStepovers", "4", 4},
      {"thread", "threadPitch", "0.034999999999999996 cm", 0.034999999999999996},
      {"thread", "pitchDiameterOffset", "0.08999999999999997 cm", 0.08999999999999997},
      {"contour3d", "slopeAngleTo", "89.9 deg", 89.9 * kDeg},
      {"blend", "geodesicDriveMode", "'auto_surf_boundary'", kNone},
      {"scallop", "direction", "'both ways'", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.strategy) + " " + c.parameter + " = " + c.expression);
    auto in = inputFor(c.strategy);
    auto p = in->parameters()->itemByName(c.parameter);
    // A misspelt parameter name stops the whole test here, before the null pointer is used; the
    // rows after it do not run.
    ASSERT_TRUE(p);
    ASSERT_NO_THROW(p->setExpression(c.expression));
    // The text must come back character for character, with its own spacing and unit, not in a
    // normalised form.
    EXPECT_EQ(p->expression(), c.expression);
    if (!std::isnan(c.value)) {
      double v = 0;
      // Number parameters come in two kinds, so the float cast is tried first and the integer cast
      // second. A row that expects a number from any other kind fails instead of passing
      // unchecked.
      if (auto f = host::cast<host::FloatParameterValue>(p->value()))
        v = f->value();
      else if (auto i = host::cast<host::IntegerParameterValue>(p->value()))
        v = static_cast<double>(i->value());
      else
        FAIL() << "not a number parameter";
      // Unit conversion can leave a rounding error, so the match is not exact. The margin still
      // has to be far below the smallest nonzero value in the table, 1e-6 for the tolerance row.
      EXPECT_NEAR(v, c.value, 1e-12);
    }
  }
}

// The rows cover quoting and choices, units, syntax, ranges, and parameters that take no text.
// Units are checked on the result as well as on the terms: "1 mm + 2" adds a bare number to a
// length, and tool_diameter * tool_diameter gives an area where a length is needed.
TEST_F(Expressions, RefusedTextsThrowAndKeepTheOldExpression) {
  const ExprCase cases[] = {
      {"adaptive2d", "bottomHeight_mode", "from contour", kNone},        // not quoted
      {"adaptive2d", "bottomHeight_mode", "\"from contour\"", kNone},    // wrong quotes
      {"adaptive2d", "bottomHeight_mode", "'from hole bottom'", kNone},  // not a choice of this strategy
      {"adaptive2d", "bottomHeight_mode", "'From Contour'", kNone},
      {"adaptive2d", "bothWays", "yes", kNone},
      {"adaptive2d", "bothWays", "1", kNone},
      {"adaptive2d", "bothWays", "True", kNone},
      {"adaptive2d", "stockToLeave", "", kNone},
      {"adaptive2d", "stockToLeave", "   ", kNone},
      {"adaptive2d", "stockToLeave", "abc", kNone},
      {"adaptive2d", "stockToLeave", "0.2 mm/min", kNone},
      {"adaptive2d", "stockToLeave", "0.2 deg", kNone},
      {"adaptive2d", "stockToLeave", "--1 mm", kNone},
      {"adaptive2d", "stockToLeave", "0.2 mm mm", kNone},
      {"adaptive2d", "stockToLeave", "1 mm / 0", kNone},
      {"adaptive2d", "stockToLeave", "1 mm + 2", kNone},
      {"adaptive2d", "stockToLeave", "(5 mm", kNone},
      {"adaptive2d", "stockToLeave", "5 mm)", kNone},
      {"adaptive2d", "stockToLeave", "inf mm", kNone},
      {"adaptive2d", "stockToLeave", "nan", kNone},
      {"adaptive2d", "stockToLeave", "5 ft", kNone},
      {"adaptive2d", "optimalLoad", "tool_radius * 0.1", kNone},
      {"adaptive2d", "optimalLoad", "tool_diameter * tool_diameter", kNone},
      {"adaptive2d", "optimalLoad", "tool_diameter 0.1", kNone},
      {"adaptive2d", "tolerance", "0 mm", kNone},
      {"adaptive2d", "tolerance", "-0.01 mm", kNone},
      {"adaptive2d", "maximumStepdown", "tool_diameter * -1", kNone},
      {"adaptive2d", "tool_spindleSpeed", "3183 mm", kNone},
      {"adaptive2d", "tool_feedCutting", "500 rpm", kNone},
      {"adaptive2d", "tool_diameter", "6 mm", kNone},  // read-only: the tool decides
      {"adaptive2d", "pockets", "'x'", kNone},         // a selection takes no expression
      {"bore", "numberOfStepovers", "4.5", kNone},
      {"bore", "numberOfStepovers", "0", kNone},
      {"drill", "dwellingPeriod", "-2 s", kNone},
      {"drill", "holeFaces", "true", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.strategy) + " " + c.parameter + " = \"" + c.expression + "\"");
    auto in = inputFor(c.strategy);
    auto p = in->parameters()->itemByName(c.parameter);
    ASSERT_TRUE(p);
    // Copied before the attempt, so the last check catches a setter that throws after it has
    // already stored the new text.
    std::string before = p->expression();
    EXPECT_THROW(p->setExpression(c.expression), host::HostError);
    EXPECT_EQ(p->expression(), before);
  }
}

TEST_F(Expressions, ReferencesFollowTheToolAndOtherParameters) {
  // Created without a tool on purpose, so that tool_diameter has nothing to refer to yet.
  auto in = input("adaptive");
  auto ps = in->parameters();
  // Without a tool the text is kept; its value waits for the tool.
  set(ps, "maximumStepdown", "1.2 * tool_diameter");
  set(ps, "fineStepdown", "0.1 * maximumStepdown");
  // Fetched once and kept across both tool changes. The checks below therefore show that a value
  // object evaluates afresh when read, and is not a snapshot from the time it was fetched.
  auto fine = host::cast<host::FloatParameterValue>(ps->itemByName("fineStepdown")->value());
  EXPECT_EQ(fine->value(), 0.0);
  in->setTool(tool("flat end mill", 10));
  // The chain has two links: a 10 mm tool is 1 cm, maximumStepdown is 1.2 and fineStepdown 0.12.
  // The 20 mm tool doubles both.
  EXPECT_NEAR(fine->value(), 0.12, 1e-12);
  in->setTool(tool("flat end mill", 20));
  EXPECT_NEAR(fine->value(), 0.24, 1e-12);
  // A reference that would close a cycle is refused.
  EXPECT_THROW(set(ps, "maximumStepdown", "fineStepdown * 2"), host::HostError);
  // fineStepdown already depends on maximumStepdown, so the refused text would have made each need
  // the other. The earlier text must survive the attempt.
  EXPECT_EQ(ps->itemByName("maximumStepdown")->expression(), "1.2 * tool_diameter");
}

TEST_F(Expressions, ValuesWrittenThroughTheValueObjectBecomeExpressions) {
  auto ps = input("bore", tool("flat end mill", 10))->parameters();
  // The number goes in as centimetres and the generated text is in millimetres: 0.02 becomes "0.2
  // mm".
  host::cast<host::FloatParameterValue>(ps->itemByName("stockToLeave")->value())->setValue(0.02);
  EXPECT_EQ(ps->itemByName("stockToLeave")->expression(), "0.2 mm");
  // A choice is passed without quotes here, and the expression made from it has them.
  host::cast<host::ChoiceParameterValue>(ps->itemByName("holeMode")->value())->setValue("selection-points");
  EXPECT_EQ(ps->itemByName("holeMode")->expression(), "'selection-points'");
  // The value object applies the strategy's own list of choices, as setExpression does: the
  // pocket2d inputs in the generation tests take 'from contour' for this parameter, bore does not.
  auto mode = host::cast<host::ChoiceParameterValue>(ps->itemByName("topHeight_mode")->value());
  EXPECT_THROW(mode->setValue("from contour"), host::HostError);
  EXPECT_TRUE(host::cast<host::BooleanParameterValue>(ps->itemByName("useStockToLeave")->value())->value());
}

TEST_F(Expressions, EnabledFollowsTheSwitchingParameter) {
  auto ps = input("contour3d", tool("ball end mill", 6))->parameters();
  // Held across the change below, so the later check shows that the enabled state is worked out
  // when asked.
  auto from = ps->itemByName("slopeAngleFrom");
  EXPECT_FALSE(from->isEnabled());
  set(ps, "slopeConfinement", "true");
  EXPECT_TRUE(from->isEnabled());
  EXPECT_TRUE(ps->itemByName("stockToLeave")->isEnabled());
}

}  // namespace
}  // namespace camtest
