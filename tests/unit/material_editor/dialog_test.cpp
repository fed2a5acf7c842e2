// The Manage Materials dialog as it opens, and the form showing a preset by its source.
#include <gtest/gtest.h>

#include "tests/unit/material_editor/editor_fixture.h"

using namespace kelvane;

namespace material_editor_test {
namespace {

// Lists one level in display order. The children of a group are not included, so each group is
// checked by a call of its own.
std::vector<std::string> ids(const host::Ptr<host::CommandInputs>& inputs) {
  std::vector<std::string> out;
  for (size_t i = 0; i < inputs->count(); ++i) out.push_back(inputs->item(i)->id());
  return out;
}

// The user file is written before open() so that its three names are in the list from the start.
TEST_F(EditorHost, TheDialogOpensWithTheListTheButtonsAndAClearedForm) {
  write_user_file(R"({"zinc": {}, "Zamak": {}, "0 first": {}})");
  open();
  const auto inputs = command->commandInputs();
  EXPECT_EQ(ids(inputs), (std::vector<std::string>{"materialList", "btnGroup", "formGroup"}));
  auto buttons = input<host::GroupCommandInput>("btnGroup");
  auto form = input<host::GroupCommandInput>("formGroup");
  EXPECT_TRUE(buttons->isExpanded());
  EXPECT_TRUE(form->isExpanded());
  EXPECT_EQ(ids(buttons->children()), (std::vector<std::string>{"newBtn", "deleteBtn"}));
  EXPECT_EQ(ids(form->children()), (std::vector<std::string>{"matName", "matSource", "matDrillVc", "matDrillFnTiers",
                                                             "fnTiersHelp", "matTapVc", "matMillVc", "matMillFz"}));
  EXPECT_EQ(list()->name(), "Select Material");
  EXPECT_FALSE(input<host::BoolValueCommandInput>("newBtn")->isCheckBox());
  EXPECT_FALSE(input<host::BoolValueCommandInput>("deleteBtn")->isEnabled());
  EXPECT_EQ(input<host::ValueCommandInput>("matMillFz")->unitType(), "mm");
  EXPECT_EQ(input<host::ValueCommandInput>("matDrillVc")->unitType(), "m/min");
  EXPECT_EQ(input<host::TextBoxCommandInput>("fnTiersHelp")->numRows(), 8);

  // Code point order: digits, then upper case, then lower case; the placeholder first and chosen.
  const auto names = list_names();
  // The placeholder, the three user names and 28 built-in presets; adding or removing a built-in
  // preset changes this number.
  ASSERT_EQ(names.size(), 32u);
  EXPECT_EQ(names.front(), material_editor::kPlaceholder);
  EXPECT_EQ(names[1], "0 first");
  // Sorting is checked from the second name on, as the placeholder keeps the first place whatever
  // its text. The comparison goes by bytes, so "Zamak" comes before "zinc".
  EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
  EXPECT_LT(std::find(names.begin(), names.end(), "Zamak"), std::find(names.begin(), names.end(), "zinc"));
  EXPECT_EQ(list()->selectedItem()->name(), material_editor::kPlaceholder);

  EXPECT_EQ(text("matName"), "");
  EXPECT_FALSE(input<host::StringValueCommandInput>("matName")->isReadOnly());
  EXPECT_EQ(source(), "Source: New Custom Material");
  // A cleared form is not blank everywhere: the tiers start with a usable example while the
  // numbers start at 0.
  EXPECT_EQ(text("matDrillFnTiers"), "2:0.03, 4:0.06, 10:0.14");
  for (const char* id : {"matDrillVc", "matTapVc", "matMillVc", "matMillFz"}) EXPECT_EQ(value(id), 0.0) << id;
  EXPECT_TRUE(ui->messages().empty());
}

// Goes through the three sources a preset can have. The name can be edited only for a custom
// preset, and deletion is offered only where the user's file has an entry.
TEST_F(EditorHost, APresetIsShownByItsSource) {
  // The raw string needs the delimiter j because the text itself holds a bracket followed by a
  // quote, after Al-Mg-Si, which would end a plain one.
  write_user_file(R"j({"AL6061 (Al-Mg-Si)": {"Drilling": {"Vc": 90, "fn_tiers": [[3, 0.05]]}, "Milling": {"fz": 0.04}},
                      "00 Custom": {"Drilling": {"Vc": 70.5}, "Tapping": {"Vc": 12}, "Milling": {"Vc": 300, "fz": 0.021}}})j");
  open();
  const auto builtin = store()->DEFAULT_MATERIAL_DB();
  std::string plain_builtin;
  // Takes the first built-in preset the user file does not override, so the test depends on no
  // other name in the table.
  for (const auto& [name, preset] : builtin.items())
    if (name != "AL6061 (Al-Mg-Si)") {
      plain_builtin = name;
      break;
    }
  // A reference into the local copy above, which has to outlive the cases.
  const auto& plain = builtin[plain_builtin];

  const struct {
    std::string name;
    std::string source;
    bool name_fixed, deletable;
    double drill_vc;
    std::string tiers;
    double tap_vc, mill_vc, fz_mm;
  } cases[] = {
      {plain_builtin, "Source: Default (Read-Only)", true, false, plain["Drilling"]["Vc"].get<double>(),
       material_editor::format_fn_tiers(plain["Drilling"]["fn_tiers"]), plain["Tapping"]["Vc"].get<double>(),
       plain["Milling"]["Vc"].get<double>(), plain["Milling"]["fz"].get<double>()},
      // A user entry stands whole: what it lacks shows as nothing, not as the built-in value.
      {"AL6061 (Al-Mg-Si)", "Source: User (Overriding Default)", true, true, 90, "3:0.05", 0, 0, 0.04},
      {"00 Custom", "Source: User (Custom)", false, true, 70.5, "", 12, 300, 0.021},
  };
  // All cases run in one open dialog, so each also shows that nothing of the previous preset stays
  // behind: "00 Custom" has no tiers and must clear the "3:0.05" shown before it.
  for (const auto& c : cases) {
    choose(c.name);
    EXPECT_EQ(text("matName"), c.name);
    EXPECT_EQ(input<host::StringValueCommandInput>("matName")->isReadOnly(), c.name_fixed) << c.name;
    EXPECT_EQ(source(), c.source) << c.name;
    EXPECT_EQ(input<host::BoolValueCommandInput>("deleteBtn")->isEnabled(), c.deletable) << c.name;
    EXPECT_EQ(value("matDrillVc"), c.drill_vc) << c.name;
    EXPECT_EQ(text("matDrillFnTiers"), c.tiers) << c.name;
    EXPECT_EQ(value("matTapVc"), c.tap_vc) << c.name;
    EXPECT_EQ(value("matMillVc"), c.mill_vc) << c.name;
    // The "mm" input holds centimetres: it shows the stored millimetres.
    EXPECT_DOUBLE_EQ(value("matMillFz"), c.fz_mm / 10) << c.name;
  }
  EXPECT_TRUE(ui->messages().empty());

  // Going back to the placeholder clears the form just as a new dialog does, and disables deletion
  // again.
  choose(material_editor::kPlaceholder);
  EXPECT_EQ(source(), "Source: New Custom Material");
  EXPECT_EQ(text("matName"), "");
  EXPECT_FALSE(input<host::BoolValueCommandInput>("deleteBtn")->isEnabled());

  // A preset with values is chosen first, so that the New button has something to clear. The
  // button springs back to false and the list returns to the placeholder.
  choose("00 Custom");
  press("newBtn");
  EXPECT_FALSE(input<host::BoolValueCommandInput>("newBtn")->value());
  EXPECT_EQ(source(), "Source: New Custom Material");
  EXPECT_EQ(value("matMillFz"), 0.0);
  EXPECT_EQ(list()->selectedItem()->name(), material_editor::kPlaceholder);
}

// The text "fast" cannot be read as a number. The failure becomes one message and does not escape
// to the host, and the name is in the form all the same.
TEST_F(EditorHost, AStoredValueThatIsNoNumberIsReportedAndTheDialogStaysUsable) {
  write_user_file(R"({"00 Odd": {"Drilling": {"Vc": "fast"}}})");
  open();
  choose("00 Odd");
  // Fatal, because the next line reads the first message.
  ASSERT_EQ(ui->messages().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the beginning of the message
  // and leaves the rest open.
  EXPECT_EQ(ui->messages()[0].text.rfind("Failed in populate_fields:\n", 0), 0u) << ui->messages()[0].text;
  EXPECT_EQ(text("matName"), "00 Odd");
}

}  // namespace
}  // namespace material_editor_test
