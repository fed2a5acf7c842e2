// The simulated inputs' own rules: drop-down selection, value units, text, selection filters, direction.
#include <gtest/gtest.h>

#include <cmath>

#include "host/sim/sim_host.h"

namespace {

using host::Ptr;

// A selectable thing reduced to what these tests need: the type name the selection filters are
// matched against, and a flag that a test clears to make the entity unusable.
struct FakeEntity : host::Base {
  explicit FakeEntity(std::string kind) : type(std::move(kind)) {}
  std::string objectType() const override { return type; }
  bool isValid() const override { return valid; }
  std::string type;
  bool valid = true;
};

// Each test gets a new command with no inputs, so ids such as "t" or "s" can be used again from
// one test to the next.
class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmd = sim::SimCommand::create(nullptr);
    inputs = cmd->commandInputs();
  }
  Ptr<sim::SimCommand> cmd;
  Ptr<host::CommandInputs> inputs;
};

TEST_F(InputsTest, TextListKeepsOneSelectionCheckBoxListMany) {
  auto text = inputs->addDropDownCommandInput("t", "T", host::DropDownStyles::TextListDropDownStyle);
  auto items = text->listItems();
  items->add("a", true);
  items->add("b", true);  // an item added selected takes the selection
  items->add("c", false, "");
  EXPECT_EQ(text->selectedItem()->name(), "b");
  EXPECT_FALSE(items->item(0)->isSelected());
  // Selecting "c" takes the selection from "b", and deselecting it afterwards leaves the list with
  // no selection: it does not fall back to an earlier item.
  items->item(2)->isSelected(true);
  EXPECT_EQ(text->selectedItem()->index(), 2u);
  items->item(2)->isSelected(false);
  EXPECT_EQ(text->selectedItem(), nullptr);

  auto check = inputs->addDropDownCommandInput("c", "C", host::DropDownStyles::CheckBoxDropDownStyle);
  check->listItems()->add("x", true);
  check->listItems()->add("y", true);
  EXPECT_TRUE(check->listItems()->item(0)->isSelected());
  EXPECT_TRUE(check->listItems()->item(1)->isSelected());
  // With several boxes checked, `selectedItem` gives the first checked one in list order.
  EXPECT_EQ(check->selectedItem()->name(), "x");
}

TEST_F(InputsTest, ClearedAndDeletedItemsAreGoneAndIndexesFollow) {
  auto dd = inputs->addDropDownCommandInput("t", "T", host::DropDownStyles::TextListDropDownStyle);
  auto a = dd->listItems()->add("a", false);
  auto b = dd->listItems()->add("b", false);
  // Removing "a" moves "b" from index 1 to 0. Pointers to items that were deleted or cleared throw
  // on use, while asking the list for an index past its end gives null.
  a->deleteMe();
  EXPECT_EQ(b->index(), 0u);
  EXPECT_THROW(a->name(), host::HostError);
  dd->listItems()->clear();
  EXPECT_EQ(dd->listItems()->count(), 0u);
  EXPECT_THROW(b->isSelected(), host::HostError);
  EXPECT_EQ(dd->listItems()->item(0), nullptr);
}

// Lengths are held in centimetres and angles in radians, so "5 mm" gives 0.5 and "180 deg" gives
// pi; "m/min" values are kept as they are. A bare number takes the field's unit: "5" is 0.5 in a
// mm field, but "3" is 3.0 in a cm field.
TEST(ValueExpression, UnitsAndTexts) {
  struct Case {
    const char* unit;
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"mm", "5 mm", 0.5},           {"mm", "5", 0.5}, {"mm", "2 cm", 2.0},      {"mm", "1 in", 2.54},
      {"mm", "-0.5 mm", -0.05},      {"cm", "3", 3.0}, {"deg", "180 deg", M_PI}, {"m/min", "120", 120.0},
      {"m/min", "120 m/min", 120.0}, {"", "7", 7.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(sim::parseValueExpression(c.text, c.unit), c.value, 1e-12) << c.text;
  // Refused are empty text, words, an unknown unit, an angle in a length field, and numbers that
  // are not finite; 1e999 is too large for a double.
  for (const char* bad : {"", "abc", "5 kg", "5 deg", "nan", "1e999"})
    EXPECT_THROW(sim::parseValueExpression(bad, "mm"), host::HostError) << bad;
  EXPECT_THROW(sim::parseValueExpression("5 mm", "m/min"), host::HostError);
  EXPECT_EQ(sim::formatValueExpression(0.5, "mm"), "5 mm");
  EXPECT_EQ(sim::formatValueExpression(0.05, "mm"), "0.5 mm");
  EXPECT_EQ(sim::formatValueExpression(120, "m/min"), "120 m/min");
  // Millimetre texts read back to the nearest double and show without float noise.
  EXPECT_EQ(sim::parseValueExpression("3 mm", "mm"), 0.3);
  EXPECT_EQ(sim::formatValueExpression(0.3, "mm"), "3 mm");
  // In doubles 0.07 times 10 is 0.7000000000000001, so the text needs rounding to read "0.7 mm".
  EXPECT_EQ(sim::formatValueExpression(0.07, "mm"), "0.7 mm");
}

TEST_F(InputsTest, ValueInputHoldsCentimetresForMillimetres) {
  // `createByReal` takes the internal centimetres whatever the unit of the field, so 0.05 shows as
  // "0.5 mm". A string is read in the field's unit instead, and setting the expression works the
  // value out again.
  auto v = inputs->addValueInput("v", "V", "mm", host::ValueInput::createByReal(0.05));
  EXPECT_DOUBLE_EQ(v->value(), 0.05);
  EXPECT_EQ(v->expression(), "0.5 mm");
  v->expression("12 mm");
  EXPECT_DOUBLE_EQ(v->value(), 1.2);
  auto s = inputs->addValueInput("s", "S", "mm", host::ValueInput::createByString("3 mm"));
  EXPECT_DOUBLE_EQ(s->value(), 0.3);
  EXPECT_THROW(inputs->addValueInput("b", "B", "mm", host::ValueInput::createByBoolean(true)), host::HostError);
  // The refused input left its id free.
  EXPECT_NO_THROW(inputs->addValueInput("b", "B", "mm", host::ValueInput::createByReal(1)));
}

// The arguments after the name are minimum, maximum, step and initial value. The initial 200000
// lies above the maximum of 120000 and is kept, not clamped.
TEST_F(InputsTest, SpinnerKeepsAnInitialValueOutsideItsRange) {
  auto sp = inputs->addIntegerSpinnerCommandInput("i", "I", 1000, 120000, 500, 200000);
  EXPECT_EQ(sp->value(), 200000);
  EXPECT_EQ(sp->minimumValue(), 1000);
  EXPECT_EQ(sp->spinStep(), 500);
}

TEST_F(InputsTest, TextBoxPlainAndFormattedText) {
  auto t = inputs->addTextBoxCommandInput("t", "", "<b>Note:</b><br>A &amp; B", 3, true);
  // Reading plain text drops the tags, turns the line break tag into a newline and decodes the
  // entity, while the formatted text comes back exactly as given.
  EXPECT_EQ(t->text(), "Note:\nA & B");
  EXPECT_EQ(t->formattedText(), "<b>Note:</b><br>A &amp; B");
  // Text set as plain is not read as markup, so the "<" survives the round trip.
  t->text("x < y\nz");
  EXPECT_EQ(t->text(), "x < y\nz");
  EXPECT_EQ(t->numRows(), 3);
  EXPECT_TRUE(t->isReadOnly());
}

TEST_F(InputsTest, SelectionFiltersLimitsAndOrder) {
  auto sel = inputs->addSelectionInput("s", "S", "Select edges");
  sel->addSelectionFilter("Edges");
  sel->addSelectionFilter("SketchCurves");
  EXPECT_THROW(sel->addSelectionFilter("Nonsense"), host::HostError);
  auto e1 = std::make_shared<FakeEntity>("adsk::fusion::BRepEdge");
  auto e2 = std::make_shared<FakeEntity>("adsk::fusion::SketchLine");
  // The face is valid but matches neither filter; the dead edge matches a filter but is not valid.
  // Each is refused for one reason alone.
  auto face = std::make_shared<FakeEntity>("adsk::fusion::BRepFace");
  auto dead = std::make_shared<FakeEntity>("adsk::fusion::BRepEdge");
  dead->valid = false;
  sel->addSelection(e2);
  sel->addSelection(e1);
  sel->addSelection(e2);  // kept once
  EXPECT_THROW(sel->addSelection(face), host::HostError);
  EXPECT_THROW(sel->addSelection(dead), host::HostError);
  EXPECT_THROW(sel->addSelection(nullptr), host::HostError);
  ASSERT_EQ(sel->selectionCount(), 2u);
  // Selections keep the order in which they were added, not the order of the filters. Adding `e2`
  // again neither moved it nor raised the count.
  EXPECT_EQ(sel->selection(0)->entity(), e2);
  EXPECT_EQ(sel->selection(1)->entity(), e1);
  // The second number is the maximum. Two entities are already held, so a third is refused even
  // though its type passes the filter.
  sel->setSelectionLimits(0, 2);
  EXPECT_THROW(sel->addSelection(std::make_shared<FakeEntity>("adsk::fusion::BRepEdge")), host::HostError);
  sel->clearSelection();
  EXPECT_EQ(sel->selectionCount(), 0u);
}

TEST_F(InputsTest, DirectionKeepsItsVectorAndTheFlipApart) {
  auto d = inputs->addDirectionCommandInput("d", "D");
  EXPECT_FALSE(d->manipulatorDirection().has_value());
  // A zero vector points nowhere and is refused. In the next call the origin comes first and the
  // direction second, as the checks on x and z show.
  EXPECT_THROW(d->setManipulator({0, 0, 0}, {0, 0, 0}), host::HostError);
  d->setManipulator({1, 2, 3}, {1, 0, 0});
  // Flipping sets only the flag. The stored vector keeps x at 1.0, so a caller who wants the
  // effective direction must apply the flip itself.
  d->isDirectionFlipped(true);
  EXPECT_DOUBLE_EQ(d->manipulatorDirection()->x, 1.0);
  EXPECT_TRUE(d->isDirectionFlipped());
  EXPECT_DOUBLE_EQ(d->manipulatorOrigin()->z, 3.0);
}

}  // namespace
